#include "platform/vehicle/VehicleDamage.h"

#include <memory>

#include <spdlog/spdlog.h>

#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/vehicle/VehiclePhysics.h"

namespace cy {

namespace {

glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.f)); }

// A settings value as a content field of the component.
template <float DeformSettings::*M> ComponentType<VehicleDamage>& Setting(ComponentType<VehicleDamage>& t, const char* n) {
    return t.Property<float>(
        n, [](const VehicleDamage& d) { return d.settings().*M; }, [](VehicleDamage& d, const float& v) { d.settings().*M = v; });
}

const bool registered = [] {
    using D = VehicleDamage;
    using S = DeformSettings;
    ComponentType<D> type("VehicleDamage");
    Setting<&S::minimumImpactVelocity>(type, "minimumImpactVelocity");
    Setting<&S::multiplier>(type, "multiplier");
    Setting<&S::damageRadius>(type, "damageRadius");
    Setting<&S::nodeDamageRadius>(type, "nodeDamageRadius");
    Setting<&S::maximumDisplacement>(type, "maximumDisplacement");
    Setting<&S::maximumNodeRotation>(type, "maximumNodeRotation");
    Setting<&S::repairSpeed>(type, "repairSpeed");
    Setting<&S::repairRotationSpeed>(type, "repairRotationSpeed");
    type.Property<bool>(
            "repairing", [](const D& d) { return d.repairing(); },
            [](D& d, const bool& on) { on ? d.StartRepair() : d.EndRepair(); })
        .Field("colliderUpdateInterval", &D::colliderUpdateInterval)
        .Field("meshFilters", &D::meshFilters)
        .Field("meshColliders", &D::meshColliders)
        .Field("nodes", &D::nodes);
    return true;
}();

}  // namespace

void VehicleDamage::Awake() { Subscribe(); }

void VehicleDamage::Start() {
    Subscribe();  // the vehicle component may have been added after this one
    SetUp();
}

void VehicleDamage::Subscribe() {
    if (impactSub_) return;
    VehiclePhysics* v = GetComponent<VehiclePhysics>();
    if (!v) return;
    vehicle_ = Ref<VehiclePhysics>(v);
    const Ref<VehicleDamage> self(this);
    impactSub_ = v->onImpact.Subscribe([self](const ProcessedImpact& impact) {
        if (VehicleDamage* d = self.get()) d->ProcessImpact(impact);
    });
}

void VehicleDamage::OnDestroy() {
    if (VehiclePhysics* v = vehicle_.get(); v && impactSub_) v->onImpact.Unsubscribe(impactSub_);
    impactSub_ = 0;
}

bool VehicleDamage::BelongsToCar(const Transform& t) const { return &t == &transform() || t.IsChildOf(transform()); }

void VehicleDamage::SetUp() {
    if (setUp_) return;
    setUp_ = true;
    if (meshFilters.empty() && meshColliders.empty() && nodes.empty()) {
        // Everything that moves with the car's own body.
        const Rigidbody* body = GetComponent<Rigidbody>();
        std::vector<MeshFilter*> filters;
        std::vector<MeshCollider*> colliders;
        gameObject().GetComponentsInChildren(filters, true);
        gameObject().GetComponentsInChildren(colliders, true);
        for (MeshFilter* f : filters)
            if (f->gameObject().GetComponentInParent<Rigidbody>() == body) AddDrawn(*f);
        for (MeshCollider* c : colliders)
            if (c->gameObject().GetComponentInParent<Rigidbody>() == body) AddHull(*c);
        return;
    }
    for (const Ref<MeshFilter>& f : meshFilters)
        if (f) AddDrawn(*f);
    for (const Ref<MeshCollider>& c : meshColliders)
        if (c) AddHull(*c);
    for (const Ref<Transform>& n : nodes)
        if (n) AddNode(*n);
}

void VehicleDamage::AddDrawn(MeshFilter& f) {
    const Mesh* mesh = f.sharedMesh();
    if (!mesh || mesh->vertices.empty()) return;
    if (!BelongsToCar(f.transform())) {
        spdlog::warn("VehicleDamage :: {} is not part of {}; not dented", f.gameObject().name, gameObject().name);
        return;
    }
    const glm::mat4 toCar = transform().worldToLocalMatrix() * f.transform().localToWorldMatrix();
    std::vector<glm::vec3> inCar;
    inCar.reserve(mesh->vertices.size());
    for (const glm::vec3& p : mesh->vertices) inCar.push_back(Apply(toCar, p));
    Drawn d;
    d.filter = Ref<MeshFilter>(&f);
    d.object = Ref<Transform>(&f.transform());
    d.mesh = deformer_.AddMesh(inCar, DeformMeshKind::Visual);
    d.fromCar = glm::inverse(toCar);
    d.written = deformer_.Version(d.mesh);
    drawn_.push_back(std::move(d));
}

