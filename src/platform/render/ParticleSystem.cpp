/*
 * Simulates one particle effect and registers its settings for content. Live particles fill the
 * first count_ slots of pool_, in no lasting order, and the slots after them are dead. Play, Stop
 * and Pause change state_ on the effect and, if asked, on effects below it; Step then ages or
 * moves the live particles, spawns new ones through RunEmission and runs the stop action when the
 * last one is gone. When nothing is being drawn, a cheaper path keeps only ages, lifetimes and the
 * random sequence, so both paths must make the same draws in the same order.
 */
#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/render/RenderSystem.h"

namespace cy {

// --- the effect and its children ---------------------------------------------------------

namespace {
// Walks depth first and leaves out an inactive object together with everything below it.
// Components on `t`'s own object are not visited, only those of its descendants. The child and
// component lists are iterated directly, so `fn` must not add or remove either.
template <class Self, class F> void VisitChildren(const Transform& t, F& fn) {
    for (Transform* child : t.children()) {
        GameObject& go = child->gameObject();
        if (!go.activeInHierarchy()) continue;
        for (const auto& c : go.components())
            if (auto* ps = dynamic_cast<Self*>(c.get())) fn(*ps);
        VisitChildren<Self>(*child, fn);
    }
}
}  // namespace

// The effect itself comes first and is visited even when its object is inactive; the active check
// applies to descendants only.
template <class F> void ParticleSystem::ForEachInTree(bool withChildren, F&& fn) {
    fn(*this);
    if (withChildren) VisitChildren<ParticleSystem>(transform(), fn);
}

// Passing a const Self makes the cast yield const effects, so queries such as IsAlive cannot
// change the children they look at.
template <class F> void ParticleSystem::ForEachInTree(bool withChildren, F&& fn) const {
    fn(*this);
    if (withChildren) VisitChildren<const ParticleSystem>(transform(), fn);
}

void ParticleSystem::Play(bool withChildren) {
    ForEachInTree(withChildren, [](ParticleSystem& ps) { ps.PlaySelf(); });
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
    ForEachInTree(withChildren, [clear](ParticleSystem& ps) { ps.StopSelf(clear); });
}

// A stopped effect whose particles are still fading can be paused as well. resumeToPlaying_
// records which case it was: PlaySelf carries on an effect that was playing and restarts one that
// was not.
void ParticleSystem::Pause(bool withChildren) {
    ForEachInTree(withChildren, [](ParticleSystem& ps) {
        if (ps.state_ == State::Playing || ps.count_ > 0) {
            ps.resumeToPlaying_ = ps.state_ == State::Playing;
            ps.state_ = State::Paused;
        }
    });
}

// Dropping the count is enough, since slots past count_ are dead. The state is left alone, so a
// playing effect goes on emitting.
void ParticleSystem::Clear(bool withChildren) {
    ForEachInTree(withChildren, [](ParticleSystem& ps) { ps.count_ = 0; });
}

bool ParticleSystem::IsPlaying(bool withChildren) const {
    bool any = false;
    ForEachInTree(withChildren, [&any](const ParticleSystem& ps) { any = any || ps.isPlaying(); });
    return any;
}

// Wider than IsPlaying: a stopped effect counts while particles remain, and so does a paused one
// that would resume, even with no particle at the moment.
bool ParticleSystem::IsAlive(bool withChildren) const {
    bool any = false;
    ForEachInTree(withChildren, [&any](const ParticleSystem& ps) {
        any = any || ps.state_ == State::Playing || ps.count_ > 0 || (ps.state_ == State::Paused && ps.resumeToPlaying_);
    });
    return any;
}

// --- state ---------------------------------------------------------------------------------

void ParticleSystem::PlaySelf() {
    // Resuming skips Restart, so the cycle time, the carried fractions and the burst counts go on
    // from where they were.
    if (state_ == State::Paused && resumeToPlaying_) {
        state_ = State::Playing;
        return;
    }
    if (state_ == State::Playing) return;
    // Particles left over from an earlier run are kept, as neither call here empties the pool; at
    // most EnsurePool trims them to a smaller maxParticles.
    EnsurePool();
    Restart();
    state_ = State::Playing;
}

// Ends emission but does not run the stop action itself. It only marks it as pending, and Step
// runs it once no particle is left.
void ParticleSystem::StopSelf(bool clear) {
    if (clear) count_ = 0;
    // Only an effect that was really running schedules the action, so stopping one that has
    // already stopped does not trigger it again.
    const bool wasRunning = state_ == State::Playing || (state_ == State::Paused && resumeToPlaying_);
    if (state_ == State::Paused && !wasRunning) return;  // a paused, finished effect stays paused
    state_ = State::Stopped;
    emitting_ = false;
    if (wasRunning) stopActionPending_ = true;
}

void ParticleSystem::Restart() {
    // Seeded once only: a replay continues the random sequence instead of repeating it. With no
    // randomSeed the seed comes from the instance id, so that effects with the same settings
    // differ. Zero is replaced because a xorshift state of zero stays zero for good.
    if (rng_ == 0) {
        std::uint64_t seed = randomSeed != 0 ? randomSeed : instanceId() * 0x9E3779B97F4A7C15ull;
        rng_ = seed != 0 ? seed : 0x2545F4914F6CDD1Dull;
    }
    time_ = 0.f;
    delayLeft_ = std::max(0.f, Rand(main.startDelay));
    emitCarry_ = 0.f;
    distanceCarry_ = 0.f;
    // Measuring starts from here, so the distance moved before this start yields no particles.
    lastWorldPosition_ = transform().position();
    if (burstCyclesDone_.size() != emission.bursts.size()) burstCyclesDone_.resize(emission.bursts.size());
    std::fill(burstCyclesDone_.begin(), burstCyclesDone_.end(), 0);
    emitting_ = true;
    stopActionPending_ = false;
}

// Brings the pool to maxParticles, with a negative setting giving an empty pool. A changed
// maxParticles takes effect only when this runs, not in the middle of a run. Shrinking cuts off
// the particles at the end, and resizing can move the storage, so no Particle pointer may be held
// across it.
void ParticleSystem::EnsurePool() {
    const auto want = static_cast<std::size_t>(std::max(0, main.maxParticles));
    if (pool_.size() != want) {
        pool_.resize(want);
        count_ = std::min(count_, want);
    }
}

// Does the allocations of a later Play ahead of time, without starting anything or changing the
// state.
void ParticleSystem::PreparePool(bool withChildren) {
    ForEachInTree(withChildren, [](ParticleSystem& ps) {
        ps.EnsurePool();
        // Restart sizes this to the bursts; only its size matters before then.
        if (ps.burstCyclesDone_.size() != ps.emission.bursts.size()) ps.burstCyclesDone_.resize(ps.emission.bursts.size());
    });
}

// --- simulation ------------------------------------------------------------------------------

float ParticleSystem::Rand01() {
    // Covers draws made before the first Restart, for instance by Emit. Setting the lowest bit
    // rules out a zero state.
    if (rng_ == 0) rng_ = (randomSeed != 0 ? randomSeed : instanceId() * 0x9E3779B97F4A7C15ull) | 1u;
    // xorshift64*: small, fast, and independent of the game's random sequence.
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    const std::uint64_t x = rng_ * 0x2545F4914F6CDD1Dull;
    // The shift leaves the top 24 bits, which a float holds exactly, so the result runs from 0 up
    // to 16777215/16777216 and never reaches 1.
    return static_cast<float>(x >> 40) / static_cast<float>(1ull << 24);
}

// A uniform height plus a uniform angle spreads points evenly over the sphere. It makes two draws,
// a number EmitUndrawn relies on. The max keeps rounding from handing sqrt a negative value.
glm::vec3 ParticleSystem::RandUnitVector() {
    const float z = 2.f * Rand01() - 1.f;
    const float a = glm::two_pi<float>() * Rand01();
    const float r = std::sqrt(std::max(0.f, 1.f - z * z));
    return {r * std::cos(a), r * std::sin(a), z};
}

// Spawns at once whatever the state, so it also works on a stopped effect. What does not fit in
// the pool is dropped.
void ParticleSystem::Emit(int count) {
    if (pool_.empty()) EnsurePool();
    const bool drawn = Drawn();
    for (int i = 0; i < count; ++i) SpawnOne(drawn);
}

// False as well when there is no engine or no render system, so such runs take the cheap path.
bool ParticleSystem::Drawn() {
    const Engine* e = Engine::Current();
    const RenderSystem* rs = e ? e->GetSystem<RenderSystem>() : nullptr;
    return rs && rs->drawing();
}

// Leaves rng_ exactly as n calls of Rand01 would. The final multiplication there shapes only the
// returned value, not the state, so it can be left out.
void ParticleSystem::SkipDraws(int n) {
    if (n <= 0) return;
    (void)Rand01();  // seeds the generator the first time
    // The rest of Rand01's steps; the value it would make of each is not needed.
    std::uint64_t x = rng_;
    for (int i = 1; i < n; ++i) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
    }
    rng_ = x;
}

