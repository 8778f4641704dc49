/*
 * Steers the player's car at an opponent in each physics step and writes the outcome as two input
 * axes. FixedUpdate checks that a match is running and hands the car to Drive, which refreshes the
 * target, works out the steering and keeps the timers for a flipped and a stuck car. The timers
 * carry over between steps, and reversing returns before the stuck timer is touched.
 */
#include "modes/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/glm.hpp>

#include "hud/CanvasManager.h"
#include "match/GameManager.h"
#include "match/ModeManagerBase.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/services/Input.h"
#include "platform/ui/Button.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/DamageManager.h"

namespace cy {

Transform* Autopilot::NearestLivingOpponent(const GameObject& car) {
    GameManager* gm = GameManager::Instance();
    ModeManagerBase* mode = gm ? gm->activeGameplayModeManager.get() : nullptr;
    if (!mode) return nullptr;
    const glm::vec3 from = car.transform().position();
    Transform* best = nullptr;
    float bestSq = std::numeric_limits<float>::max();
    for (const Ref<GameObject>& o : mode->opponentsGameObjects) {
        GameObject* opponent = o.get();
        if (!opponent || !opponent->activeInHierarchy() || opponent == &car) continue;
        // A car without a DamageManager cannot be read as wrecked, so it stays a candidate.
        if (const DamageManager* dm = opponent->GetComponent<DamageManager>(); dm && dm->isAIDead) continue;
        const glm::vec3 d = opponent->transform().position() - from;
        const float sq = glm::dot(d, d);
        if (sq < bestSq) {
            bestSq = sq;
            best = &opponent->transform();
        }
    }
    return best;
}

void Autopilot::FixedUpdate() {
    GameManager* gm = GameManager::Instance();
    GameObject* car = gm ? gm->playerObject.get() : nullptr;
    if (!car || !gm->inGame) {
        WriteAxes(0.f, 0.f);
        return;
    }
    ++physicsSteps;
    Drive(*car, Time::deltaTime());
}

void Autopilot::OnDisable() { WriteAxes(0.f, 0.f); }

void Autopilot::Drive(GameObject& car, float dt) {
    sinceRetarget_ += dt;
    // sinceRetarget_ starts at 1e9, so the first step chooses at once; while there is no target
    // the search repeats in every step.
    if (sinceRetarget_ >= retargetSeconds || !target) {
        target = Ref<Transform>(NearestLivingOpponent(car));
        sinceRetarget_ = 0.f;
    }
    const Transform& t = car.transform();
    const glm::vec3 aim = target ? target->position() : glm::vec3(0.f);
    const glm::vec3 local = t.InverseTransformPoint(aim);
    // Positive to the right, as the steering axis counts.
    const float angle = glm::degrees(std::atan2(local.x, local.z));
    // With a lock angle of 30, an aim 15 degrees to the right gives 0.5 and one 45 degrees to the
    // left gives -1.
    const float steer = std::clamp(angle / fullLockAngle, -1.f, 1.f);

    // On its side or roof the car cannot drive out; a person taps the reset button.
    if (t.up().y < 0.4f) {
        // An up.y below 0.4 is a tilt of more than about 66 degrees.
        flippedFor_ += dt;
        if (flippedFor_ >= flippedSeconds) {
            flippedFor_ = 0.f;
            CanvasManager* hud = CanvasManager::Instance();
            if (Button* reset = hud ? hud->resetButton.get() : nullptr; reset && reset->Tap()) ++resets;
        }
    } else {
        flippedFor_ = 0.f;
    }

    if (reverseLeft_ > 0.f) {
        // Backing out of a wall or a pile-up: steer the other way so the nose comes round.
        reverseLeft_ -= dt;
        WriteAxes(-steer, -1.f);
        return;
    }
    const VehiclePhysics* vehicle = car.GetComponent<VehiclePhysics>();
    const float speed = vehicle ? std::abs(vehicle->ForwardSpeed()) : 0.f;
    // One step at or above stuckSpeed clears the count, so only an unbroken slow spell adds up to
    // stuckSeconds.
    stuckFor_ = speed < stuckSpeed ? stuckFor_ + dt : 0.f;
    if (stuckFor_ >= stuckSeconds) {
        stuckFor_ = 0.f;
        // Reversing begins with the next step; this one still writes full throttle.
        reverseLeft_ = reverseSeconds;
    }
    WriteAxes(steer, 1.f);
}

void Autopilot::WriteAxes(float steer, float throttle) {
    Input& input = Input::Get();
    input.SetAxis(steerAxis, steer);
    input.SetAxis(throttleAxis, throttle);
}

}  // namespace cy
