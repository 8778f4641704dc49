#pragma once
// The vehicle's mesh deformation component: dents the car's drawn meshes and its collider
// hulls (and moves and turns chosen nodes) from every impact its VehiclePhysics processes,
// and relaxes the dents while a repair runs.
//
// [SECTION] What it dents
// The MeshFilters, MeshColliders and node transforms listed on the component (template
// data). With all three lists empty it takes every MeshFilter and MeshCollider of the car's
// own rigid body (the object and the descendants that carry no body of their own). The
// vertex arrays are copied into the deformer once, in the car's frame, when the component
// first runs. A drawn mesh or a collider hull gets its own copy (MutableMesh) the first time
// it is dented; the copies are made at that set-up too (PrepareMutableMesh), so that denting
// in play allocates nothing. An object that has left the car (a part that fell off) is no
// longer written.
//
// [SECTION] Budget
// An impact walks only the arrays it can reach and writes only what moved. A dented drawn
// mesh is written once per frame at most; a dented collider hull is written in place and its
// shape rebuilt at most once per `colliderUpdateInterval` (a rebuild re-forms the body's
// compound).
//
// [SECTION] The hook
// `onDeformed()` is told every impact that dented, with its deformation impulse (car frame, m):
// the damage model's per-impact step hangs there. It runs only while the component is on.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/vehicle/EventList.h"
#include "platform/vehicle/MeshDeformer.h"

namespace cy {

class MeshCollider;
class MeshFilter;
class Transform;
class VehiclePhysics;

class VehicleDamage final : public Component {
public:
    /// How easily the car dents and how fast a repair relaxes it (content keys are the
    /// fields' names: minimumImpactVelocity m/s, multiplier, damageRadius m, nodeDamageRadius m,
    /// maximumDisplacement m, maximumNodeRotation degrees, repairSpeed m/s, repairRotationSpeed
    /// degrees/s). The damage model changes them for wrecks.
    DeformSettings& settings() { return deformer_.settings; }
    const DeformSettings& settings() const { return deformer_.settings; }
    /// Shortest time between two rebuilds of a dented collider hull, s (game time).
    float colliderUpdateInterval = 0.1f;

    // [SECTION] What it dents (template data)
    std::vector<Ref<MeshFilter>> meshFilters;
    std::vector<Ref<MeshCollider>> meshColliders;
    std::vector<Ref<Transform>> nodes;

    /// Each impact that dented: the impact and its deformation impulse (car frame, m).
    EventList<const ProcessedImpact&, const glm::vec3&>& onDeformed() { return onDeformed_; }

    /// The repairing flag: set by StartRepair, and while it is set the dents relax. The game
    /// clears it (EndRepair) to end the repair; whatever has not relaxed by then keeps its dent.
    bool repairing() const { return deformer_.repairing; }
    void StartRepair() { deformer_.repairing = true; }
    void EndRepair() { deformer_.repairing = false; }
    /// Dents from one impact as the vehicle would report it; returns the deformation impulse
    /// (car frame, m), zero when it left no dent or the component is off.
    glm::vec3 ProcessImpact(const ProcessedImpact& impact);
    /// Puts every vertex and node back at once.
    void RestoreAll();
    /// Something is away from its original place.
    bool IsDeformed() const { return deformer_.IsDeformed(); }
    /// The deformer with the car's arrays (set up when the component first runs).
    const MeshDeformer& deformer() const { return deformer_; }
    /// Number of drawn meshes, collider hulls and nodes it dents.
    int DrawnMeshCount() const { return static_cast<int>(drawn_.size()); }
    int ColliderCount() const { return static_cast<int>(hulls_.size()); }
    int NodeCount() const { return static_cast<int>(nodeLinks_.size()); }

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    struct Drawn {
        Ref<MeshFilter> filter;
        Ref<Transform> object;
        int mesh = -1;
        glm::mat4 fromCar{1.f};  // car frame -> object frame, as set up
        std::uint32_t written = 0;
        // The vertex array last written whole or in part: a write into any other (a fresh
        // copy, one that moved) writes every vertex; into this one, only the moved part.
        const glm::vec3* wroteTo = nullptr;
    };
    struct Hull {
        Ref<MeshCollider> collider;
        Ref<Transform> object;
        int mesh = -1;
        glm::mat4 fromCar{1.f};
        std::uint32_t written = 0;
    };
    struct NodeLink {
        Ref<Transform> node;
        int index = -1;
        std::uint32_t written = 0;
    };

    void Subscribe();
    void SetUp();
    bool BelongsToCar(const Transform& t) const;
    void AddDrawn(MeshFilter& f);
    void AddHull(MeshCollider& c);
    void AddNode(Transform& t);
    // Each writes what changed since it last wrote and returns whether something changed is
    // still unwritten (an object that left the car, a hull waiting for its interval).
    bool WriteDrawn();
    bool WriteHulls(bool force);
    bool WriteNodes();

    MeshDeformer deformer_;
    EventList<const ProcessedImpact&, const glm::vec3&> onDeformed_;
    Ref<VehiclePhysics> vehicle_;
    std::uint32_t impactSub_ = 0;
    bool setUp_ = false;
    std::vector<Drawn> drawn_;
    std::vector<Hull> hulls_;
    std::vector<NodeLink> nodeLinks_;
    float lastHullWrite_ = -1e9f;
    // The deformer's change count when LateUpdate last left nothing unwritten.
    std::uint64_t writtenChanges_ = 0;
    bool behind_ = false;  // that LateUpdate left something unwritten
};

}  // namespace cy
