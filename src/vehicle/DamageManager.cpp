/*
 * Keeps a car's running damage total and carries out what follows from it. Deformation impacts,
 * projectiles, Kill and outside callers all end in AddDamage, which refreshes the displays and, at
 * the maximum, ends the match for the player or calls Die once for an opponent. Die pays out,
 * throws the parts off through ExplodeParts and schedules AfterAIDeath, which frees the car's
 * place in the mode. Init has to run before any of this, because it fills the references, the part
 * lists and the tyre defaults that the oil effect restores. Delayed work holds a Ref to the
 * component and checks it when it fires, since the car may be gone by then.
 */
#include "vehicle/DamageManager.h"

// [SECTION] index
//   registration
//   cash rules         ImpactCash, AwardsPay, OnProjectileHit
//   set-up             Init, part and tyre lists, the deformation hook
//   damage             AddDamage, read-outs, smoke
//   death              Die, GameModeSpecifics, AfterAIDeath, ExplodeParts, Kill
//   repair and oil

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "data/PlayerListManager.h"
#include "platform/ui/RectTransform.h"  // hud/Blip.h uses it without including it
#include "hud/Blip.h"
#include "hud/CanvasManager.h"
#include "hud/Minimap.h"
#include "match/GameManager.h"
#include "match/GlobalReferences.h"
#include "match/ModeManager.h"
#include "match/ModeManagerBase.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/math/MathUtil.h"
#include "platform/math/Random.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Layers.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/tween/Tweens.h"
#include "platform/vehicle/TyreEffects.h"
#include "platform/vehicle/VehicleAudio.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "platform/vehicle/VehicleDamage.h"
#include "vehicle/DetachablePart.h"
#include "vehicle/DetachableTire.h"
#include "vehicle/HingeJointPart.h"
#include "vehicle/ParticleManager.h"
#include "vehicle/PlayerCarManager.h"

// Components of other subsystems that are connected as soon as they exist.
#if __has_include("progression/AchievementManager.h")
#include "progression/AchievementManager.h"
#define CY_HAS_ACHIEVEMENTS 1
#endif
#if __has_include("modes/HitmanManager.h")
#include "modes/HitmanManager.h"
#define CY_HAS_HITMAN 1
#endif
#if __has_include("ai/CanvasAI.h")
#include "ai/CanvasAI.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#define CY_HAS_CANVAS_AI 1
#endif

