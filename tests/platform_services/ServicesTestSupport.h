#pragma once
// Helpers shared by the platform-services tests: a private temporary folder, a capture of
// log lines, and running a piece of code in a child process.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "../support/TestSupport.h"

namespace cy::test {

using TempDir = testsupport::TempDir;
using LogCapture = testsupport::LogCapture;

/// Runs `body` in a forked child and returns its exit code (the value `body` returns), or
/// -1 if the child died some other way.
inline int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace cy::test
