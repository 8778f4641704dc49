#include "platform/navigation/NavCrowd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <DetourCommon.h>
#include <DetourLocalBoundary.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>
#include <DetourPathCorridor.h>

#include <spdlog/spdlog.h>

#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavQueryMemo.h"
#include "platform/navigation/NavQuery.h"
#include "platform/navigation/NavStraightPath.h"
#include "platform/navigation/NavSurfaceMove.h"

namespace cy {

// [SECTION] agent state -------------------------------------------------------------------

namespace {

constexpr int kSearchNodes = 2048;
// Closer than this to the stopping distance counts as arrived, m.
constexpr float kArriveSlack = 0.01f;
// Seconds between local re-optimisations of a corridor's polygons.
constexpr float kTopologyInterval = 0.5f;
// Share of an overlap removed per resolve pass (four passes per update).
constexpr float kCollisionResolveFactor = 0.7f;
constexpr int kCollisionPasses = 4;

glm::vec3 V(const float* p) { return {p[0], p[1], p[2]}; }

float Horizontal(glm::vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

NavAgentParams Sanitised(NavAgentParams p) {
    p.radius = std::max(0.0f, p.radius);
    p.height = std::max(0.01f, p.height);
    p.speed = std::max(0.0f, p.speed);
    p.acceleration = std::max(0.0f, p.acceleration);
    p.stoppingDistance = std::max(0.0f, p.stoppingDistance);
    p.avoidancePriority = std::clamp(p.avoidancePriority, 0, 99);
    return p;
}

}  // namespace

struct NavCrowd::Agent {
    bool active = false;
    std::uint16_t generation = 0;
    NavAgentParams params;

    bool onMesh = false;
    glm::vec3 pos{0.0f};
    glm::vec3 vel{0.0f};   // integrated velocity
    glm::vec3 dvel{0.0f};  // wanted by path following
    glm::vec3 nvel{0.0f};  // after avoidance
    glm::vec3 disp{0.0f};  // collision push of the current pass

    dtPathCorridor corridor;
    dtLocalBoundary boundary;

    bool hasDestination = false;
    bool replan = false;
    dtPolyRef targetRef = 0;
    glm::vec3 target{0.0f};  // the destination snapped to the mesh
    float topologyTimer = 0.0f;

    float cornerVerts[kMaxCorners * 3] = {};
    unsigned char cornerFlags[kMaxCorners] = {};
    dtPolyRef cornerPolys[kMaxCorners] = {};
    int ncorners = 0;
    float remaining = 0.0f;
    // Where the corner search meets the corridor's last polygon, for the target it had
    // (the same every step until the corridor's end or target changes).
    bool endKnown = false;
    dtPolyRef endPoly = 0;
    float endFor[3] = {};
    float endPoint[3] = {};