namespace cy {

// [SECTION] registration ---------------------------------------------------------------------

namespace {
// The constant exists so that its initializer runs at start-up and registers the type. Run-time
// state such as currentDamage is left out of the field list.
const bool registered = [] {
    using D = DamageManager;
    ComponentType<D>("DamageManager")
        .Field("maxDamage", &D::maxDamage)
        .Field("countOfAllowedDetachedTires", &D::countOfAllowedDetachedTires)
        .Field("addDamageForDetachablePart", &D::addDamageForDetachablePart)
        .Field("mainVehicleColliders", &D::mainVehicleColliders)
        .Field("damageWhenSmokeStarts", &D::damageWhenSmokeStarts);
    return true;
}();

void CountAchievement([[maybe_unused]] AchievementType type) {
#ifdef CY_HAS_ACHIEVEMENTS
    if (AchievementManager* a = AchievementManager::Instance()) a->IncreaseAchievementCount(type, 1);
#else
    // Connects to the achievement counters once they exist.
    spdlog::info("DamageManager :: achievement step {} (no achievement counters yet)", static_cast<int>(type));
#endif
}

/// A part that has been destroyed, or is going at the end of this frame.
bool Gone(const Ref<DetachablePart>& p) {
    // An object can outlive its component: ExplodeParts destroys the DetachablePart but leaves the
    // object flying for 5 s. The last test therefore asks whether the object still has this very
    // component.
    DetachablePart* part = p.get();
    return !part || part->gameObject().isDestroying() || part->gameObject().GetComponent<DetachablePart>() != part;
}

template <class T> void DestroyComponentOf(GameObject& o) {
    if (T* c = o.GetComponent<T>()) Destroy(c);
}
}  // namespace

// [SECTION] cash rules ---------------------------------------------------------------------

int DamageManager::ImpactCash(float s) {
    if (!(s > 43.f)) return 0;  // also NaN
    // The input is a squared speed, and the three bands do not join smoothly. 100 gives 3 + 1 = 4,
    // 400 gives 12 + 1 = 13, 1149 gives 41, and 1150 jumps to 48 + 8 = 56. The cap of 100 is
    // reached shortly before 2200. Infinity skips the rounding, as it has no integer value.
    int c;
    if (s <= 400.f)
        c = RoundToInt(s / 33.f) + 1;
    else if (s < 1150.f)
        c = RoundToInt(s / 28.f);
    else
        c = std::isfinite(s) ? RoundToInt(s / 24.f) + 8 : 100;
    return std::clamp(c, 0, 100);
}

bool DamageManager::AwardsPay() const {
    const GameManager* gm = GameManager::Instance();
    // Hits after the final whistle (the cut-scene's explosions, a shark that took the car)
    // earn nothing, as they deal no damage.
    if (!gm || !gm->inGame) return false;
    // A missing ModeManager does not block the award; a missing GameManager does, in the test
    // above.
    const ModeManager* modes = ModeManager::Instance();
    return !(modes && modes->activeGameMode == GameMode::Hitman && !isTargetForHitmanGameMode);
}

bool DamageManager::OnProjectileHit(GameObject& touched, int damage) {
    // The collider that was touched may sit anywhere in the car's hierarchy, while the damage
    // component is on the root. A part that has come off and been unparented is its own root, so a
    // hit on it damages no car.
    GameObject& root = touched.transform().root()->gameObject();
    if (!root.GetComponent<PlayerCarManager>()) return false;
    DamageManager* dm = root.GetComponent<DamageManager>();
    if (!dm) return false;
    // AddDamage ignores the amount outside a running match, yet the result is still true: it
    // reports that a car was hit, not that damage was counted.
    dm->AddDamage(damage);
    return true;
}

// [SECTION] set-up ---------------------------------------------------------------------------

void DamageManager::Init() {
    PlayerCarManager* pcm = GetComponent<PlayerCarManager>();
    playerManager = Ref<PlayerCarManager>(pcm);
    vehicleController = Ref<VehiclePhysics>(GetComponent<VehiclePhysics>());
    vehicleDamage = Ref<VehicleDamage>(GetComponent<VehicleDamage>());
    // The car's own reference is preferred; searching the children is the fallback for a car that
    // has none set.
    if (pcm && pcm->particleManager)
        particleManager = pcm->particleManager;
    else
        particleManager = Ref<ParticleManager>(GetComponentInChildren<ParticleManager>(true));

    GetAllDetachableParts();
    GetAllDetachableTires();
    // Has to be known before AddDamage below, which uses it to choose between the bar above the
    // car and the player's HUD.
    isAI = pcm && pcm->activeType == VariantType::Ai;

    if (GlobalReferences* refs = GlobalReferences::Instance())
        for (const Ref<Collider>& c : mainVehicleColliders)
            if (Collider* col = c.get()) col->SetSharedMaterial(refs->carPhyMat);

    // Adds nothing to the total but brings the displays and the smoke in line with it. Like other
    // damage it has an effect only while a match runs.
    AddDamage(0);

    // Read these while the tyres are in their normal state: OilRoutine later writes them back
    // unchanged, so values taken during an oil effect would become the new normal.
    if (pcm && pcm->vehicleTireEffects) {
        const TyreEffects& fx = *pcm->vehicleTireEffects;
        defaultMaxSlip = fx.maxSlip;
        defaultMinSlip = fx.minSlip;
        defaultTireWidth = fx.markWidth;
    }
    if (VehiclePhysics* v = vehicleController.get()) defaultTireFriction = v->tireFriction;
    HookDeformation();
}

// Each part's Init records its current parent and local pose as the place Reattach returns it to,
// so this has to run while the parts are in place. A part already thrown off is no longer a child
// of the car and drops out of the rebuilt list.
void DamageManager::GetAllDetachableParts() {
    allDetachableParts.clear();
    std::vector<DetachablePart*> found;
    gameObject().GetComponentsInChildren(found, false);
    for (DetachablePart* p : found) allDetachableParts.emplace_back(p);
    for (DetachablePart* p : found) p->Init();
}

void DamageManager::GetAllDetachableTires() {
    allDetachableTires.clear();
    std::vector<DetachableTire*> found;
    gameObject().GetComponentsInChildren(found, false);
    for (DetachableTire* t : found) allDetachableTires.emplace_back(t);
    for (DetachableTire* t : found) t->Init();
}

// Running set-up again on the same deformation component keeps the existing subscription; a second
// one would count each impact twice.
void DamageManager::HookDeformation() {
    VehicleDamage* d = vehicleDamage.get();
    if (!d || (deformSub_ && hooked_.get() == d)) return;
    // The callback holds a Ref instead of a bare pointer, so an impact reported after this
    // component is gone does nothing.
    const Ref<DamageManager> self(this);
    deformSub_ = d->onDeformed().Subscribe([self](const ProcessedImpact& impact, const glm::vec3&) {
        if (DamageManager* dm = self.get()) dm->OnDeformed(impact);
    });
    // Remembers where the subscription lives, so OnDestroy can end it there even if vehicleDamage
    // has since been changed.
    hooked_ = Ref<VehicleDamage>(d);
}

void DamageManager::OnDeformed(const ProcessedImpact& impact) {
    PlayerCarManager* pcm = GetComponent<PlayerCarManager>();
    if (!pcm) return;
    if (ParticleManager* fx = particleManager.get()) fx->ImpactParticles(impact.worldPoint);
    const bool player = pcm->activeType == VariantType::Player;
    // Asked before the damage: the hit that wrecks the player's car still happened in the match.
    const bool pays = player && AwardsPay();
    // With the default maximum of 800, impacts alone wreck the player's car at the 115th (115 × 7
    // = 805) and an opponent at the 50th (50 × 16 = 800).
    AddDamage(player ? kImpactDamagePlayer : kImpactDamageOther);
    if (!pays) return;
    const glm::vec3 v = impact.localVelocity;
    // The dot product is the squared speed that ImpactCash expects: a local velocity of (6, 0, 8)
    // gives 36 + 64 = 100, which earns 4.
    if (GameManager* gm = GameManager::Instance()) gm->GiveCashToPlayer(ImpactCash(glm::dot(v, v)));
}

void DamageManager::OnDestroy() {
    // If the deformation component went first, its subscriptions went with it and there is nothing
    // to undo.
    if (VehicleDamage* d = hooked_.get(); d && deformSub_) d->onDeformed().Unsubscribe(deformSub_);
    deformSub_ = 0;
}

// [SECTION] damage ---------------------------------------------------------------------------

void DamageManager::AddDamage(int amount) {
    // Outside a running match the call stops here, so neither the total nor any display changes.
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->inGame) return;
    // The total is not capped at the maximum: 795 + 7 gives 802, which passes the test below, and
    // later hits keep adding to it.
    currentDamage += static_cast<float>(amount);
    if (currentDamage >= maxDamage) {
        if (ParticleManager* fx = particleManager.get()) fx->PlayFireParticles();
        if (!isAI) {
            gm->EndGame(false);
        } else if (!isAIDead) {
            // Set before Die, so that damage arriving while the car blows up cannot start a second
            // death. Detachable parts also read this flag and stop reacting to impacts.
            isAIDead = true;
            Die();
        }
    }
    CanvasManager* hud = CanvasManager::Instance();
    // The opponent's bar belongs to the car and needs no HUD, so it is updated even when there is
    // no CanvasManager.
    if (isAI)
        UpdateAIHealthCanvas();
    else if (hud)
        hud->UpdateDamageSlider();
    if (hud) hud->UpdateTotalDamage();
    ParticlesActivateCheck();
}

