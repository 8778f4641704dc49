/*
 * Carries dents from the vehicle's impacts to the car's drawn meshes, collider hulls and nodes.
 * SetUp copies the chosen vertex arrays and node poses into deformer_ in the car's frame; onImpact
 * leads to ProcessImpact, which changes only those copies. Update advances the deformer, and
 * LateUpdate converts what changed back for each object. Each entry remembers the version it last
 * wrote, so an unchanged one is skipped, and one that could not be written counts as behind and is
 * tried again.
 */
#include "platform/vehicle/VehicleDamage.h"

#include <algorithm>
#include <memory>
#include <vector>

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

// Apply over a run of vertices, with the columns read once. The sums are glm's own for
// m * vec4(p, 1) ((c0·x + c1·y) + (c2·z + c3·1), and c3·1 is c3), so each result is the
// same to the bit.
void ApplyAll(const glm::mat4& m, const glm::vec3* in, glm::vec3* out, std::size_t n) {
    const glm::vec3 c0(m[0]), c1(m[1]), c2(m[2]), c3(m[3]);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 p = in[i];
        out[i] = (c0 * p.x + c1 * p.y) + (c2 * p.z + c3);
    }
}

// A settings value as a content field of the component.
template <float DeformSettings::*M> ComponentType<VehicleDamage>& Setting(ComponentType<VehicleDamage>& t, const char* n) {
    return t.Property<float>(
        n, [](const VehicleDamage& d) { return d.settings().*M; }, [](VehicleDamage& d, const float& v) { d.settings().*M = v; });
}

// The initialiser runs the registration once during static initialisation; the bool only gives it
// a place to run from.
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
    // Zero means not subscribed, so calling this from both Awake and Start adds one handler, and a
    // vehicle missing in Awake can still be found in Start.
    if (impactSub_) return;
    VehiclePhysics* v = GetComponent<VehiclePhysics>();
    if (!v) return;
    vehicle_ = Ref<VehiclePhysics>(v);
    const Ref<VehicleDamage> self(this);
    // The handler holds a Ref rather than a bare this, and does nothing once that Ref no longer
    // resolves.
    impactSub_ = v->onImpact.Subscribe([self](const ProcessedImpact& impact) {
        if (VehicleDamage* d = self.get()) d->ProcessImpact(impact);
    });
}

void VehicleDamage::OnDestroy() {
    if (VehiclePhysics* v = vehicle_.get(); v && impactSub_) v->onImpact.Unsubscribe(impactSub_);
    impactSub_ = 0;
}

bool VehicleDamage::BelongsToCar(const Transform& t) const { return &t == &transform() || t.IsChildOf(transform()); }

namespace {
std::size_t VertexCount(const MeshFilter& f) { return f.sharedMesh() ? f.sharedMesh()->vertices.size() : 0; }
std::size_t VertexCount(const MeshCollider& c) { return c.sharedMesh() ? c.sharedMesh()->vertices.size() : 0; }
}  // namespace

void VehicleDamage::SetUp() {
    // Start and ProcessImpact both call this, so an impact that arrives before Start finds the
    // arrays ready. Later edits to the component's lists have no effect.
    if (setUp_) return;
    setUp_ = true;
    // Every car is set up once: the lists keep their room from car to car.
    static std::vector<MeshFilter*> filters;
    static std::vector<MeshCollider*> colliders;
    // Both lists are shared by all cars, so calls must not overlap. They hold raw pointers and are
    // emptied again at the end, so none is kept past the call.
    filters.clear();
    colliders.clear();
    // One filled list is enough to turn the search off: with only nodes listed, no mesh is dented.
    if (meshFilters.empty() && meshColliders.empty() && nodes.empty()) {
        // Everything that moves with the car's own body.
        const Rigidbody* body = GetComponent<Rigidbody>();
        gameObject().GetComponentsInChildren(filters, true);
        gameObject().GetComponentsInChildren(colliders, true);
        // A part whose parent lookup finds another body, such as a door with its own Rigidbody, is
        // left out because it can move apart from the car's frame.
        std::erase_if(filters, [body](MeshFilter* f) { return f->gameObject().GetComponentInParent<Rigidbody>() != body; });
        std::erase_if(colliders,
                      [body](MeshCollider* c) { return c->gameObject().GetComponentInParent<Rigidbody>() != body; });
    } else {
        for (const Ref<MeshFilter>& f : meshFilters)
            if (f) filters.push_back(f.get());
        for (const Ref<MeshCollider>& c : meshColliders)
            if (c) colliders.push_back(c.get());
    }
    // One allocation per buffer for the whole car.
    std::size_t vertices = 0;
    for (const MeshFilter* f : filters) vertices += VertexCount(*f);
    for (const MeshCollider* c : colliders) vertices += VertexCount(*c);
    // These counts are upper bounds, since AddDrawn, AddHull and AddNode may still refuse an
    // entry.
    deformer_.Reserve(filters.size() + colliders.size(), vertices, nodes.size());
    drawn_.reserve(filters.size());
    hulls_.reserve(colliders.size());
    nodeLinks_.reserve(nodes.size());
    for (MeshFilter* f : filters) AddDrawn(*f);
    for (MeshCollider* c : colliders) AddHull(*c);
    for (const Ref<Transform>& n : nodes)
        if (n) AddNode(*n);
    filters.clear();
    colliders.clear();
}