void ParticleSystem::EmitUndrawn() {
    // EmitOne gives up at the same point, before any draw, so a full pool uses up no random
    // numbers on either path.
    if (count_ >= pool_.size()) return;
    // EmitOne's draws, in its order: the effect's sequence, and with it every later lifetime
    // and burst count, stays the one a drawn effect has.
    int before = 1;  // the start speed
    if (shape.enabled) {
        switch (shape.shapeType) {
            case ParticleShapeType::Cone:
                // Two draws for the radius and the angle; a cone without a base takes a third for
                // its tilt. With the default shape, `before` is 3, then come the lifetime, the
                // size and the rotation: 6 draws, as in EmitOne.
                before += std::max(0.f, shape.radius) > 1e-6f ? 2 : 3;
                break;
            case ParticleShapeType::Sphere:
            case ParticleShapeType::Hemisphere:
            case ParticleShapeType::Box:
                // Sphere and hemisphere use two for the direction and one for the distance; a box
                // uses one per axis.
                before += 3;
                break;
        }
        if (shape.randomizeDirection > 0.f) before += 2;
    }
    SkipDraws(before);
    Particle& p = pool_[count_++];
    p.age = 0.f;
    // The lifetime is really drawn, not skipped, because it decides when the slot frees up and so
    // which later spawns find room.
    p.lifetime = std::max(1e-4f, Rand(main.startLifetime));
    // Size and rotation, then the optional angular velocity and colour blend.
    SkipDraws(2 + (rotationOverLifetime.enabled ? 1 : 0) + (main.randomColor ? 1 : 0));
    // No picture: a drawer that comes later does not see it.
    p.color = p.startColor = Color{0.f, 0.f, 0.f, 0.f};
    // The start values are zeroed too, because StepParticles multiplies from them: over-lifetime
    // changes then cannot bring the particle into view. Position, velocity and rotation keep
    // whatever the slot held before.
    p.size = p.startSize = 0.f;
    p.angularVelocity = 0.f;
}

