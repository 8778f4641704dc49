#include "ai/VehicleBotInput.h"

#include <cmath>

#include <spdlog/spdlog.h>

#include "ai/AiNavManager.h"
#include "ai/BotDriving.h"
#include "ai/NodeWaypoint.h"
#include "match/GameManager.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavQuery.h"
#include "platform/navigation/Navigation.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/DamageManager.h"
#include "vehicle/PlayerCarManager.h"

// War machines are asked for their own kind of target. Connected once the war-machine set-up
// (PlayerWarMachineManager) exists; until then a war machine keeps the target it has.
#if __has_include("vehicle/PlayerWarMachineManager.h")
#include "vehicle/PlayerWarMachineManager.h"
#define CY_HAS_WAR_MACHINE_MANAGER 1
#endif

namespace cy {

namespace {
const bool registered = [] {
    using B = VehicleBotInput;
    ComponentType<B>("VehicleBotInput")
        .Field("botName", &B::botName)
        .Field("isTank", &B::isTank)
        .Field("isTest", &B::isTest)
        .Field("useNavigator", &B::useNavigator)
        .Field("navigator", &B::navigator)
        .Field("navigatorObject", &B::navigatorObject)
        .Field("currentTarget", &B::currentTarget)
        .Field("antiRollFactor", &B::antiRollFactor)
        .Field("distanceTreshold", &B::distanceTreshold)
        .Field("throttleBackTresholdTime", &B::throttleBackTresholdTime);
    return true;
}();
}  // namespace

// [SECTION] targets -----------------------------------------------------------------------

void VehicleBotInput::GetTarget() {
    AiNavManager* nav = AiNavManager::Instance();
    if (!nav) return;  // keep the target we have
    if (auto* car = GetComponent<PlayerCarManager>()) {
        currentTarget = nav->GetNextCarWaypoint(car);
        return;
    }
#ifdef CY_HAS_WAR_MACHINE_MANAGER
    if (auto* machine = GetComponent<PlayerWarMachineManager>()) currentTarget = nav->GetNextWarMachineWaypoint(machine);
#endif
}

void VehicleBotInput::DriveBackForAWhile() {
    throttleBack = true;
    Engine* e = Engine::Current();
    if (reverseWatchRunning_ && e && reverseEndCount_ < kMaxReverseEnds) {
        reverseEnds_[reverseEndCount_++] = {e->time() + kReverseSeconds, e->frameCount()};
        return;
    }
    StartRoutine(EndReversing());
}

// [SECTION] first run and planning ------------------------------------------------------------

void VehicleBotInput::Start() {
    botName = gameObject().name;
    m_vehicle = GetComponent<VehiclePhysics>();
    if (VehiclePhysics* v = m_vehicle.get()) {
        v->rollingResistance = 1.f;
        antiRollCacheVal = v->antiRoll;
    } else {
        spdlog::error("VehicleBotInput :: {} has no VehiclePhysics to drive", botName);
    }
    currentThrottleBackTime = 0.f;
    useNavigator = true;
    bot::EnsureNavigator(gameObject(), m_vehicle.get(), kAgentAcceleration, distanceTreshold, navigatorObject, navigator);
    // Room for the longest path a query returns, so planning never grows them during play.
    pathPoints.reserve(NavQuery::kMaxCorners);
    pathVectors.reserve(NavQuery::kMaxCorners);
    StartRoutine(Planning());
    StartRoutine(ReverseWatch());
}

void VehicleBotInput::OnDisable() {
    // Deactivating the object ends its routines, the watch and any pending ends with it.
    if (!gameObject().activeInHierarchy()) {
        reverseWatchRunning_ = false;
        reverseEndCount_ = 0;
    }
}

Routine VehicleBotInput::Planning() {
    for (;;) {
        const GameManager* gm = GameManager::Instance();
        if (gm && gm->inGame) {
            co_await WaitSeconds(kPlanInterval);
        } else {
            co_await WaitEndOfFrame();
            co_await WaitSeconds(kPlanInterval);
        }
        if (useNavigator) PlanStep();
    }
}

void VehicleBotInput::PlanStep() {
    NavMeshAgent* agent = navigator.get();
    navSpeed = bot::AgentSpeed(agent);
    pathPoints.clear();
    const glm::vec3 here = transform().position();
    glm::vec3 steerPoint(0.f);
    if (const Transform* target = currentTarget.get()) {
        const glm::vec3 goal = target->position();
        Navigation::CalculatePath(here, goal, pathPoints);
        pathVectors = pathPoints;  // reuses its storage once it is large enough
        if (pathVectors.size() >= 2)
            steerPoint = pathVectors[1];
        else if (pathVectors.size() == 1)
            steerPoint = pathVectors[0];
        else
            steerPoint = goal;  // no path (the target is off the mesh): straight at it
        const glm::vec3 d = goal - here;
        if (glm::dot(d, d) < distanceTreshold * distanceTreshold) GetTarget();  // used from the next step on
    }
    if (agent) {
        agent->transform().SetLocalPosition(glm::vec3(0.f));
        if (agent->isOnNavMesh()) agent->SetDestination(steerPoint);
    }
    if (steerPoint != glm::vec3(0.f)) targetAngle = bot::AngleTo(transform(), steerPoint);
}

// [SECTION] driving -----------------------------------------------------------------------

void VehicleBotInput::FixedUpdate() { DriveStep(Time::deltaTime()); }

void VehicleBotInput::DriveStep(float dt) {
    VehiclePhysics* v = m_vehicle.get();
    if (!v) return;
    if (bot::StoodTooLong(v->ForwardSpeed(), dt, throttleBack, currentThrottleBackTime, throttleBackTresholdTime)) {
        DriveBackForAWhile();
        return;
    }
    if (throttleBack) {
        m_targetThrottle = -1.f;
        m_targetBrake = 0.f;
    }
    // The steering is not mirrored while reversing: the car backs away on a curve.
    m_targetSteer = bot::WriteControls(*v, targetAngle, bot::AgentSpeed(navigator.get()), throttleBack);
    RightingCheck(dt);
}

Routine VehicleBotInput::EndReversing() {
    co_await WaitSeconds(kReverseSeconds);
    currentThrottleBackTime = 0.f;
    throttleBack = false;
}

VehicleBotInput::WatchGuard::~WatchGuard() {
    if (VehicleBotInput* b = self.get()) b->reverseWatchRunning_ = false;
}

Routine VehicleBotInput::ReverseWatch() {
    const WatchGuard guard{Ref<VehicleBotInput>(this)};
    reverseWatchRunning_ = true;
    for (;;) {
        co_await NextFrame();  // the phase in which a wait for game seconds ends
        if (reverseEndCount_ == 0) continue;
        const Engine* e = Engine::Current();
        int kept = 0;
        for (int i = 0; i < reverseEndCount_; ++i) {
            const ReverseEnd end = reverseEnds_[i];
            // The test a wait for game seconds passes: a later frame, and the time reached.
            if (e->frameCount() > end.setFrame && e->time() >= end.wakeAt) {
                currentThrottleBackTime = 0.f;
                throttleBack = false;
            } else {
                reverseEnds_[kept++] = end;
            }
        }
        reverseEndCount_ = kept;
    }
}

// [SECTION] righting ----------------------------------------------------------------------

void VehicleBotInput::RightingCheck(float dt) {
    const VehiclePhysics* v = m_vehicle.get();
    // The cheap tests first: working out the roll is the dearest part of a driving step.
    if (v && !resetting && v->ForwardSpeed() <= bot::kLyingMaxSpeed && bot::IsLying(transform())) {
        waitTimeToReset += dt;
        if (waitTimeToReset > kLyingSeconds) {
            resetting = true;
            StartRoutine(Righting());
        }
    } else {
        waitTimeToReset = 0.f;
    }
}

Routine VehicleBotInput::Righting() {
    co_await WaitSeconds(kRightingDelay);
    // A wreck stays where it lies (and stays marked, so it is never tried again).
    if (const auto* damage = GetComponent<DamageManager>(); damage && damage->isAIDead) co_return;
    bot::PutBackOnWheels(transform());
    resetting = false;
    waitTimeToReset = 0.f;
}

}  // namespace cy