void VehicleDamage::AddDrawn(MeshFilter& f) {
    const Mesh* mesh = f.sharedMesh();
    if (!mesh || mesh->vertices.empty()) return;
    if (!BelongsToCar(f.transform())) {
        spdlog::warn("VehicleDamage :: {} is not part of {}; not dented", f.gameObject().name, gameObject().name);
        return;
    }
    // Object to world, then world to car. For an unturned, unscaled part 2 m ahead along z, vertex
    // (0, 0, 1) becomes (0, 0, 3), and fromCar takes it back. Both matrices are fixed at set-up,
    // so a part that later turns on the car keeps its dents in its own frame.
    const glm::mat4 toCar = transform().worldToLocalMatrix() * f.transform().localToWorldMatrix();
    Drawn d;
    d.filter = Ref<MeshFilter>(&f);
    d.object = Ref<Transform>(&f.transform());
    d.mesh = deformer_.AddMesh(mesh->vertices, toCar, DeformMeshKind::Visual);
    d.fromCar = glm::inverse(toCar);
    // Starting at the present version keeps an undented mesh from being written.
    d.written = deformer_.Version(d.mesh);
    drawn_.push_back(std::move(d));
    f.PrepareMutableMesh();
}

void VehicleDamage::AddHull(MeshCollider& c) {
    const auto& mesh = c.sharedMesh();
    if (!mesh || mesh->vertices.empty()) return;
    if (!BelongsToCar(c.transform())) {
        spdlog::warn("VehicleDamage :: {} is not part of {}; not dented", c.gameObject().name, gameObject().name);
        return;
    }
    const glm::mat4 toCar = transform().worldToLocalMatrix() * c.transform().localToWorldMatrix();
    Hull h;
    h.collider = Ref<MeshCollider>(&c);
    h.object = Ref<Transform>(&c.transform());
    h.mesh = deformer_.AddMesh(mesh->vertices, toCar, DeformMeshKind::Collider);
    h.fromCar = glm::inverse(toCar);
    h.written = deformer_.Version(h.mesh);
    hulls_.push_back(std::move(h));
    c.PrepareMutableMesh();
}

void VehicleDamage::AddNode(Transform& t) {
    // The car's own transform is refused because WriteNodes places a node from the car's pose,
    // which here would move the car itself.
    if (!BelongsToCar(t) || &t == &transform()) {
        spdlog::warn("VehicleDamage :: node {} is not below {}; not moved", t.gameObject().name, gameObject().name);
        return;
    }
    const glm::vec3 p = transform().InverseTransformPoint(t.position());
    // Rotation relative to the car: with the car turned 90 degrees about y and the node 120, this
    // stores 30. WriteNodes puts the car's rotation back in front.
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
    // The deformer has already changed when the handlers run, but the objects are not written
    // until LateUpdate.
    if (impulse != glm::vec3(0.f)) onDeformed_.Dispatch(impact, impulse);
    return impulse;
}

void VehicleDamage::RestoreAll() {
    deformer_.RestoreAll();
    WriteDrawn();
    // Forced, so the hulls go back now instead of waiting for colliderUpdateInterval. Before
    // set-up the lists are empty and nothing is written.
    WriteHulls(true);
    WriteNodes();
}

void VehicleDamage::Update() {
    if (!setUp_) return;
    deformer_.Update(Time::deltaTime());
}

