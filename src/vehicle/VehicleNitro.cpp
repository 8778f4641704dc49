/*
 * Spends and refills the boost reserve of the player's car. Each physics step of a running match
 * either pushes the car and drains the reserve or refills it, and then updates the boost bar. The
 * same steps widen or narrow the camera's view and switch the flames and their sound through the
 * car's ParticleManager. PlayerCarManager enables this component only for the player variant.
 */
#include "vehicle/VehicleNitro.h"

#include <algorithm>

#include "hud/CanvasManager.h"
#include "match/GameManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/services/Input.h"
#include "platform/ui/Image.h"
#include "platform/vehicle/VehicleCameraRig.h"
#include "vehicle/ParticleManager.h"
#include "vehicle/PlayerCarManager.h"

namespace cy {

namespace {

const bool registered = [] {
    RegisterEnum<VehicleNitro::Mode>(
        {{"Acceleration", VehicleNitro::Mode::Acceleration}, {"Impulse", VehicleNitro::Mode::Impulse}});
    using N = VehicleNitro;
    ComponentType<N>("VehicleNitro")
        .Field("mode", &N::mode)
        .Field("value", &N::value)
        .Field("maxVelocity", &N::maxVelocity)
        .Field("key", &N::key)
        .Field("nitroAmount", &N::nitroAmount)
        .Field("nitroFillRate", &N::nitroFillRate)
        .Field("nitroUseRate", &N::nitroUseRate)
        .Field("isWarMachine", &N::isWarMachine)
        .Field("howMuchToDeductPerShot", &N::howMuchToDeductPerShot);
    return true;
}();

}  // namespace

// There is no upper limit here: a reserve of 0.4 becomes 1.4, and the part above 1 lasts only
// until the first refill step.
void VehicleNitro::OnBoostPickedUp() { nitroAmount += 1.f; }

void VehicleNitro::AddNitro(float amount) { nitroAmount += amount; }

bool VehicleNitro::BoostRequested() {
    const Input& input = Input::Get();
    return input.GetAxis(kNitroAxis) >= kNitroAxisThreshold || input.GetKey(kBoostKey);
}

Color VehicleNitro::BoostBarColor(float amount, const Color& blue, const Color& purple, const Color& red) {
    // Tested from the highest limit down, and a reserve exactly on a limit takes the higher
    // colour.
    if (amount >= kBlueFrom) return blue;
    if (amount >= kPurpleFrom) return purple;
    return red;
}

void VehicleNitro::OnEnable() {
    // The body is expected on this object, while the car manager is taken from the root of the
    // hierarchy.
    m_rigidbody = Ref<Rigidbody>(GetComponent<Rigidbody>());
    GameObject& root = transform().root()->gameObject();
    player = Ref<PlayerCarManager>(root.GetComponent<PlayerCarManager>());
}

void VehicleNitro::FixedUpdate() {
    // In Impulse mode nothing below runs, neither push, refill nor bar update.
    if (mode != Mode::Acceleration) return;
    const GameManager* game = GameManager::Instance();
    // Outside a running match the reserve and the bar stay as they are.
    if (!game || !game->inGame) return;
    const float dt = Time::deltaTime();
    if (BoostRequested()) {
        if (nitroAmount > 0.f) {
            Boost(dt);
        } else if (player) {
            // Held with an empty reserve: no push and no refill.
            if (ParticleManager* p = Particles()) p->StopBoostParticles();
        }
    } else {
        Refill(dt);
    }
    UpdateHud();
}

void VehicleNitro::Boost(float dt) {
    // Acceleration mode leaves mass out, so a given value pushes light and heavy cars alike.
    if (Rigidbody* rb = m_rigidbody.get()) rb->AddForce(transform().forward() * value, ForceMode::Acceleration);
    // The last step may take the reserve a little below 0.
    nitroAmount += dt * nitroUseRate * value * kDrainFactor;
    ChangeFieldOfView(dt * kFovWidenRate);
    // Checked after this step's drain. At or below the threshold the flames are not triggered
    // again, though the push goes on while the reserve is above 0.
    if (nitroAmount > kFlamesThreshold && player)
        if (ParticleManager* p = Particles()) p->PlayBoostParticles();
}

void VehicleNitro::Refill(float dt) {
    // A reserve above 1 from a pickup is cut back to 1 here.
    nitroAmount = std::clamp(nitroAmount + nitroFillRate * dt, 0.f, 1.f);
    // Runs on every step without a boost request, so the view eases back until the clamp holds it
    // at its limit.
    ChangeFieldOfView(dt * kFovNarrowRate);
    if (player)
        if (ParticleManager* p = Particles()) p->StopBoostParticles();
}

void VehicleNitro::ChangeFieldOfView(float deltaDegrees) {
    const GameManager* game = GameManager::Instance();
    if (!game) return;
    // The camera the rig drives is the one drawn; the rig keeps its own read-out in step.
    Camera* camera = game->vehicleCamera.get();
    VehicleCameraRig* rig = game->vehicleCameraController.get();
    if (!camera && !rig) return;
    // The camera's value wins when both exist, and both then receive the same result, so they
    // cannot drift apart.
    const float current = camera ? camera->fieldOfView : rig->fieldOfView;
    const float fov = std::clamp(current + deltaDegrees, kMinFov, kMaxFov);
    if (camera) camera->fieldOfView = fov;
    if (rig) rig->fieldOfView = fov;
}

void VehicleNitro::UpdateHud() {
    CanvasManager* canvas = CanvasManager::Instance();
    Image* bar = canvas ? canvas->filledNitroImage.get() : nullptr;
    if (!bar) return;
    bar->color = BoostBarColor(nitroAmount, canvas->blueColorBoost, canvas->purpleColorBoost, canvas->redColorBoost);
    bar->SetFillAmount(nitroAmount);
}

ParticleManager* VehicleNitro::Particles() const {
    PlayerCarManager* car = player.get();
    if (!car) return nullptr;
    // The reference is filled by PlayerCarManager::GetComponents; the search below covers a car
    // where it is still empty.
    if (ParticleManager* p = car->particleManager.get()) return p;
    return car->gameObject().GetComponentInChildren<ParticleManager>(true);
}

}  // namespace cy
