// Vehicle physics cost in a full arena: 26 cars (compound bodies of 10 boxes, 4 raycast
// wheels) driving at the centre of a walled 120 m arena and crashing into each other, 180
// simulated seconds at 50 Hz, physics only.
//
//   Vehicle/...        our VehicleDynamics (with or without the contact feed and impacts)
//   BulletRaycast/...  the same scene on Bullet's own btRaycastVehicle, as the baseline
//
// Counters: wall_s (one run), ns_per_car_step, realtime_x (simulated / wall seconds).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "platform/vehicle/VehicleContactFeed.h"
#include "platform/vehicle/VehicleDynamics.h"

namespace {

constexpr int kCars = 26;
constexpr float kDt = 0.02f;
constexpr float kSimSeconds = 180.0f;
// 180 s at 0.02 s gives 9000 steps. The cast truncates, so a step length that does not divide the
// time evenly drops the remainder, while Report still divides by the full kSimSeconds.
constexpr int kSteps = static_cast<int>(kSimSeconds / kDt);
constexpr float kArenaHalf = 60.0f;
constexpr float kMass = 1200.0f;
constexpr float kMaxSpeed = 55.0f / 3.6f;  // m/s
constexpr float kDriveForce = 5000.0f;     // N, whole car
// Collision groups are bit flags, so each value must be a distinct power of two.
constexpr int kCarGroup = 2;
constexpr int kWorldGroup = 1;

struct Wheel {
    btVector3 position;
    bool front;
};
// Positions are in the chassis frame, with x across, y up and z forward. The baseline also uses
// the index in this table as the wheel number when it applies force and steering, so both must
// keep the same order.
const Wheel kWheels[4] = {{{-0.8f, -0.05f, 1.35f}, true},
                          {{0.8f, -0.05f, 1.35f}, true},
                          {{-0.8f, -0.05f, -1.35f}, false},
                          {{0.8f, -0.05f, -1.35f}, false}};
constexpr float kWheelRadius = 0.35f;
constexpr float kTravel = 0.3f;

// Scripted driver: steer at the centre, full throttle, back off for 1.5 s after 1 s stuck.
struct Script {
    float slowTime = 0.0f;
    float reverseTime = 0.0f;
    // Moves the arena's centre into the car's frame, taken at the car's own height, and steers by
    // its bearing. Full lock is reached at 0.5 rad: a bearing of 0.25 gives 0.5, and one of 1.2 is
    // clamped to 1. It must be called once per step, because its timers advance by kDt on each
    // call.
    void Drive(const btTransform& t, float forwardSpeed, float& steer, float& throttle) {
        const btVector3 local = t.invXform(btVector3(0, t.getOrigin().y(), 0));
        const float angle = std::atan2(local.x(), local.z());
        steer = std::clamp(angle / 0.5f, -1.0f, 1.0f);
        // While reversing, the steering is mirrored, because a car going backwards turns its nose
        // the other way for the same wheel angle. The early return also stops slowTime from
        // growing during this phase.
        if (reverseTime > 0.0f) {
            reverseTime -= kDt;
            throttle = -1.0f;
            steer = -steer;
            return;
        }
        throttle = 1.0f;
        // slowTime is cleared only when a reverse begins, so separate slow spells add up: 0.6 s
        // now and 0.5 s later also trigger one. Pulling away from rest counts as slow time as
        // well.
        if (std::abs(forwardSpeed) < 1.0f) {
            slowTime += kDt;
            if (slowTime > 1.0f) {
                slowTime = 0.0f;
                reverseTime = 1.5f;
            }
        }
    }
};

// Owns the Bullet world, the shapes and the bodies of one run. Both benchmarks build a fresh one
// per iteration, so they start from the same layout. The bodies that AddCarBody returns stay owned
// here, so vehicles built on them must be gone before the arena is.
class Arena {
public:
    Arena() : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
        world_.setGravity(btVector3(0, -9.81f, 0));
        // The floor box is centred at y = -1 with a half height of 1, which puts its top at y = 0.
        AddStatic(btVector3(0, -1, 0), btVector3(kArenaHalf + 10, 1, kArenaHalf + 10));
        for (int s = -1; s <= 1; s += 2) {
            // Centred half a metre beyond the edge with a half thickness of 0.5, so the inner face
            // is exactly at kArenaHalf. Each pass adds one wall across x and one across z.
            AddStatic(btVector3(s * (kArenaHalf + 0.5f), 1, 0), btVector3(0.5f, 1, kArenaHalf + 1));
            AddStatic(btVector3(0, 1, s * (kArenaHalf + 0.5f)), btVector3(kArenaHalf + 1, 1, 0.5f));
        }
        // One car body shared by all cars: chassis, cabin, hood, trunk, bumpers, four doors.
        const struct {
            btVector3 half, centre;
        } parts[] = {
            {{0.9f, 0.25f, 2.2f}, {0, 0.05f, 0}},    {{0.75f, 0.3f, 1.0f}, {0, 0.6f, -0.2f}},
            {{0.85f, 0.05f, 0.6f}, {0, 0.35f, 1.5f}}, {{0.85f, 0.05f, 0.4f}, {0, 0.35f, -1.7f}},
            {{0.9f, 0.15f, 0.1f}, {0, 0, 2.3f}},      {{0.9f, 0.15f, 0.1f}, {0, 0, -2.3f}},
            {{0.05f, 0.3f, 0.55f}, {-0.92f, 0.3f, 0.55f}}, {{0.05f, 0.3f, 0.55f}, {0.92f, 0.3f, 0.55f}},
            {{0.05f, 0.3f, 0.55f}, {-0.92f, 0.3f, -0.55f}}, {{0.05f, 0.3f, 0.55f}, {0.92f, 0.3f, -0.55f}},
        };
        carShape_ = std::make_unique<btCompoundShape>();
        for (const auto& p : parts) {
            // A compound shape only points to its children, so boxes_ has to keep them alive.
            boxes_.push_back(std::make_unique<btBoxShape>(p.half));
            btTransform t;
            t.setIdentity();
            t.setOrigin(p.centre);
            carShape_->addChildShape(t, boxes_.back().get());
        }
        // The inertia depends on the child boxes, so it is computed once they are all in place,
        // and AddCarBody reuses it for each car.
        carShape_->calculateLocalInertia(kMass, carInertia_);
    }
    ~Arena() {
        // bodies_ is declared last and so is destroyed before world_. Without this loop the
        // world's own destructor would run with pointers to deleted bodies.
        for (auto& b : bodies_) world_.removeRigidBody(b.get());
    }

