#pragma once
// Sends the default spdlog logger to the console and a log file, so every part of the game
// just calls spdlog::info / warn / error. Without InitLogging spdlog's own console logger is
// used.

#include <string>

namespace cy {

/// Replaces the default logger with one writing to `logFilePath` (appended, rotated at 5 MB,
/// three files kept) and, if `console`, to the console. May be called again to move the log.
/// An empty path means no file. A file that cannot be opened leaves the other sinks, logs the
/// reason and returns false.
bool InitLogging(const std::string& logFilePath, bool console = true);

}  // namespace cy
