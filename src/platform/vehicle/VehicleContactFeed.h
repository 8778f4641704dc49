#pragma once
// Feeds the vehicles of one world with the contacts that begin on their bodies.
//
// Bullet has already resolved a collision when its step returns, so the feed remembers every
// body's velocity before the step and computes each new contact's relative velocity from
// those. Use it around each fixed step:
//
//   feed.BeforeStep();
//   world.stepSimulation(dt, 1, dt);
//   feed.AfterStep();   // NotifyContact for new contacts, then ProcessImpacts on each vehicle
//
// A contact begins when a (car body child shape, other object, other child shape) pair that
// had no touching point for the last `graceSteps` steps has one now (a car pressed against a
// wall jitters, and Bullet drops and remakes its contact points; that is no new hit). Pairs are diffed as sorted
// arrays in a stable order; after the first steps nothing allocates.

#include <cstdint>
#include <vector>

#include <LinearMath/btVector3.h>
#include <glm/glm.hpp>

#include "platform/vehicle/VehicleImpact.h"

class btDiscreteDynamicsWorld;
class btCollisionObject;
class btPersistentManifold;

namespace cy {

class VehicleDynamics;

class VehicleContactFeed {
public:
    explicit VehicleContactFeed(btDiscreteDynamicsWorld& world);

    /// Points nearer than this count as touching, m.
    float touchDistance = 0.01f;
    /// Steps a pair may go without touching and still count as the same contact.
    int graceSteps = 3;

    /// Adds a vehicle whose body gets contacts; adding twice does nothing.
    void Add(VehicleDynamics& vehicle);
    /// Removes a vehicle (before it is destroyed).
    void Remove(VehicleDynamics& vehicle);

    /// Remembers every body's velocity; call right before the step.
    void BeforeStep();
    /// Reports the contacts that began in the step, then lets each vehicle process its impacts.
    void AfterStep();

private:
    struct Pair {
        std::uintptr_t self;   // vehicle body
        int selfChild;
        std::uintptr_t other;  // other object
        int otherChild;
        // Not part of the key: where to read the contact.
        const btPersistentManifold* manifold;
        int point;
        bool selfIsBody0;
        int missedSteps;  // steps since the pair last touched (its manifold is stale when > 0)
        bool operator<(const Pair& o) const;
        bool SameKey(const Pair& o) const;
    };
    struct Begun {
        VehicleDynamics* vehicle;
        glm::vec3 point, normal, relativeVelocity;
        ContactSource source;
    };
    struct Entry {
        const btCollisionObject* body;
        VehicleDynamics* vehicle;
    };

    VehicleDynamics* Find(const btCollisionObject* body) const;
    btVector3 VelocityBefore(const btCollisionObject* o, const btVector3& point) const;
    Begun MakeContact(const Pair& p) const;
    bool IsListed(const VehicleDynamics* v) const;

    btDiscreteDynamicsWorld* world_;
    std::vector<Entry> vehicles_;  // sorted by body address
    std::vector<btVector3> linBefore_, angBefore_;
    std::vector<Pair> previous_, current_, merged_;
    std::vector<Begun> begun_;
    std::vector<VehicleDynamics*> processing_;
};

}  // namespace cy