void VehicleDamage::LateUpdate() {
    if (!setUp_) return;
    // Nothing moved since everything was written: every write below would find nothing.
    if (!behind_ && deformer_.ChangeCount() == writtenChanges_) return;
    // Read before writing, so a change made while the writes run still shows as new next frame.
    const std::uint64_t changes = deformer_.ChangeCount();
    // Three separate calls on purpose: chained with ||, the first true result would skip the
    // remaining writes.
    const bool drawnBehind = WriteDrawn();
    const bool hullsBehind = WriteHulls(false);
    const bool nodesBehind = WriteNodes();
    behind_ = drawnBehind || hullsBehind || nodesBehind;
    writtenChanges_ = changes;
}

bool VehicleDamage::WriteDrawn() {
    bool behind = false;
    for (Drawn& d : drawn_) {
        const std::uint32_t version = deformer_.Version(d.mesh);
        if (version == d.written) continue;
        MeshFilter* f = d.filter.get();
        Transform* t = d.object.get();
        if (!f || !t || !BelongsToCar(*t)) {
            // The entry keeps its old written version, so it is tried again each LateUpdate and
            // catches up if the part rejoins the car.
            behind = true;
            continue;
        }
        const auto current = deformer_.Vertices(d.mesh);
        const bool fresh = !f->hasOwnCopy();  // made now, from the shared mesh
        std::vector<glm::vec3>& out = f->MutableVertices();
        if (out.size() != current.size()) {  // the object's mesh was replaced since
            behind = true;
            continue;
        }
        // What did not move since this entry's last write into the array still holds what
        // that write put there (a filter listed twice gets the same dents from both entries).
        MeshDeformer::Range moved = deformer_.TakeChanged(d.mesh);
        // A new copy or another array holds none of the earlier writes, so it is filled whole.
        // Otherwise a range of {120, 30} rewrites only vertices 120 to 149.
        if (fresh || out.data() != d.wroteTo) moved = {0, out.size()};
        ApplyAll(d.fromCar, current.data() + moved.first, out.data() + moved.first, moved.count);
        f->VerticesChanged(true);
        d.written = version;
        d.wroteTo = out.data();
    }
    return behind;
}

bool VehicleDamage::WriteHulls(bool force) {
    const float now = Time::time();
    // One clock serves all hulls: with an interval of 0.1 and a write at 5.00, a dent at 5.04 is
    // reported as behind and written by the first LateUpdate from about 5.10 on. The far negative
    // start value lets the first dent through at once.
    if (!force && now - lastHullWrite_ < colliderUpdateInterval)
        return std::any_of(hulls_.begin(), hulls_.end(),
                           [this](const Hull& h) { return deformer_.Version(h.mesh) != h.written; });
    bool wrote = false;
    bool behind = false;
    for (Hull& h : hulls_) {
        const std::uint32_t version = deformer_.Version(h.mesh);
        if (version == h.written) continue;
        MeshCollider* c = h.collider.get();
        Transform* t = h.object.get();
        if (!c || !t || !BelongsToCar(*t)) {
            behind = true;
            continue;
        }
        const auto current = deformer_.Vertices(h.mesh);
        std::vector<glm::vec3>& out = c->MutableMesh().vertices;
        if (out.size() != current.size()) {  // the collider's mesh was replaced since
            behind = true;
            continue;
        }
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = Apply(h.fromCar, current[i]);
        c->MeshChanged();
        h.written = version;
        wrote = true;
    }
    // A pass that writes nothing leaves the clock alone, so it does not delay the next dent.
    if (wrote) lastHullWrite_ = now;
    return behind;
}

bool VehicleDamage::WriteNodes() {
    bool behind = false;
    for (NodeLink& n : nodeLinks_) {
        const std::uint32_t version = deformer_.NodeVersion(n.index);
        if (version == n.written) continue;
        Transform* t = n.node.get();
        if (!t || !BelongsToCar(*t)) {
            behind = true;
            continue;
        }
        // Takes the car-frame pose stored by AddNode, as the deformer has since moved it, back
        // into the world at the car's present pose.
        t->SetPositionAndRotation(transform().TransformPoint(deformer_.NodePosition(n.index)),
                                  transform().rotation() * deformer_.NodeRotation(n.index));
        n.written = version;
    }
    return behind;
}

}  // namespace cy
