#pragma once
// A particle effect simulated on the CPU: each frame after the updates, live particles move
// (velocity, gravity, drag), age, and change colour and size over their life; new ones are
// emitted at the configured rate and bursts. The drawer reads `particles()` and draws
// billboards in the space `simulationToWorld()` gives.
//
// Memory: a pool of `main.maxParticles` particles per effect, made when it first plays (or
// earlier, by PreparePool); after that playing, stopping and simulating never allocate.
//
// Play/Stop/Pause with `withChildren` also reach the effects on child objects. Stop ends the
// emission; particles already out live on unless `clear` is set. When an effect has stopped
// (by Stop or at the end of a non-looping cycle) and neither it nor its child effects have
// particles left, `main.stopAction` runs once: disable or destroy the object, or call
// `onStopped`. Effects draw their randomness from their own generator (seeded from
// `randomSeed`, or from the object when 0), so an effect never changes the game's sequence.
//
// Until something draws (RenderSystem::SetDrawing) an effect keeps only what the game sees:
// how many particles are out, their ages and lifetimes, the emission timing and the stop
// action, each exactly as a drawn effect has them (the same random draws in the same order).
// Positions, velocities, colours, sizes and rotations are worked out only while drawn; a
// particle made before that stays invisible (clear, size 0) until it dies.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/render/LiveList.h"
#include "platform/render/ParticleSettings.h"

namespace cy {

struct Particle {
    glm::vec3 position{0.f};  ///< in the simulation space, m
    glm::vec3 velocity{0.f};  ///< m/s
    Color color;              ///< current colour
    Color startColor;
    float size = 1.f;  ///< current size, m
    float startSize = 1.f;
    float rotation = 0.f;         ///< degrees
    float angularVelocity = 0.f;  ///< degrees per second
    float age = 0.f;              ///< s
    float lifetime = 1.f;         ///< s
};

class ParticleSystem : public Component {
public:
    ParticleMain main;
    ParticleEmission emission;
    ParticleShape shape;
    ParticleColorOverLifetime colorOverLifetime;
    ParticleSizeOverLifetime sizeOverLifetime;
    ParticleRotationOverLifetime rotationOverLifetime;
    ParticleRenderSettings renderer;
    /// 0: seeded from the object, so each copy looks different.
    std::uint32_t randomSeed = 0;
    /// Called once when the effect has stopped and died out, with stopAction Callback.
    std::function<void(ParticleSystem&)> onStopped;

    /// Starts (or resumes a paused) emission. A stopped effect starts its cycle afresh.
    void Play(bool withChildren = true);
    /// Ends emission; with `clear` the live particles vanish too.
    void Stop(bool withChildren = true, bool clear = false);
    /// Freezes the simulation; Play resumes it.
    void Pause(bool withChildren = true);
    /// Removes the live particles (the effect keeps playing).
    void Clear(bool withChildren = true);
    /// Makes the particle pool now (and, with `withChildren`, those of the child effects), so
    /// that the first Play, perhaps in the middle of play, allocates nothing.
    void PreparePool(bool withChildren = true);
    /// Emits `count` particles now, whatever the state.
    void Emit(int count);
    /// Advances the effect by `dt` seconds (the engine does this each frame).
    void Simulate(float dt);
    /// Whether the particles' looks are worked out: the current engine draws (see above).
    static bool Drawn();

    /// Emitting or waiting to emit (after Play, before Stop or the end of a non-looping cycle
    /// and its particles).
    bool isPlaying() const { return state_ == State::Playing; }
    bool isEmitting() const { return state_ == State::Playing && emitting_; }
    bool isPaused() const { return state_ == State::Paused; }
    /// Not playing and no particles left.
    bool isStopped() const { return state_ == State::Stopped && count_ == 0; }
    /// This effect (and with `withChildren` any child effect) is playing.
    bool IsPlaying(bool withChildren) const;
    /// Playing or with particles left; with `withChildren` the child effects count too.
    bool IsAlive(bool withChildren = true) const;

    int particleCount() const { return static_cast<int>(count_); }
    std::span<const Particle> particles() const { return {pool_.data(), count_}; }
    /// Seconds into the current emission cycle.
    float time() const { return time_; }
    /// Particle positions to world space: the transform in local simulation, identity in world.
    glm::mat4 simulationToWorld() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class LiveList<ParticleSystem>;
    friend class RenderSystem;
    enum class State { Stopped, Playing, Paused };

    template <class F> void ForEachInTree(bool withChildren, F&& fn);
    template <class F> void ForEachInTree(bool withChildren, F&& fn) const;
    void PlaySelf();
    void StopSelf(bool clear);
    void EnsurePool();
    /// Nothing for Step to do: paused, or stopped with no particles and no stop action due
    /// (most effects of a car most of the time, so the walk over them tests this first).
    bool Idle() const {
        return state_ == State::Paused || (state_ == State::Stopped && count_ == 0 && !stopActionPending_);
    }
    void Step(float dt, bool drawn);
    void SpawnOne(bool drawn) {
        if (drawn)
            EmitOne();
        else
            EmitUndrawn();
    }
    void EmitOne();
    void EmitUndrawn();
    void SkipDraws(int n);
    void Restart();
    void RunEmission(float dt, bool drawn);
    void UpdateParticles(float dt);
    void AgeParticles(float dt);
    void FireBursts(float to, bool drawn);
    void RunStopAction();
    float Rand01();
    float Rand(const FloatRange& r) { return r.min + (r.max - r.min) * Rand01(); }
    glm::vec3 RandUnitVector();

    State state_ = State::Stopped;
    bool emitting_ = false;
    bool stopActionPending_ = false;
    bool resumeToPlaying_ = false;  // what Play after Pause goes back to
    float time_ = 0.f;
    float delayLeft_ = 0.f;
    float emitCarry_ = 0.f;      // fractional particles owed by the rate
    float distanceCarry_ = 0.f;  // metres moved not yet turned into particles
    glm::vec3 lastWorldPosition_{0.f};
    std::vector<Particle> pool_;
    std::size_t count_ = 0;
    std::vector<int> burstCyclesDone_;
    std::uint64_t rng_ = 0;
    std::size_t liveSlot_ = kNoLiveSlot;
};

}  // namespace cy
