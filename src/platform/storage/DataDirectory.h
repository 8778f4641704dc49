#pragma once
// The folder where the game keeps everything that must survive a restart (saves, settings,
// analytics), and small file-system tests used by the savers.

#include <string>

namespace cy {

class DataDirectory {
public:
    /// Uses `path` from now on (the --data-dir option); an empty path returns to the default.
    static void Set(const std::string& path);
    /// The data directory: the override if set, else $XDG_DATA_HOME/crashyard, else
    /// ~/.local/share/crashyard. It is not created here.
    static std::string Get();
};

/// Creates `path` and any missing parents; true when it exists as a directory afterwards.
bool CreateDirectories(const std::string& path);
/// Whether `path` names an existing directory.
bool DirectoryExists(const std::string& path);
/// Whether `path` names an existing regular file.
bool FileExists(const std::string& path);

}  // namespace cy