    btDiscreteDynamicsWorld& world() { return world_; }

    btRigidBody* AddCarBody(int i) {
        // Spreads the cars evenly on a circle of radius 40, about 9.7 m apart. Car 0 stands at x =
        // 0, z = 40, and the extra quarter turn in its rotation points it along +x.
        const float a = 6.2831853f * i / kCars;
        // With no motion state, the body takes its starting pose from m_startWorldTransform, which
        // is why the pose is set on info before the body is created.
        btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, carShape_.get(), carInertia_);
        info.m_startWorldTransform.setOrigin(btVector3(40 * std::sin(a), 0.7f, 40 * std::cos(a)));
        // Facing along the ring, so the cars first curve in towards the centre.
        info.m_startWorldTransform.setRotation(btQuaternion(btVector3(0, 1, 0), a + 1.5707963f));
        info.m_friction = 0.4f;
        bodies_.push_back(std::make_unique<btRigidBody>(info));
        // The mask of -1 has every bit set, so cars collide with the arena and with each other.
        world_.addRigidBody(bodies_.back().get(), kCarGroup, -1);
        return bodies_.back().get();
    }

private:
    void AddStatic(const btVector3& centre, const btVector3& half) {
        statics_.push_back(std::make_unique<btBoxShape>(half));
        // A mass of 0 makes the body static in Bullet.
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, statics_.back().get());
        info.m_startWorldTransform.setOrigin(centre);
        info.m_friction = 0.6f;
        bodies_.push_back(std::make_unique<btRigidBody>(info));
        world_.addRigidBody(bodies_.back().get(), kWorldGroup, -1);
    }

    // Order matters here: the world is built from the four objects above it and must be destroyed
    // before them. The shapes are likewise declared before the bodies that use them.
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    std::vector<std::unique_ptr<btBoxShape>> statics_, boxes_;
    std::unique_ptr<btCompoundShape> carShape_;
    btVector3 carInertia_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

// Speed and attitude of the cars, so both scenes can be seen to do the same work.
struct Tally {
    double speedSum = 0.0;
    long samples = 0;
    int upright = 0;
    void Sample(const btRigidBody& body) {
        speedSum += body.getLinearVelocity().length();
        ++samples;
    }
    // Column 1 of the basis is the car's up axis in world space. Its y is the cosine of the tilt,
    // so more than 0.7 means leaning less than about 45 degrees.
    void Finish(const btRigidBody& body) { upright += body.getCenterOfMassTransform().getBasis().getColumn(1).y() > 0.7f; }
};

void Report(benchmark::State& state, double seconds, long impacts, const Tally& tally) {
    state.counters["mean_speed"] = tally.samples ? tally.speedSum / tally.samples : 0.0;
    state.counters["upright_end"] = tally.upright;
    state.counters["wall_s"] = seconds;
    // 26 cars times 9000 steps is 234,000 car steps, so a run of 2.34 s gives 10,000 ns per car
    // step, and a realtime_x of about 77.
    state.counters["ns_per_car_step"] = seconds * 1e9 / (double(kCars) * kSteps);
    state.counters["realtime_x"] = kSimSeconds / seconds;
    state.counters["impacts"] = static_cast<double>(impacts);
}

