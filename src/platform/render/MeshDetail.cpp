/*
 * Chooses a coarser mesh for a part drawn small, and carries a dented part's dents over to it.
 * Pick is the entry: it finds or builds the levels of the filter's shared mesh, takes the coarsest
 * within the pixel budget, and returns either that shared build or a dented copy of it. Levels are
 * cached per shared mesh, dented copies per filter and level. The pointers in a Choice lead into
 * these caches, so they must not be kept across Sweep or Clear.
 */
#include "platform/render/MeshDetail.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/render/MeshFilter.h"
#include "platform/render/MeshLibrary.h"

namespace cy {

namespace {

// A missing or unreadable parameter gives the fallback, so a shape name that leaves out its
// defaults still yields usable numbers.
float Number(const ShapeName& s, const char* key, float fallback) {
    const std::string* v = s.Find(key);
    if (!v) return fallback;
    float out = fallback;
    const auto res = std::from_chars(v->data(), v->data() + v->size(), out);
    return res.ec == std::errc() ? out : fallback;
}

int Count(const ShapeName& s, const char* key, int fallback) {
    return static_cast<int>(Number(s, key, static_cast<float>(fallback)));
}

// Overwrites an existing entry so that the name never gains a second value for the key; appends
// only when the key was left to its default.
void Set(ShapeName& s, const char* key, int value) {
    for (auto& [k, v] : s.params)
        if (k == key) {
            v = std::to_string(value);
            return;
        }
    s.params.emplace_back(key, std::to_string(value));
}

// How far a circle of `radius` drawn with `segments` straight sides strays from it, m.
float ChordError(float radius, int segments) {
    return radius * (1.f - std::cos(glm::pi<float>() / static_cast<float>(std::max(segments, 3))));
}

// Fewer steps: each count below the one before and not below `least`.
std::vector<int> Fewer(int full, std::initializer_list<int> divisors, int least) {
    std::vector<int> out;
    for (int d : divisors) {
        // Division rounds up: 24 with divisors 2 and 4 and least 6 gives 12 and 6, while 8 gives
        // only 6, since the second step would repeat it. A full count already at `least` gives an
        // empty list.
        const int n = std::max(least, (full + d - 1) / d);
        if (n < (out.empty() ? full : out.back())) out.push_back(n);
    }
    return out;
}

// A build the library cannot supply is left out without a message, and the other levels still
// stand.
void Add(std::vector<DetailLevel>& out, const ShapeName& name, float error) {
    std::string why;
    if (auto mesh = MeshLibrary::Get(name.ToString(), &why)) out.push_back({std::move(mesh), error});
}

}  // namespace

std::vector<DetailLevel> CoarserLevels(std::string_view libraryName, const Mesh& full) {
    std::vector<DetailLevel> out;
    const std::optional<ShapeName> name = MeshLibrary::SplitShape(libraryName);
    if (!name) return out;
    ShapeName coarse = *name;
    if (name->shape == "RoundedBox") {
        const glm::vec3 half = 0.5f * (full.boundsMax - full.boundsMin);
        // The corner radius cannot exceed the smallest half extent: a box 0.1 m thick with radius
        // 0.1 is measured with 0.05.
        const float radius = std::min(Number(*name, "radius", 0.1f), std::min({half.x, half.y, half.z}));
        const int segments = std::max(1, Count(*name, "segments", 3));
        if (radius <= 0.f) return out;
        // Each quarter round of k steps strays r(1 - cos(pi / 4k)) from the true round.
        for (int k : Fewer(segments, {2, 3}, 1)) {
            Set(coarse, "segments", k);
            Add(out, coarse, radius * (1.f - std::cos(glm::quarter_pi<float>() / static_cast<float>(k))));
        }
        // The plain box: its corners stand out of the rounded ones by r(sqrt 3 - 1).
        ShapeName box{"Cube", {}};
        if (const std::string* size = name->Find("size")) box.params.emplace_back("size", *size);
        Add(out, box, radius * (std::sqrt(3.f) - 1.f));
    } else if (name->shape == "Cylinder") {
        const float radius = Number(*name, "radius", 0.5f);
        for (int n : Fewer(Count(*name, "segments", 24), {2, 4}, 6)) {
            Set(coarse, "segments", n);
            Add(out, coarse, ChordError(radius, n));
        }
    } else if (name->shape == "Wheel") {
        const float radius = Number(*name, "radius", 0.35f);
        for (int n : Fewer(Count(*name, "segments", 24), {2, 3}, 8)) {
            Set(coarse, "segments", n);
            Add(out, coarse, ChordError(radius, n));
        }
    } else if (name->shape == "Sphere" || name->shape == "Capsule") {
        const bool sphere = name->shape == "Sphere";
        const float radius = Number(*name, "radius", 0.5f);
        const int segments = Count(*name, "segments", 24), rings = Count(*name, "rings", sphere ? 16 : 8);
        const std::vector<int> fewer = Fewer(segments, {2, 4}, 6);
        for (std::size_t i = 0; i < fewer.size(); ++i) {
            // Rings halve along with the segments: a sphere of 24 segments and 16 rings gives 12
            // and 8, then 6 and 4. The floor keeps 4 rings on a sphere and 2 on a capsule's cap.
            const int r = std::max(sphere ? 4 : 2, rings >> (i + 1));
            Set(coarse, "segments", fewer[i]);
            Set(coarse, "rings", r);
            // A ring step spans pi / rings of a sphere's arc, a quarter turn / rings of a cap's.
            Add(out, coarse, std::max(ChordError(radius, fewer[i]), ChordError(radius, sphere ? 2 * r : 4 * r)));
        }
    }
    // Errors grow with each level; a level that strays less than a finer one is no use.
    for (std::size_t i = 1; i < out.size(); ++i) out[i].error = std::max(out[i].error, out[i - 1].error);
    return out;
}

// Tries every pair, so the cost is the product of the two vertex counts; DentedCopy therefore
// keeps the result with the level. On equal distance the lower index wins.
std::vector<std::uint32_t> NearestVertices(const Mesh& coarse, const Mesh& full) {
    std::vector<std::uint32_t> out(coarse.vertices.size(), 0);
    for (std::size_t i = 0; i < coarse.vertices.size(); ++i) {
        float best = 1e30f;
        for (std::size_t j = 0; j < full.vertices.size(); ++j) {
            const glm::vec3 d = full.vertices[j] - coarse.vertices[i];
            const float dd = glm::dot(d, d);
            if (dd < best) best = dd, out[i] = static_cast<std::uint32_t>(j);
        }
    }
    return out;
}

MeshDetail::Shared* MeshDetail::Find(const MeshFilter& filter) {
    const std::shared_ptr<const Mesh>& source = filter.mesh.mesh;
    if (!source) return nullptr;
    auto [it, added] = shared_.try_emplace(source.get());
    Shared& s = it->second;
    // A freed mesh's address can come back as another mesh.
    if (!added && s.source.lock() == source) return &s;
    s.source = source;
    s.levels.clear();
    // Only the library's own build of the name stands for the shape: an inline mesh may
    // carry any name.
    std::vector<DetailLevel> levels = CoarserLevels(source->name, *source);
    std::string why;
    if (!levels.empty() && MeshLibrary::Get(source->name, &why) == source)
        for (DetailLevel& l : levels) s.levels.push_back({std::move(l), {}});
    // A mesh without levels keeps its empty entry too, so the library is not asked about it again
    // on the next call.
    return &s;
}

MeshDetail::Choice MeshDetail::Pick(const MeshFilter* filter, const Mesh& drawn, float pixelsPerMetre,
                                    float maxErrorPixels, long frame) {
    // Written as a negated comparison so that a NaN scale is turned away as well. The empty Choice
    // means the mesh is drawn as it is.
    if (!filter || !filter->mesh.mesh || maxErrorPixels <= 0.f || !(pixelsPerMetre > 0.f)) return {};
    Shared* s = Find(*filter);
    if (!s) return {};
    int pick = -1;
    // Errors never shrink from one level to the next, so the last one that fits is the coarsest.
    // An error of 0.017 m at 40 pixels per metre is 0.68 pixels and fits a budget of 1.
    for (std::size_t i = 0; i < s->levels.size(); ++i)
        if (s->levels[i].build.error * pixelsPerMetre <= maxErrorPixels) pick = static_cast<int>(i);
    if (pick < 0) return {};
    Level& level = s->levels[static_cast<std::size_t>(pick)];
    const Mesh& full = *filter->mesh.mesh;
    if (&drawn == &full) return {level.build.mesh.get(), &level.build.mesh, 0, pick + 1};
    // A dented copy whose vertices no longer match the build cannot carry its dents over.
    if (drawn.vertexCount() != full.vertexCount()) return {};
    const Dented& d = DentedCopy(*filter, drawn, level, pick, frame);
    return {&d.mesh, nullptr, d.id, pick + 1};
}

const MeshDetail::Dented& MeshDetail::DentedCopy(const MeshFilter& filter, const Mesh& own, Level& level, int index,
                                                 long frame) {
    const Mesh& full = *filter.mesh.mesh;
    const Mesh& coarse = *level.build.mesh;
    // Eight keys are set aside per filter; the longest list, a rounded box's, has three levels. A
    // new entry starts with id 0, which marks it as not built yet.
    Dented& d = dented_[filter.instanceId() * 8u + static_cast<std::uint64_t>(index)];
    d.lastUsedFrame = frame;
    // Nothing is rebuilt while the same own mesh is still at the version last copied.
    if (d.id != 0 && d.source == &own && d.sourceVersion == own.version() &&
        d.mesh.vertices.size() == coarse.vertices.size())
        return d;
    if (level.nearest.size() != coarse.vertices.size()) level.nearest = NearestVertices(coarse, full);
    ++dentedBuilds_;
    // A different own mesh or vertex count makes this a new object for the drawer, hence a new id.
    // Otherwise the id stays and only the version tells of the change.
    if (d.id == 0 || d.source != &own || d.mesh.vertices.size() != coarse.vertices.size()) {
        d.id = nextId_++;
        d.mesh = coarse;
        d.mesh.name = coarse.name + " Instance";
    } else {
        // Same arrays refilled: the version keeps growing, so a drawer uploads them again.
        d.mesh.vertices = coarse.vertices;
        d.mesh.normals = coarse.normals;
    }
    d.source = &own;
    d.sourceVersion = own.version();
    const bool normals = own.normals.size() == own.vertices.size() && full.normals.size() == full.vertices.size() &&
                         d.mesh.normals.size() == d.mesh.vertices.size();
    for (std::size_t i = 0; i < d.mesh.vertices.size(); ++i) {
        const std::uint32_t j = level.nearest[i];
        // If full vertex j went from x = 1.0 to 0.9, this coarse vertex moves by -0.1 too. Pick
        // has checked that both meshes have equal vertex counts, so j is valid in each.
        d.mesh.vertices[i] += own.vertices[j] - full.vertices[j];
        // The surface there turned as the full build's did.
        if (normals && glm::dot(full.normals[j], own.normals[j]) < 0.99999f)
            d.mesh.normals[i] = glm::normalize(glm::quat(full.normals[j], own.normals[j]) * d.mesh.normals[i]);
    }
    d.mesh.RecalculateBounds();
    d.mesh.MarkChanged();
    return d;
}

// With `idleFrames` 60, a copy last picked in frame 100 survives the sweep of frame 160 and goes
// in 161.
void MeshDetail::Sweep(long frame, long idleFrames) {
    std::erase_if(dented_, [&](const auto& e) { return frame - e.second.lastUsedFrame > idleFrames; });
    std::erase_if(shared_, [](const auto& e) { return e.second.source.expired(); });
}

// The id counter runs on, so copies built afterwards do not reuse an id handed out before.
void MeshDetail::Clear() {
    shared_.clear();
    dented_.clear();
}

}  // namespace cy
