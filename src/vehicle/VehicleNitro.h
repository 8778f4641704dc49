#pragma once
// The boost. While the player holds the boost control during a match it pushes the vehicle
// forward (an acceleration of `value` m/s² along its nose, whatever its mass), drains the
// reserve, widens the vehicle camera's field of view and shows the flames; released, the
// reserve refills and the view narrows back. A full reserve lasts about 4.2 s with the
// defaults and refills from empty in about 11.4 s. The HUD bar shows the reserve.
//
// For a war machine the same reserve is its ammunition: each shot takes
// `howMuchToDeductPerShot` and an ammunition pickup adds 1 (AddNitro).

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/math/Color.h"

namespace cy {

class PlayerCarManager;
class PlayerWarMachineManager;
class Rigidbody;

class VehicleNitro : public Component {
public:
    enum class Mode : int { Acceleration = 0, Impulse = 1 };

    /// Control axis of the on-screen boost button and the value from which it counts as held.
    static constexpr const char* kNitroAxis = "Nitro";
    static constexpr float kNitroAxisThreshold = 0.9f;
    /// Keyboard key that also boosts.
    static constexpr const char* kBoostKey = "LeftShift";
    /// Drain per second is nitroUseRate × value × this (negative: the reserve goes down).
    static constexpr float kDrainFactor = -0.0385f;
    /// Field of view change while boosting and while not, degrees per second.
    static constexpr float kFovWidenRate = 20.f;
    static constexpr float kFovNarrowRate = -35.f;
    /// Field of view range, degrees.
    static constexpr float kMinFov = 60.f;
    static constexpr float kMaxFov = 80.f;
    /// Reserve above which the flames show while boosting.
    static constexpr float kFlamesThreshold = 0.01f;
    /// HUD bar colour bands: blue from this reserve up, purple from kPurpleFrom up, red below.
    static constexpr float kBlueFrom = 0.5f;
    static constexpr float kPurpleFrom = 0.1f;

    /// Only Acceleration boosts; with Impulse the component does nothing.
    Mode mode = Mode::Acceleration;
    /// Boost acceleration along the vehicle's forward axis, m/s²; also scales the drain.
    float value = 10.f;
    /// Not used.
    float maxVelocity = 50.f;
    /// Not used (key code of N).
    int key = 110;
    Ref<Rigidbody> m_rigidbody;
    /// The root's car set-up, when the vehicle is a car.
    Ref<PlayerCarManager> player;
    /// The root's war-machine set-up, when the vehicle is a war machine. The war machine's
    /// set-up fills this in; the boost itself only asks whether the vehicle is a car.
    Ref<PlayerWarMachineManager> playerWarMachine;
    /// The reserve, 1 = full. Pickups may push it above 1 until the next refill step.
    float nitroAmount = 1.f;
    /// Refill per second while not boosting.
    float nitroFillRate = 0.088f;
    /// Drain factor while boosting.
    float nitroUseRate = 0.62f;
    /// Not read.
    bool isWarMachine = false;
    /// Reserve one war-machine shot costs.
    float howMuchToDeductPerShot = 0.f;

    /// A boost pickup: the reserve grows by 1 (not clamped).
    void OnBoostPickedUp();
    /// Adds `amount` to the reserve (not clamped; negative for a shot).
    void AddNitro(float amount);

    /// Whether the player asks for boost now (button axis at least 0.9 or left Shift held).
    static bool BoostRequested();
    /// The HUD bar colour for a reserve: `blue` at 0.5 and above, `purple` from 0.1, else `red`.
    static Color BoostBarColor(float amount, const Color& blue, const Color& purple, const Color& red);

    void OnEnable() override;
    void FixedUpdate() override;

private:
    void Boost(float dt);
    void Refill(float dt);
    void ChangeFieldOfView(float deltaDegrees);
    void UpdateHud();
    class ParticleManager* Particles() const;
};

}  // namespace cy
