/*
 * Wears a tyre down on impacts and throws it off as a separate physics object. Init must run
 * first: it finds the car's components on the root object and subscribes to the impact event,
 * which leads through OnImpactCollider and UpdateHealth to Detach. Detach can also be called
 * directly, and then neither health, smoke nor the limit on lost tyres is consulted. The damage
 * manager holds the shared state: the damage that gates wear and the count of lost tyres, which
 * Detach raises and ReAttach lowers.
 */
#include "vehicle/DetachableTire.h"

#include <spdlog/spdlog.h>

#include "match/GameManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Layers.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/DamageManager.h"
#include "vehicle/DetachablePart.h"
#include "vehicle/PlayerCarManager.h"
#include "vehicle/WheelConfigurator.h"

namespace cy {

namespace {
const bool registered = [] {
    RegisterEnum<TirePosition>(
        {{"FL", TirePosition::FL}, {"FR", TirePosition::FR}, {"RL", TirePosition::RL}, {"RR", TirePosition::RR}});
    using T = DetachableTire;
    ComponentType<T>("DetachableTire")
        .Field("colliderForImpactEvents", &T::colliderForImpactEvents)
        .Field("wheelIndex", &T::wheelIndex)
        .Field("initialWheelRadius", &T::initialWheelRadius)
        .Field("tirePosition", &T::tirePosition)
        .Field("totalHealth", &T::totalHealth)
        .Field("looseHealth", &T::looseHealth);
    return true;
}();

void SetLayerRecursively(Transform& t, int layer) {
    t.gameObject().layer = layer;
    for (Transform* c : t.children()) SetLayerRecursively(*c, layer);
}
}  // namespace

void DetachableTire::Init() {
    GameObject& root = transform().root()->gameObject();
    PlayerCarManager* pcm = root.GetComponent<PlayerCarManager>();
    playerManager = Ref<PlayerCarManager>(pcm);
    damageManager = Ref<DamageManager>(root.GetComponent<DamageManager>());
    wheelConfigurator = Ref<WheelConfigurator>(GetComponent<WheelConfigurator>());

    VehiclePhysics* v = root.GetComponent<VehiclePhysics>();
    // Init may run again: the old subscription is dropped first, or one impact could reach this
    // tyre twice and wear it by 6. An id of 0 stands for no subscription.
    if (VehiclePhysics* old = vehicleController.get(); old && impactSub_) old->onImpactCollider.Unsubscribe(impactSub_);
    impactSub_ = 0;
    vehicleController = Ref<VehiclePhysics>(v);
    if (v) {
        const Ref<DetachableTire> self(this);
        impactSub_ = v->onImpactCollider.Subscribe([self](const Collision& c) {
            if (DetachableTire* t = self.get()) t->OnImpactCollider(c);
        });
    }

    if (pcm && (pcm->activeType == VariantType::Player || pcm->activeType == VariantType::Ai)) {
        const int layer = pcm->activeType == VariantType::Player ? Layers::BodyPlayer : Layers::BodyAi;
        gameObject().layer = layer;
        if (Collider* c = colliderForImpactEvents.get()) c->gameObject().layer = layer;
    }
}

// Strictly above the threshold. Without a damage manager the car counts as not smoking, so the
// tyre neither wears on impacts nor comes off by wear.
bool DetachableTire::CarSmokes() const {
    const DamageManager* dm = damageManager.get();
    return dm && dm->currentDamage > static_cast<float>(dm->damageWhenSmokeStarts);
}

void DetachableTire::OnImpactCollider(const Collision& /*c*/) {
    if (!detached && CarSmokes()) UpdateHealth(-kWearPerImpact);
}

// A negative amount wears the tyre. From 100, at 3 per impact, 33 impacts leave 1, which meets the
// default looseHealth of 1. If the limit of lost tyres is already reached, health keeps falling
// while the tyre stays on, and a later call can still detach it once the count has dropped.
void DetachableTire::UpdateHealth(int amount) {
    totalHealth += amount;
    const DamageManager* dm = damageManager.get();
    if (totalHealth <= looseHealth && dm && dm->countOfDetachedTires < dm->countOfAllowedDetachedTires && CarSmokes())
        Detach(true);
}

// Picks the child at the configurator's current wheel index, or child 0 without a configurator;
// null when the index has no child.
GameObject* DetachableTire::RimModel() const {
    const int index = wheelConfigurator ? wheelConfigurator->currentWheelIndex : 0;
    if (index < 0 || index >= transform().childCount()) return nullptr;
    return &transform().GetChild(index)->gameObject();
}

void DetachableTire::Detach(bool destroyAfter) {
    // A second call must not raise the count, pay or notify again.
    if (detached) return;
    VehiclePhysics* v = vehicleController.get();
    if (v && wheelIndex >= 0 && wheelIndex < v->WheelCount()) v->SetWheelRadius(wheelIndex, initialWheelRadius * kBareWheelRadius);

    GameObject* rim = RimModel();
    if (rim) {
        // The copy is taken before the rim is switched off below. The rim itself stays under the
        // wheel so that ReAttach can show it again.
        GameObject* copy = Instantiate(*rim, transform().position(), rim->transform().rotation());
        // Every piece of the flying tyre keeps off the cars.
        SetLayerRecursively(copy->transform(), Layers::CollidesWithMapOnly);
        Rigidbody* body = copy->GetComponent<Rigidbody>();
        if (!body) {
            body = copy->AddComponent<Rigidbody>();
            body->SetDrag(0.1f);
            body->SetAngularDrag(0.1f);
            body->SetInterpolation(RigidbodyInterpolation::Interpolate);
        }
        body->SetMass(12.f);
        MeshCollider* mc = copy->GetComponent<MeshCollider>();
        if (mc)
            mc->SetEnabled(true);
        else
            mc = DetachablePart::AddConvexMeshCollider(*copy);
        mc->material().bounciness = 0.85f;
        instantiatedTire = Ref<GameObject>(copy);
        instantiatedTireRigidBody = Ref<Rigidbody>(body);
        rim->SetActive(false);
    } else {
        spdlog::warn("DetachableTire :: {} has no rim model {} to throw off", gameObject().name,
                     wheelConfigurator ? wheelConfigurator->currentWheelIndex : 0);
    }
    if (DamageManager* dm = damageManager.get()) dm->UpdateDetachedTiresCount(1);
    detached = true;

    // Without the rim test, a call that threw nothing could push the body of an earlier flying
    // tyre. The blast centre is a random point 2 units from the body, so the direction varies
    // between throws.
    if (Rigidbody* body = instantiatedTireRigidBody.get(); body && rim) {
        body->AddExplosionForce(5500.f, body->transform().position() + Random::OnUnitSphere() * 2.f, 10.f, 4.f);
        body->AddTorque({Random::Range(0.f, 200.f), Random::Range(0.f, 200.f), Random::Range(0.f, 200.f)},
                        ForceMode::Impulse);
    }
    GiveCashForPartByGameMode();
    if (destroyAfter && rim) Destroy(instantiatedTire.get(), kFlyingTireLife);
    // Sent last, so listeners see the count, the flag and the rim already updated.
    onDetachedChanged.Dispatch(true);
}

void DetachableTire::ReAttach() {
    if (GameObject* rim = RimModel()) rim->SetActive(true);
    if (DamageManager* dm = damageManager.get()) dm->UpdateDetachedTiresCount(-1);
    gameObject().SetActive(true);
    // Remembered because the flag is cleared before the event; a tyre that was never off regains
    // full health without notifying.
    const bool wasOff = detached;
    detached = false;
    totalHealth = kFullHealth;
    if (wasOff) onDetachedChanged.Dispatch(false);
}

void DetachableTire::GiveCashForPartByGameMode() {
    const DamageManager* dm = damageManager.get();
    if (!dm || !dm->AwardsPay()) return;
    GameManager* gm = GameManager::Instance();
    gm->GiveCashToPlayer(gm->cashForEachDetachedTire);
}

void DetachableTire::DisableAfterTime() { gameObject().SetActive(false); }

void DetachableTire::OnDestroy() {
    if (VehiclePhysics* v = vehicleController.get(); v && impactSub_) v->onImpactCollider.Unsubscribe(impactSub_);
    impactSub_ = 0;
}

}  // namespace cy
