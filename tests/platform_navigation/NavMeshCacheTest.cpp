// The mesh cache: hits on unchanged input, misses on changed input, and survives bad files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <DetourNavMesh.h>

#include "NavTestScenes.h"
#include "platform/navigation/Fnv1a64.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/navigation/NavMeshCache.h"

namespace cy {
namespace {

namespace fs = std::filesystem;
using navtest::FloorScene;
using navtest::Obstacle;

// A file that cannot be opened reads as an empty string rather than an error, so callers that need
// real content must check the size.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncating matters when the new content is shorter: no tail of the old file survives. The stream
// closes on return, so the next cache lookup sees the complete bytes.
void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test a directory path of its own but does not create it. Tests rely on that: one puts
// a regular file at the path, another checks that nothing appears there.
class NavMeshCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Names of parameterized tests contain slashes, as in "Files/NavMeshCacheDamage", which
        // would turn the single directory name into nested ones. The process id added below keeps
        // parallel runs apart.
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::temp_directory_path() / ("cy_navcache_" + std::to_string(::getpid()) + "_" + name);
        // Clears what an aborted run with the same process id may have left, since a stale file
        // would turn an expected build into a hit.
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    NavGeometry geometry_ = FloorScene(Obstacle::Box);
    NavMeshBuildSettings settings_;
};

TEST_F(NavMeshCacheTest, SecondBuildLoadsTheSameMeshFromTheFile) {
    NavMeshCache cache(dir_);
    auto built = cache.GetOrBuild(geometry_, settings_);
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(built->loadedFromCache());
    const fs::path file = cache.FileFor(NavMeshCache::Key(geometry_, settings_));
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(file.parent_path(), dir_);
    // Only the finished file is left behind, no temporary.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // A second cache object on the same directory, so the hit has to come from the file and not
    // from anything the first object holds.
    NavMeshCache again(dir_);
    auto loaded = again.GetOrBuild(geometry_, settings_);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->loadedFromCache());
    EXPECT_EQ(loaded->polyCount(), built->polyCount());
    // Sizes must agree before the memcmp, which reads the built mesh's length from both blobs.
    ASSERT_EQ(loaded->tileDataSize(), built->tileDataSize());
    EXPECT_EQ(std::memcmp(loaded->tileData(), built->tileData(), static_cast<size_t>(built->tileDataSize())), 0);

    std::vector<glm::vec3> a, b;
    ASSERT_TRUE(built->FindPath({0, 0, -20}, {0, 0, 20}, a));
    ASSERT_TRUE(loaded->FindPath({0, 0, -20}, {0, 0, 20}, b));
    // Corners are compared without tolerance, because identical tile bytes must give identical
    // paths.
    EXPECT_EQ(a, b);
}

TEST_F(NavMeshCacheTest, KeyFollowsGeometryAndSettings) {
    const auto key = NavMeshCache::Key(geometry_, settings_);
    // Geometry and settings made afresh give the same key, so it depends on their values and not
    // on which objects hold them.
    EXPECT_EQ(key, NavMeshCache::Key(FloorScene(Obstacle::Box), NavMeshBuildSettings{}));
    EXPECT_NE(key, NavMeshCache::Key(FloorScene(Obstacle::Volume), settings_));
    NavGeometry moved = geometry_;
    moved.vertices[0] += 0.001f;
    EXPECT_NE(key, NavMeshCache::Key(moved, settings_));
    NavMeshBuildSettings wider = settings_;
    wider.agentRadius = 1.5f;
    EXPECT_NE(key, NavMeshCache::Key(geometry_, wider));
    NavMeshBuildSettings poly = settings_;
    poly.vertsPerPoly = 5;
    EXPECT_NE(key, NavMeshCache::Key(geometry_, poly));

    // Different input never reads another input's file.
    NavMeshCache cache(dir_);
    ASSERT_NE(cache.GetOrBuild(geometry_, settings_), nullptr);
    // The directory already holds a file for the default settings; a wider agent must not pick it
    // up.
    auto other = cache.GetOrBuild(geometry_, wider);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->loadedFromCache());
}

// One way to spoil a cache file. `apply` edits the bytes in place and may change their length;
// `name` becomes the test's suffix, so it must be unique and hold only characters gtest accepts in
// names.
struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
};

class NavMeshCacheDamage : public NavMeshCacheTest, public ::testing::WithParamInterface<Damage> {};

// Three lookups on one key: the first writes the file, the second must refuse the damaged copy and
// build, and the third must load, which shows that the second replaced the file.
TEST_P(NavMeshCacheDamage, DamagedFileIsRebuiltAndReplaced) {
    NavMeshCache cache(dir_);
    ASSERT_NE(cache.GetOrBuild(geometry_, settings_), nullptr);
    const fs::path file = cache.FileFor(NavMeshCache::Key(geometry_, settings_));
    std::string bytes = ReadAll(file);
    // Stops here if the file was missing or nearly empty, before the damage functions index into
    // it.
    ASSERT_GT(bytes.size(), 64u);
    GetParam().apply(bytes);
    WriteAll(file, bytes);

    auto rebuilt = cache.GetOrBuild(geometry_, settings_);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_FALSE(rebuilt->loadedFromCache());
    std::vector<glm::vec3> corners;
    EXPECT_TRUE(rebuilt->FindPath({0, 0, -20}, {0, 0, 20}, corners));

    auto reloaded = cache.GetOrBuild(geometry_, settings_);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_TRUE(reloaded->loadedFromCache());
}

// The file is a 32-byte header (magic, version, key, Detour version, size, payload hash)
// followed by the Detour tile.
constexpr size_t kHeader = 32;

