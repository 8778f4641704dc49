/*
 * Turns a fresh copy of a car into one of three variants. Init looks up the components, switches
 * them off and makes the body kinematic; then one Switch method turns on what its variant uses and
 * adjusts health, handling, tags and layers. The car's record comes from a file named after the
 * car object, while the upgrade levels come from the player's selected vehicle. The player and
 * opponent set-ups scale template values in place, so they rely on the single run that
 * initialised_ enforces. A component the template lacks is skipped without a message.
 */
#include "vehicle/PlayerCarManager.h"

#include <spdlog/spdlog.h>

#include "data/DataManager.h"
#include "data/GenericPlayerProfile.h"
#include "data/PlayerListBase.h"
#include "data/PlayerListManager.h"
#include "match/GameManager.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Instance.h"
#include "platform/core/Reflect.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/math/MathUtil.h"
#include "platform/physics/Layers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/services/Input.h"
#include "platform/vehicle/TyreEffects.h"
#include "platform/vehicle/VehicleAudio.h"
#include "platform/vehicle/VehicleDrivingInput.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/BrakeLights.h"
#include "platform/vehicle/VehicleDamage.h"
#include "vehicle/CustomizationManager.h"
#include "vehicle/DamageManager.h"
#include "vehicle/DetachablePart.h"
#include "vehicle/ParticleManager.h"
#include "vehicle/VehicleNitro.h"

// Components of other subsystems that are connected as soon as they exist.
#if __has_include("ai/VehicleBotInput.h")
#include "ai/VehicleBotInput.h"
// Set only when the header was found. Code that uses the other subsystem sits behind these macros,
// so this file builds with or without it.
#define CY_HAS_BOT_INPUT 1
#endif
#if __has_include("ai/CanvasAI.h")
#include "ai/CanvasAI.h"
#include "platform/ui/Image.h"
#define CY_HAS_CANVAS_AI 1
#endif
#if __has_include("arena/BlobFollow.h")
#include "arena/BlobFollow.h"
#define CY_HAS_BLOB_SHADOW 1
#endif

