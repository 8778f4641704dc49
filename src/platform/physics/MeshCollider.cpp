#include "platform/physics/MeshCollider.h"

#include <algorithm>
#include <cstring>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <LinearMath/btConvexHullComputer.h>
#include <spdlog/spdlog.h>

#include "platform/core/GameObject.h"
#include "platform/physics/HullShape.h"

namespace cy {

namespace {

// Vertex and index storage that must outlive the triangle mesh built on it.
struct TriangleData {
    std::vector<btVector3> vertices;
    std::vector<int> indices;
    btTriangleIndexVertexArray array;
};

// A BVH triangle mesh that owns its triangles.
class OwnedTriangleMesh final : public btBvhTriangleMeshShape {
public:
    static std::unique_ptr<OwnedTriangleMesh> Make(TriangleData&& source) {
        auto d = std::make_unique<TriangleData>(std::move(source));
        btIndexedMesh mesh;
        mesh.m_numTriangles = static_cast<int>(d->indices.size() / 3);
        mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(d->indices.data());
        mesh.m_triangleIndexStride = 3 * sizeof(int);
        mesh.m_numVertices = static_cast<int>(d->vertices.size());
        mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(d->vertices.data());
        mesh.m_vertexStride = sizeof(btVector3);
        mesh.m_indexType = PHY_INTEGER;
        mesh.m_vertexType = PHY_FLOAT;
        d->array.addIndexedMesh(mesh, PHY_INTEGER);
        return std::unique_ptr<OwnedTriangleMesh>(new OwnedTriangleMesh(std::move(d)));
    }

private:
    explicit OwnedTriangleMesh(std::unique_ptr<TriangleData> d)
        : btBvhTriangleMeshShape(&d->array, true), data_(std::move(d)) {}
    std::unique_ptr<TriangleData> data_;
};

// Hull corners per mesh contents and scale: flying copies of one part and every car of one
// model share a mesh, each car copied from its template brings a new mesh of the same
// vertices, and building a hull (or simplifying one) is far dearer than copying its corners.
// The corners depend on nothing but the vertices and the scale, so bit for bit the same ones
// may take an entry made for another mesh; the entry keeps its own copy of them for that test.
struct HullEntry {
    const CollisionMesh* key;  // the last mesh that used the entry, for a quick match
    std::weak_ptr<const CollisionMesh> mesh;
    std::vector<glm::vec3> vertices;
    glm::vec3 scale;
    std::vector<btVector3> corners;
};

std::vector<HullEntry>& HullCache() {
    static std::vector<HullEntry> cache;
    return cache;
}

bool SameVertices(const std::vector<glm::vec3>& a, const std::vector<glm::vec3>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(glm::vec3)) == 0);
}

// Per-mesh caches keep this many entries, the oldest going first.
constexpr std::size_t kMeshCacheSize = 64;

// Fills `corners` (its storage reused) with the hull corners of `src` scaled by `scale`.
void BuildHullCorners(const std::vector<glm::vec3>& src, glm::vec3 scale, int maxVertices,
                      std::vector<btVector3>& corners) {
    btConvexHullShape hull;
    for (const glm::vec3& v : src) hull.addPoint(btVector3(v.x * scale.x, v.y * scale.y, v.z * scale.z), false);
    hull.recalcLocalAabb();
    hull.setMargin(0.01f);
    if (hull.getNumPoints() > maxVertices) {
        btShapeHull simplifier(&hull);
        simplifier.buildHull(hull.getMargin(), maxVertices);
        corners.assign(simplifier.getVertexPointer(), simplifier.getVertexPointer() + simplifier.numVertices());
    } else {
        hull.optimizeConvexHull();
        corners.assign(hull.getUnscaledPoints(), hull.getUnscaledPoints() + hull.getNumPoints());
    }
}

const std::vector<btVector3>& HullCorners(const std::shared_ptr<const CollisionMesh>& mesh, glm::vec3 scale,
                                          int maxVertices) {
    std::vector<HullEntry>& cache = HullCache();
    for (const HullEntry& e : cache)
        if (e.key == mesh.get() && e.scale == scale && !e.mesh.expired()) return e.corners;
    for (HullEntry& e : cache)
        if (e.scale == scale && SameVertices(e.vertices, mesh->vertices)) {
            e.key = mesh.get();
            e.mesh = mesh;
            return e.corners;
        }
    if (cache.size() >= kMeshCacheSize) cache.erase(cache.begin());
    cache.push_back({mesh.get(), mesh, mesh->vertices, scale, {}});
    BuildHullCorners(mesh->vertices, scale, maxVertices, cache.back().corners);
    return cache.back().corners;
}

