// crashyard: the game. `--headless` plays on a virtual clock without a window.

#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "RunOptions.h"

int main(int argc, char** argv) {
    using namespace crashyard;
    CLI::App app{"Crashyard: arena car-destruction game", "crashyard"};
    RunOptions opt;
    app.add_flag("--headless", opt.headless, "Run without a window on a virtual clock and print a JSON summary");
    const CLI::Validator wholeNumber(
        [](std::string& v) {
            return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos
                       ? std::string()
                       : "expected a whole number >= 0, got '" + v + "'";
        },
        "UINT");
    app.add_option("--seed", opt.seed, "Random seed for the run")->check(wholeNumber);
    app.add_option("--data-dir", opt.dataDir, "Folder for save files, settings and logs");
    app.add_option("--frames", opt.frames, "Headless: stop after this many frames")->check(CLI::PositiveNumber);
    app.add_option("--seconds", opt.seconds, "Headless: stop after this many simulated seconds")
        ->check(CLI::PositiveNumber);
#ifdef CRASHYARD_HAS_WINDOW
    WindowOptions& window = DefaultWindowOptions();
    AddWindowOptions(app, window);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "crashyard: " << e.what() << " (see --help)" << std::endl;
        return 2;
    }
    if (opt.headless) return RunHeadless(opt);
#ifdef CRASHYARD_HAS_WINDOW
    return RunWindow(opt, window);
#else
    std::cerr << "crashyard: this build has no game window; run `crashyard --headless`" << std::endl;
    return 1;
#endif
}
