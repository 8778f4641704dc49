/*
 * Gathers colliders as triangles, gets a mesh for them and puts a crowd on it. BuildNavMesh runs
 * the whole path: CollectGeometry picks the colliders, AddCollider turns them into world-space
 * triangles, and the cache or the builder returns the mesh. The mesh and crowd are replaced only
 * once a new mesh exists, so a build that yields none leaves the surface as it was. Start,
 * OnEnable and OnDestroy tie this to the component's life and to the NavigationSystem, with
 * registered_ recording whether the surface was handed to it.
 */
#include "platform/navigation/NavMeshSurface.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <spdlog/spdlog.h>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/navigation/NavigationRegistry.h"
#include "platform/navigation/NavigationSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/storage/DataDirectory.h"

namespace cy {

namespace {

constexpr int kHullSides = 8;

/// A closed prism of `kHullSides` sides around `axis` (unit) through `centre`, enclosing a
/// circle of `radius` over `halfLength` each way. Faces point outwards.
void AddPrism(NavGeometry& g, glm::vec3 centre, glm::vec3 axis, float radius, float halfLength) {
    // The helper must not be parallel to the axis, or the cross product would vanish and normalize
    // would divide by zero; a near-vertical axis therefore uses x.
    const glm::vec3 helper = std::fabs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 u = glm::normalize(glm::cross(helper, axis));
    const glm::vec3 v = glm::cross(axis, u);  // u x v = axis
    // Vertices further out than the radius so the flat sides still enclose the circle.
    const float r = radius / std::cos(glm::pi<float>() / kHullSides);
    glm::vec3 bottom[kHullSides], top[kHullSides];
    for (int i = 0; i < kHullSides; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / kHullSides;
        const glm::vec3 radial = r * (std::cos(a) * u + std::sin(a) * v);
        bottom[i] = centre - axis * halfLength + radial;
        top[i] = centre + axis * halfLength + radial;
    }
    for (int i = 0; i < kHullSides; ++i) {
        const int j = (i + 1) % kHullSides;
        g.AddQuad(bottom[i], bottom[j], top[j], top[i]);
    }
    // Each cap is a fan of six triangles from corner 0. The bottom one swaps its last two corners,
    // because it is seen from the other end of the axis and must face away from the top.
    for (int i = 1; i + 1 < kHullSides; ++i) {
        g.AddTriangle(top[0], top[i], top[i + 1]);
        g.AddTriangle(bottom[0], bottom[i + 1], bottom[i]);
    }
}

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// Appends one collider in world space, with its scale applied. A type not handled here adds no
// triangles, so it leaves neither an obstacle nor a floor in the mesh.
void AddCollider(NavGeometry& g, const Collider& c) {
    const Transform& t = c.transform();
    if (const auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        const glm::mat4 m = glm::translate(t.localToWorldMatrix(), box->center());
        g.AddBox(m, box->size() * 0.5f);
    } else if (const auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
        const glm::vec3 s = t.lossyScale();
        // A sphere takes the largest scale of the three axes: radius 0.5 at scale (1, 3, 2)
        // becomes 1.5. The absolute values keep the radius positive on mirrored objects.
        const float r = sphere->radius() * MaxAbs(MaxAbs(s.x, s.y), s.z);
        AddPrism(g, t.TransformPoint(sphere->center()), glm::vec3(0, 1, 0), r, r);
    } else if (const auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
        const glm::vec3 s = t.lossyScale();
        const int axis = std::clamp(capsule->direction(), 0, 2);
        glm::vec3 local(0.0f);
        local[axis] = 1.0f;
        const float along = std::fabs(s[axis]);
        const float across = MaxAbs(s[(axis + 1) % 3], s[(axis + 2) % 3]);
        const float r = capsule->radius() * across;
        // The half length is at least the radius: height 1 and radius 0.8 at scale 1 give 0.8, not
        // 0.5, so the hull still covers the ball that such a short capsule amounts to.
        const float half = std::max(capsule->height() * along * 0.5f, r);
        glm::vec3 dir = t.TransformDirection(local);
        dir = glm::length(dir) > 1e-6f ? glm::normalize(dir) : glm::vec3(0, 1, 0);
        AddPrism(g, t.TransformPoint(capsule->center()), dir, r, half);
    } else if (const auto* meshCollider = dynamic_cast<const MeshCollider*>(&c)) {
        std::shared_ptr<const CollisionMesh> mesh = meshCollider->sharedMesh();
        if (!mesh && MeshCollider::meshProvider()) mesh = MeshCollider::meshProvider()(c.gameObject());
        if (!mesh) return;
        const glm::mat4& m = t.localToWorldMatrix();
        // Taken before the vertices are added: the mesh's indices start at 0, so they are shifted
        // by what g already holds. With 100 vertices present, index 2 becomes 102.
        const int base = g.vertexCount();
        for (const glm::vec3& p : mesh->vertices) g.AddVertex(glm::vec3(m * glm::vec4(p, 1.0f)));
        const int count = static_cast<int>(mesh->vertices.size());
        for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
            const std::uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], d = mesh->indices[i + 2];
            if (a >= static_cast<std::uint32_t>(count) || b >= static_cast<std::uint32_t>(count) ||
                d >= static_cast<std::uint32_t>(count))
                continue;  // the physics side reports broken meshes; here they only lose a triangle
            g.indices.insert(g.indices.end(), {base + static_cast<int>(a), base + static_cast<int>(b),
                                               base + static_cast<int>(d)});
        }
    }
}

}  // namespace

