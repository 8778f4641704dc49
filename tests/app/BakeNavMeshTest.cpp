// `crashyard --bake-navmesh`: writes a scene's navigation mesh, byte for byte the one shipped
// in content/navmeshes (so a stale bake fails here), and refuses scenes it does not know.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RunGame.h"

namespace {

using crashyard::test::RunGame;
using crashyard::test::RunResult;

namespace fs = std::filesystem;

// Runs the game's bake command into a directory of its own and judges it by exit code, printed
// text and the files left behind. The directory name carries the process id, and the fixture
// deletes it before and after each test, so leftovers cannot pass for a result. Files are read
// whole in binary mode, so the comparison covers every byte.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct BakeNavMesh : ::testing::Test {
    fs::path out = fs::temp_directory_path() / ("cy_bake_" + std::to_string(::getpid()));
    void SetUp() override { fs::remove_all(out); }
    void TearDown() override { fs::remove_all(out); }
};

TEST_F(BakeNavMesh, WritesTheMeshShippedWithTheArena) {
    const RunResult r = RunGame("--bake-navmesh Arena_1 --out " + out.string());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(out)) files.push_back(e.path());
    // Exactly one file, which also guards the files[0] accesses below.
    ASSERT_EQ(files.size(), 1u) << r.out << r.err;
    EXPECT_EQ(files[0].extension(), ".nav");
    EXPECT_NE((r.out + r.err).find(files[0].filename().string()), std::string::npos) << r.out << r.err;

    // The shipped file is looked up under the name the bake chose, so a changed name shows up as a
    // missing file.
    const fs::path shipped = fs::path(CRASHYARD_CONTENT_DIR) / "navmeshes" / files[0].filename();
    ASSERT_TRUE(fs::is_regular_file(shipped))
        << "the arena changed since its navigation mesh was baked: run `crashyard --bake-navmesh Arena_1` and "
           "commit content/navmeshes";
    EXPECT_EQ(ReadAll(files[0]), ReadAll(shipped)) << "a bake must be the mesh a build gives";
}

TEST_F(BakeNavMesh, AnUnknownSceneIsNamedAndNothingIsWritten) {
    const RunResult r = RunGame("--bake-navmesh Nowhere --out " + out.string());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE((r.out + r.err).find("Nowhere"), std::string::npos) << r.out << r.err;
    // The fixture never creates this directory, so its absence shows the scene was refused before
    // any output was set up.
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
