// The navigation mesh shipped with the first arena: a fresh install (an empty data folder)
// loads it instead of building, and it is exactly the mesh a build would give, so the
// seeded matches do not depend on which of the two a run got.

#include <cstring>
#include <filesystem>

#include "ModesTestSupport.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/navigation/NavMeshCache.h"
#include "platform/navigation/NavMeshSurface.h"

namespace cy::modestest {
namespace {

using ArenaNavMesh = ArenaTest;

TEST_F(ArenaNavMesh, AFreshInstallLoadsTheShippedMeshWhichMatchesABuild) {
    LoadArena();
    engine->RunFrames(1);
    NavMeshSurface* surface = NavMeshSurface::Active();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->navMesh(), nullptr);
    EXPECT_EQ(surface->meshSource(), NavMeshSource::Baked)
        << "content/navmeshes has no mesh for the arena as it is now: run `crashyard --bake-navmesh Arena_1` "
           "and commit the file it writes";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "navcache")) << "nothing was built on the device";

    NavGeometry geometry;
    surface->CollectGeometry(geometry);
    EXPECT_EQ(NavMeshCache::Key(geometry, surface->settings), surface->meshKey());
    const auto built = NavMeshBuilder::Build(geometry, surface->settings);
    ASSERT_NE(built, nullptr);
    const NavMesh& loaded = *surface->navMesh();
    ASSERT_EQ(loaded.tileDataSize(), built->tileDataSize());
    EXPECT_EQ(std::memcmp(loaded.tileData(), built->tileData(), static_cast<std::size_t>(built->tileDataSize())), 0);
}

}  // namespace
}  // namespace cy::modestest