void DamageManager::ParticlesActivateCheck() {
    ParticleManager* fx = particleManager.get();
    if (!fx) return;
    // Smoke follows the current total in both directions, which is how a repair can stop it. A
    // threshold of 0, the field's default, means smoke from the first check on.
    if (currentDamage >= static_cast<float>(damageWhenSmokeStarts))
        fx->PlaySmokeParticles();
    else
        fx->StopSmokeParticles();
}

void DamageManager::UpdateAIHealthCanvas() {
#ifdef CY_HAS_CANVAS_AI
    PlayerCarManager* pcm = playerManager.get();
    CanvasAI* bar = pcm ? pcm->canvasAI.get() : nullptr;
    Slider* slider = bar ? bar->aiSlider.get() : nullptr;
    if (!slider) return;
    slider->SetMinValue(0.f);
    slider->SetMaxValue(maxDamage);
    // Share of health left. With a maximum of 800, 300 damage gives 0.625 and green, 400 gives
    // exactly 0.5 and already yellow, 600 gives 0.25 and still yellow, and anything above 600 is
    // red.
    const float f = 1.f - currentDamage / maxDamage;
    if (Image* fill = bar->sliderFill.get())
        if (const GlobalReferences* refs = GlobalReferences::Instance())
            fill->sprite = f > 0.5f ? refs->greenBarSprite : (f >= 0.25f ? refs->yellowBarSprite : refs->redBarSprite);
    // The same limit at which AddDamage calls Die, so the bar shrinks away when the car is
    // wrecked.
    if (maxDamage - currentDamage <= 0.f) {
        Transform* t = &slider->transform();
        // A wreck keeps being rammed. Once the first shrink has ended, the bar is switched off
        // (nothing else switches it off) and every shrink still running ends at nothing, so
        // a further one would only move a bar nobody sees.
        if (!slider->gameObject().activeSelf()) return;
        const Ref<GameObject> barObject(&slider->gameObject());
        Tweens::To([t] { return t->localScale(); }, [t](glm::vec3 s) { t->SetLocalScale(s); }, glm::vec3(0.f), 0.5f)
            .SetTarget(t)
            .OnComplete([barObject] {
                if (GameObject* o = barObject.get()) o->SetActive(false);
            });
    } else {
        // The slider shows what is left, not what was taken: 300 damage out of 800 sets it to 500.
        slider->SetValue(maxDamage - currentDamage);
    }
#else
    // The bar above opponents connects here once the AI's health bar component exists.
#endif
}