NavMeshSurface::NavMeshSurface() { NavigationRegistry::Register(); }

NavMeshSurface::~NavMeshSurface() = default;

std::filesystem::path NavMeshSurface::BakedMeshDirectory() { return std::filesystem::path(ContentRoot()) / "navmeshes"; }

NavMeshSurface* NavMeshSurface::Active() {
    NavigationSystem* ns = NavigationSystem::Get();
    return ns ? ns->activeSurface() : nullptr;
}

void NavMeshSurface::Start() {
    if (buildOnStart && !mesh_) BuildNavMesh();
}

// Covers a mesh that was built while there was no NavigationSystem to add it to. Without a crowd
// there is nothing to offer yet, and BuildNavMesh registers the surface by itself.
void NavMeshSurface::OnEnable() {
    if (crowd_ && !registered_)
        if (NavigationSystem* ns = NavigationSystem::Get()) {
            ns->AddSurface(*this);
            registered_ = true;
        }
}

void NavMeshSurface::OnDestroy() {
    if (NavigationSystem* ns = NavigationSystem::Get()) ns->RemoveSurface(*this);
    registered_ = false;
}

void NavMeshSurface::CollectGeometry(NavGeometry& out) const {
    std::vector<Collider*> colliders;
    if (collectObjects == NavCollectObjects::Children) {
        gameObject().GetComponentsInChildren<Collider>(colliders);
    } else if (const Scene* scene = gameObject().scene()) {
        for (const GameObject* root : scene->rootObjects()) root->GetComponentsInChildren<Collider>(colliders);
    }
    for (const Collider* c : colliders) {
        if (!c->isActiveAndEnabled() || c->isTrigger()) continue;
        const int layer = c->gameObject().layer;
        // The range test comes first because shifting a 32-bit value by a negative amount, or by
        // 32 or more, is undefined. A mask of 5 admits layers 0 and 2.
        if (layer < 0 || layer > 31 || !((layerMask >> layer) & 1u)) continue;
        if (c->GetComponentInParent<Rigidbody>()) continue;  // it moves: not part of the map
        AddCollider(out, *c);
    }
}

bool NavMeshSurface::BuildNavMesh() {
    NavGeometry geometry;
    CollectGeometry(geometry);
    if (geometry.triangleCount() == 0) {
        spdlog::error("NavMeshSurface :: {} found no static colliders to build a navigation mesh from",
                      gameObject().name);
        return false;
    }
    std::shared_ptr<NavMesh> mesh;
    NavMeshSource source = NavMeshSource::Built;
    if (useCache) {
        NavMeshCache cache(std::filesystem::path(DataDirectory::Get()) / "navcache", BakedMeshDirectory());
        mesh = cache.GetOrBuild(geometry, settings, &source);
    } else {
        mesh = NavMeshBuilder::Build(geometry, settings);
    }
    if (!mesh) {
        spdlog::error("NavMeshSurface :: no navigation mesh for {} ({} triangles gathered)", gameObject().name,
                      geometry.triangleCount());
        return false;
    }
    // Agents on the old crowd see the new build count and join the new one.
    crowd_.reset();
    // The old crowd is already gone at this point, so it does not stand beside a mesh it was not
    // made for.
    mesh_ = std::move(mesh);
    crowd_ = std::make_unique<NavCrowd>(mesh_, NavCrowdSettings{maxAgents});
    ++buildCount_;
    // Computed here as well, so meshKey also works with the cache off.
    key_ = NavMeshCache::Key(geometry, settings);
    source_ = source;
    const char* how = source == NavMeshSource::Baked    ? "loaded the baked"
                      : source == NavMeshSource::Cached ? "loaded the cached"
                                                        : "built the";
    spdlog::info("NavMeshSurface :: {} navigation mesh of {}: {} polygons from {} triangles", how, gameObject().name,
                 mesh_->polyCount(), geometry.triangleCount());
    if (NavigationSystem* ns = NavigationSystem::Get()) {
        ns->AddSurface(*this);
        registered_ = true;
    }
    return true;
}

}  // namespace cy