// Each random draw here has its twin in EmitUndrawn: change the two together.
void ParticleSystem::EmitOne() {
    if (count_ >= pool_.size()) return;
    // With the shape switched off, particles start at the effect's origin and head along +Z; the
    // shape's offset and rotation are not applied either.
    glm::vec3 pos(0.f), dir(0.f, 0.f, 1.f);
    if (shape.enabled) {
        const float th = std::clamp(shape.radiusThickness, 0.f, 1.f);
        const float R = std::max(0.f, shape.radius);
        switch (shape.shapeType) {
            case ParticleShapeType::Cone: {
                const float inner = R * (1.f - th);
                // Drawing the squared radius evenly spreads particles evenly over the ring's area
                // instead of crowding the centre. With R = 1 and thickness 0.5, inner is 0.5, and
                // a draw of 0.5 gives sqrt(0.25 + 0.5 * 0.75), about 0.79.
                const float r = std::sqrt(inner * inner + Rand01() * (R * R - inner * inner));
                const float phi = glm::two_pi<float>() * Rand01();
                const float c = std::cos(phi), s = std::sin(phi);
                pos = {r * c, r * s, 0.f};
                // The further out, the more the direction leans out, up to the cone's angle.
                const float f = R > 1e-6f ? r / R : std::sqrt(Rand01());
                // At an angle of 25 degrees, a particle halfway out leans 12.5 degrees and one on
                // the rim the full 25.
                const float tilt = glm::radians(std::clamp(shape.angle, 0.f, 90.f)) * f;
                // The same c and s as in the position, so each particle leans away from the axis
                // on its own side.
                dir = {c * std::sin(tilt), s * std::sin(tilt), std::cos(tilt)};
                break;
            }
            case ParticleShapeType::Sphere:
            case ParticleShapeType::Hemisphere: {
                dir = RandUnitVector();
                // Folds the lower half onto the upper one, which keeps the spread even and needs
                // no extra draw.
                if (shape.shapeType == ParticleShapeType::Hemisphere) dir.z = std::abs(dir.z);
                const float inner = 1.f - th;
                // The same idea in three dimensions: the cube of the distance is drawn evenly.
                // Thickness 0.5 gives inner 0.5, and a draw of 0.5 gives u = 0.125 + 0.5 * 0.875 =
                // 0.5625, a distance of about 0.83 R.
                const float u = inner * inner * inner + Rand01() * (1.f - inner * inner * inner);
                pos = dir * (R * std::cbrt(u));
                break;
            }
            case ParticleShapeType::Box:
                // Centred on the shape's origin and filled throughout; radiusThickness plays no
                // part, and the direction stays +Z.
                pos = glm::vec3(Rand01() - 0.5f, Rand01() - 0.5f, Rand01() - 0.5f) * shape.boxSize;
                break;
        }
        if (shape.randomizeDirection > 0.f) {
            const glm::vec3 mixed = glm::mix(dir, RandUnitVector(), std::clamp(shape.randomizeDirection, 0.f, 1.f));
            const float len = glm::length(mixed);
            // Two nearly opposite directions can cancel out in the blend. The shape's own
            // direction is then kept rather than dividing by almost zero.
            if (len > 1e-6f) dir = mixed / len;
        }
        pos = shape.rotation * pos + shape.position;
        dir = shape.rotation * dir;
    }
    Particle& p = pool_[count_++];
    glm::vec3 velocity = dir * Rand(main.startSpeed);
    // World particles are converted once, at birth, so later movement of the effect leaves them
    // behind. Local ones stay in the effect's frame and are placed by simulationToWorld.
    if (main.simulationSpace == ParticleSimulationSpace::World) {
        pos = transform().TransformPoint(pos);
        velocity = transform().TransformDirection(velocity);
    }
    p.position = pos;
    p.velocity = velocity;
    p.age = 0.f;
    // The floor keeps age / lifetime from dividing by zero in StepParticles.
    p.lifetime = std::max(1e-4f, Rand(main.startLifetime));
    p.startSize = Rand(main.startSize);
    p.rotation = Rand(main.startRotation);
    // Fixed at birth, so switching the rotation setting on or off affects only particles spawned
    // afterwards.
    p.angularVelocity = rotationOverLifetime.enabled ? Rand(rotationOverLifetime.angularVelocity) : 0.f;
    // One draw blends all channels together, so the colours lie on the line between the two and do
    // not vary channel by channel.
    p.startColor = main.randomColor ? Lerp(main.startColor, main.startColorMax, Rand01()) : main.startColor;
    p.color = p.startColor;
    p.size = p.startSize;
    // The birth values of the over-lifetime changes are applied here because Step updates
    // particles before it spawns: a new one is first shown without having passed through
    // StepParticles.
    if (colorOverLifetime.enabled) {
        const Color& m = colorOverLifetime.start;
        p.color = {p.startColor.r * m.r, p.startColor.g * m.g, p.startColor.b * m.b, p.startColor.a * m.a};
    }
    if (sizeOverLifetime.enabled) p.size = p.startSize * sizeOverLifetime.start;
}