// Volume of the convex hull of `points` (m³ in their units). With `corners`, also the hull's
// corners (the very points a hull shape keeps once it is optimised), and `gotCorners` tells
// whether they were worked out.
float HullVolume(const std::vector<glm::vec3>& points, std::vector<btVector3>* corners = nullptr,
                 bool* gotCorners = nullptr) {
    if (points.size() < 4) return 0.f;
    // One computer for every hull: it refills its vertex, edge and face lists in place, so
    // a dent's refit keeps their storage instead of growing four lists from empty each time.
    // The hull it finds is the same either way.
    thread_local btConvexHullComputer hull;
    hull.compute(&points[0].x, sizeof(glm::vec3), static_cast<int>(points.size()), 0.f, 0.f);
    if (corners) {
        corners->clear();
        for (int i = 0; i < hull.vertices.size(); ++i) corners->push_back(hull.vertices[i]);
        *gotCorners = true;
    }
    const btVector3 origin = hull.vertices.size() > 0 ? hull.vertices[0] : btVector3(0, 0, 0);
    double volume = 0.0;
    for (int f = 0; f < hull.faces.size(); ++f) {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btVector3& a = hull.vertices[first->getSourceVertex()];
        for (const btConvexHullComputer::Edge* e = first->getNextEdgeOfFace(); e->getTargetVertex() != first->getSourceVertex();
             e = e->getNextEdgeOfFace()) {
            const btVector3& b = hull.vertices[e->getSourceVertex()];
            const btVector3& c = hull.vertices[e->getTargetVertex()];
            volume += std::abs((a - origin).dot((b - origin).cross(c - origin))) / 6.0;
        }
    }
    return static_cast<float>(volume);
}

// A convex mesh that fills nearly all of its bounding box (a door, a bumper, a crate) collides
// as that box: box pairs have an exact and much cheaper test than hull pairs.
// Kept per mesh contents, as the hull corners are.
struct BoxFit {
    const CollisionMesh* key;
    std::weak_ptr<const CollisionMesh> mesh;
    std::vector<glm::vec3> vertices;
    bool isBox;
    glm::vec3 center, half;
};

constexpr float kBoxFillShare = 0.85f;

// Whether `points` fill their bounding box well enough to collide as it, and that box; see
// HullVolume for `corners`.
void FitPoints(const std::vector<glm::vec3>& points, bool& isBox, glm::vec3& center, glm::vec3& half,
               std::vector<btVector3>* corners = nullptr, bool* gotCorners = nullptr) {
    glm::vec3 mn(1e30f), mx(-1e30f);
    for (const glm::vec3& v : points) {
        mn = glm::min(mn, v);
        mx = glm::max(mx, v);
    }
    const glm::vec3 size = mx - mn;
    const float boxVolume = size.x * size.y * size.z;
    isBox = boxVolume > 0.f && HullVolume(points, corners, gotCorners) >= kBoxFillShare * boxVolume;
    center = (mn + mx) * 0.5f;
    half = size * 0.5f;
}

const BoxFit& FitBox(const std::shared_ptr<const CollisionMesh>& mesh) {
    static std::vector<BoxFit> cache;
    for (const BoxFit& e : cache)
        if (e.key == mesh.get() && !e.mesh.expired()) return e;
    for (BoxFit& e : cache)
        if (SameVertices(e.vertices, mesh->vertices)) {
            e.key = mesh.get();
            e.mesh = mesh;
            return e;
        }
    if (cache.size() >= kMeshCacheSize) cache.erase(cache.begin());
    BoxFit fit{mesh.get(), mesh, mesh->vertices, false, glm::vec3(0.f), glm::vec3(0.f)};
    FitPoints(mesh->vertices, fit.isBox, fit.center, fit.half);
    cache.push_back(std::move(fit));
    return cache.back();
}

}  // namespace

std::function<std::shared_ptr<const CollisionMesh>(const GameObject&)>& MeshCollider::meshProvider() {
    static std::function<std::shared_ptr<const CollisionMesh>(const GameObject&)> provider;
    return provider;
}

void MeshCollider::Awake() {
    if (!mesh_ && meshProvider()) {
        mesh_ = meshProvider()(gameObject());
        ++meshStamp_;
    }
}

void MeshCollider::SetSharedMesh(std::shared_ptr<const CollisionMesh> mesh) {
    mesh_ = std::move(mesh);
    ++meshStamp_;
    own_.reset();
    prepared_.reset();
    preparedFrom_.reset();
    MarkShapeDirty();
}

std::shared_ptr<CollisionMesh> MeshCollider::CopyOfShared() const {
    return mesh_ ? std::make_shared<CollisionMesh>(*mesh_) : std::make_shared<CollisionMesh>();
}

void MeshCollider::PrepareMutableMesh() {
    if (own_ || (prepared_ && preparedFrom_ == mesh_)) return;
    prepared_ = CopyOfShared();
    preparedFrom_ = mesh_;
    // A hull's corners are some of its points.
    ownCorners_.reserve(std::min<std::size_t>(prepared_->vertices.size(), kMaxHullVertices));
}

CollisionMesh& MeshCollider::MutableMesh() {
    if (!own_) {
        own_ = prepared_ && preparedFrom_ == mesh_ ? std::move(prepared_) : CopyOfShared();
        prepared_.reset();
        preparedFrom_.reset();
        mesh_ = own_;
        ++meshStamp_;
        ++ownVersion_;
    }
    return *own_;
}

void MeshCollider::MeshChanged() {
    ++meshStamp_;
    ++ownVersion_;
    MarkShapeDirty();
}

