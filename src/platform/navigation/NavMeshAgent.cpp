/*
 * Keeps a scene object and its agent in a surface's crowd in step. Before a crowd step, SyncIn
 * joins the crowd if needed, pushes changed parameters and turns outside moves of the transform
 * into warps; afterwards AfterCrowdStep refreshes the remaining distance and writes position and
 * heading back. Crowd access goes through Crowd(), which gives null once the surface has been
 * rebuilt, so an old id is not used on a new crowd. The shared lastLocal_ tells the agent's own
 * writes from moves made by other code.
 */
#include "platform/navigation/NavMeshAgent.h"

#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/math/MathUtil.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/navigation/NavigationRegistry.h"
#include "platform/navigation/NavigationSystem.h"

namespace cy {

namespace {

// Compares exactly, so the smallest edit counts as a change. A parameter filled in by Params must
// also be compared here, or a change to it alone is not pushed while the agent stays in its crowd.
bool SameParams(const NavAgentParams& a, const NavAgentParams& b) {
    return a.radius == b.radius && a.height == b.height && a.speed == b.speed && a.acceleration == b.acceleration &&
           a.stoppingDistance == b.stoppingDistance && a.avoidancePriority == b.avoidancePriority &&
           a.autoBraking == b.autoBraking;
}

}  // namespace

NavMeshAgent::NavMeshAgent() { NavigationRegistry::Register(); }

NavMeshAgent::~NavMeshAgent() = default;

// [SECTION] lifetime ----------------------------------------------------------------------

void NavMeshAgent::OnEnable() {
    // The flag is set only once a system was found, so an enable without one leaves the next
    // OnEnable free to register.
    if (!registered_)
        if (NavigationSystem* ns = NavigationSystem::Get()) {
            ns->AddAgent(*this);
            registered_ = true;
        }
}

void NavMeshAgent::OnDisable() {
    Detach();
    if (registered_)
        if (NavigationSystem* ns = NavigationSystem::Get()) ns->RemoveAgent(*this);
    registered_ = false;
}

// Running after OnDisable does no harm: the id is already cleared and registered_ is false, so
// neither removal is repeated.
void NavMeshAgent::OnDestroy() { OnDisable(); }

NavCrowd* NavMeshAgent::Crowd() const {
    const NavMeshSurface* s = surface_.get();
    // An id belongs to the crowd of one build; a different build count means that crowd was
    // replaced.
    if (!s || id_ == kNoNavAgent || s->buildCount() != surfaceBuild_) return nullptr;
    return s->crowd();
}

NavAgentParams NavMeshAgent::Params() const {
    NavAgentParams p;
    p.radius = radius;
    p.height = height;
    p.speed = speed;
    p.acceleration = acceleration;
    p.stoppingDistance = stoppingDistance;
    p.autoBraking = autoBraking;
    p.avoidancePriority = avoidancePriority;
    if (speedProfile == NavSpeedProfile::Pursuit) {
        // No footprint: the crowd neither steers it around others nor pushes it apart.
        p.radius = 0.0f;
        // Heads straight on at full speed; arrival is only reported (AfterCrowdStep).
        p.stoppingDistance = 0.0f;
        p.autoBraking = false;
    }
    return p;
}

bool NavMeshAgent::Attach() {
    // Being in the current crowd is the cheap common case. Otherwise the old link is dropped
    // first, so a failed join leaves no stale id or surface behind.
    if (NavCrowd* c = Crowd(); c && c->Contains(id_)) return true;
    id_ = kNoNavAgent;
    surface_.reset();
    if (!isActiveAndEnabled()) return false;
    NavMeshSurface* s = NavMeshSurface::Active();
    if (!s || !s->crowd()) return false;
    // Remembered as sent, so the next SyncIn pushes only later changes.
    pushed_ = Params();
    const NavAgentId id = s->crowd()->AddAgent(transform().position(), pushed_);
    if (id == kNoNavAgent) return false;
    id_ = id;
    surface_ = s;
    surfaceBuild_ = s->buildCount();
    lastLocal_ = transform().localPosition();
    // Resumes the journey after a rebuild or a re-enable, because Detach keeps hasDestination_ and
    // destination_.
    if (hasDestination_ && s->crowd()->SetDestination(id_, destination_)) remaining_ = s->crowd()->RemainingDistance(id_);
    return true;
}

void NavMeshAgent::Detach() {
    if (NavCrowd* c = Crowd()) c->Remove(id_);
    id_ = kNoNavAgent;
    surface_.reset();
}

// [SECTION] stepping ----------------------------------------------------------------------

void NavMeshAgent::SyncIn() {
    if (!Attach()) return;
    // Cannot be null here: Attach returns true only with an id, surface and build count that match
    // a crowd.
    NavCrowd& c = *Crowd();
    const NavAgentParams p = Params();
    if (!SameParams(p, pushed_)) {
        c.SetParams(id_, p);
        pushed_ = p;
    }
    if (!updatePosition) return;
    const glm::vec3 local = transform().localPosition();
    // Game code moved the transform; an agent off the mesh keeps trying from where its
    // transform is, so it gets back on as soon as that is over the mesh.
    if (local != lastLocal_ || !c.IsOnMesh(id_)) {
        // The test uses the local position, so a moving parent triggers no warp, while the warp
        // itself needs the world position.
        c.Warp(id_, transform().position());
        lastLocal_ = local;
    }
}

void NavMeshAgent::BeforeCrowdStep() { SyncIn(); }

void NavMeshAgent::AfterCrowdStep(float dt) {
    NavCrowd* c = Crowd();
    if (!c) return;
    if (hasDestination_ && c->HasDestination(id_)) remaining_ = c->RemainingDistance(id_);
    WriteTransform(dt);
}

void NavMeshAgent::WriteTransform(float dt) {
    NavCrowd* c = Crowd();
    // Off the mesh the transform is left where it is, since SyncIn retries from that spot.
    if (!c || !updatePosition || !c->IsOnMesh(id_)) return;
    Transform& t = transform();
    t.SetPosition(c->Position(id_));
    // Read back after the write, so SyncIn does not mistake the agent's own movement for one by
    // game code.
    lastLocal_ = t.localPosition();
    if (!updateRotation || dt <= 0.0f) return;
    glm::vec3 v = c->Velocity(id_);
    v.y = 0.0f;
    // Below 0.1 m/s the current heading is kept, as a nearly zero vector gives no steady
    // direction.
    if (glm::length(v) < 0.1f) return;
    t.SetRotation(RotateTowards(t.rotation(), LookRotation(v), angularSpeed * dt));
}

// [SECTION] commands and read-outs --------------------------------------------------------

bool NavMeshAgent::SetDestination(glm::vec3 point) {
    // Picks up a transform move made just before this call, so the path starts from the new place.
    SyncIn();
    NavCrowd* c = Crowd();
    if (!c || !c->IsOnMesh(id_) || !c->SetDestination(id_, point)) return false;
    // Stored only after the crowd accepted the point, which is what preserves the old destination
    // on failure.
    hasDestination_ = true;
    destination_ = point;
    remaining_ = c->RemainingDistance(id_);
    return true;
}

void NavMeshAgent::ResetPath() {
    if (NavCrowd* c = Crowd()) c->ResetPath(id_);
    hasDestination_ = false;
    remaining_ = 0.0f;
}

bool NavMeshAgent::Warp(glm::vec3 point) {
    if (!Attach()) return false;
    NavCrowd& c = *Crowd();
    const bool on = c.Warp(id_, point);
    if (updatePosition) {
        // On success this is the snapped position; otherwise the transform still goes to the
        // requested point, from where SyncIn keeps trying.
        transform().SetPosition(on ? c.Position(id_) : point);
        lastLocal_ = transform().localPosition();
    }
    if (on && hasDestination_) remaining_ = c.RemainingDistance(id_);
    return on;
}

bool NavMeshAgent::isOnNavMesh() {
    SyncIn();
    const NavCrowd* c = Crowd();
    return c && c->IsOnMesh(id_);
}

glm::vec3 NavMeshAgent::velocity() const {
    const NavCrowd* c = Crowd();
    return c ? c->Velocity(id_) : glm::vec3(0.0f);
}

bool NavMeshAgent::hasPath() const {
    const NavCrowd* c = Crowd();
    // Uses the component's own stoppingDistance, because in Pursuit the crowd was given 0. With
    // 1.5 m left and a distance of 2, this is false.
    return hasDestination_ && c && c->HasDestination(id_) && remaining_ > stoppingDistance;
}

float NavMeshAgent::remainingDistance() const { return hasDestination_ ? remaining_ : 0.0f; }

glm::vec3 NavMeshAgent::nextPosition() const {
    const NavCrowd* c = Crowd();
    return c ? c->Position(id_) : transform().position();
}

}  // namespace cy