namespace {
// What one update does to every particle. The over-lifetime changes are chosen once per
// effect rather than per particle; each value is worked out by the same operations as
// Lerp on the colour, so particles look exactly as before.
struct ParticleStep {
    float dt;
    // Share of the velocity left after drag over this step.
    float keep;
    glm::vec3 pull;  // gravity over dt
    // Start value and end minus start, so that the multiplier is from + delta * share of life; the
    // size pair below works the same way.
    Color colorFrom, colorDelta;
    float sizeFrom, sizeDelta;
};

// Returns the new live count. The flags are template parameters, so the loop holds no test for a
// setting that is off.
template <bool kColor, bool kSize> std::size_t StepParticles(Particle* pool, std::size_t count, const ParticleStep& s) {
    for (std::size_t i = 0; i < count;) {
        Particle& p = pool[i];
        p.age += s.dt;
        if (p.age >= p.lifetime) {
            // The last live particle fills the gap and has not been aged yet, so `i` stays put and
            // the loop handles it next. With three particles and the first one dying, slot 2 moves
            // to slot 0 and the count becomes 2.
            p = pool[--count];
            continue;
        }
        // Gravity is added before drag, and the position then moves by the new velocity; swapping
        // these steps changes every path.
        p.velocity = (p.velocity + s.pull) * s.keep;
        p.position += p.velocity * s.dt;
        p.rotation += p.angularVelocity * s.dt;
        const float t = p.age / p.lifetime;
        if constexpr (kColor) {
            const float u = t < 0.f ? 0.f : (t > 1.f ? 1.f : t);  // as Lerp clamps
            const Color m{s.colorFrom.r + s.colorDelta.r * u, s.colorFrom.g + s.colorDelta.g * u,
                          s.colorFrom.b + s.colorDelta.b * u, s.colorFrom.a + s.colorDelta.a * u};
            p.color = {p.startColor.r * m.r, p.startColor.g * m.g, p.startColor.b * m.b, p.startColor.a * m.a};
        }
        // A start size of 2 shrinking from 1 to 0 is 1.5 after a quarter of the life.
        if constexpr (kSize) p.size = p.startSize * (s.sizeFrom + s.sizeDelta * t);
        ++i;
    }
    return count;
}
}  // namespace

