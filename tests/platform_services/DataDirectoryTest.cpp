#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "platform/storage/DataDirectory.h"

namespace cy {
namespace {

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataDirectoryTest, DefaultFollowsXdgThenHomeAndAnOverrideWins) {
    DataDirectory::Set("");
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/xdg");
        EXPECT_EQ(DataDirectory::Get(), "/srv/xdg/crashyard");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(DataDirectory::Get(), "/home/player/.local/share/crashyard");
    }
    {
        // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/dir");
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(DataDirectory::Get(), "/home/player/.local/share/crashyard");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/xdg");
        DataDirectory::Set("/tmp/elsewhere");
        EXPECT_EQ(DataDirectory::Get(), "/tmp/elsewhere");
        DataDirectory::Set("");
        EXPECT_EQ(DataDirectory::Get(), "/srv/xdg/crashyard");
    }
}

TEST(DataDirectoryTest, CreatesNestedFoldersAndTellsFilesFromFolders) {
    test::TempDir tmp;
    const std::string nested = tmp / "DataCache/P1/deeper";
    EXPECT_FALSE(DirectoryExists(nested));
    EXPECT_TRUE(CreateDirectories(nested));
    EXPECT_TRUE(DirectoryExists(nested));
    EXPECT_TRUE(CreateDirectories(nested));  // already there is fine

    const std::string file = tmp / "Profile.json";
    EXPECT_FALSE(FileExists(file));
    std::ofstream(file) << "{}";
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_FALSE(FileExists(nested));

    // A file standing where a folder should go: a logged failure, not an exception.
    test::LogCapture log;
    EXPECT_FALSE(CreateDirectories(file + "/sub"));
    EXPECT_FALSE(CreateDirectories(file));
    EXPECT_EQ(log.Errors("cannot create directory"), 2);
    EXPECT_FALSE(CreateDirectories(""));
}

}  // namespace
}  // namespace cy