// [SECTION] death ----------------------------------------------------------------------------

void DamageManager::Die() {
    GameObject& car = gameObject();
    spdlog::info("Die {}", car.name);
    PlayerCarManager* pcm = playerManager.get();
    const glm::vec3 position = transform().position();
    // AddDamage calls Die for opponents only. Payment, achievement, blip and removal sit in this
    // block; the handling changes and the explosion after it do not depend on the kind of car.
    if (isAI) {
        GlobalReferences* refs = GlobalReferences::Instance();
        if (refs && refs->explosionCarPrefab) {
            GameObject* boom = Instantiate(*refs->explosionCarPrefab, position, glm::quat(1.f, 0.f, 0.f, 0.f));
            Destroy(boom, 5.f);
        }
        if (refs && pcm && pcm->vehicleAudio) pcm->vehicleAudio->PlayOneShot(refs->carExplosionAC.name, position, 1.f, 1.f);
        // AddDamage has already made sure that a match is running, so the payment is decided here
        // without asking again.
        GameModeSpecifics();
        if (const PlayerListManager* lists = PlayerListManager::Instance()) {
            switch (lists->activeGameMode) {
                case GameMode::Derby: CountAchievement(AchievementType::CrashedCarsDerby); break;
                case GameMode::WarMachine: CountAchievement(AchievementType::CrashedCarsWarMachine); break;
                case GameMode::BigCar: CountAchievement(AchievementType::CrashedCarsBigCars); break;
                case GameMode::Meteorite: CountAchievement(AchievementType::CrashedCarsMeteorite); break;
                case GameMode::Survival: CountAchievement(AchievementType::CrashedCarsSurvival); break;
                default: break;
            }
        }
        if (Minimap* map = Minimap::Instance()) {
            // The blip greys and goes 10 s later. An entry without a drawn blip (a map with no
            // blip template) is simply dropped then.
            const Ref<GameObject> target(&car);
            // Set when the map lists this car without a drawn blip. Such an entry has no blip to
            // time its own removal, so the delayed call below erases it instead.
            bool bare = false;
            for (const Minimap::BlipEntry& b : map->blips) {
                if (b.target != target) continue;
                if (Blip* blip = b.blip.get())
                    blip->DestroyBlip(kRemovalDelay);
                else
                    bare = true;
            }
            if (bare) {
                const Ref<Minimap> mapRef(map);
                Tweens::DelayedCall(kRemovalDelay, [target, mapRef] {
                    if (Minimap* m = mapRef.get())
                        std::erase_if(m->blips, [&](const Minimap::BlipEntry& b) { return b.target == target && !b.blip; });
                }).SetTarget(map);
            }
        }
        const Ref<DamageManager> self(this);
        // Uses the same delay as the blip, so the wreck and its mark on the map go together.
        Tweens::Sequence()
            .AppendInterval(kRemovalDelay)
            .AppendCallback([self] {
                if (DamageManager* dm = self.get()) dm->AfterAIDeath();
            })
            .SetTarget(this);
        // Has to come before ExplodeParts, which scales the push on the car by its mass: 500 × 275
        // = 137500.
        if (Rigidbody* rb = GetComponent<Rigidbody>()) rb->SetMass(500.f);
    }
    // From here on much weaker impacts dent the wreck, and dent it harder. Nothing in this class
    // restores the earlier settings.
    if (VehicleDamage* d = vehicleDamage.get()) {
        DeformSettings& s = d->settings();
        s.minimumImpactVelocity = 0.1f;
        s.multiplier = 3.f;
        s.damageRadius = 0.5f;
        s.nodeDamageRadius = 0.5f;
        s.maximumDisplacement = 0.5f;
        s.maximumNodeRotation = 10.f;
    }
    // Takes away grip, drive and wheels, so the wreck is moved by the explosion and by collisions
    // rather than by its driver.
    if (VehiclePhysics* v = vehicleController.get()) {
        v->antiRoll = 0.f;
        v->tireFriction = 0.f;
        v->maxDriveForce = 1.f;
        for (int i = 0; i < v->WheelCount(); ++i) v->SetWheelEnabled(i, false);
    }
    ExplodeParts();
}