void ParticleSystem::UpdateParticles(float dt) {
    if (count_ == 0) return;
    glm::vec3 gravity(0.f, -9.81f * main.gravityModifier, 0.f);
    // Gravity points down in the world, but local particles move in the effect's frame, so it is
    // turned into that frame. Otherwise a tilted effect would have its particles fall sideways.
    if (main.simulationSpace == ParticleSimulationSpace::Local && main.gravityModifier != 0.f)
        gravity = transform().InverseTransformDirection(gravity);
    ParticleStep s;
    s.dt = dt;
    // Drag 2 over 0.1 s keeps 0.8 of the velocity. Drag 20 would give -1 and throw particles
    // backwards, hence the floor at 0.
    s.keep = std::max(0.f, 1.f - main.drag * dt);
    s.pull = gravity * dt;
    const Color& c0 = colorOverLifetime.start;
    const Color& c1 = colorOverLifetime.end;
    s.colorFrom = c0;
    s.colorDelta = {c1.r - c0.r, c1.g - c0.g, c1.b - c0.b, c1.a - c0.a};
    s.sizeFrom = sizeOverLifetime.start;
    s.sizeDelta = sizeOverLifetime.end - sizeOverLifetime.start;
    Particle* pool = pool_.data();
    const bool color = colorOverLifetime.enabled, size = sizeOverLifetime.enabled;
    // A setting that is off is not written at all, so switching it off mid-flight leaves living
    // particles with their last colour or size.
    if (color && size)
        count_ = StepParticles<true, true>(pool, count_, s);
    else if (color)
        count_ = StepParticles<true, false>(pool, count_, s);
    else if (size)
        count_ = StepParticles<false, true>(pool, count_, s);
    else
        count_ = StepParticles<false, false>(pool, count_, s);
}

void ParticleSystem::AgeParticles(float dt) {
    // What UpdateParticles does to ages and to the order of the pool, nothing else: the
    // last live particle takes a dead one's place and is aged there in turn.
    Particle* const pool = pool_.data();
    Particle* p = pool;
    Particle* end = pool + count_;
    // The age sum and the >= test must match those in StepParticles, or the two paths would free
    // slots at different times and their random sequences would drift apart.
    while (p != end) {
        const float age = p->age + dt;
        p->age = age;
        if (age >= p->lifetime)
            *p = *--end;
        else
            ++p;
    }
    count_ = static_cast<std::size_t>(end - pool);
}