    int neis[kMaxNeighbours] = {};
    float neiDist[kMaxNeighbours] = {};
    int nneis = 0;
};

// [SECTION] lifetime and handles ----------------------------------------------------------

NavCrowd::NavCrowd(std::shared_ptr<NavMesh> mesh, NavCrowdSettings settings)
    : mesh_(std::move(mesh)),
      capacity_(std::clamp(settings.maxAgents, 1, 4096)),
      filter_(std::make_unique<dtQueryFilter>()),
      portals_(std::make_unique<NavPortalCache>()),
      pathBuffer_(kMaxCorridorPolys) {
    agents_ = std::make_unique<Agent[]>(static_cast<size_t>(capacity_));
    live_.reserve(static_cast<size_t>(capacity_));
    candidates_.reserve(static_cast<size_t>(capacity_));
    candX_.resize(static_cast<size_t>(capacity_));
    candZ_.resize(static_cast<size_t>(capacity_));
    for (int i = 0; i < capacity_; ++i) agents_[i].corridor.init(kMaxCorridorPolys);
    filter_->setIncludeFlags(0xffff);
    filter_->setExcludeFlags(0);
    if (mesh_) {
        query_ = dtAllocNavMeshQuery();
        searchNodes_ = NavQuery::SearchNodesFor(*mesh_, kSearchNodes);
        if (query_ && dtStatusFailed(query_->init(mesh_->detour(), searchNodes_))) {
            dtFreeNavMeshQuery(query_);
            query_ = nullptr;
        }
    }
    if (!query_) spdlog::error("NavCrowd :: no navigation mesh; agents will stand still");
    avoidance_ = dtAllocObstacleAvoidanceQuery();
    if (avoidance_ && !avoidance_->init(kMaxNeighbours, 8)) {
        dtFreeObstacleAvoidanceQuery(avoidance_);
        avoidance_ = nullptr;
    }
}

NavCrowd::~NavCrowd() {
    dtFreeObstacleAvoidanceQuery(avoidance_);
    dtFreeNavMeshQuery(query_);
}

NavCrowd::Agent* NavCrowd::Find(NavAgentId id) {
    const int slot = static_cast<int>(id & 0xffffu);
    if (id == kNoNavAgent || slot >= capacity_) return nullptr;
    Agent& a = agents_[slot];
    return a.active && a.generation == (id >> 16) ? &a : nullptr;
}

const NavCrowd::Agent* NavCrowd::Find(NavAgentId id) const {
    return const_cast<NavCrowd*>(this)->Find(id);
}

bool NavCrowd::Contains(NavAgentId id) const { return Find(id) != nullptr; }

bool NavCrowd::Snap(glm::vec3 point, std::uint32_t& ref, glm::vec3& snapped) const {
    ref = 0;
    if (!query_) return false;
    const glm::vec3 ext = mesh_->searchExtents();
    float nearest[3];
    std::uint32_t r = 0;
    mesh_->mainThreadMemo().FindNearestPoly(*query_, *filter_, &point.x, &ext.x, r, nearest);
    if (!r) return false;
    ref = r;
    snapped = V(nearest);
    return true;
}

NavAgentId NavCrowd::AddAgent(glm::vec3 position, const NavAgentParams& params) {
    int slot = -1;
    for (int i = 0; i < capacity_ && slot < 0; ++i)
        if (!agents_[i].active) slot = i;
    if (slot < 0) {
        spdlog::error("NavCrowd :: full ({} agents); agent not added", capacity_);
        return kNoNavAgent;
    }
    Agent& a = agents_[slot];
    a.active = true;
    a.generation = static_cast<std::uint16_t>(a.generation + 1 == 0 ? 1 : a.generation + 1);
    a.params = Sanitised(params);
    a.vel = a.dvel = a.nvel = a.disp = glm::vec3(0.0f);
    a.hasDestination = a.replan = false;
    a.targetRef = 0;
    a.ncorners = a.nneis = 0;
    a.remaining = 0.0f;
    a.topologyTimer = 0.0f;
    ++active_;
    live_.insert(std::upper_bound(live_.begin(), live_.end(), slot), slot);
    const NavAgentId id = (static_cast<NavAgentId>(a.generation) << 16) | static_cast<NavAgentId>(slot);
    Warp(id, position);
    a.vel = glm::vec3(0.0f);
    return id;
}

bool NavCrowd::Remove(NavAgentId id) {
    Agent* a = Find(id);
    if (!a) return false;
    a->active = false;
    a->corridor.reset(0, &a->pos.x);
    a->boundary.reset();
    --active_;
    std::erase(live_, static_cast<int>(a - agents_.get()));
    return true;
}

// [SECTION] commands ----------------------------------------------------------------------

bool NavCrowd::SetDestination(NavAgentId id, glm::vec3 point) {
    Agent* a = Find(id);
    if (!a || !a->onMesh) return false;
    std::uint32_t ref = 0;
    glm::vec3 snapped;
    if (!Snap(point, ref, snapped)) return false;
    a->hasDestination = true;
    a->targetRef = ref;
    a->target = snapped;
    Plan(*a);
    return true;
}

void NavCrowd::ResetPath(NavAgentId id) {
    Agent* a = Find(id);
    if (!a) return;
    a->hasDestination = a->replan = false;
    a->corridor.reset(a->corridor.getFirstPoly(), &a->pos.x);
    a->ncorners = 0;
    a->remaining = 0.0f;
}

bool NavCrowd::Warp(NavAgentId id, glm::vec3 point) {
    Agent* a = Find(id);
    if (!a) return false;
    std::uint32_t ref = 0;
    glm::vec3 snapped;
    a->ncorners = 0;
    a->topologyTimer = 0.0f;
    // The local boundary stays: Avoid refreshes it once the agent is far from its centre.
    if (Snap(point, ref, snapped)) {
        a->onMesh = true;
        a->pos = snapped;
        a->corridor.reset(ref, &snapped.x);
        a->replan = a->hasDestination;
    } else {
        a->onMesh = false;
        a->boundary.reset();
        a->pos = point;
        a->vel = a->dvel = a->nvel = glm::vec3(0.0f);
        a->corridor.reset(0, &point.x);
        a->replan = false;
    }
    return a->onMesh;
}

void NavCrowd::Plan(Agent& a) {
    a.replan = false;
    const dtPolyRef start = a.corridor.getFirstPoly();
    if (!a.onMesh || !a.hasDestination || !start || !query_) return;
    int n = 0;
    const dtStatus st = mesh_->mainThreadMemo().FindPath(*query_, searchNodes_, start, a.targetRef, a.corridor.getPos(),
                                                          &a.target.x, *filter_, pathBuffer_.data(), &n,
                                                          kMaxCorridorPolys);
    if (dtStatusFailed(st) || n == 0) {
        a.corridor.reset(start, &a.pos.x);
    } else {
        float end[3] = {a.target.x, a.target.y, a.target.z};
        if (pathBuffer_[n - 1] != a.targetRef) {
            // Unreachable (or too long): head for the nearest point of the last polygon reached.
            query_->closestPointOnPoly(pathBuffer_[n - 1], &a.target.x, end, nullptr);
        }
        a.corridor.setCorridor(end, pathBuffer_.data(), n);
    }
    RefreshCorners(a);
}

void NavCrowd::RefreshCorners(Agent& a, bool startInside) {
    if (!a.hasDestination || !a.onMesh || !query_) {
        a.ncorners = 0;
        a.remaining = 0.0f;
        return;
    }
    const dtNavMesh& nav = *mesh_->detour();
    const dtPolyRef last = a.corridor.getLastPoly();
    const float* target = a.corridor.getTarget();
    if (!a.endKnown || a.endPoly != last || std::memcmp(a.endFor, target, sizeof(a.endFor)) != 0) {
        a.endPoly = last;
        std::memcpy(a.endFor, target, sizeof(a.endFor));
        a.endKnown = dtStatusSucceed(NavClosestPointOnPolyBoundary(nav, last, target, a.endPoint));
    }
    a.ncorners = NavFindCorners(nav, *query_, a.corridor, a.cornerVerts, a.cornerFlags, a.cornerPolys, kMaxCorners,
                                a.endKnown ? a.endPoint : nullptr, portals_.get(), startInside);
    float d = 0.0f;
    glm::vec3 prev = a.pos;
    for (int i = 0; i < a.ncorners; ++i) {
        const glm::vec3 c = V(&a.cornerVerts[i * 3]);
        d += glm::length(c - prev);
        prev = c;
    }
    if (a.ncorners == 0 || !(a.cornerFlags[a.ncorners - 1] & DT_STRAIGHTPATH_END))
        d += glm::length(V(a.corridor.getTarget()) - prev);
    a.remaining = d;
}

// [SECTION] queries -----------------------------------------------------------------------

glm::vec3 NavCrowd::Position(NavAgentId id) const {
    const Agent* a = Find(id);
    return a ? a->pos : glm::vec3(0.0f);
}

glm::vec3 NavCrowd::Velocity(NavAgentId id) const {
    const Agent* a = Find(id);
    return a ? a->vel : glm::vec3(0.0f);
}

bool NavCrowd::IsOnMesh(NavAgentId id) const {
    const Agent* a = Find(id);
    return a && a->onMesh;
}

bool NavCrowd::HasDestination(NavAgentId id) const {
    const Agent* a = Find(id);
    return a && a->hasDestination;
}

float NavCrowd::RemainingDistance(NavAgentId id) const {
    const Agent* a = Find(id);
    return a ? a->remaining : 0.0f;
}

const NavAgentParams* NavCrowd::Params(NavAgentId id) const {
    const Agent* a = Find(id);
    return a ? &a->params : nullptr;
}

void NavCrowd::SetParams(NavAgentId id, const NavAgentParams& params) {
    if (Agent* a = Find(id)) a->params = Sanitised(params);
}

float NavCrowd::Speed(NavAgentId id) const {
    const Agent* a = Find(id);
    return a ? a->params.speed : 0.0f;
}

void NavCrowd::SetSpeed(NavAgentId id, float metresPerSecond) {
    if (Agent* a = Find(id)) a->params.speed = std::max(0.0f, metresPerSecond);
}

// [SECTION] update ------------------------------------------------------------------------

void NavCrowd::FindNeighbours(int index, int self) {
    Agent& a = agents_[index];
    a.nneis = 0;
    const float range = a.params.radius * 12.0f;
    const float range2 = range * range;
    // Distance first: it turns nearly everyone away (everyone, for agents without a footprint,
    // bar one exactly on top), and the tests are independent, so their order changes nothing.
    // A first pass over packed coordinates counts who is in range, with the very operations
    // of the test below (a NaN distance counts as in range, as there): with no one but the
    // agent itself, there is nothing more to do.
    const int n = static_cast<int>(candidates_.size());
    const float ax = a.pos.x, az = a.pos.z;
    const float* xs = candX_.data();
    const float* zs = candZ_.data();
    int inRange = 0;
    for (int k = 0; k < n; ++k) {
        const float dx = xs[k] - ax;
        const float dz = zs[k] - az;
        inRange += !(dx * dx + dz * dz > range2);
    }
    const float sx = xs[self] - ax, sz = zs[self] - az;
    if (inRange == static_cast<int>(!(sx * sx + sz * sz > range2))) return;
    for (const Candidate& b : candidates_) {
        const glm::vec3 diff = b.pos - a.pos;
        const float d2 = diff.x * diff.x + diff.z * diff.z;
        if (d2 > range2) continue;
        const int j = b.slot;
        if (j == index) continue;
        // Only agents at least as important as this one are avoided.
        if (b.priority > a.params.avoidancePriority) continue;
        if (std::fabs(diff.y) >= a.params.height) continue;
        // Keep the nearest ones, sorted by distance.
        int k = a.nneis;
        if (k == kMaxNeighbours) {
            if (d2 >= a.neiDist[k - 1]) continue;
            --k;
        } else {
            ++a.nneis;
        }
        while (k > 0 && a.neiDist[k - 1] > d2) {
            a.neis[k] = a.neis[k - 1];
            a.neiDist[k] = a.neiDist[k - 1];
            --k;
        }
        a.neis[k] = j;
        a.neiDist[k] = d2;
    }
}

void NavCrowd::Steer(Agent& a, float dt) {
    a.dvel = glm::vec3(0.0f);
    if (!a.hasDestination) return;
    if (a.replan) Plan(a);

    // Steering uses the corners found at the end of the last update (or by the last plan);
    // the corridor optimisations below take effect in the next corner search.
    a.topologyTimer += dt;
    if (a.topologyTimer >= kTopologyInterval) {
        a.topologyTimer = 0.0f;
        a.corridor.optimizePathTopology(query_, filter_.get());
    }
    // Skip corners that a straight line already clears. An agent without a footprint looks
    // no distance ahead, and a ray of no length shortens nothing: it is spared the ray cast.
    const float lookAhead = a.params.radius * 30.0f;
    if (a.ncorners > 0 && lookAhead > 0.0f) {
        const float* next = &a.cornerVerts[std::min(1, a.ncorners - 1) * 3];
        a.corridor.optimizePathVisibility(next, lookAhead, query_, filter_.get());
    }

    const float stop = a.params.stoppingDistance;
    if (a.ncorners == 0 || a.remaining <= stop + kArriveSlack) return;
    float speed = a.params.speed;
    // Constant-deceleration profile that ends at rest exactly at the stopping distance.
    if (a.params.autoBraking) speed = std::min(speed, std::sqrt(2.0f * a.params.acceleration * (a.remaining - stop)));
    glm::vec3 dir = V(a.cornerVerts) - a.pos;
    dir.y = 0.0f;
    const float len = Horizontal(dir);
    if (len < 1e-4f) return;
    a.dvel = dir * (speed / len);
}

void NavCrowd::Avoid(Agent& a) {
    a.nvel = a.dvel;
    const float vmax = Horizontal(a.dvel);
    // Alone, or not trying to move: follow the path exactly.
    if (!avoidance_ || a.nneis == 0 || vmax < 0.01f) return;

    const float range = a.params.radius * 12.0f;
    if (glm::length(a.pos - V(a.boundary.getCenter())) > range * 0.25f ||
        !a.boundary.isValid(query_, filter_.get()))
        a.boundary.update(a.corridor.getFirstPoly(), &a.pos.x, range, query_, filter_.get());

    avoidance_->reset();
    for (int i = 0; i < a.nneis; ++i) {
        const Agent& b = agents_[a.neis[i]];
        avoidance_->addCircle(&b.pos.x, b.params.radius, &b.vel.x, &b.dvel.x);
    }
    for (int i = 0; i < a.boundary.getSegmentCount(); ++i) {
        const float* s = a.boundary.getSegment(i);
        if (dtTriArea2D(&a.pos.x, s, s + 3) < 0.0f) continue;  // facing away
        avoidance_->addSegment(s, s + 3);
    }
    static const dtObstacleAvoidanceParams kParams = {
        0.4f,  // velBias
        2.0f,  // weightDesVel
        0.75f, // weightCurVel
        0.75f, // weightSide
        2.5f,  // weightToi
        2.5f,  // horizTime
        33,    // gridSize
        7,     // adaptiveDivs
        2,     // adaptiveRings
        3,     // adaptiveDepth
    };
    avoidance_->sampleVelocityAdaptive(&a.pos.x, a.params.radius, vmax, &a.vel.x, &a.dvel.x, &a.nvel.x, &kParams);
}

void NavCrowd::Update(float dt) {
    if (!query_ || !(dt > 0.0f)) return;

    // Each pass below walks the active agents in slot order; nothing in an update adds,
    // removes, warps or takes an agent off the mesh.
    candidates_.clear();
    for (int i : live_)
        if (const Agent& a = agents_[i]; a.onMesh) {
            candX_[candidates_.size()] = a.pos.x;
            candZ_[candidates_.size()] = a.pos.z;
            candidates_.push_back({a.pos, a.params.avoidancePriority, i});
        }
    for (int k = 0; k < static_cast<int>(candidates_.size()); ++k)
        FindNeighbours(candidates_[static_cast<size_t>(k)].slot, k);

    for (const Candidate& c : candidates_) Steer(agents_[c.slot], dt);
    for (const Candidate& c : candidates_) Avoid(agents_[c.slot]);

    // Integrate, limited by acceleration.
    for (const Candidate& c : candidates_) {
        Agent& a = agents_[c.slot];
        const float maxDelta = a.params.acceleration * dt;
        glm::vec3 dv = a.nvel - a.vel;
        dv.y = 0.0f;
        const float ds = glm::length(dv);
        if (ds > maxDelta) dv *= maxDelta / ds;
        a.vel += dv;
        if (glm::length(a.vel) > 1e-4f)
            a.pos += a.vel * dt;
        else
            a.vel = glm::vec3(0.0f);
    }

    // Push overlapping agents apart; an agent is pushed only by the agents it avoids, so
    // a more important one keeps its line.
    for (int pass = 0; pass < kCollisionPasses; ++pass) {
        for (const Candidate& c : candidates_) {
            const int i = c.slot;
            Agent& a = agents_[i];
            a.disp = glm::vec3(0.0f);
            float w = 0.0f;
            for (int k = 0; k < a.nneis; ++k) {
                const Agent& b = agents_[a.neis[k]];
                glm::vec3 diff = a.pos - b.pos;
                diff.y = 0.0f;
                const float r = a.params.radius + b.params.radius;
                const float d2 = diff.x * diff.x + diff.z * diff.z;
                if (d2 > r * r) continue;
                const float d = std::sqrt(d2);
                float pen = r - d;
                if (d < 1e-4f) {
                    // Exactly on top of each other: separate sideways, by slot order.
                    diff = i < a.neis[k] ? glm::vec3(-a.dvel.z, 0.0f, a.dvel.x) : glm::vec3(a.dvel.z, 0.0f, -a.dvel.x);
                    if (glm::length(diff) < 1e-4f) diff = glm::vec3(i < a.neis[k] ? 1.0f : -1.0f, 0.0f, 0.0f);
                    diff = glm::normalize(diff);
                    pen = 0.01f;
                } else {
                    pen = (1.0f / d) * (pen * 0.5f) * kCollisionResolveFactor;
                }
                a.disp += diff * pen;
                w += 1.0f;
            }
            if (w > 1e-4f) a.disp *= 1.0f / w;
        }
        for (const Candidate& c : candidates_) agents_[c.slot].pos += agents_[c.slot].disp;
    }

    // Keep everyone on the surface of the mesh.
    for (const Candidate& c : candidates_) {
        Agent& a = agents_[c.slot];
        bool inside = false;
        NavMovePosition(*mesh_->detour(), *query_, *filter_, a.corridor, &a.pos.x, pathBuffer_.data(),
                        kMaxCorridorPolys, &inside);
        a.pos = V(a.corridor.getPos());
        if (a.hasDestination)
            RefreshCorners(a, inside);
        else
            a.corridor.reset(a.corridor.getFirstPoly(), &a.pos.x);
    }
}

}  // namespace cy