const MeshCollider::OwnFit& MeshCollider::FitOwn() const {
    if (ownFit_.version != ownVersion_) {
        ownFit_.hullInCorners = false;
        FitPoints(own_->vertices, ownFit_.isBox, ownFit_.center, ownFit_.half, &ownCorners_, &ownFit_.hullInCorners);
        ownFit_.version = ownVersion_;
    }
    return ownFit_;
}

const MeshCollider::OwnFit& MeshCollider::FitShared() const {
    if (sharedFit_.version != meshStamp_) {
        const BoxFit& fit = FitBox(mesh_);
        sharedFit_.isBox = fit.isBox;
        sharedFit_.center = fit.center;
        sharedFit_.half = fit.half;
        sharedFit_.version = meshStamp_;
    }
    return sharedFit_;
}

void MeshCollider::SetConvex(bool convex) {
    if (convex == convex_) return;
    convex_ = convex;
    MarkShapeDirty();
}

std::unique_ptr<btCollisionShape> MeshCollider::CreateShape(glm::vec3 scale, bool forBody) const {
    if (!mesh_ || mesh_->vertices.empty()) {
        spdlog::warn("MeshCollider :: no mesh on {}", gameObject().name);
        return nullptr;
    }
    const auto& src = mesh_->vertices;
    if (convex_ || forBody) {
        if (!convex_ && forBody && !warnedConcave_) {
            warnedConcave_ = true;
            spdlog::warn("MeshCollider :: non-convex mesh on a moving body hulled: {}", gameObject().name);
        }
        if (convex_) {
            bool isBox = false;
            glm::vec3 fitHalf(0.f);
            if (own_) {
                const OwnFit& fit = FitOwn();
                isBox = fit.isBox;
                fitHalf = fit.half;
            } else {
                const OwnFit& fit = FitShared();
                isBox = fit.isBox;
                fitHalf = fit.half;
            }
            if (isBox) {
                const glm::vec3 half = glm::max(glm::abs(fitHalf * scale), glm::vec3(1e-4f));
                auto box = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
                box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
                return box;
            }
        }
        if (own_) {
            // At scale 1 and up to kMaxHullVertices points, the fit's hull is what
            // BuildHullCorners would make.
            const bool fitHull = convex_ && scale == glm::vec3(1.f) && own_->vertices.size() <= kMaxHullVertices &&
                                 FitOwn().hullInCorners;
            if (!fitHull) {
                BuildHullCorners(own_->vertices, scale, kMaxHullVertices, ownCorners_);
                ownFit_.hullInCorners = false;
            }
        }
        const std::vector<btVector3>& corners = own_ ? ownCorners_ : HullCorners(mesh_, scale, kMaxHullVertices);
        // Our hull also keeps its corners in blocks, for GJK's support search.
        auto hull = std::make_unique<detail::HullShape>(reinterpret_cast<const btScalar*>(corners.data()),
                                                        static_cast<int>(corners.size()), sizeof(btVector3));
        hull->setMargin(0.01f);
        return hull;
    }
    const auto& idx = mesh_->indices;
    if (idx.size() < 3 || idx.size() % 3 != 0) {
        spdlog::error("MeshCollider :: triangle list of {} has {} indices", gameObject().name, idx.size());
        return nullptr;
    }
    TriangleData data;
    data.vertices.reserve(src.size());
    for (const glm::vec3& v : src) data.vertices.emplace_back(v.x * scale.x, v.y * scale.y, v.z * scale.z);
    data.indices.reserve(idx.size());
    for (std::uint32_t i : idx) {
        if (i >= src.size()) {
            spdlog::error("MeshCollider :: index {} out of range on {}", i, gameObject().name);
            return nullptr;
        }
        data.indices.push_back(static_cast<int>(i));
    }
    return OwnedTriangleMesh::Make(std::move(data));
}

glm::vec3 MeshCollider::ShapeCenter() const {
    if (!convex_ || !mesh_ || mesh_->vertices.empty()) return glm::vec3(0.f);
    if (own_) {
        const OwnFit& fit = FitOwn();
        return fit.isBox ? fit.center : glm::vec3(0.f);
    }
    const OwnFit& fit = FitShared();
    return fit.isBox ? fit.center : glm::vec3(0.f);
}

float MeshCollider::ShapeVolume(glm::vec3 scale) const {
    if (!mesh_ || mesh_->vertices.empty()) return 0.f;
    if (boundsStamp_ != meshStamp_) {
        glm::vec3 mn(1e30f), mx(-1e30f);
        for (const glm::vec3& v : mesh_->vertices) {
            mn = glm::min(mn, v);
            mx = glm::max(mx, v);
        }
        boundsMin_ = mn;
        boundsMax_ = mx;
        boundsStamp_ = meshStamp_;
    }
    // Scaling keeps which vertex is lowest and highest along each axis (for a negative factor
    // they swap, which the absolute value undoes).
    const glm::vec3 e = glm::abs(boundsMax_ * scale - boundsMin_ * scale);
    // A hull fills roughly half of its bounding box.
    return 0.5f * e.x * e.y * e.z;
}

}  // namespace cy