// Fires everything due up to `to`, a time within the current cycle. A burst at 1 s with three
// cycles 0.5 s apart is due at 1, 1.5 and 2 s; a long frame catches up on several at once. Bursts
// beyond the size of burstCyclesDone_ are ignored.
void ParticleSystem::FireBursts(float to, bool drawn) {
    for (std::size_t i = 0; i < emission.bursts.size() && i < burstCyclesDone_.size(); ++i) {
        const ParticleBurst& b = emission.bursts[i];
        int& done = burstCyclesDone_[i];
        while (done < std::max(1, b.cycles)) {
            const float at = b.time + static_cast<float>(done) * std::max(0.f, b.interval);
            // A burst set at or after the end of the emission cycle does not fire.
            if (at > to || at >= std::max(1e-4f, main.duration)) break;
            // Counted before the chance is tested, so a miss uses up the cycle instead of being
            // tried again next frame.
            ++done;
            if (b.probability < 1.f && Rand01() >= b.probability) continue;
            const int lo = std::min(b.minCount, b.maxCount), hi = std::max(b.minCount, b.maxCount);
            // Both ends are included: for 10 to 12, a draw of 0.9 gives int(2.7) = 2 and so 12
            // particles. The inner min keeps the result from passing hi.
            const int n = lo + std::min(hi - lo, static_cast<int>(Rand01() * static_cast<float>(hi - lo + 1)));
            for (int k = 0; k < n; ++k) SpawnOne(drawn);
        }
    }
}

void ParticleSystem::RunEmission(float dt, bool drawn) {
    float t = dt;
    // The part of the frame left after the delay still emits: a delay of 0.3 s and a frame of 0.5
    // s leave 0.2 s.
    if (delayLeft_ > 0.f) {
        delayLeft_ -= t;
        if (delayLeft_ > 0.f) return;
        t = -delayLeft_;
        delayLeft_ = 0.f;
    }
    const float duration = std::max(1e-4f, main.duration);
    // Walk through cycle ends inside this frame (bounded for very short cycles).
    for (int guard = 0; guard < 64 && emitting_; ++guard) {
        // Stops at the cycle's end. At 4.9 s of a 5 s cycle, a 0.3 s frame takes a step of 0.1 s,
        // wraps round and takes another of 0.2 s.
        const float step = std::min(t, duration - time_);
        const float to = time_ + step;
        if (emission.enabled) {
            // Fractions are carried over, so slow rates do not depend on the frame rate: 10 per
            // second at 0.016 s adds 0.16 a frame, giving one particle on the seventh frame with
            // 0.12 left over.
            emitCarry_ += std::max(0.f, emission.rateOverTime) * step;
            const int n = static_cast<int>(emitCarry_);
            emitCarry_ -= static_cast<float>(n);
            for (int k = 0; k < n; ++k) SpawnOne(drawn);
            // Must come before the wrap below, which clears the burst counts; otherwise bursts
            // late in the cycle would be lost.
            FireBursts(to, drawn);
        }
        time_ = to;
        t -= step;
        if (time_ >= duration - 1e-6f) {
            if (main.looping) {
                time_ = 0.f;
                std::fill(burstCyclesDone_.begin(), burstCyclesDone_.end(), 0);
            } else {
                time_ = duration;
                // state_ stays Playing while the last particles live on; Step moves it to Stopped
                // when they are gone.
                emitting_ = false;
                stopActionPending_ = true;
            }
        }
        if (t <= 0.f) break;
    }
    // Uses the same carry: 4 per metre over 0.3 m makes 1.2, so one particle now and 0.2 kept.
    if (emitting_ && emission.enabled && emission.rateOverDistance > 0.f) {
        const glm::vec3 now = transform().position();
        distanceCarry_ += glm::length(now - lastWorldPosition_) * emission.rateOverDistance;
        lastWorldPosition_ = now;
        const int n = static_cast<int>(distanceCarry_);
        distanceCarry_ -= static_cast<float>(n);
        for (int k = 0; k < n; ++k) SpawnOne(drawn);
    }
}

void ParticleSystem::Simulate(float dt) { Step(dt, Drawn()); }

// Existing particles are advanced before new ones are spawned, so a newcomer ends its first frame
// at age 0. `drawn` is settled once for the whole step, which keeps ageing and spawning on the
// same path.
void ParticleSystem::Step(float dt, bool drawn) {
    if (Idle()) return;
    // A negative speed counts as 0; time does not run backwards.
    dt *= std::max(0.f, main.simulationSpeed);
    if (drawn)
        UpdateParticles(dt);
    else
        AgeParticles(dt);
    if (state_ == State::Playing && emitting_) RunEmission(dt, drawn);
    if (stopActionPending_ && !emitting_ && count_ == 0) {
        state_ = State::Stopped;
        // A one-shot effect waits for its child effects to die out too.
        bool childAlive = false;
        // Asks each child only about itself, since VisitChildren already goes down the whole tree.
        auto check = [&childAlive](const ParticleSystem& c) { childAlive = childAlive || c.IsAlive(false); };
        VisitChildren<const ParticleSystem>(transform(), check);
        if (!childAlive) {
            // Cleared before the action runs, so that a callback which plays or stops the effect
            // again keeps the flag it sets. While a child is alive the flag stays set.
            stopActionPending_ = false;
            RunStopAction();
        }
    }
}