// [SECTION] Our vehicle

void BM_Vehicle(benchmark::State& state) {
    const bool feedContacts = state.range(0) != 0;
    for (auto _ : state) {
        // Building and tearing down the scene are kept out of the measured time by pausing around
        // them.
        state.PauseTiming();
        auto arena = std::make_unique<Arena>();
        std::vector<std::unique_ptr<cy::VehicleDynamics>> cars;
        cy::VehicleContactFeed feed(arena->world());
        long impacts = 0;
        std::vector<cy::WheelSettings> wheels;
        for (const Wheel& w : kWheels) {
            cy::WheelSettings s;
            s.position = {w.position.x(), w.position.y(), w.position.z()};
            s.radius = kWheelRadius;
            s.suspensionTravel = kTravel;
            s.steered = w.front;
            s.driven = true;
            wheels.push_back(s);
        }
        cy::VehicleParams params;
        // The parameter is in km/h while kMaxSpeed is in m/s, so this turns it back into 55.
        params.maxSpeedForward = kMaxSpeed * 3.6f;
        params.maxDriveForce = kDriveForce;
        params.tireFriction = 1.3f;
        for (int i = 0; i < kCars; ++i) {
            cars.push_back(std::make_unique<cy::VehicleDynamics>(arena->world(), *arena->AddCarBody(i), wheels, params));
            cars.back()->rayMask = ~kCarGroup | kCarGroup;  // everything: wheels may stand on other cars
            // The callback holds a reference to impacts, so the counter is declared in the same
            // iteration and outlives the cars, which are cleared before it goes out of scope.
            cars.back()->onImpact.Subscribe([&impacts](const cy::ProcessedImpact&) { ++impacts; });
            if (feedContacts) feed.Add(*cars.back());
        }
        // Each car needs its own script because the stuck and reverse timers carry over from step
        // to step.
        std::vector<Script> scripts(kCars);
        Tally tally;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (int step = 0; step < kSteps; ++step) {
            for (int i = 0; i < kCars; ++i) {
                float steer, throttle;
                scripts[i].Drive(cars[i]->body().getCenterOfMassTransform(), cars[i]->ForwardSpeed(), steer, throttle);
                cars[i]->SetSteer(steer);
                cars[i]->SetThrottle(throttle);
            }
            // The two feed calls must enclose the physics step, with BeforeStep ahead of it and
            // AfterStep behind it.
            if (feedContacts) feed.BeforeStep();
            // Passing the same value as frame time and fixed step, with one substep allowed, makes
            // each call advance the world by one step of kDt without interpolation.
            arena->world().stepSimulation(kDt, 1, kDt);
            if (feedContacts) feed.AfterStep();
            // One sample per car each simulated second, 180 per car over the run. The sampling
            // falls inside the timed part in both benchmarks, so it weighs on them equally.
            if (step % 50 == 0)
                for (auto& c : cars) tally.Sample(c->body());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        for (auto& c : cars) tally.Finish(c->body());
        Report(state, seconds, impacts, tally);
        // The cars refer to the arena's world and bodies, so they have to go first.
        cars.clear();
        arena.reset();
        state.ResumeTiming();
    }
}
// One iteration is already a full 180 s simulation, so the count is fixed at one and the three
// repetitions show the spread. Report overwrites its counters, so with more iterations only the
// last one's figures would remain.
BENCHMARK(BM_Vehicle)->Name("Vehicle/contacts")->Arg(1)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vehicle)->Name("Vehicle/no_contacts")->Arg(0)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// [SECTION] Baseline: Bullet's btRaycastVehicle

// Casts like our wheels do: never the car's own body, exact GJK cast on boxes.
class FilteredRaycaster final : public btVehicleRaycaster {
public:
    FilteredRaycaster(btDynamicsWorld& world, const btCollisionObject* self) : world_(world), self_(self) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Callback final : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& f, const btVector3& t, const btCollisionObject* s)
                : ClosestRayResultCallback(f, t), self(s) {
                // Makes Bullet test convex shapes with the GJK convex cast instead of its default
                // ray test.
                m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            }
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                // Keeps the usual group filter and also rejects the car's own body, since the rays
                // start inside its chassis box.
                return ClosestRayResultCallback::needsCollision(proxy) && proxy->m_clientObject != self;
            }
            const btCollisionObject* self;
        } cb(from, to, self_);
        world_.rayTest(from, to, cb);
        // A null return tells the vehicle that this wheel touches nothing. Objects that are not
        // rigid bodies, or that have no contact response, are treated the same way, so a wheel
        // cannot rest on them.
        if (!cb.hasHit()) return nullptr;
        const btRigidBody* body = btRigidBody::upcast(cb.m_collisionObject);
        if (!body || !body->hasContactResponse()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        // The fraction runs from 0 at the ray's start to 1 at its end, and the vehicle works out
        // the suspension length from it.
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btRigidBody*>(body);
    }

