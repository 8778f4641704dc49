/*
 * Describes the physics components to the reflection layer, so that content can name their enums,
 * records and fields. Register does it in one run: the layer-name lookup, then enums and records,
 * then the component types whose properties use them. Apart from the hinge's connected body,
 * component properties go through a getter and a setter, and the collider types share their common
 * ones through ColliderFields. A constant at the end calls Register while the program's statics
 * are set up; later calls do nothing.
 */
#include "platform/physics/PhysicsRegistry.h"

#include "platform/core/Content.h"
#include "platform/core/Reflect.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Layers.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace cy {

namespace {

// Fields every collider has: trigger flag and material (a copy gets its own material).
template <class T> ComponentType<T>& ColliderFields(ComponentType<T>& type) {
    // The builder comes in by reference and is returned, so the caller can go on chaining the
    // shape's own properties after these two.
    type.template Property<bool>("isTrigger", [](const T& c) { return c.isTrigger(); },
                                 [](T& c, const bool& v) { c.SetIsTrigger(v); });
    // Reading gives the effective material by value, so reading it and writing it back leaves the
    // collider with a material explicitly set, even if it had none of its own before.
    type.template Property<PhysicMaterial>(
        "material", [](const T& c) { return c.effectiveMaterial(); },
        [](T& c, const PhysicMaterial& m) { c.SetSharedMaterial(std::make_shared<PhysicMaterial>(m)); });
    return type;
}

}  // namespace

// Reads private members that the content loader fills before the component wakes.
struct PhysicsRegistryAccess {
    // Only code with access to HingeJoint's private part can form this pointer, so the struct
    // stays outside the unnamed namespaces, where a friend declaration can name it. Loading
    // through it stores into the member directly, without a setter running.
    static auto ConnectedBody() { return &HingeJoint::connectedBody_; }
};