// Step calls this as its very last act, because the action may switch off or destroy the object
// the effect sits on.
void ParticleSystem::RunStopAction() {
    switch (main.stopAction) {
        case ParticleStopAction::None:
            break;
        case ParticleStopAction::Disable:
            gameObject().SetActive(false);
            break;
        case ParticleStopAction::Destroy:
            Destroy(&gameObject());
            break;
        case ParticleStopAction::Callback:
            if (onStopped) onStopped(*this);
            break;
    }
}

// World particles were already placed in the world by EmitOne, so they need no further transform.
glm::mat4 ParticleSystem::simulationToWorld() const {
    return main.simulationSpace == ParticleSimulationSpace::Local ? transform().localToWorldMatrix() : glm::mat4(1.f);
}

void ParticleSystem::OnEnable() {
    if (Engine* e = Engine::Current()) e->GetOrCreateSystem<RenderSystem>().particleSystems().Add(this);
    // Starts this effect alone; each child effect follows its own playOnAwake.
    if (main.playOnAwake) PlaySelf();
}

void ParticleSystem::OnDisable() {
    if (Engine* e = Engine::Current())
        if (RenderSystem* s = e->GetSystem<RenderSystem>()) s->particleSystems().Remove(this);
    // Switched-off effects start afresh when they come back.
    state_ = State::Stopped;
    emitting_ = false;
    // Being switched off drops a pending stop action rather than running it.
    stopActionPending_ = false;
    count_ = 0;
}

// --- content -----------------------------------------------------------------------------------

bool JsonTraits<FloatRange>::Read(const Json& j, FloatRange& v, ReadContext&, std::string& err) {
    if (j.is_number()) {
        v = FloatRange(j.get<float>());
        return true;
    }
    // The order of the two numbers is not checked; they are stored as given.
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
        v = FloatRange(j[0].get<float>(), j[1].get<float>());
        return true;
    }
    // `v` is left untouched on failure.
    err = "expected a number or [min, max]";
    return false;
}

// The counterpart of Read: equal ends become a plain number, so 5 to 5 is written as 5 and 2 to 5
// as [2, 5].
void JsonTraits<FloatRange>::Write(const FloatRange& v, Json& out, WriteContext&) {
    if (v.min == v.max)
        out = detail::ShortestFloat(v.min);
    else
        out = Json::array({detail::ShortestFloat(v.min), detail::ShortestFloat(v.max)});
}

