/*
 * Drives a car after a target, one physics step at a time. FixedUpdate runs Step, where Plan turns
 * the target into a path, a steering point and targetAngle, and Drive turns that angle into
 * vehicle controls. The throttleBack flag links the standstill test, the collision handler and the
 * EndReversing timer, which clears it. Start has to come first, because it finds the vehicle,
 * records its anti-roll and switches planning on.
 */
#include "ai/VehicleChaseInput.h"

#include <cmath>
#include <string>

#include <spdlog/spdlog.h>

#include "ai/BotDriving.h"
#include "ai/NodeWayPointManager.h"
#include "ai/NodeWaypoint.h"
#include "ai/RendererVisibility.h"
#include "match/GameManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavQuery.h"
#include "platform/navigation/Navigation.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/render/MeshRenderer.h"
#include "platform/vehicle/VehiclePhysics.h"

namespace cy {

namespace {
const bool registered = [] {
    using C = VehicleChaseInput;
    ComponentType<C>("VehicleChaseInput")
        .Field("botName", &C::botName)
        .Field("isTank", &C::isTank)
        .Field("body", &C::body)
        .Field("isRedundant", &C::isRedundant)
        .Field("isTest", &C::isTest)
        .Field("useNavigator", &C::useNavigator)
        .Field("navigator", &C::navigator)
        .Field("navigatorObject", &C::navigatorObject)
        .Field("currentTarget", &C::currentTarget)
        .Field("antiRollFactor", &C::antiRollFactor)
        .Field("distanceTreshold", &C::distanceTreshold)
        .Field("throttleBackTresholdTime", &C::throttleBackTresholdTime);
    return true;
}();
}  // namespace

// [SECTION] targets -----------------------------------------------------------------------

void VehicleChaseInput::GetTarget() {
    const GameManager* gm = GameManager::Instance();
    GameObject* player = gm ? gm->playerObject.get() : nullptr;
    currentTarget = player ? &player->transform() : nullptr;
    currentSubTarget = nullptr;
}

void VehicleChaseInput::GetStartingTarget() {
    const NodeWayPointManager* nodes = NodeWayPointManager::Instance();
    // Without a manager the earlier target stays; with a manager that finds no waypoint, the
    // target is cleared.
    if (!nodes) return;
    NodeWaypoint* nearest = nodes->GetNearestWaypointFrom(&transform());
    nodeTarget = nearest;
    currentTarget = nearest ? &nearest->transform() : nullptr;
    currentSubTarget = nullptr;
}

void VehicleChaseInput::SetRedundant() {
    // currentSubTarget is left set, so the car drives on during the delay instead of stopping.
    currentTarget = nullptr;
    Invoke([this] { BecomeRedundant(); }, kRetireDelay);
}

void VehicleChaseInput::DriveBackForAWhile() {
    throttleBack = true;
    StartRoutine(EndReversing());
}

Routine VehicleChaseInput::EndReversing() {
    co_await WaitSeconds(kReverseSeconds);
    // Standstill gathered before or during the reversal must not count towards the next one.
    currentThrottleBackTime = 0.f;
    throttleBack = false;
}

// [SECTION] first run ---------------------------------------------------------------------

void VehicleChaseInput::Start() {
    botName = gameObject().name;
    m_vehicle = GetComponent<VehiclePhysics>();
    if (VehiclePhysics* v = m_vehicle.get()) {
        v->rollingResistance = 1.f;
        antiRollCacheVal = v->antiRoll;
    } else {
        spdlog::error("VehicleChaseInput :: {} has no VehiclePhysics to drive", botName);
    }
    currentThrottleBackTime = 0.f;
    useNavigator = true;
    bot::EnsureNavigator(gameObject(), m_vehicle.get(), kAgentAcceleration, distanceTreshold, navigatorObject, navigator);
    // Room for the longest path a query returns: planning every step never grows it.
    pathPoints.reserve(NavQuery::kMaxCorners);
    // Otherwise no target is chosen here; it comes from the registered field or a later call to
    // GetTarget or GetStartingTarget.
    if (isTest) GetTarget();
}

// [SECTION] each physics step -------------------------------------------------------------

void VehicleChaseInput::FixedUpdate() { Step(Time::deltaTime()); }

void VehicleChaseInput::Step(float dt) {
    if (useNavigator) {
        // Plan goes first so that Drive steers by this step's angle, not the previous one.
        Plan();
        Drive(dt);
    }
    // The raise is added to the value cached in Start, so it does not pile up from step to step:
    // at speed 20 and factor 200 it is 0.1. A factor of 0 leaves the anti-roll alone and avoids
    // the division.
    if (VehiclePhysics* v = m_vehicle.get()) {
        // Stiffer against rolling the faster it goes.
        if (antiRollFactor != 0.f) v->antiRoll = antiRollCacheVal + v->ForwardSpeed() / antiRollFactor;
    }
    RightingCheck(dt);
}

void VehicleChaseInput::Plan() {
    NavMeshAgent* agent = navigator.get();
    // Sampled before the agent is moved and sent on below; Drive takes its own reading afterwards
    // for the throttle.
    navSpeed = bot::AgentSpeed(agent);
    pathPoints.clear();
    if (Transform* target = currentTarget.get()) {
        Navigation::CalculatePath(transform().position(), target->position(), pathPoints);
        PlaceMarkers();
        // The path starts at the car's own position, so the second corner is the one to head for.
        // Four corners give marker 1, a single corner gives marker 0, and an empty path falls back
        // to the target itself.
        if (pathTransforms.empty())
            currentSubTarget = target;
        else
            currentSubTarget = pathTransforms[pathTransforms.size() >= 2 ? 1 : 0];
    }
    // Without a target the chaser keeps steering at the last marker it made.
    const Transform* sub = currentSubTarget.get();
    if (agent) {
        // Puts the agent back at its parent's origin, so it does not run ahead of the car from
        // step to step.
        agent->transform().SetLocalPosition(glm::vec3(0.f));
        if (sub && agent->isOnNavMesh()) agent->SetDestination(sub->position());
    }
    // With no steering point the last angle stays, and Drive keeps using it.
    if (sub) targetAngle = bot::AngleTo(transform(), sub->position());
}

// Entry i of the pool serves corner i, and the pool never shrinks. When a path goes from five
// corners to three, markers 0 to 2 are moved and 3 and 4 are switched off, ready for a longer
// path.
void VehicleChaseInput::PlaceMarkers() {
    const NodeWayPointManager* nodes = NodeWayPointManager::Instance();
    Transform* parent = nodes ? nodes->waypointsParent.get() : nullptr;
    pathTransforms.clear();
    for (std::size_t i = 0; i < pathPoints.size(); ++i) {
        if (i == markers_.size()) markers_.emplace_back();
        GameObject* m = markers_[i].get();
        // A pooled marker may have been destroyed elsewhere; its entry is then refilled under the
        // same name.
        if (!m || m->isDestroying()) {
            m = CreateGameObject(botName + "_NEXT_TARGET_" + std::to_string(i), parent);
            markers_[i] = m;
        } else if (m->transform().parent() != parent) {
            m->transform().SetParent(parent, true);
        }
        if (!m->activeSelf()) m->SetActive(true);
        m->transform().SetPosition(pathPoints[i]);
        m->transform().SetLocalScale(glm::vec3(kMarkerScale));
        pathTransforms.emplace_back(&m->transform());
    }
    for (std::size_t i = pathPoints.size(); i < markers_.size(); ++i)
        if (GameObject* m = markers_[i].get(); m && m->activeSelf()) m->SetActive(false);
}

void VehicleChaseInput::Drive(float dt) {
    VehiclePhysics* v = m_vehicle.get();
    if (!v) return;
    // The step that detects the standstill writes no controls; reversing reaches the car from the
    // next step on.
    if (bot::StoodTooLong(v->ForwardSpeed(), dt, throttleBack, currentThrottleBackTime, throttleBackTresholdTime)) {
        DriveBackForAWhile();
        return;
    }
    if (throttleBack) {
        // These two values only record the state; WriteControls learns of the reversal through
        // throttleBack.
        m_targetThrottle = -1.f;
        m_targetBrake = 0.f;
    }
    m_targetSteer = bot::WriteControls(*v, targetAngle, bot::AgentSpeed(navigator.get()), throttleBack);
}

// [SECTION] righting, contacts, retiring --------------------------------------------------

void VehicleChaseInput::RightingCheck(float dt) {
    const VehiclePhysics* v = m_vehicle.get();
    // The time must be unbroken: one step that fails a condition restarts it from 0. A scheduled
    // righting also fails the test, so a second one cannot be started during the delay.
    if (bot::IsLying(transform()) && v && v->ForwardSpeed() <= bot::kLyingMaxSpeed && !resetting) {
        waitTimeToReset += dt;
        if (waitTimeToReset > kLyingSeconds) {
            resetting = true;
            StartRoutine(Righting());
        }
    } else {
        waitTimeToReset = 0.f;
    }
}

Routine VehicleChaseInput::Righting() {
    co_await WaitSeconds(kRightingDelay);
    bot::PutBackOnWheels(transform());
    // Cleared only after the car has been put up, which lets RightingCheck count again from 0.
    resetting = false;
    waitTimeToReset = 0.f;
}

void VehicleChaseInput::OnCollisionEnter(const Collision& collision) {
    // Ignoring contacts while reversing keeps repeated hits from starting overlapping timers,
    // where the first to finish would cut the later reversal short.
    if (!enabled() || throttleBack) return;
    const Collider* other = collision.contactCount() > 0 ? collision.GetContact(0).otherCollider : collision.collider;
    if (!other) return;
    // Only a root tagged "Player" counts; the player's car itself is tagged "BodyPlayer".
    if (other->transform().root()->gameObject().CompareTag("Player")) DriveBackForAWhile();
}

void VehicleChaseInput::Update() {
    // Tested first, so the camera check is made only for a retired chaser.
    if (!isRedundant) return;
    if (IsVisibleToAnyCamera(body.get())) return;
    spdlog::info("PoliceBOT: HASTA LA VISTA BABY! I'LL BE BACK!");
    Destroy(&gameObject());
}

// PlaceMarkers fills pathTransforms and the pool in the same order, so entries from
// pathTransforms.size() on are the spare ones: with five pooled and three in use, 3 and 4 are
// destroyed.
void VehicleChaseInput::OnDestroy() {
    // Markers in use stay where they are, as the last step left them; spare ones go.
    for (std::size_t i = pathTransforms.size(); i < markers_.size(); ++i)
        if (GameObject* m = markers_[i].get()) Destroy(m);
}

}  // namespace cy
