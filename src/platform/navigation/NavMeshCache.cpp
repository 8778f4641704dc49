/*
 * Hands out a navigation mesh from the cheapest source that works: a baked file, then this
 * device's own file, then a full build that is written back for the next run. One key hashed from
 * the geometry and settings drives this, since it names the file and is stored again in its
 * header. Read and Write share the header layout, so a field added for one must be handled in the
 * other and kFormatVersion raised.
 */
#include "platform/navigation/NavMeshCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <DetourAlloc.h>
#include <DetourNavMesh.h>

#include <spdlog/spdlog.h>

#include "platform/navigation/Fnv1a64.h"
#include "platform/navigation/NavMeshBuilder.h"

namespace cy {

namespace {

constexpr char kMagic[4] = {'C', 'Y', 'N', 'V'};
// Raise when the file layout or the build pipeline changes, so old files miss.
constexpr std::uint32_t kFormatVersion = 1;

// Native byte order: the cache belongs to the device that wrote it.
struct FileHeader {
    char magic[4];
    std::uint32_t formatVersion;
    std::uint64_t key;
    std::uint32_t detourVersion;
    std::uint32_t payloadSize;
    std::uint64_t payloadHash;
};
// The fields add up to 4 + 4 + 8 + 4 + 4 + 8 = 32 bytes, with both 64-bit fields on a multiple of
// 8. The struct is written and read as raw bytes, so padding would put bytes without a meaning in
// the file.
static_assert(sizeof(FileHeader) == 32, "cache header must have no hidden padding");

std::uint64_t HashBytes(const void* data, std::size_t size) {
    Fnv1a64 h;
    h.Add(data, size);
    return h.value();
}

}  // namespace

NavMeshCache::NavMeshCache(std::filesystem::path directory, std::filesystem::path bakedDirectory)
    : directory_(std::move(directory)), bakedDirectory_(std::move(bakedDirectory)) {}

// Hashes the versions, then the geometry, then the settings, in a fixed order. A new setting that
// affects the mesh must be added here, or a mesh built with its old value would be loaded for the
// new one.
std::uint64_t NavMeshCache::Key(const NavGeometry& g, const NavMeshBuildSettings& s) {
    Fnv1a64 h;
    h.Add(kMagic, sizeof(kMagic));
    h.AddValue(kFormatVersion);
    h.AddValue(DT_NAVMESH_VERSION);
    // Each list is preceded by its length, so values cannot slide from one list to the next:
    // footprints of 3 and 4 points feed the hash different bytes than footprints of 4 and 3 with
    // the same points in a row.
    h.AddValue(static_cast<std::uint64_t>(g.vertices.size()));
    h.Add(g.vertices.data(), g.vertices.size() * sizeof(float));
    h.AddValue(static_cast<std::uint64_t>(g.indices.size()));
    h.Add(g.indices.data(), g.indices.size() * sizeof(int));
    h.AddValue(static_cast<std::uint64_t>(g.volumes.size()));
    for (const NavVolume& v : g.volumes) {
        h.AddValue(static_cast<std::uint64_t>(v.footprint.size()));
        for (const glm::vec3& p : v.footprint) {
            h.AddValue(p.x);
            h.AddValue(p.y);
            h.AddValue(p.z);
        }
        h.AddValue(v.minY);
        h.AddValue(v.maxY);
        h.AddValue(v.area);
    }
    // Field by field: the struct's padding bytes are not part of the content.
    const float fields[] = {s.cellSize,         s.cellHeight,      s.agentRadius,   s.agentHeight,
                            s.agentMaxClimb,    s.agentMaxSlope,   s.regionMinSize, s.regionMergeSize,
                            s.edgeMaxLength,    s.edgeMaxError,    s.detailSampleDistance,
                            s.detailSampleMaxError};
    for (float f : fields) h.AddValue(f);
    h.AddValue(s.vertsPerPoly);
    return h.value();
}

// Zero-padded to 16 digits, so key 255 gives 00000000000000ff.nav. With the suffix and the
// terminator that is 21 characters, within the 32 of the buffer.
std::filesystem::path NavMeshCache::FileFor(std::uint64_t key) const {
    char name[32];
    std::snprintf(name, sizeof(name), "%016llx.nav", static_cast<unsigned long long>(key));
    return directory_ / name;
}

std::shared_ptr<NavMesh> NavMeshCache::GetOrBuild(const NavGeometry& geometry,
                                                  const NavMeshBuildSettings& settings, NavMeshSource* source) {
    const std::uint64_t key = Key(geometry, settings);
    const std::filesystem::path file = FileFor(key);
    // Passing an error code keeps exists from throwing; a path that cannot be examined counts as
    // absent.
    std::error_code ec;

    if (!bakedDirectory_.empty()) {
        const std::filesystem::path baked = bakedDirectory_ / file.filename();
        if (std::filesystem::exists(baked, ec)) {
            std::string why;
            if (auto mesh = Read(baked, key, settings, why)) {
                spdlog::info("NavMeshCache :: loaded the baked mesh {}", baked.string());
                if (source) *source = NavMeshSource::Baked;
                return mesh;
            }
            spdlog::warn("NavMeshCache :: damaged baked mesh {} ({}); using this device's cache or a build instead",
                         baked.string(), why);
        } else {
            // The geometry or the build settings changed since the bake (or nothing was baked
            // for it): the mesh is built on this device, once, and cached there.
            spdlog::info("NavMeshCache :: no baked mesh {} in {}; bake again after changing the scene or its "
                         "build settings",
                         file.filename().string(), bakedDirectory_.string());
        }
    }

    if (std::filesystem::exists(file, ec)) {
        std::string why;
        if (auto mesh = Read(file, key, settings, why)) {
            spdlog::info("NavMeshCache :: loaded {}", file.string());
            if (source) *source = NavMeshSource::Cached;
            return mesh;
        }
        spdlog::warn("NavMeshCache :: damaged cache file {} ({}), rebuilding", file.string(), why);
    }

    auto mesh = NavMeshBuilder::Build(geometry, settings);
    // On failure *source is left as the caller set it and nothing is written, so the next call
    // tries the build again.
    if (!mesh) return nullptr;
    if (source) *source = NavMeshSource::Built;
    std::string why;
    if (!Write(file, key, *mesh, why))
        spdlog::warn("NavMeshCache :: could not write {} ({}); the mesh is not cached", file.string(), why);
    return mesh;
}

bool NavMeshCache::Store(std::uint64_t key, const NavMesh& mesh, std::string& why) const {
    return Write(FileFor(key), key, mesh, why);
}

std::shared_ptr<NavMesh> NavMeshCache::Read(const std::filesystem::path& file, std::uint64_t key,
                                            const NavMeshBuildSettings& settings,
                                            std::string& why) const {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot open";
        return nullptr;
    }
    FileHeader h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof(h))) {
        why = "shorter than its header";
        return nullptr;
    }
    if (std::memcmp(h.magic, kMagic, sizeof(kMagic)) != 0 || h.formatVersion != kFormatVersion) {
        why = "not a navigation cache file of this version";
        return nullptr;
    }
    // The key is compared although the file name holds it, which catches a file that was renamed
    // or copied under another key.
    if (h.key != key || h.detourVersion != static_cast<std::uint32_t>(DT_NAVMESH_VERSION)) {
        why = "written for other geometry or another Detour version";
        return nullptr;
    }
    // 256 MiB, or 268435456 bytes. The limit is tested before the allocation, so a corrupt size
    // cannot ask for more, and it keeps the later cast to int in range.
    constexpr std::uint32_t kMaxPayload = 256u << 20;
    if (h.payloadSize == 0 || h.payloadSize > kMaxPayload) {
        why = "bad payload size";
        return nullptr;
    }
    // Detour frees tile data with dtFree, so the buffer has to come from dtAlloc.
    auto* data = static_cast<unsigned char*>(dtAlloc(h.payloadSize, DT_ALLOC_PERM));
    if (!data) {
        why = "out of memory";
        return nullptr;
    }
    // After the payload the file must end: a short read and leftover bytes both mean the header's
    // size is wrong for this file.
    if (!in.read(reinterpret_cast<char*>(data), h.payloadSize) || in.peek() != std::char_traits<char>::eof()) {
        dtFree(data);
        why = "payload size does not match the file";
        return nullptr;
    }
    if (HashBytes(data, h.payloadSize) != h.payloadHash) {
        dtFree(data);
        why = "payload checksum mismatch";
        return nullptr;
    }
    // FromTileData owns `data` from here, on failure too.
    return NavMesh::FromTileData(data, static_cast<int>(h.payloadSize), settings, true, &why);
}

