// crashyard: the game. `--headless` plays on a virtual clock without a window.

#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "RunOptions.h"
#include "modes/HeadlessMatch.h"

namespace {

/// A validator accepting the names `known` accepts.
CLI::Validator NameOf(const char* what, std::optional<int> (*known)(const std::string&), const char* names) {
    // The validator keeps the bare pointers `what` and `names` until parsing is over, so pass
    // string literals or text that lives as long.
    return CLI::Validator(
        [what, known, names](std::string& v) {
            // By CLI11's convention an empty string means the value is accepted; other text is the
            // error shown to the player.
            return known(v) ? std::string() : std::string("unknown ") + what + " '" + v + "' (one of " + names + ")";
        },
        names);
}

// Gives the mode lookup the signature NameOf takes. NameOf only asks whether there is a value; the
// number itself is not used.
std::optional<int> ModeNumber(const std::string& v) {
    const auto m = cy::GameModeFromName(v);
    return m ? std::optional<int>(static_cast<int>(*m)) : std::nullopt;
}

std::optional<int> QualityNumber(const std::string& v) {
    const auto q = cy::DeviceQualityFromName(v);
    return q ? std::optional<int>(static_cast<int>(*q)) : std::nullopt;
}

/// --arena and what goes with it: a match in an arena opened directly, played headless.
void AddArenaOptions(CLI::App& app, crashyard::RunOptions& opt, std::initializer_list<CLI::Option*> runLength) {
    CLI::Option* arena =
        app.add_option("--arena", opt.arena, "Headless: play one match in this arena (a scene of the build list)");
    // Looked up by name at once, so --headless must already be registered.
    arena->needs("--headless");
    // An arena match runs until its result, so --frames and --seconds cannot be combined with it.
    for (CLI::Option* o : runLength) arena->excludes(o);
    app.add_option("--mode", opt.mode, "With --arena: the game mode (default Derby)")
        ->check(NameOf("mode", ModeNumber, "Derby, WarMachine, BigCar, Meteorite, Survival, CarConfig, Hitman"))
        ->needs(arena);
    app.add_option("--vehicle", opt.vehicle, "With --arena: index of the vehicle in the mode's list (default 0)")
        ->check(CLI::NonNegativeNumber)
        ->needs(arena);
    // AddWindowOptions later lifts the need for --arena in a build with a window.
    app.add_option("--match-seconds", opt.matchSeconds, "With --arena: match length in seconds instead of the arena's")
        ->check(CLI::PositiveNumber)
        ->needs(arena);
}

/// --quality forces the device class of a headless match. A build with a window already has
/// --quality (its picture preset, "low", "mid" or "high"); the option is shared then, so one
/// choice pretends to be that class of device, and either spelling is taken.
void AddDeviceClassOption(CLI::App& app, crashyard::RunOptions& opt) {
    // Finds the option only if AddWindowOptions has already run; called earlier, this would
    // register a second --quality of its own.
    if (CLI::Option* shared = app.get_option_no_throw("--quality")) {
        // Runs before the window's own check, which knows the lower-case spelling only.
        const CLI::Validator anyCase(
            [&opt](std::string& v) {
                const std::string lower = CLI::detail::to_lower(v);
                for (const cy::DeviceQuality q : {cy::DeviceQuality::Low, cy::DeviceQuality::Mid, cy::DeviceQuality::High})
                    if (lower == CLI::detail::to_lower(cy::ToString(q))) {
                        // The shared option is bound to the window's string, so the device class
                        // is stored from here as a side effect. For "MID", `lower` is "mid" and
                        // matches DeviceQuality::Mid: opt.quality gets that class's own name, and
                        // the window's preset gets "mid".
                        opt.quality = cy::ToString(q);
                        v = lower;
                        return std::string();
                    }
                return "unknown quality '" + v + "' (one of Low, Mid, High)";
            },
            "");
        // A transform may rewrite the value and goes ahead of the checks already added; a check
        // would drop the rewritten spelling.
        shared->transform(anyCase);
        shared->description(shared->get_description() + "; with --arena also the device class (Low, Mid or High)");
        return;
    }
    app.add_option("--quality", opt.quality, "With --arena: force the device class (Low, Mid or High)")
        ->check(NameOf("device class", QualityNumber, "Low, Mid, High"))
        ->needs("--arena");
}

}  // namespace

// Registers the options, parses them and hands over to one kind of run. The order of registration
// matters, since several options refer to others that must exist by then.
int main(int argc, char** argv) {
    using namespace crashyard;
    CLI::App app{"Crashyard: arena car-destruction game", "crashyard"};
#ifdef CRASHYARD_HAS_WINDOW
    app.footer("In the window, F11 or Alt+Enter switches full screen and F12 saves a screenshot in the data\n"
               "directory's screenshots folder. `--autoplay --match-seconds 20` plays short matches by itself.");
#endif
    RunOptions opt;
    app.add_flag("--headless", opt.headless, "Run without a window on a virtual clock and print a JSON summary");
    // Digits only: "42" passes, while "-1", "1.5" and an empty value are refused with this
    // message.
    const CLI::Validator wholeNumber(
        [](std::string& v) {
            return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos
                       ? std::string()
                       : "expected a whole number >= 0, got '" + v + "'";
        },
        "UINT");
    app.add_option("--seed", opt.seed, "Random seed for the run")->check(wholeNumber);
    app.add_option("--data-dir", opt.dataDir, "Folder for save files, settings and logs");
    CLI::Option* frames =
        app.add_option("--frames", opt.frames, "Headless: stop after this many frames")->check(CLI::PositiveNumber);
    CLI::Option* seconds = app.add_option("--seconds", opt.seconds, "Headless: stop after this many simulated seconds")
                               ->check(CLI::PositiveNumber);
    AddArenaOptions(app, opt, {frames, seconds});
    CLI::Option* bake = app.add_option("--bake-navmesh", opt.bakeNavMesh,
                                       "Build the navigation meshes of this scene afresh, write them to the content "
                                       "(after changing an arena) and quit");
    // This also keeps baking apart from --arena, which needs --headless.
    bake->excludes("--headless");
    app.add_option("--out", opt.bakeOut, "With --bake-navmesh: the folder to write to instead of content/navmeshes")
        ->needs(bake);
#ifdef CRASHYARD_HAS_WINDOW
    WindowOptions& window = DefaultWindowOptions();
    AddWindowOptions(app, window);
#endif
    // Comes after the window's options, so that it can see whether --quality is already taken.
    AddDeviceClassOption(app, opt);
    try {
        // CLI11 reports a request for help as an exception too, and its type derives from
        // ParseError. It has to be caught first, or --help would end as an error with code 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "crashyard: " << e.what() << " (see --help)" << std::endl;
        return 2;
    }
    // Baking is tested first, so in a build with a window it bakes and quits without opening one.
    if (!opt.bakeNavMesh.empty()) return RunBakeNavMesh(opt);
    if (opt.headless) return RunHeadless(opt);
#ifdef CRASHYARD_HAS_WINDOW
    return RunWindow(opt, window);
#else
    std::cerr << "crashyard: this build has no game window; run `crashyard --headless`" << std::endl;
    return 1;
#endif
}
