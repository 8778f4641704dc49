#pragma once
// Keeps built navigation meshes as files named by a content hash of the geometry and the
// build settings, so a scene whose static geometry did not change loads its mesh at once.
// A damaged or foreign file is rebuilt and replaced; files are written atomically.
//
// A second, read-only folder may hold meshes baked with the content (same file format and
// names): it is looked in first, so a fresh install builds nothing. A baked file made for
// other geometry simply has another name and is not found; a damaged one is skipped.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/navigation/NavGeometry.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshBuildSettings.h"

namespace cy {

/// Where a mesh handed out by the cache came from.
enum class NavMeshSource : std::uint8_t {
    Built,   ///< built from the geometry just now
    Baked,   ///< read from the meshes shipped with the content
    Cached,  ///< read from a file this device wrote earlier
};

class NavMeshCache {
public:
    /// `directory` holds the files written on this device (e.g. <dataDir>/navcache); it is
    /// created on first write. `bakedDirectory`, when not empty, is the read-only folder of
    /// meshes shipped with the content, looked in before `directory`.
    explicit NavMeshCache(std::filesystem::path directory, std::filesystem::path bakedDirectory = {});

    /// The baked or cached mesh for this geometry and settings, or a fresh build (then
    /// written to `directory`). Null only when the build itself fails. A cache that cannot
    /// be written is logged and the built mesh is still returned. `source`, when given, says
    /// where the mesh came from.
    std::shared_ptr<NavMesh> GetOrBuild(const NavGeometry& geometry, const NavMeshBuildSettings& settings,
                                        NavMeshSource* source = nullptr);
    /// Writes `mesh` as <directory>/<key>.nav, replacing what is there (how baked meshes are
    /// made). False, with `why` set, when it cannot.
    bool Store(std::uint64_t key, const NavMesh& mesh, std::string& why) const;

    /// 64-bit FNV-1a over the geometry, the volumes, the settings and the format versions.
    static std::uint64_t Key(const NavGeometry& geometry, const NavMeshBuildSettings& settings);
    /// <directory>/<16 hex digits>.nav
    std::filesystem::path FileFor(std::uint64_t key) const;
    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& bakedDirectory() const { return bakedDirectory_; }

private:
    std::shared_ptr<NavMesh> Read(const std::filesystem::path& file, std::uint64_t key,
                                  const NavMeshBuildSettings& settings, std::string& why) const;
    bool Write(const std::filesystem::path& file, std::uint64_t key, const NavMesh& mesh,
               std::string& why) const;

    std::filesystem::path directory_;
    std::filesystem::path bakedDirectory_;
};

}  // namespace cy