// Flips use XOR so the byte changes whatever it held. "OtherKey" touches byte 8, inside the key
// field, while "FlippedPayloadByte" leaves header and length intact, so the payload no longer
// matches its stored hash.
INSTANTIATE_TEST_SUITE_P(
    Files, NavMeshCacheDamage,
    ::testing::Values(
        Damage{"Empty", [](std::string& b) { b.clear(); }},
        Damage{"Truncated", [](std::string& b) { b.resize(b.size() / 2); }},
        Damage{"TrailingBytes", [](std::string& b) { b += "extra"; }},
        Damage{"BadMagic", [](std::string& b) { b[0] = 'X'; }},
        Damage{"OtherKey", [](std::string& b) { b[8] ^= 0x01; }},
        Damage{"FlippedPayloadByte", [](std::string& b) { b[kHeader + 200] ^= 0x5a; }},
        Damage{"ChecksumMatchesButTileLayoutBroken",
               [](std::string& b) {
                   // Detour would read past the blob if it trusted this count.
                   auto* tile = reinterpret_cast<dtMeshHeader*>(b.data() + kHeader);
                   tile->vertCount += 1000;
                   // The hash is recomputed over everything after the header and stored in header
                   // bytes 24 to 31. With a matching checksum, only a check of the tile's own
                   // layout can refuse this file.
                   Fnv1a64 h;
                   h.Add(b.data() + kHeader, b.size() - kHeader);
                   const std::uint64_t v = h.value();
                   std::memcpy(b.data() + 24, &v, sizeof(v));
               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavMeshCacheTest, UnwritableDirectoryStillGivesABuiltMesh) {
    // A regular file where the directory should be.
    WriteAll(dir_, "not a directory");
    // The cache directory would lie beneath a regular file, so it cannot be created, whatever
    // rights the test runs with.
    NavMeshCache cache(dir_ / "navcache");
    auto mesh = cache.GetOrBuild(geometry_, settings_);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(mesh->loadedFromCache());
    EXPECT_TRUE(fs::is_regular_file(dir_));
    fs::remove(dir_);
}

TEST_F(NavMeshCacheTest, FailedBuildWritesNothing) {
    NavMeshCache cache(dir_);
    // Empty geometry does not build. The directory check that follows also catches a cache that
    // creates its folder before knowing whether there is anything to store.
    EXPECT_EQ(cache.GetOrBuild(NavGeometry{}, settings_), nullptr);
    EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(NavMeshCacheTest, ABakedMeshIsTakenFirstAndAMissingOrDamagedOneFallsBackToABuild) {
    const fs::path baked = dir_ / "baked", device = dir_ / "device";
    const auto key = NavMeshCache::Key(geometry_, settings_);
    const auto built = NavMeshBuilder::Build(geometry_, settings_);
    ASSERT_NE(built, nullptr);
    std::string why;
    ASSERT_TRUE(NavMeshCache(baked).Store(key, *built, why)) << why;
    const fs::path bakedFile = NavMeshCache(baked).FileFor(key);
    const std::string bytes = ReadAll(bakedFile);
    // The size comparison comes first and short-circuits, so memcmp never runs on blobs of
    // different length.
    auto sameAsBuilt = [&](const NavMesh& m) {
        return m.tileDataSize() == built->tileDataSize() &&
               std::memcmp(m.tileData(), built->tileData(), static_cast<size_t>(built->tileDataSize())) == 0;
    };

    // Starts as a value other than the expected one, so the check below passes only if the call
    // really reports its source.
    NavMeshSource source = NavMeshSource::Built;
    auto mesh = NavMeshCache(device, baked).GetOrBuild(geometry_, settings_, &source);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(source, NavMeshSource::Baked);
    EXPECT_TRUE(sameAsBuilt(*mesh));
    EXPECT_FALSE(fs::exists(device)) << "nothing to build or cache on the device";

    // Other settings have another key: their bake is not there, so the mesh is built and
    // cached on the device as without any bake.
    NavMeshBuildSettings wider = settings_;
    wider.agentRadius = 1.5f;
    ASSERT_NE(NavMeshCache(device, baked).GetOrBuild(geometry_, wider, &source), nullptr);
    EXPECT_EQ(source, NavMeshSource::Built);
    ASSERT_NE(NavMeshCache(device, baked).GetOrBuild(geometry_, wider, &source), nullptr);
    EXPECT_EQ(source, NavMeshSource::Cached);

    // A damaged bake is passed over, and the baked folder is never written to.
    for (const Damage& d : {Damage{"Truncated", [](std::string& b) { b.resize(b.size() / 2); }},
                            Damage{"FlippedPayloadByte", [](std::string& b) { b[kHeader + 200] ^= 0x5a; }}}) {
        // Each round starts from the intact bytes, so damages do not add up.
        std::string damaged = bytes;
        d.apply(damaged);
        WriteAll(bakedFile, damaged);
        // Without this, the mesh cached on the device in the first round would answer the second
        // as Cached instead of Built.
        fs::remove_all(device);
        mesh = NavMeshCache(device, baked).GetOrBuild(geometry_, settings_, &source);
        ASSERT_NE(mesh, nullptr) << d.name;
        EXPECT_EQ(source, NavMeshSource::Built) << d.name;
        EXPECT_TRUE(sameAsBuilt(*mesh)) << d.name;
        EXPECT_EQ(ReadAll(bakedFile), damaged) << d.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(baked), fs::directory_iterator()), 1) << d.name;
    }
}

}  // namespace
}  // namespace cy