void PhysicsRegistry::Register() {
    // The initialiser of a function-local static runs once, even when several threads arrive
    // together, so repeated calls do not enter a type twice. The order of static set-up across
    // source files is not fixed, so code that needs the types early can call Register itself. The
    // initialiser must not call Register again.
    static const bool done = [] {
        SetLayerNameResolver([](std::string_view name) { return Layers::NameToLayer(name); });
        // The names are strings kept apart from the enumerators, so renaming an enumerator leaves
        // its registered name unchanged, and a new one has no name until it is added here.
        RegisterEnum<RigidbodyInterpolation>({{"None", RigidbodyInterpolation::None},
                                              {"Interpolate", RigidbodyInterpolation::Interpolate},
                                              {"Extrapolate", RigidbodyInterpolation::Extrapolate}});
        RegisterEnum<CollisionDetectionMode>({{"Discrete", CollisionDetectionMode::Discrete},
                                              {"Continuous", CollisionDetectionMode::Continuous},
                                              {"ContinuousDynamic", CollisionDetectionMode::ContinuousDynamic},
                                              {"ContinuousSpeculative", CollisionDetectionMode::ContinuousSpeculative}});
        RecordType<PhysicMaterial>("PhysicMaterial")
            .Field("dynamicFriction", &PhysicMaterial::dynamicFriction)
            .Field("staticFriction", &PhysicMaterial::staticFriction)
            .Field("bounciness", &PhysicMaterial::bounciness);
        // Registered as one record, so a hinge receives all four values in a single SetLimits call
        // and does not see a new min beside an old max.
        RecordType<JointLimits>("JointLimits")
            .Field("min", &JointLimits::min)
            .Field("max", &JointLimits::max)
            .Field("bounciness", &JointLimits::bounciness)
            .Field("bounceMinVelocity", &JointLimits::bounceMinVelocity);
        RecordType<CollisionMesh>("CollisionMesh")
            .Field("vertices", &CollisionMesh::vertices)
            .Field("indices", &CollisionMesh::indices);

        using RB = Rigidbody;
        ComponentType<RB>("Rigidbody")
            .Property<float>("mass", [](const RB& r) { return r.mass(); }, [](RB& r, const float& v) { r.SetMass(v); })
            .Property<float>("drag", [](const RB& r) { return r.drag(); }, [](RB& r, const float& v) { r.SetDrag(v); })
            .Property<float>("angularDrag", [](const RB& r) { return r.angularDrag(); },
                             [](RB& r, const float& v) { r.SetAngularDrag(v); })
            .Property<float>("maxAngularVelocity", [](const RB& r) { return r.maxAngularVelocity(); },
                             [](RB& r, const float& v) { r.SetMaxAngularVelocity(v); })
            .Property<bool>("useGravity", [](const RB& r) { return r.useGravity(); },
                            [](RB& r, const bool& v) { r.SetUseGravity(v); })
            .Property<bool>("isKinematic", [](const RB& r) { return r.isKinematic(); },
                            [](RB& r, const bool& v) { r.SetIsKinematic(v); })
            .Property<bool>("detectCollisions", [](const RB& r) { return r.detectCollisions(); },
                            [](RB& r, const bool& v) { r.SetDetectCollisions(v); })
            .Property<RigidbodyInterpolation>("interpolation", [](const RB& r) { return r.interpolation(); },
                                              [](RB& r, const RigidbodyInterpolation& v) { r.SetInterpolation(v); })
            .Property<CollisionDetectionMode>("collisionDetectionMode", [](const RB& r) { return r.collisionDetectionMode(); },
                                              [](RB& r, const CollisionDetectionMode& v) { r.SetCollisionDetectionMode(v); });

        // The builder has a name because ColliderFields takes a non-const reference, which a
        // temporary cannot bind to; the same goes for the other colliders below.
        ComponentType<BoxCollider> box("BoxCollider");
        ColliderFields(box)
            .Property<glm::vec3>("center", [](const BoxCollider& c) { return c.center(); },
                                 [](BoxCollider& c, const glm::vec3& v) { c.SetCenter(v); })
            .Property<glm::vec3>("size", [](const BoxCollider& c) { return c.size(); },
                                 [](BoxCollider& c, const glm::vec3& v) { c.SetSize(v); });
        ComponentType<SphereCollider> sphere("SphereCollider");
        ColliderFields(sphere)
            .Property<glm::vec3>("center", [](const SphereCollider& c) { return c.center(); },
                                 [](SphereCollider& c, const glm::vec3& v) { c.SetCenter(v); })
            .Property<float>("radius", [](const SphereCollider& c) { return c.radius(); },
                             [](SphereCollider& c, const float& v) { c.SetRadius(v); });
        ComponentType<CapsuleCollider> capsule("CapsuleCollider");
        ColliderFields(capsule)
            .Property<glm::vec3>("center", [](const CapsuleCollider& c) { return c.center(); },
                                 [](CapsuleCollider& c, const glm::vec3& v) { c.SetCenter(v); })
            .Property<float>("radius", [](const CapsuleCollider& c) { return c.radius(); },
                             [](CapsuleCollider& c, const float& v) { c.SetRadius(v); })
            .Property<float>("height", [](const CapsuleCollider& c) { return c.height(); },
                             [](CapsuleCollider& c, const float& v) { c.SetHeight(v); })
            .Property<int>("direction", [](const CapsuleCollider& c) { return c.direction(); },
                           [](CapsuleCollider& c, const int& v) { c.SetDirection(v); });
        // The mesh is read through sharedMesh, which is the collider's own copy once it has one,
        // so dents are part of what is read. Reading copies the whole mesh.
        ComponentType<MeshCollider> mesh("MeshCollider");
        ColliderFields(mesh)
            .Property<bool>("convex", [](const MeshCollider& c) { return c.convex(); },
                            [](MeshCollider& c, const bool& v) { c.SetConvex(v); })
            .Property<CollisionMesh>(
                "mesh", [](const MeshCollider& c) { return c.sharedMesh() ? *c.sharedMesh() : CollisionMesh{}; },
                [](MeshCollider& c, const CollisionMesh& m) {
                    // Mirrors the getter, which turns a missing mesh into an empty one: no
                    // vertices becomes null again, so a collider without a mesh stays without one
                    // and can still be given the render mesh. Indices without vertices count as no
                    // mesh. Otherwise the collider gets a fresh copy of the value, and any copy of
                    // its own is dropped.
                    c.SetSharedMesh(m.vertices.empty() ? nullptr : std::make_shared<const CollisionMesh>(m));
                });

        using HJ = HingeJoint;
        ComponentType<HJ>("HingeJoint")
            .Field("connectedBody", PhysicsRegistryAccess::ConnectedBody())
            .Property<glm::vec3>("anchor", [](const HJ& j) { return j.anchor(); }, [](HJ& j, const glm::vec3& v) { j.SetAnchor(v); })
            .Property<glm::vec3>("axis", [](const HJ& j) { return j.axis(); }, [](HJ& j, const glm::vec3& v) { j.SetAxis(v); })
            .Property<bool>("useLimits", [](const HJ& j) { return j.useLimits(); }, [](HJ& j, const bool& v) { j.SetUseLimits(v); })
            .Property<JointLimits>("limits", [](const HJ& j) { return j.limits(); },
                                   [](HJ& j, const JointLimits& v) { j.SetLimits(v); })
            .Property<bool>("enableCollision", [](const HJ& j) { return j.enableCollision(); },
                            [](HJ& j, const bool& v) { j.SetEnableCollision(v); })
            .Property<float>("breakForce", [](const HJ& j) { return j.breakForce(); },
                             [](HJ& j, const float& v) { j.SetBreakForce(v); })
            .Property<float>("breakTorque", [](const HJ& j) { return j.breakTorque(); },
                             [](HJ& j, const float& v) { j.SetBreakTorque(v); });
        // The value itself carries no meaning; it gives the static something to hold, and the cast
        // below keeps the compiler from warning that it is unused.
        return true;
    }();
    (void)done;
}

namespace {
// Content may be loaded before any physics world exists.
const bool g_registered = (PhysicsRegistry::Register(), true);
}  // namespace

}  // namespace cy