void DamageManager::GameModeSpecifics() {
    const ModeManager* modes = ModeManager::Instance();
    if (modes && modes->activeGameMode == GameMode::Hitman) {
#ifdef CY_HAS_HITMAN
        const GameManager* gm = GameManager::Instance();
        ModeManagerBase* mode = gm ? gm->activeGameplayModeManager.get() : nullptr;
        if (HitmanManager* hitman = mode ? mode->GetComponent<HitmanManager>() : nullptr) hitman->IsAiTargetDestroyed();
#else
        // The Hitman rules decide the payment; they connect here once the mode exists.
        spdlog::info("DamageManager :: Hitman death of {} left to the Hitman rules", gameObject().name);
#endif
        // Leaves before the flat payment below, so a Hitman kill is not paid twice.
        return;
    }
    if (GameManager* gm = GameManager::Instance()) gm->GiveCashToPlayer(gm->cashForDeadAi);
}

// Runs when the removal delay has passed. Without an active mode there are no counts to correct
// and the car is just switched off.
void DamageManager::AfterAIDeath() {
    GameObject& car = gameObject();
    GameManager* gm = GameManager::Instance();
    if (ModeManagerBase* mode = gm ? gm->activeGameplayModeManager.get() : nullptr) {
        // The counts and the opponent list are corrected before RepeatingSpawnAI, so that it sees
        // the place this car has freed.
        mode->destroyedAiVehicles += 1;
        mode->currentAiCars -= 1;
        std::erase_if(mode->opponentsGameObjects, [&](const Ref<GameObject>& o) { return o.get() == &car; });
        mode->RepeatingSpawnAI();
    }
    // The car is switched off, not destroyed, so references held elsewhere still lead to an
    // object.
    car.SetActive(false);
}

