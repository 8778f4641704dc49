/*
 * Hangs a panel on a physics hinge attached to the car's body and handles the moment that hinge
 * breaks. AddHingeJoint chooses the anchor, a random break strength, the axis and the limits for
 * the kind of panel. When the physics engine reports a break, OnJointBreak pays, adds damage, cuts
 * the panel from the car and starts a timer that switches it off. The references come from the
 * root object, so they must be looked up while the panel still belongs to the car.
 */
#include "vehicle/HingeJointPart.h"

#include "match/GameManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Layers.h"
#include "platform/physics/Rigidbody.h"
#include "vehicle/DamageManager.h"
#include "vehicle/DetachablePart.h"
#include "vehicle/PlayerCarManager.h"

namespace cy {

namespace {
const bool registered = [] {
    using B = HingeJointPart::BodyPart;
    RegisterEnum<B>({{"LeftDoor", B::LeftDoor},
                     {"RightDoor", B::RightDoor},
                     {"Trunk", B::Trunk},
                     {"Hood", B::Hood},
                     {"FrontBumper", B::FrontBumper},
                     {"RearBumper", B::RearBumper}});
    using H = HingeJointPart;
    ComponentType<H>("HingeJointPart")
        .Field("bodyPart", &H::bodyPart)
        .Field("useCustomAnchor", &H::useCustomAnchor)
        .Field("customAnchor", &H::customAnchor)
        .Field("centerAnchor", &H::centerAnchor)
        .Field("forceCustomMinMax", &H::forceCustomMinMax)
        .Field("forcedMin", &H::forcedMin)
        .Field("forcedMax", &H::forcedMax)
        .Field("forceDifferentAxis", &H::forceDifferentAxis)
        .Field("forcedAxis", &H::forcedAxis);
    return true;
}();
}  // namespace

void HingeJointPart::Start() { FindReferences(); }

void HingeJointPart::FindReferences() {
    GameObject& root = transform().root()->gameObject();
    initialParent = Ref<Transform>(transform().parent());
    damageManager = Ref<DamageManager>(root.GetComponent<DamageManager>());
    playerManager = Ref<PlayerCarManager>(root.GetComponent<PlayerCarManager>());
}

void HingeJointPart::AddHingeJoint() {
    // Covers a call that comes before Start has filled the references.
    if (!damageManager || !playerManager) FindReferences();
    GameObject& part = gameObject();
    HingeJoint* joint = part.AddComponent<HingeJoint>();
    hingeJoint = Ref<HingeJoint>(joint);
    Rigidbody* body = part.GetComponent<Rigidbody>();
    PlayerCarManager* pcm = playerManager.get();
    Rigidbody* carBody = pcm && pcm->rigidBody ? pcm->rigidBody.get()
                                               : transform().root()->gameObject().GetComponent<Rigidbody>();
    joint->SetConnectedBody(carBody);
    joint->SetUseLimits(true);

    glm::vec3 anchor(0.f);
    if (useCustomAnchor && customAnchor) {
        anchor = customAnchor->localPosition();
    } else {
        // The anchor object is made once and reused when the panel is hung again.
        if (!hingeAnchor) {
            GameObject* a = CreateGameObject(part.name + "_HingeAnchor", &part.transform());
            a->SetActive(false);
            hingeAnchor = Ref<GameObject>(a);
        }
        anchor = hingeAnchor->transform().localPosition();
    }
    // Wins over both anchors above, provided the panel has a body.
    if (centerAnchor && body) anchor = body->centerOfMass();
    joint->SetAnchor(anchor);

    if (pcm && pcm->activeType == VariantType::Ai) part.layer = Layers::BodyAi;
    if (pcm && pcm->activeType == VariantType::Player) part.layer = Layers::BodyPlayer;

    joint->SetEnableCollision(true);
    // Strength is drawn anew for each hinge. The weakest bumper, at 6900, still takes more force
    // than the strongest other panel, at 6500, while the torque ranges overlap between 7250 and
    // 7500.
    const bool bumper = bodyPart == BodyPart::FrontBumper || bodyPart == BodyPart::RearBumper;
    joint->SetBreakForce(bumper ? Random::Range(kBumperForceMin, kBumperForceMax) : Random::Range(kPanelForceMin, kPanelForceMax));
    joint->SetBreakTorque(bumper ? Random::Range(kBumperTorqueMin, kBumperTorqueMax)
                                 : Random::Range(kPanelTorqueMin, kPanelTorqueMax));

    JointLimits limits;
    limits.min = 0.f;
    limits.bounciness = 0.f;
    limits.bounceMinVelocity = 0.f;
    limits.max = 90.f;
    glm::vec3 axis = joint->axis();
    // The doors share the 0 to 90 range but have opposite axes, so they turn in opposite senses.
    // Trunk and hood share an axis instead, and the sign of their limits (up to 50, down to -55)
    // sets the direction.
    switch (bodyPart) {
        case BodyPart::LeftDoor: axis = {0, 0, 1}; limits.min = 0.f; limits.max = 90.f; break;
        case BodyPart::RightDoor: axis = {0, 0, -1}; limits.min = 0.f; limits.max = 90.f; break;
        case BodyPart::Trunk: axis = {1, 0, 0}; limits.min = 0.f; limits.max = 50.f; break;
        case BodyPart::Hood: axis = {1, 0, 0}; limits.min = -55.f; limits.max = 0.f; break;
        case BodyPart::FrontBumper:
        case BodyPart::RearBumper: axis = {1, 0, 0}; limits.min = 1.5f; limits.max = -1.5f; break;
    }
    // Replaces both ends at once: forcedMin 0 and forcedMax 30 let a trunk turn 30 degrees instead
    // of 50, and an end left at its default counts as 0.
    if (forceCustomMinMax) {
        limits.min = forcedMin;
        limits.max = forcedMax;
    }
    if (forceDifferentAxis) axis = forcedAxis;
    joint->SetAxis(axis);
    joint->SetLimits(limits);
    joint->SetUseLimits(true);
    if (body) {
        body->SetInterpolation(RigidbodyInterpolation::Extrapolate);
        body->SetMass(kHangingMass);
    }
}

void HingeJointPart::GiveCashForPartByGameMode() {
    const DamageManager* dm = damageManager.get();
    if (!dm || !dm->AwardsPay()) return;
    GameManager* gm = GameManager::Instance();
    gm->GiveCashToPlayer(gm->cashForEachDetachedPart);
}

void HingeJointPart::OnJointBreak(float /*breakForce*/) {
    // Lookup and pay come before the SetParent below, after which the panel is its own root and a
    // lookup would no longer reach the car.
    if (!damageManager) FindReferences();
    GiveCashForPartByGameMode();
    if (DamageManager* dm = damageManager.get()) dm->AddDamage(dm->addDamageForDetachablePart);
    GameObject& part = gameObject();
    part.layer = Layers::CollidesWithMapOnly;
    if (HingeJoint* j = part.GetComponent<HingeJoint>()) Destroy(j);
    // Writes the flag directly, so onDetachedChanged is not raised here.
    if (DetachablePart* p = part.GetComponent<DetachablePart>()) p->detached = true;
    transform().SetParent(nullptr, true);
    // One id is kept, so an earlier timer is cancelled before its id is overwritten; otherwise
    // CancelPendingDisable could no longer reach it.
    CancelPendingDisable();
    disableInvoke_ = Invoke([this] { DisableAfterTime(); }, DetachablePart::kDisableDelay);
}

void HingeJointPart::DisableAfterTime() {
    disableInvoke_ = 0;
    gameObject().SetActive(false);
}

void HingeJointPart::CancelPendingDisable() {
    if (disableInvoke_) CancelInvoke(disableInvoke_);
    disableInvoke_ = 0;
}

}  // namespace cy