void VehicleDamage::AddHull(MeshCollider& c) {
    const auto& mesh = c.sharedMesh();
    if (!mesh || mesh->vertices.empty()) return;
    if (!BelongsToCar(c.transform())) {
        spdlog::warn("VehicleDamage :: {} is not part of {}; not dented", c.gameObject().name, gameObject().name);
        return;
    }
    const glm::mat4 toCar = transform().worldToLocalMatrix() * c.transform().localToWorldMatrix();
    std::vector<glm::vec3> inCar;
    inCar.reserve(mesh->vertices.size());
    for (const glm::vec3& p : mesh->vertices) inCar.push_back(Apply(toCar, p));
    Hull h;
    h.collider = Ref<MeshCollider>(&c);
    h.object = Ref<Transform>(&c.transform());
    h.mesh = deformer_.AddMesh(inCar, DeformMeshKind::Collider);
    h.fromCar = glm::inverse(toCar);
    h.indices = mesh->indices;
    h.written = deformer_.Version(h.mesh);
    hulls_.push_back(std::move(h));
}

void VehicleDamage::AddNode(Transform& t) {
    if (!BelongsToCar(t) || &t == &transform()) {
        spdlog::warn("VehicleDamage :: node {} is not below {}; not moved", t.gameObject().name, gameObject().name);
        return;
    }
    const glm::vec3 p = transform().InverseTransformPoint(t.position());
    const glm::quat r = glm::inverse(transform().rotation()) * t.rotation();
    NodeLink n;
    n.node = Ref<Transform>(&t);
    n.index = deformer_.AddNode(p, r);
    n.written = deformer_.NodeVersion(n.index);
    nodeLinks_.push_back(n);
}

glm::vec3 VehicleDamage::ProcessImpact(const ProcessedImpact& impact) {
    if (!isActiveAndEnabled()) return glm::vec3(0.f);
    SetUp();
    const glm::vec3 impulse = deformer_.ProcessImpact(impact);
    if (impulse != glm::vec3(0.f)) onDeformed_.Dispatch(impact, impulse);
    return impulse;
}

void VehicleDamage::RestoreAll() {
    deformer_.RestoreAll();
    WriteDrawn();
    WriteHulls(true);
    WriteNodes();
}

void VehicleDamage::Update() {
    if (!setUp_) return;
    deformer_.Update(Time::deltaTime());
}

void VehicleDamage::LateUpdate() {
    if (!setUp_) return;
    WriteDrawn();
    WriteHulls(false);
    WriteNodes();
}

void VehicleDamage::WriteDrawn() {
    for (Drawn& d : drawn_) {
        const std::uint32_t version = deformer_.Version(d.mesh);
        if (version == d.written) continue;
        MeshFilter* f = d.filter.get();
        Transform* t = d.object.get();
        if (!f || !t || !BelongsToCar(*t)) continue;
        const auto current = deformer_.Vertices(d.mesh);
        std::vector<glm::vec3>& out = f->MutableVertices();
        if (out.size() != current.size()) continue;  // the object's mesh was replaced since
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = Apply(d.fromCar, current[i]);
        f->VerticesChanged(true);
        d.written = version;
    }
}

void VehicleDamage::WriteHulls(bool force) {
    const float now = Time::time();
    if (!force && now - lastHullWrite_ < colliderUpdateInterval) return;
    bool wrote = false;
    for (Hull& h : hulls_) {
        const std::uint32_t version = deformer_.Version(h.mesh);
        if (version == h.written) continue;
        MeshCollider* c = h.collider.get();
        Transform* t = h.object.get();
        if (!c || !t || !BelongsToCar(*t)) continue;
        auto mesh = std::make_shared<CollisionMesh>();
        const auto current = deformer_.Vertices(h.mesh);
        mesh->vertices.reserve(current.size());
        for (const glm::vec3& p : current) mesh->vertices.push_back(Apply(h.fromCar, p));
        mesh->indices = h.indices;
        c->SetSharedMesh(std::move(mesh));
        h.written = version;
        wrote = true;
    }
    if (wrote) lastHullWrite_ = now;
}

void VehicleDamage::WriteNodes() {
    for (NodeLink& n : nodeLinks_) {
        const std::uint32_t version = deformer_.NodeVersion(n.index);
        if (version == n.written) continue;
        Transform* t = n.node.get();
        if (!t || !BelongsToCar(*t)) continue;
        t->SetPositionAndRotation(transform().TransformPoint(deformer_.NodePosition(n.index)),
                                  transform().rotation() * deformer_.NodeRotation(n.index));
        n.written = version;
    }
}

}  // namespace cy