void DamageManager::ExplodeParts() {
    Rigidbody* body = GetComponent<Rigidbody>();
    // The car's motion is read before any push, so that the pieces leave with the speed and spin
    // the car had when it blew up. A car without a body throws them from rest.
    const glm::vec3 bodyVelocity = body ? body->velocity() : glm::vec3(0.f);
    const glm::vec3 bodySpin = body ? body->angularVelocity() : glm::vec3(0.f);
    for (const Ref<DetachablePart>& ref : allDetachableParts) {
        // A car whose parts are already gone has exploded before: nothing more to throw.
        if (Gone(ref)) return;
        GameObject& part = ref->gameObject();
        // The joint and its helper have to go, or a hinged part would stay tied to the car after
        // being unparented.
        DestroyComponentOf<HingeJoint>(part);
        DestroyComponentOf<HingeJointPart>(part);
        Destroy(ref.get());
        // The world pose is kept, so the part starts its flight from where it sat on the car.
        part.transform().SetParent(nullptr, true);
        Rigidbody* rb = part.GetComponent<Rigidbody>();
        // A part that was already hanging loose can have a body of its own, which is then reused.
        if (!rb) rb = part.AddComponent<Rigidbody>();
        rb->SetVelocity(bodyVelocity);
        rb->SetAngularVelocity(bodySpin);
        rb->SetDetectCollisions(false);
        rb->AddExplosionForce(500.f, part.transform().position() + Random::OnUnitSphere() * 2.f, 1.f, 2.f);
        rb->AddTorque({Random::Range(0.f, 200.f), Random::Range(0.f, 200.f), Random::Range(0.f, 200.f)},
                      ForceMode::Impulse);
        part.layer = Layers::CollidesWithMapOnly;
        // The pieces are destroyed after 5 s, so a later Repair finds their references empty and
        // skips them.
        Destroy(&part, 5.f);
    }

    // Stays raised afterwards: neither Init nor Repair in this class sets it back.
    countOfAllowedDetachedTires = 999;
    for (const Ref<DetachableTire>& t : allDetachableTires)
        if (DetachableTire* tire = t.get()) tire->Detach(true);

    const glm::vec3 position = transform().position();
    // Multiplying by the mass gives light and heavy cars a similar change of speed. The random
    // centre, up to 2 m from the car's position, varies the direction it is thrown in.
    if (body) body->AddExplosionForce(body->mass() * 275.f, position + Random::InsideUnitSphere() * 2.f, 5.f, 2.f);

    // Every car explodes once: one list for all of them keeps its room from wreck to wreck.
    static std::vector<Collider*> overlapScratch;
    // Only colliders on an object with a body are pushed: the arena's static colliders in
    // reach (a few hundred) are left out before their exact shape test.
    Physics::OverlapSphere(position, kBlastRadius, overlapScratch,
                           [](const Collider& c) { return c.gameObject().GetComponent<Rigidbody>() != nullptr; });
    // The scratch list is shared by all cars, so nothing called inside this loop may start another
    // explosion.
    for (Collider* c : overlapScratch) {
        Rigidbody* rb = c->gameObject().GetComponent<Rigidbody>();
        // The car's own body is left out because it has had its push above. Others get far more: a
        // mass of 1000 gives 15 000 000 here, against 275 000 for an exploding car of that mass.
        if (rb && rb != body) rb->AddExplosionForce(rb->mass() * 15000.f, position, kBlastRadius, 2.f);
    }
}

