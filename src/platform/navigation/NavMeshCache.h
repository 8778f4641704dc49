#pragma once
// Keeps built navigation meshes as files named by a content hash of the geometry and the
// build settings, so a scene whose static geometry did not change loads its mesh at once.
// A damaged or foreign file is rebuilt and replaced; files are written atomically.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/navigation/NavGeometry.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshBuildSettings.h"

namespace cy {

class NavMeshCache {
public:
    /// `directory` holds the files (e.g. <dataDir>/navcache); it is created on first write.
    explicit NavMeshCache(std::filesystem::path directory);

    /// The cached mesh for this geometry and settings, or a fresh build (then written to the
    /// cache). Null only when the build itself fails. A cache that cannot be written is
    /// logged and the built mesh is still returned.
    std::shared_ptr<NavMesh> GetOrBuild(const NavGeometry& geometry, const NavMeshBuildSettings& settings);

    /// 64-bit FNV-1a over the geometry, the volumes, the settings and the format versions.
    static std::uint64_t Key(const NavGeometry& geometry, const NavMeshBuildSettings& settings);
    /// <directory>/<16 hex digits>.nav
    std::filesystem::path FileFor(std::uint64_t key) const;
    const std::filesystem::path& directory() const { return directory_; }

private:
    std::shared_ptr<NavMesh> Read(const std::filesystem::path& file, std::uint64_t key,
                                  const NavMeshBuildSettings& settings, std::string& why) const;
    bool Write(const std::filesystem::path& file, std::uint64_t key, const NavMesh& mesh,
               std::string& why) const;

    std::filesystem::path directory_;
};

}  // namespace cy
