#include "vehicle/DetachablePart.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <spdlog/spdlog.h>

#include "match/GlobalReferences.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/physics/Collision.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Layers.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/DamageManager.h"
#include "vehicle/HingeJointPart.h"
#include "vehicle/PlayerCarManager.h"

namespace cy {

namespace {
const bool registered = [] {
    using P = DetachablePart;
    ComponentType<P>("DetachablePart")
        .Field("mass", &P::mass)
        .Field("drag", &P::drag)
        .Field("angularDrag", &P::angularDrag)
        .Field("looseForce", &P::looseForce)
        .Field("breakForce", &P::breakForce);
    return true;
}();

int BodyLayerFor(const PlayerCarManager* pcm, int current) {
    if (!pcm) return current;
    if (pcm->activeType == VariantType::Ai) return Layers::BodyAi;
    if (pcm->activeType == VariantType::Player) return Layers::BodyPlayer;
    return current;
}

/// The points a convex collider of the drawn mesh needs: each distinct vertex position once
/// (drawn meshes repeat positions along hard edges). Made once per shared mesh, so every
/// flying copy of a rim shares one.
constexpr int kDebrisHullPoints = 40;

std::shared_ptr<const CollisionMesh> HullPointsOf(const MeshFilter& f) {
    struct Entry {
        const Mesh* key;
        std::weak_ptr<const Mesh> mesh;
        std::shared_ptr<const CollisionMesh> points;
    };
    static std::vector<Entry> cache;
    const std::shared_ptr<const Mesh>& shared = f.mesh.mesh;
    const bool ownCopy = f.hasOwnCopy() || !shared;
    const Mesh* m = f.sharedMesh();
    if (!m || m->vertices.empty()) return nullptr;
    if (!ownCopy)
        for (const Entry& e : cache)
            if (e.key == m && !e.mesh.expired()) return e.points;
    auto points = std::make_shared<CollisionMesh>();
    points->vertices = m->vertices;
    std::sort(points->vertices.begin(), points->vertices.end(), [](const glm::vec3& a, const glm::vec3& b) {
        return a.x != b.x ? a.x < b.x : (a.y != b.y ? a.y < b.y : a.z < b.z);
    });
    points->vertices.erase(std::unique(points->vertices.begin(), points->vertices.end()), points->vertices.end());
    if (points->vertices.size() > static_cast<std::size_t>(kDebrisHullPoints)) {
        // Flying debris only meets the floor and the walls: the points that stick out furthest
        // in a spread of directions are hull enough (an inner hull that loses only the flats
        // between neighbouring extremes), and a few dozen corners keep the many pieces of a
        // wreck cheap to collide.
        constexpr int kDirections = kDebrisHullPoints;
        std::vector<glm::vec3> extremes;
        extremes.reserve(kDirections);
        const float golden = 2.39996323f;  // radians between successive directions
        for (int i = 0; i < kDirections; ++i) {
            const float y = 1.f - 2.f * (static_cast<float>(i) + 0.5f) / static_cast<float>(kDirections);
            const float r = std::sqrt(std::max(0.f, 1.f - y * y));
            const glm::vec3 dir(r * std::cos(golden * static_cast<float>(i)), y, r * std::sin(golden * static_cast<float>(i)));
            const glm::vec3* best = &points->vertices.front();
            float bestDot = glm::dot(*best, dir);
            for (const glm::vec3& v : points->vertices)
                if (const float d = glm::dot(v, dir); d > bestDot) {
                    bestDot = d;
                    best = &v;
                }
            extremes.push_back(*best);
        }
        std::sort(extremes.begin(), extremes.end(), [](const glm::vec3& a, const glm::vec3& b) {
            return a.x != b.x ? a.x < b.x : (a.y != b.y ? a.y < b.y : a.z < b.z);
        });
        extremes.erase(std::unique(extremes.begin(), extremes.end()), extremes.end());
        points->vertices = std::move(extremes);
    }
    if (!ownCopy) {
        std::erase_if(cache, [](const Entry& e) { return e.mesh.expired(); });
        cache.push_back({m, shared, points});
    }
    return points;
}
}  // namespace

MeshCollider* DetachablePart::AddConvexMeshCollider(GameObject& o) {
    auto* mc = o.AddComponent<MeshCollider>();
    mc->SetConvex(true);
    if (!mc->sharedMesh()) {
        const MeshFilter* f = o.GetComponent<MeshFilter>();
        if (std::shared_ptr<const CollisionMesh> points = f ? HullPointsOf(*f) : nullptr)
            mc->SetSharedMesh(std::move(points));
        else
            spdlog::warn("DetachablePart :: {} has no mesh to build its collider from", o.name);
    }
    if (GlobalReferences* refs = GlobalReferences::Instance()) mc->SetSharedMaterial(refs->carPhyMat);
    return mc;
}

void DetachablePart::Init() {
    GameObject& root = transform().root()->gameObject();
    PlayerCarManager* pcm = root.GetComponent<PlayerCarManager>();
    playerManager = Ref<PlayerCarManager>(pcm);
    thisTransform = Ref<Transform>(&transform());
    initialParent = Ref<Transform>(transform().parent());
    initialLocalPos = transform().localPosition();
    initialLocalRot = transform().localRotation();
    const bool wasOff = detached;
    detached = false;
    gameObject().layer = BodyLayerFor(pcm, gameObject().layer);
    currentHitCount = 0;

    // Set-up may run again on the same copy: one collider and one subscription stay.
    if (!meshCollider) meshCollider = Ref<MeshCollider>(AddConvexMeshCollider(gameObject()));

    damageManager = Ref<DamageManager>(root.GetComponent<DamageManager>());
    Unsubscribe();
    VehiclePhysics* v = root.GetComponent<VehiclePhysics>();
    vehicleController = Ref<VehiclePhysics>(v);
    if (v) {
        const Ref<DetachablePart> self(this);
        impactSub_ = v->onImpactCollider.Subscribe([self](const Collision& c) {
            if (DetachablePart* p = self.get()) p->OnImpactCollider(c);
        });
    }
    if (wasOff) onDetachedChanged.Dispatch(false);
}

void DetachablePart::Unsubscribe() {
    if (VehiclePhysics* v = vehicleController.get(); v && impactSub_) v->onImpactCollider.Unsubscribe(impactSub_);
    impactSub_ = 0;
}

void DetachablePart::OnImpactCollider(const Collision& c) {
    DamageManager* dm = damageManager.get();
    if (!dm || dm->isAIDead) return;
    if (c.contactCount() == 0) return;
    const ContactPoint& contact = c.GetContact(0);
    if (const Collider* other = contact.otherCollider) {
        // The car touching itself (a hanging door against its own body).
        if (other->transform().root()->gameObject().name == dm->gameObject().name) return;
    }
    if (hitTreshold == 0)
        hitTreshold = dm->isAI ? Random::Range(kAiHitsMin, kAiHitsMax + 1) : Random::Range(kPlayerHitsMin, kPlayerHitsMax + 1);

    // Parts match by object name, so two parts of the same name react together.
    const MeshCollider* own = meshCollider.get();
    if (!own || !contact.thisCollider || contact.thisCollider->gameObject().name != own->gameObject().name) return;

    ++currentHitCount;
    if (impacted) return;
    const GameObject* otherObject = c.gameObject;
    if (otherObject && (otherObject->CompareTag("BodyPlayer") || otherObject->CompareTag("BodyAi")))
        dm->lastCollisionOtherTag = otherObject->tag;
    impacted = true;
    ImpactCooldown();
    if (currentHitCount > hitTreshold) {
        Detach();
        return;
    }
    const VehiclePhysics* v = vehicleController.get();
    const glm::vec3 sum = v ? v->ImpactSum() : glm::vec3(0.f);
    if (glm::dot(sum, sum) <= 1.f) return;
    const bool floor = otherObject && otherObject->CompareTag("MapFloor");
    int n;
    if (dm->isAI)
        n = floor ? Random::Range(5, 10) : Random::Range(25, 45);
    else
        n = floor ? Random::Range(4, 8) : Random::Range(18, 40);
    dm->AddDamage(n);
}

void DetachablePart::ImpactCooldown() {
    if (!gameObject().activeInHierarchy()) return;  // nothing runs on a switched-off part
    coolingDown_ = true;
    cooldownFrame_ = Time::frameCount();
    cooldownEnd_ = Time::time() + kCooldownSeconds;
}

void DetachablePart::Update() {
    // Frame updates come after the physics steps whose contacts start cool-downs, and the
    // frame's game time is read here, as a routine's wait would read it.
    if (coolingDown_ && Time::frameCount() > cooldownFrame_ && Time::time() >= cooldownEnd_) {
        coolingDown_ = false;
        impacted = false;
    }
}

void DetachablePart::OnEnable() {
    // A cool-down cut short by switching the part off must not keep it from ever adding
    // damage again.
    impacted = false;
}

void DetachablePart::Detach() {
    if (detached) return;
    detached = true;
    if (HingeJointPart* hinge = GetComponent<HingeJointPart>()) {
        hinge->AddHingeJoint();
        onDetachedChanged.Dispatch(true);
        return;
    }
    Rigidbody* body = GetComponent<Rigidbody>();
    if (!body) {
        body = gameObject().AddComponent<Rigidbody>();
        body->SetMass(50.f);
        body->SetDrag(drag);
        body->SetAngularDrag(angularDrag);
        body->SetInterpolation(RigidbodyInterpolation::Interpolate);
    } else {
        body->SetMass(10.f);
    }
    rb = Ref<Rigidbody>(body);
    gameObject().layer = Layers::CollidesWithMapOnly;
    transform().SetParent(nullptr, true);
    if (disableInvoke_) CancelInvoke(disableInvoke_);
    disableInvoke_ = Invoke([this] { DisableAfterTime(); }, kDisableDelay);
    onDetachedChanged.Dispatch(true);
}

void DetachablePart::DisableAfterTime() {
    disableInvoke_ = 0;
    gameObject().SetActive(false);
}

void DetachablePart::Reattach() {
    if (!detached) return;
    if (disableInvoke_) CancelInvoke(disableInvoke_);
    disableInvoke_ = 0;
    if (HingeJointPart* hinge = GetComponent<HingeJointPart>()) hinge->CancelPendingDisable();
    GameObject& o = gameObject();
    o.layer = BodyLayerFor(playerManager.get(), o.layer);
    o.SetActive(true);
    if (HingeJoint* j = o.GetComponent<HingeJoint>()) Destroy(j);
    if (Rigidbody* body = o.GetComponent<Rigidbody>()) {
        // Gone at the end of the frame; until then it rides along without being simulated.
        body->SetIsKinematic(true);
        Destroy(body);
    }
    detached = false;
    transform().SetParent(initialParent.get(), false);
    transform().SetLocalPosition(initialLocalPos);
    transform().SetLocalRotation(initialLocalRot);
    currentHitCount = 0;
    onDetachedChanged.Dispatch(false);
}

void DetachablePart::OnDestroy() { Unsubscribe(); }

}  // namespace cy