namespace {
// The lambda runs during static initialisation, for its side effects. The strings are the names
// used in content, so renaming one breaks content that uses it, while renaming a C++ member does
// not.
const bool registered = [] {
    RegisterEnum<ParticleSimulationSpace>({{"Local", ParticleSimulationSpace::Local}, {"World", ParticleSimulationSpace::World}});
    RegisterEnum<ParticleStopAction>({{"None", ParticleStopAction::None},
                                      {"Disable", ParticleStopAction::Disable},
                                      {"Destroy", ParticleStopAction::Destroy},
                                      {"Callback", ParticleStopAction::Callback}});
    RegisterEnum<ParticleShapeType>({{"Cone", ParticleShapeType::Cone},
                                     {"Sphere", ParticleShapeType::Sphere},
                                     {"Hemisphere", ParticleShapeType::Hemisphere},
                                     {"Box", ParticleShapeType::Box}});
    RegisterEnum<ParticleRenderMode>({{"Billboard", ParticleRenderMode::Billboard},
                                      {"StretchedBillboard", ParticleRenderMode::StretchedBillboard},
                                      {"HorizontalBillboard", ParticleRenderMode::HorizontalBillboard},
                                      {"VerticalBillboard", ParticleRenderMode::VerticalBillboard}});
    RecordType<ParticleMain>("ParticleMain")
        .Field("duration", &ParticleMain::duration)
        .Field("looping", &ParticleMain::looping)
        .Field("startDelay", &ParticleMain::startDelay)
        .Field("startLifetime", &ParticleMain::startLifetime)
        .Field("startSpeed", &ParticleMain::startSpeed)
        .Field("startSize", &ParticleMain::startSize)
        .Field("startRotation", &ParticleMain::startRotation)
        .Field("startColor", &ParticleMain::startColor)
        .Field("randomColor", &ParticleMain::randomColor)
        .Field("startColorMax", &ParticleMain::startColorMax)
        .Field("gravityModifier", &ParticleMain::gravityModifier)
        .Field("drag", &ParticleMain::drag)
        .Field("simulationSpace", &ParticleMain::simulationSpace)
        .Field("simulationSpeed", &ParticleMain::simulationSpeed)
        .Field("useUnscaledTime", &ParticleMain::useUnscaledTime)
        .Field("playOnAwake", &ParticleMain::playOnAwake)
        .Field("maxParticles", &ParticleMain::maxParticles)
        .Field("stopAction", &ParticleMain::stopAction);
    RecordType<ParticleBurst>("ParticleBurst")
        .Field("time", &ParticleBurst::time)
        .Field("minCount", &ParticleBurst::minCount)
        .Field("maxCount", &ParticleBurst::maxCount)
        .Field("cycles", &ParticleBurst::cycles)
        .Field("interval", &ParticleBurst::interval)
        .Field("probability", &ParticleBurst::probability);
    RecordType<ParticleEmission>("ParticleEmission")
        .Field("enabled", &ParticleEmission::enabled)
        .Field("rateOverTime", &ParticleEmission::rateOverTime)
        .Field("rateOverDistance", &ParticleEmission::rateOverDistance)
        .Field("bursts", &ParticleEmission::bursts);
    RecordType<ParticleShape>("ParticleShape")
        .Field("enabled", &ParticleShape::enabled)
        .Field("shapeType", &ParticleShape::shapeType)
        .Field("angle", &ParticleShape::angle)
        .Field("radius", &ParticleShape::radius)
        .Field("radiusThickness", &ParticleShape::radiusThickness)
        .Field("boxSize", &ParticleShape::boxSize)
        .Field("position", &ParticleShape::position)
        .Field("rotation", &ParticleShape::rotation)
        .Field("randomizeDirection", &ParticleShape::randomizeDirection);
    RecordType<ParticleColorOverLifetime>("ParticleColorOverLifetime")
        .Field("enabled", &ParticleColorOverLifetime::enabled)
        .Field("start", &ParticleColorOverLifetime::start)
        .Field("end", &ParticleColorOverLifetime::end);
    RecordType<ParticleSizeOverLifetime>("ParticleSizeOverLifetime")
        .Field("enabled", &ParticleSizeOverLifetime::enabled)
        .Field("start", &ParticleSizeOverLifetime::start)
        .Field("end", &ParticleSizeOverLifetime::end);
    RecordType<ParticleRotationOverLifetime>("ParticleRotationOverLifetime")
        .Field("enabled", &ParticleRotationOverLifetime::enabled)
        .Field("angularVelocity", &ParticleRotationOverLifetime::angularVelocity);
    RecordType<ParticleRenderSettings>("ParticleRenderSettings")
        .Field("renderMode", &ParticleRenderSettings::renderMode)
        .Field("material", &ParticleRenderSettings::material)
        .Field("lengthScale", &ParticleRenderSettings::lengthScale)
        .Field("velocityScale", &ParticleRenderSettings::velocityScale);
    // Lists settings only. Running state such as the pool, the cycle time and the random state is
    // not registered.
    ComponentType<ParticleSystem>("ParticleSystem")
        .Field("main", &ParticleSystem::main)
        .Field("emission", &ParticleSystem::emission)
        .Field("shape", &ParticleSystem::shape)
        .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
        .Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
        .Field("rotationOverLifetime", &ParticleSystem::rotationOverLifetime)
        .Field("renderer", &ParticleSystem::renderer)
        .Field("randomSeed", &ParticleSystem::randomSeed);
    // Gives the constant a value, which is what lets the registration run as an initialiser.
    return true;
}();
}  // namespace

}  // namespace cy