namespace cy {

namespace {
// The lambda runs during static initialisation, and the bool only gives that run something to
// initialise. The component references are not registered as fields because GetComponents fills
// them.
const bool registered = [] {
    RegisterEnum<Tier>({{"Tier1", Tier::Tier1}, {"Tier2", Tier::Tier2}, {"Tier3", Tier::Tier3}});
    ComponentType<PlayerCarManager>("PlayerCarManager").Field("tier", &PlayerCarManager::tier);
    return true;
}();

// Without a running engine there is no scene to ask, so the answer is false and the car waits for
// an explicit Init.
bool IsTestingScene() {
    Engine* e = Engine::Current();
    if (!e) return false;
    const std::string& name = e->scenes().activeScene().name();
    return name == "Testing" || name == "Testing_Zandor";
}

// An empty reference is skipped, which lets the variants switch components without checking what
// the template carries.
template <class T> void SetOn(const Ref<T>& c, bool on) {
    if (T* x = c.get()) x->SetEnabled(on);
}

void CanvasAIObjectActive([[maybe_unused]] PlayerCarManager& pcm, [[maybe_unused]] bool on) {
#ifdef CY_HAS_CANVAS_AI
    if (CanvasAI* bar = pcm.canvasAI.get()) bar->gameObject().SetActive(on);
#endif
}

/// Upgrade level and per-level fraction of one slot of the player's selected vehicle.
void ReadUpgrade(PlayerListManager* lists, GenericPlayerProfile* gpp, const char* key, int& level, float& fraction) {
    // Both outputs are cleared first, so each early return leaves level 0 and Upgraded then gives
    // the template value back unchanged.
    level = 0;
    fraction = 0.f;
    if (!lists || !gpp) return;  // reported once by the caller
    GenericProfileAttribute* a = lists->GetAttributeByKey(gpp, key);
    if (!a) {
        spdlog::warn("PlayerCarManager :: no \"{}\" upgrade for the selected vehicle; level 0 used", key);
        return;
    }
    // The record holds a percentage per level: aPerc 5 becomes the fraction 0.05.
    level = a->aIndex;
    fraction = a->aPerc * 0.01f;
}

// The increase is linear, not compound: 200 with fraction 0.05 at level 3 gives 200 + 10 * 3 =
// 230.
float Upgraded(float v, float fraction, int level) { return v + (v * fraction) * static_cast<float>(level); }
}  // namespace

void PlayerCarManager::Start() {
    // A car whose creator already called Init keeps the variant it was given, even in a test
    // arena.
    if (!initialised_ && IsTestingScene()) {
        spdlog::info("Player variant init in Testing scene....");
        Init(VariantType::Player);
    }
}

void PlayerCarManager::Update() {
    // Desktop debugging aid: write the record as it stands now.
    if (Input::Get().GetKeyDown("Q")) SaveProfile(profile);
}

void PlayerCarManager::Init(VariantType type) {
    if (initialised_) {
        spdlog::warn("PlayerCarManager :: {} was already set up; Init ignored", gameObject().name);
        return;
    }
    // Set before the work starts, so a call to Init from within the set-up is ignored as well.
    initialised_ = true;
    // Must come before the switch below: the variants reach the components through the references
    // filled here, and with empty ones they would silently do nothing.
    GetComponents();
    // The player and showroom variants load the record again themselves. For an opponent this is
    // the only load, so outside the test arenas its profile keeps its initial value.
    if (IsTestingScene()) {
        spdlog::info("Player variant LoadProfile() in Testing scene....");
        profile = LoadProfile();
    }
    switch (type) {
        case VariantType::Ai: SwitchToAiVariant(); break;
        case VariantType::Player: SwitchToPlayerVariant(); break;
        case VariantType::Showroom: SwitchToShowRoomVariant(); break;
    }
}

CarProfile PlayerCarManager::LoadProfile() {
    const std::string dir = PlayerListBase::ProfileBaseDir();
    const std::string& name = gameObject().name;
    if (DataManager::FileExists(dir, name)) {
        DataManager::LoadStatus status = DataManager::LoadStatus::Missing;
        std::optional<CarProfile> cp = DataManager::LoadData<CarProfile>(dir, name, &status);
        // Needs both a value and the status Loaded. Any other result except Corrupt falls through
        // to the default record at the end, just as a missing file does.
        if (cp && status == DataManager::LoadStatus::Loaded) return *cp;
        if (status == DataManager::LoadStatus::Corrupt) {
            // The store kept the bad file aside; an empty record would show no prices or parts.
            spdlog::error("PlayerCarManager :: record of {} could not be read; the default record is used", name);
            return CarProfile::CreateDefault();
        }
    }
    spdlog::info("No existing profile for car");
    return CarProfile::CreateDefault();
}

bool PlayerCarManager::SaveProfile(const CarProfile& cp) {
    // Same folder and object name as in LoadProfile, so a car renamed between saving and loading
    // no longer finds its record.
    return DataManager::SaveData(cp, PlayerListBase::ProfileBaseDir(), gameObject().name);
}

void PlayerCarManager::GetComponents() {
    GameObject& o = gameObject();
    customizationManager = Ref<CustomizationManager>(o.GetComponent<CustomizationManager>());
    vehicleController = Ref<VehiclePhysics>(o.GetComponent<VehiclePhysics>());
    damageManager = Ref<DamageManager>(o.GetComponent<DamageManager>());
    rigidBody = Ref<Rigidbody>(o.GetComponent<Rigidbody>());
    brakeLights = Ref<BrakeLights>(o.GetComponent<BrakeLights>());
    vehicleStandardInput = Ref<VehicleDrivingInput>(o.GetComponent<VehicleDrivingInput>());
    vehicleAudio = Ref<VehicleAudio>(o.GetComponent<VehicleAudio>());
    vehicleTireEffects = Ref<TyreEffects>(o.GetComponent<TyreEffects>());
    vehicleDamage = Ref<VehicleDamage>(o.GetComponent<VehicleDamage>());
    // The effects manager may sit on a child, so this search goes below the root; most of the
    // other components are expected on the root itself.
    particleManager = Ref<ParticleManager>(o.GetComponentInChildren<ParticleManager>(true));
#ifdef CY_HAS_CANVAS_AI
    canvasAI = Ref<CanvasAI>(o.GetComponentInChildren<CanvasAI>(true));
#endif
    vehicleNitro = Ref<VehicleNitro>(o.GetComponent<VehicleNitro>());

    // Everything goes off here so that a variant only has to name what it needs. What a variant
    // leaves out stays off, such as the nitro of an opponent.
    SetOn(customizationManager, false);
    SetOn(vehicleController, false);
    SetOn(damageManager, false);
    SetOn(brakeLights, false);
    SetOn(vehicleStandardInput, false);
    SetOn(vehicleAudio, false);
    SetOn(vehicleTireEffects, false);
    SetOn(vehicleDamage, false);
    SetOn(particleManager, false);
#ifdef CY_HAS_CANVAS_AI
    SetOn(canvasAI, false);
#endif
    SetOn(vehicleNitro, false);
    // A kinematic body ignores gravity and forces, so the car holds its place until a variant
    // releases it.
    if (Rigidbody* rb = rigidBody.get()) rb->SetIsKinematic(true);
}

// Multiplies the current values in place, so a second call would compound: 200 at 5% and level 3
// becomes 230, then 264.5. It must run after anything that needs the template's own figures.
void PlayerCarManager::ApplyUpgrades() {
    spdlog::info("APPLYING NEW UPGRADE VALUES");
    PlayerListManager* lists = PlayerListManager::Instance();
    // The shared pointer is held to the end of the method because ReadUpgrade works on the raw
    // pointer taken from it.
    std::shared_ptr<GenericPlayerProfile> gpp = lists ? lists->GetGenericProfileByPlayerIndex() : nullptr;
    if (!gpp) spdlog::error("PlayerCarManager :: no selected vehicle profile; upgrades stay at level 0");
    ReadUpgrade(lists, gpp.get(), "speedForward", currentSpeedForwardUpgradeIndex, percentageSpeedForward);
    ReadUpgrade(lists, gpp.get(), "driveForce", currentDriveForceUpgradeIndex, percentageDriveForce);
    ReadUpgrade(lists, gpp.get(), "health", currentHealthUpgradeIndex, percentageHealth);

    if (VehiclePhysics* v = vehicleController.get()) {
        v->maxSpeedForward = Upgraded(v->maxSpeedForward, percentageSpeedForward, currentSpeedForwardUpgradeIndex);
        spdlog::info("NEW maxSpeedForward: {}", v->maxSpeedForward);
        v->maxDriveForce = Upgraded(v->maxDriveForce, percentageDriveForce, currentDriveForceUpgradeIndex);
        spdlog::info("NEW calculatedMaxDriveForce: {}", v->maxDriveForce);
    }
    if (DamageManager* dm = damageManager.get()) {
        dm->maxDamage = Upgraded(dm->maxDamage, percentageHealth, currentHealthUpgradeIndex);
        spdlog::info("NEW baseMaxDamage: {}", dm->maxDamage);
    }
}

void PlayerCarManager::ChangeOnlyThisTransformChildrenLayersToAI() {
    // Stops two levels below the root. The root itself, deeper objects and objects on other layers
    // keep the layer they have.
    for (Transform* child : transform().children()) {
        if (child->gameObject().layer == Layers::BodyPlayer) child->gameObject().layer = Layers::BodyAi;
        for (Transform* grandchild : child->children())
            if (grandchild->gameObject().layer == Layers::BodyPlayer) grandchild->gameObject().layer = Layers::BodyAi;
    }
}

void PlayerCarManager::SetTags(const std::string& tagString) {
    gameObject().tag = tagString;
    for (Transform* child : transform().children()) child->gameObject().tag = tagString;
    // Detachable parts are tagged through the damage manager's list because they need not be
    // direct children of the root.
    if (DamageManager* dm = damageManager.get())
        for (const Ref<DetachablePart>& p : dm->allDetachableParts)
            if (DetachablePart* part = p.get()) part->gameObject().tag = tagString;
}

void PlayerCarManager::SwitchToShowRoomVariant() {
    spdlog::info("SwitchToShowRoomVariant");
    profile = LoadProfile();
    SetOn(customizationManager, true);
    // Only a car marked Player paints its own body in VehicleBodyPart, so this value also keeps
    // the showroom car out of that path.
    activeType = VariantType::Showroom;
    if (CustomizationManager* cm = customizationManager.get()) {
        cm->Init();
        cm->SetUpTuningParts();
    }
#ifdef CY_HAS_BLOB_SHADOW
    if (BlobFollow* blob = FindFirstObjectOfType<BlobFollow>()) blob->gameObject().SetActive(false);
#endif
    // GetComponents has already switched these off; the calls spell out the state a showroom car
    // keeps. The driving input and the nitro are simply never turned on.
    SetOn(vehicleController, false);
    SetOn(damageManager, false);
    if (Rigidbody* rb = rigidBody.get()) rb->SetIsKinematic(true);
    CanvasAIObjectActive(*this, false);
    SetOn(brakeLights, false);
    SetOn(vehicleAudio, false);
    SetOn(vehicleTireEffects, false);
    SetOn(vehicleDamage, false);
    SetOn(particleManager, true);
    if (ParticleManager* fx = particleManager.get()) fx->Init();
    // Only the root gets this tag, unlike SetTags, which also reaches the children and the
    // detachable parts.
    gameObject().tag = "DummyCar";
}

void PlayerCarManager::SwitchToPlayerVariant() {
    // (The showroom's finger-rotation components, once they exist, are removed here.)
    profile = LoadProfile();
    SetOn(customizationManager, true);
    if (CustomizationManager* cm = customizationManager.get()) {
        cm->Init();
        // The Player mark is set before the tuning parts are set up, since activeType still holds
        // its starting value Showroom at this point. The assignment further down also covers a car
        // without a customization manager.
        if (PlayerCarManager* self = cm->playerManager.get()) self->activeType = VariantType::Player;
        cm->SetUpTuningParts();
    }
    activeType = VariantType::Player;

    SetOn(vehicleController, true);
    SetOn(damageManager, true);
    if (DamageManager* dm = damageManager.get()) {
        // With maxDamage 100 smoke starts at 75. A health upgrade of 10% at level 2 later raises
        // maxDamage to 120, but the threshold stays at 75.
        dm->Init();
        // Three quarters of the template's health: taken before the health upgrade below.
        dm->damageWhenSmokeStarts = RoundToInt(dm->maxDamage * 0.75f);
    }
    if (Rigidbody* rb = rigidBody.get()) rb->SetIsKinematic(false);
    SetOn(brakeLights, true);
    SetOn(vehicleStandardInput, true);
    SetOn(vehicleAudio, true);
    SetOn(vehicleTireEffects, true);
    SetOn(vehicleDamage, true);
    SetOn(particleManager, true);
    SetOn(vehicleNitro, true);
    if (ParticleManager* fx = particleManager.get()) fx->Init();
    CanvasAIObjectActive(*this, false);
    if (VehicleDrivingInput* input = vehicleStandardInput.get())
        input->gate = [] {
            // The manager is looked up on each call instead of being captured, so the gate holds
            // no pointer that could outlive a match. No manager counts as no match.
            const GameManager* gm = GameManager::Instance();
            return gm && gm->inGame;  // zero controls outside a running match
        };
    SetTags("BodyPlayer");
    // The driving input stays on; the mode managers switch it off until "GO!".
    ApplyUpgrades();
    // ApplyUpgrades leaves friction alone, so this is the controller's own value. Without a
    // controller the member keeps its initial 1.8.
    if (VehiclePhysics* v = vehicleController.get()) defaultTireFriction = v->tireFriction;
}

// Sets up an opponent without the player's upgrades: some handling values are replaced by fixed
// ones, others are scaled from the template.
void PlayerCarManager::SwitchToAiVariant() {
    // (The showroom's finger-rotation components, once they exist, are removed here.)
    SetOn(customizationManager, true);
    CustomizationManager* cm = customizationManager.get();
    if (cm) cm->Init();
    // Set before SetUpTuningParts, so the part set-up already finds the car marked as an opponent.
    activeType = VariantType::Ai;
    if (cm) {
        cm->SetUpTuningParts();
        cm->EnableFirstDefaultWheels();
    }

    VehiclePhysics* v = vehicleController.get();
    SetOn(vehicleController, true);
    if (v) {
        // Assigned, not scaled, so opponents built from different templates share the same drive
        // force and top speed.
        v->maxDriveForce = kAiMaxDriveForce;
        v->maxSpeedForward = kAiMaxSpeedForward;
    }
    SetOn(damageManager, true);
    DamageManager* dm = damageManager.get();
    if (dm) dm->Init();

    Rigidbody* rb = rigidBody.get();
    if (rb) rb->SetIsKinematic(false);
    SetOn(vehicleStandardInput, false);
    SetOn(vehicleAudio, true);
    SetOn(vehicleTireEffects, true);
    SetOn(vehicleDamage, true);
    SetOn(particleManager, true);
    if (ParticleManager* fx = particleManager.get()) fx->Init();
    ChangeOnlyThisTransformChildrenLayersToAI();

    if (v) {
        v->tireFriction = kAiTireFriction;
        // Relative to the template, unlike the fixed values around it: a 30 degree limit becomes
        // 60.
        v->maxSteerAngle *= 2.f;
        v->aerodynamicDownforce = 0.25f;
        v->tractionControl = true;
        v->tractionControlRatio = 1.f;
        v->brakeAssist = true;
        v->brakeAssistRatio = 1.f;
        v->steeringLimit = true;
        v->steeringLimitRatio = 0.9f;
        v->steeringAssist = true;
        v->steeringAssistRatio = 1.f;
    }
    // A body of 1500 becomes 1200. The same drive force then gives 1 / 0.8 = 1.25 times the
    // acceleration.
    if (rb) rb->SetMass(rb->mass() * 0.8f);

#ifdef CY_HAS_BOT_INPUT
    // The driver is added at run time and not looked up by GetComponents. Its settings are
    // assigned before GetTarget is called.
    VehicleBotInput* bot = gameObject().AddComponent<VehicleBotInput>();
    vehicleBotInput = Ref<VehicleBotInput>(bot);
    bot->antiRollFactor = 0.05f;
    bot->useNavigator = true;
    bot->GetTarget();
#else
    // The opponent driver is added here once it exists; until then the car stands still.
    spdlog::warn("PlayerCarManager :: no opponent driver available for {}", gameObject().name);
#endif

    if (dm) {
        // Health is halved first and the smoke threshold is taken from the result: 100 becomes 50
        // and smoke starts at 25, a quarter of the starting value.
        dm->maxDamage *= 0.5f;
        dm->damageWhenSmokeStarts = RoundToInt(dm->maxDamage * 0.5f);
    }
    SetOn(particleManager, true);
    if (ParticleManager* fx = particleManager.get()) fx->Init();
    if (VehicleDrivingInput* input = vehicleStandardInput.get()) {
        // An opponent never takes the player's controls. The reference is cleared along with the
        // component, so later users find it empty instead of pointing at a destroyed object.
        Destroy(input);
        vehicleStandardInput.reset();
    }
    SetTags("BodyAi");
#ifdef CY_HAS_CANVAS_AI
    if (CanvasAI* bar = canvasAI.get()) {
        bar->gameObject().SetActive(true);
        if (Image* fill = bar->sliderFill.get()) fill->SetFillAmount(1.f);
    }
#endif
    // Read after the fixed friction was assigned, so an opponent with a controller records
    // kAiTireFriction here.
    if (v) defaultTireFriction = v->tireFriction;
}

}  // namespace cy