private:
    btDynamicsWorld& world_;
    const btCollisionObject* self_;
};

void BM_BulletRaycast(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto arena = std::make_unique<Arena>();
        std::vector<std::unique_ptr<FilteredRaycaster>> casters;
        std::vector<std::unique_ptr<btRaycastVehicle>> cars;
        btRaycastVehicle::btVehicleTuning tuning;
        // Bullet multiplies the suspension force by the chassis mass, so the stiffness is given
        // per kilogram: 35000 / 1200 is about 29.2.
        tuning.m_suspensionStiffness = 35000.0f / kMass;
        // Critical damping for a unit mass is 2 * sqrt(stiffness), about 10.8 here. The factor 0.3
        // gives about 3.24 for rebound, and 0.2 gives about 2.16 for compression.
        tuning.m_suspensionDamping = 0.3f * 2.0f * std::sqrt(tuning.m_suspensionStiffness);
        tuning.m_suspensionCompression = 0.2f * 2.0f * std::sqrt(tuning.m_suspensionStiffness);
        tuning.m_frictionSlip = 1.3f;
        tuning.m_maxSuspensionTravelCm = kTravel * 100.0f;
        tuning.m_maxSuspensionForce = 30000.0f;
        for (int i = 0; i < kCars; ++i) {
            btRigidBody* body = arena->AddCarBody(i);
            // Bullet does not wake a sleeping body when an impulse is applied to it, so a car that
            // dozed off after a crash would ignore its engine.
            body->setActivationState(DISABLE_DEACTIVATION);
            // The vehicle keeps just a pointer to its raycaster, so casters holds them. It is
            // declared before cars and therefore outlives them.
            casters.push_back(std::make_unique<FilteredRaycaster>(arena->world(), body));
            cars.push_back(std::make_unique<btRaycastVehicle>(tuning, body, casters.back().get()));
            btRaycastVehicle& v = *cars.back();
            // Axis indices for right, up and forward: x, y and z, matching the wheel table and the
            // script.
            v.setCoordinateSystem(0, 1, 2);
            for (const Wheel& w : kWheels) {
                btWheelInfo& info = v.addWheel(w.position, btVector3(0, -1, 0), btVector3(-1, 0, 0), kTravel,
                                               kWheelRadius, tuning, w.front);
                info.m_rollInfluence = 0.4f;
            }
            // Registering the vehicle as an action makes stepSimulation update its wheels and
            // suspension, so the loop below never does so itself.
            arena->world().addAction(&v);
        }
        std::vector<Script> scripts(kCars);
        Tally tally;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (int step = 0; step < kSteps; ++step) {
            for (int i = 0; i < kCars; ++i) {
                btRaycastVehicle& v = *cars[i];
                // The vehicle refreshes this speed during its own update, so the script sees the
                // value from the previous step, and 0 on the first one.
                const float speed = v.getCurrentSpeedKmHour() / 3.6f;
                float steer, throttle;
                scripts[i].Drive(v.getRigidBody()->getCenterOfMassTransform(), speed, steer, throttle);
                // Each wheel gets a quarter of the force, 1250 N at full throttle. Above 55 km/h
                // forward drive is cut, while reverse throttle still passes, so a fast car can be
                // slowed.
                const float force = (throttle > 0 && speed > kMaxSpeed) ? 0.0f : throttle * kDriveForce / 4.0f;
                for (int w = 0; w < 4; ++w) {
                    v.applyEngineForce(force, w);
                    // Full steering is 0.5236 rad, or 30 degrees, on the front wheels only.
                    if (kWheels[w].front) v.setSteeringValue(steer * 0.5236f, w);
                }
            }
            arena->world().stepSimulation(kDt, 1, kDt);
            if (step % 50 == 0)
                for (auto& c : cars) tally.Sample(*c->getRigidBody());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        for (auto& c : cars) tally.Finish(*c->getRigidBody());
        // Nothing counts impacts in this scene, so the counter is reported as 0 and says nothing
        // about how often the cars collide.
        Report(state, seconds, 0, tally);
        // The world holds raw pointers to its actions, so each vehicle is taken out before it is
        // destroyed, and the arena is released after that.
        for (auto& v : cars) arena->world().removeAction(v.get());
        cars.clear();
        arena.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BulletRaycast)->Name("BulletRaycast")->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
