#pragma once
// Coarser builds of the library's round shapes, for parts drawn small on screen. A rounded
// box loses corner steps and at last becomes a plain box; cylinders, wheels, spheres and
// capsules lose segments around their axis. Each build knows how far its surface strays
// from the full one (m), so a drawer picks the coarsest one whose error stays under a pixel
// budget at the part's distance.
//
// An object with its own dented copy keeps that copy while it is drawn large; drawn small it
// gets a coarse copy that carries the same dents (each coarse vertex moves as the nearest
// vertex of the full build moved), remade whenever the dented copy changes.
//
// Boxes, wedges, planes, quads, mesh files and inline meshes have nothing to spare and are
// always drawn as they are.

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/Mesh.h"

namespace cy {

class MeshFilter;

/// One coarser build of a library shape.
struct DetailLevel {
    std::shared_ptr<const Mesh> mesh;
    float error = 0.f;  ///< most its surface strays from the full build, m (object frame)
};

/// Coarser builds of the procedural shape `name` (as MeshLibrary names it), finest first,
/// each coarser than the one before; empty when the shape has nothing to spare. `full` is
/// the full build (its bounds limit a box's corner radius).
std::vector<DetailLevel> CoarserLevels(std::string_view name, const Mesh& full);

/// For each vertex of `coarse`, the nearest vertex of `full` (both as built, undented).
std::vector<std::uint32_t> NearestVertices(const Mesh& coarse, const Mesh& full);

class MeshDetail {
public:
    /// What to draw in place of a mesh.
    struct Choice {
        const Mesh* mesh = nullptr;                           ///< null: draw the mesh as it is
        const std::shared_ptr<const Mesh>* shared = nullptr;  ///< set for a shared coarse build
        std::uint64_t ownerId = 0;                            ///< set for a dented coarse copy
        int level = 0;                                        ///< 1 = the first coarser build
    };

    /// The build of `drawn` (what `filter` draws: its shared mesh or its own copy) to draw
    /// where one metre of the object spans `pixelsPerMetre` pixels, with at most
    /// `maxErrorPixels` of error (0: always the full mesh). `frame` marks what is in use.
    Choice Pick(const MeshFilter* filter, const Mesh& drawn, float pixelsPerMetre, float maxErrorPixels, long frame);

    /// Forgets dented coarse copies not picked in the last `idleFrames` frames, and the
    /// builds of shared meshes that are gone.
    void Sweep(long frame, long idleFrames);
    void Clear();

    /// Dented coarse copies made or remade so far.
    std::uint64_t dentedBuilds() const { return dentedBuilds_; }

private:
    struct Level {
        DetailLevel build;
        std::vector<std::uint32_t> nearest;  // made when a dented copy first needs it
    };
    struct Shared {
        std::weak_ptr<const Mesh> source;
        std::vector<Level> levels;
    };
    struct Dented {
        Mesh mesh;
        std::uint64_t id = 0;
        const Mesh* source = nullptr;
        std::uint32_t sourceVersion = 0;
        long lastUsedFrame = 0;
    };

    Shared* Find(const MeshFilter& filter);
    const Dented& DentedCopy(const MeshFilter& filter, const Mesh& own, Level& level, int index, long frame);

    std::unordered_map<const Mesh*, Shared> shared_;
    std::unordered_map<std::uint64_t, Dented> dented_;  // by filter id and level
    std::uint64_t nextId_ = 1ull << 62;  // far from any object id
    std::uint64_t dentedBuilds_ = 0;
};

}  // namespace cy