void DamageManager::Kill() {
    lastCollisionOtherTag = "BodyPlayer";
    // 3000 is well above the default maximum of 800, so during a match this ends the game for the
    // player or leads an opponent to Die.
    AddDamage(kKillDamage);
    // Also throws the parts off when no match is running and AddDamage did nothing. For an
    // opponent, Die may have exploded the car already; the Gone test is there to stop the second
    // run.
    ExplodeParts();
}

// [SECTION] repair and oil -------------------------------------------------------------------

void DamageManager::Repair(float damageRepairAmount, bool /*onlyReattachSomeParts*/) {
    VehicleDamage* d = vehicleDamage.get();
    if (d) d->StartRepair();
    // References to destroyed parts are empty and skipped, and Reattach returns at once for a part
    // that never came off.
    for (const Ref<DetachablePart>& p : allDetachableParts)
        if (DetachablePart* part = p.get()) part->Reattach();
    for (const Ref<DetachableTire>& t : allDetachableTires)
        if (DetachableTire* tire = t.get()) tire->ReAttach();
    // With the default amount of 100, a total of 450 drops to 350 and one of 60 stops at 0.
    // isAIDead is not touched, so a repair does not bring a dead opponent back.
    currentDamage = std::max(0.f, currentDamage - damageRepairAmount);
    if (CanvasManager* hud = CanvasManager::Instance()) hud->UpdateDamageSlider();

    const Ref<DamageManager> self(this);
    Tweens::DelayedCall(2.f, [self] {
        DamageManager* dm = self.get();
        if (!dm) return;
        if (VehicleDamage* def = dm->vehicleDamage.get()) def->EndRepair();
        if (!dm->isAI)
            if (CanvasManager* hud = CanvasManager::Instance()) hud->UpdateDamageSlider();
        // The smoke is checked when the repair ends, not when it starts, so it can go on for those
        // 2 s although the total has already dropped.
        dm->ParticlesActivateCheck();
    }).SetTarget(this);
}

void DamageManager::UpdateDetachedTiresCount(int amount) {
    // A negative amount counts tyres back on. The floor keeps a surplus from building credit: 1
    // with an amount of -2 gives 0, not -1.
    countOfDetachedTires = std::max(0, countOfDetachedTires + amount);
}

void DamageManager::Oiled() {
    if (affectedByOil) return;
    spdlog::info("OILED :: {}", gameObject().name);
    PlayerCarManager* pcm = playerManager.get();
    VehiclePhysics* v = pcm ? pcm->vehicleController.get() : nullptr;
    // The 2 s run on a routine of this car, which a switched-off car cannot host.
    if (!v || !gameObject().activeInHierarchy()) return;
    // Set after the checks above, because the routine started below is what clears it; a car
    // turned away by those checks must not be left marked as oiled.
    affectedByOil = true;
    v->tireFriction = 0.1f;
    if (TyreEffects* fx = pcm->vehicleTireEffects.get()) {
        fx->markWidth *= 1.5f;
        fx->minSlip = 0.f;
        fx->maxSlip = 1.f;
    }
    if (pcm->activeType == VariantType::Player) CountAchievement(AchievementType::OiledPlayer);
    StartRoutine(OilRoutine());
}

Routine DamageManager::OilRoutine() {
    co_await WaitRealSeconds(kOilSeconds);
    // Looked up again after the wait, since the car's references may have changed in the meantime.
    PlayerCarManager* pcm = playerManager.get();
    if (!pcm || !pcm->vehicleTireEffects) co_return;
    affectedByOil = false;
    if (VehiclePhysics* v = pcm->vehicleController.get()) v->tireFriction = defaultTireFriction;
    TyreEffects& fx = *pcm->vehicleTireEffects;
    // Restored from the values saved by Init instead of dividing by 1.5, so repeated slicks cannot
    // let the width drift.
    fx.markWidth = defaultTireWidth;
    fx.maxSlip = defaultMaxSlip;
    fx.minSlip = defaultMinSlip;
}

}  // namespace cy