bool NavMeshCache::Write(const std::filesystem::path& file, std::uint64_t key, const NavMesh& mesh,
                         std::string& why) const {
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    if (ec) {
        why = "cannot create the directory: " + ec.message();
        return false;
    }
    const unsigned char* payload = mesh.tileData();
    const int size = mesh.tileDataSize();
    if (!payload || size <= 0) {
        why = "mesh has no tile data";
        return false;
    }
    FileHeader h{};
    std::memcpy(h.magic, kMagic, sizeof(kMagic));
    h.formatVersion = kFormatVersion;
    h.key = key;
    h.detourVersion = static_cast<std::uint32_t>(DT_NAVMESH_VERSION);
    h.payloadSize = static_cast<std::uint32_t>(size);
    h.payloadHash = HashBytes(payload, static_cast<std::size_t>(size));

    // Write beside the target, flush to disk, then rename over it: readers see the old
    // file or the new one, never a torn one.
    const std::string tmp = file.string() + ".tmp." + std::to_string(::getpid());
    // The temporary file sits in the target's folder, because a rename is atomic only within one
    // file system. Its name ends in the process id, so two processes writing the same key do not
    // share it.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::string("cannot create the temporary file: ") + std::strerror(errno);
        return false;
    }
    // write may accept fewer bytes than asked: if 60 of 100 go out, b moves on by 60 and the loop
    // sends the other 40. A call interrupted by a signal is repeated.
    auto writeAll = [fd](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        while (n > 0) {
            const ssize_t w = ::write(fd, b, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            b += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    };
    // The chain stops at the first failing call, so errno still belongs to that call on the next
    // line. The fsync comes before the rename, or a power loss could leave the final name on
    // incomplete data.
    bool ok = writeAll(&h, sizeof(h)) && writeAll(payload, static_cast<std::size_t>(size)) && ::fsync(fd) == 0;
    if (!ok) why = std::string("write failed: ") + std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = std::string("close failed: ") + std::strerror(errno);
    }
    if (ok && std::rename(tmp.c_str(), file.c_str()) != 0) {
        ok = false;
        why = std::string("rename failed: ") + std::strerror(errno);
    }
    // Only the temporary file is removed; whatever stood under the final name stays.
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace cy
