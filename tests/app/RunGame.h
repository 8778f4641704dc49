/*
 * Builds a shell command from the app path and the given arguments, runs it through popen and
 * returns the exit code with both streams. Standard output arrives through the pipe, standard
 * error through a temporary file that is read once the process has ended and then removed.
 */
#pragma once
// Runs the crashyard executable as a user would, for the command-line tests.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>

namespace crashyard::test {

struct RunResult {
    int exitCode = -1;
    std::string out;  // standard output only
    std::string err;
};

inline RunResult RunGame(const std::string& args) {
    const std::string errFile = std::filesystem::temp_directory_path() / ("cy_cli_err_" + std::to_string(::getpid()));
    const std::string cmd = std::string(CRASHYARD_APP) + " " + args + " 2>" + errFile;
    RunResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    const int status = ::pclose(p);
    // A run ended by a signal has no exit status, so it reports -1, as a failed popen does.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE* e = std::fopen(errFile.c_str(), "r")) {
        while (std::fgets(buf.data(), buf.size(), e)) r.err += buf.data();
        std::fclose(e);
    }
    std::filesystem::remove(errFile);
    return r;
}

}  // namespace crashyard::test
