// Particle effects: play/stop/pause over a hierarchy, emission by rate and bursts, the
// one-shot stop actions, the simulation itself, and what an effect keeps when nothing draws.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"

namespace cy {
namespace {

// Gives each test a fresh engine with drawing switched on, and two ways to make an effect: Burst()
// in code and Build() from JSON. The engine member is constructed before the constructor body
// runs, so drawing is switched on with the engine already there. Tests then start effects and step
// time with RunFrames() or RunFor(), since particles appear and age only as frames run.
struct ParticleTest : ::testing::Test {
    Engine engine;
    // These tests read the particles' looks, which are worked out only for a drawer.
    ParticleTest() { RenderSystem::Get().SetDrawing(true); }

    // An effect that only bursts `burst` particles at the start of each cycle.
    static ParticleSystem* Burst(const char* name, int burst, float lifetime, Transform* parent = nullptr) {
        GameObject* go = CreateGameObject(name, parent);
        // The object stays inactive while the effect is set up, so the component wakes with its
        // final settings. With playOnAwake off it then waits for the test to call Play().
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.looping = false;
        ps->main.duration = 1.f;
        ps->main.startLifetime = lifetime;
        ps->emission.rateOverTime = 0.f;
        // The smallest and largest count are equal, so tests can expect an exact number of
        // particles.
        ps->emission.bursts = {ParticleBurst{0.f, burst, burst, 1, 0.01f, 1.f}};
        go->SetActive(true);
        return ps;
    }
    GameObject* Build(const std::string& json) {
        std::string err;
        GameObject* go = BuildObject(Json::parse(json), "test", nullptr, &err);
        // A function that returns a value cannot use the ASSERT macros, so this only records the
        // failure and the caller must check for null before going on.
        EXPECT_NE(go, nullptr) << err;
        return go;
    }
};

// Follows one effect through its 1 s cycle: the 0.5 s particles are gone after 0.6 s, while the
// effect itself ends only once the full second is over.
TEST_F(ParticleTest, ABurstEmitsItsCountAndANonLoopingEffectEnds) {
    ParticleSystem* ps = Burst("Sparks", 30, 0.5f);
    EXPECT_FALSE(ps->isPlaying());
    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
    // Play() only starts the clock; the burst at time 0 comes out when the first frame is
    // simulated.
    engine.RunFrames(1);
    EXPECT_EQ(ps->particleCount(), 30);
    EXPECT_TRUE(ps->isEmitting());
    engine.RunFor(0.6f);
    EXPECT_EQ(ps->particleCount(), 0) << "lifetime 0.5 s";
    EXPECT_TRUE(ps->isPlaying()) << "still in its 1 s cycle";
    engine.RunFor(0.5f);
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(ps->isStopped());
    EXPECT_EQ(ps->particleCount(), 0) << "a burst fires once per cycle";
}

// The particles live 10 s, longer than any stretch run here, so each count is the total emitted so
// far.
TEST_F(ParticleTest, LoopingBurstsFireEveryCycleAndRateAddsUp) {
    ParticleSystem* ps = Burst("Fountain", 10, 10.f);
    ps->main.looping = true;
    ps->main.duration = 0.5f;
    ps->Play();
    // The extra hundredth carries the run just past the third cycle's start at 1.0 s, giving 3
    // bursts of 10.
    engine.RunFor(1.01f);
    EXPECT_EQ(ps->particleCount(), 30) << "bursts at 0, 0.5 and 1.0 s";

    ParticleSystem* smoke = Burst("Smoke", 0, 10.f);
    smoke->emission.bursts.clear();
    smoke->emission.rateOverTime = 60.f;
    smoke->main.looping = true;
    smoke->Play();
    engine.RunFor(1.f);
    // A rate of 60 over 1 s gives 60, with one particle of slack for how the frames divide the
    // second.
    EXPECT_NEAR(smoke->particleCount(), 60, 1);

    ParticleSystem* capped = Burst("Capped", 500, 10.f);
    // The limit is lowered after the effect has woken but before it plays, and the burst of 500 is
    // cut to fit it.
    capped->main.maxParticles = 50;
    capped->Play();
    engine.RunFrames(2);
    EXPECT_EQ(capped->particleCount(), 50) << "the pool holds maxParticles";
}

// Uses a chain of three effects, so that reaching the grandchild shows the calls go down the whole
// hierarchy and not just one level.
TEST_F(ParticleTest, PlayStopAndPauseReachTheChildren) {
    ParticleSystem* parent = Burst("Fire", 5, 2.f);
    ParticleSystem* child = Burst("Embers", 5, 2.f, &parent->transform());
    ParticleSystem* grandChild = Burst("Glow", 5, 2.f, &child->transform());

    parent->Play(false);
    EXPECT_TRUE(parent->isPlaying());
    EXPECT_FALSE(child->isPlaying()) << "withChildren = false plays only this effect";
    parent->Stop(false);
    // Three seconds outlast the 2 s particles, so the next part starts with nothing left over from
    // this one.
    engine.RunFor(3.f);

    parent->Play();
    EXPECT_TRUE(child->isPlaying());
    EXPECT_TRUE(grandChild->isPlaying());
    engine.RunFrames(1);
    EXPECT_EQ(grandChild->particleCount(), 5);

    parent->Stop();
    EXPECT_FALSE(parent->isEmitting());
    // isPlaying() turns false on Stop() even with particles still out; IsAlive() is the question
    // that waits for them to die.
    EXPECT_FALSE(grandChild->isPlaying());
    EXPECT_EQ(grandChild->particleCount(), 5) << "stopping leaves the particles to live out";
    EXPECT_TRUE(parent->IsAlive(true));
    engine.RunFor(2.1f);
    EXPECT_FALSE(parent->IsAlive(true));

    // Only the middle effect plays now, which separates the parent's own state from its state with
    // children counted.
    child->Play(false);
    EXPECT_FALSE(parent->isPlaying());
    EXPECT_TRUE(parent->IsPlaying(true)) << "a playing child counts with children";
    EXPECT_FALSE(parent->IsPlaying(false));
    parent->Stop(true, true);
    EXPECT_EQ(child->particleCount(), 0) << "clear removes the particles at once";

    parent->Play();
    engine.RunFrames(1);
    parent->Pause();
    EXPECT_TRUE(child->isPaused());
    // The pause lasts longer than the 2 s lifetime, so any ageing during it would have removed the
    // particles.
    engine.RunFor(3.f);
    EXPECT_EQ(child->particleCount(), 5) << "paused particles do not age";
    parent->Play();
    EXPECT_TRUE(child->isPlaying());
    // Ageing goes on after the pause, and 2.1 s is enough to use up the full 2 s lifetime.
    engine.RunFor(2.1f);
    EXPECT_EQ(child->particleCount(), 0);
}

TEST_F(ParticleTest, AOneShotEffectRemovesItselfAfterItsChildrenDie) {
    GameObject* fx = Build(R"({"name": "Explosion", "components": [{"type": "ParticleSystem",
        "main": {"duration": 0.5, "looping": false, "startLifetime": [0.3, 0.5], "stopAction": "Destroy"},
        "emission": {"rateOverTime": 0, "bursts": [{"time": 0, "minCount": 20, "maxCount": 40}]},
        "shape": {"shapeType": "Sphere", "radius": 0.5}}],
      "children": [{"name": "Smoke", "components": [{"type": "ParticleSystem",
        "main": {"duration": 0.5, "looping": false, "startLifetime": 2},
        "emission": {"rateOverTime": 0, "bursts": [{"time": 0, "minCount": 5, "maxCount": 5}]}}]}]})");
    ASSERT_NE(fx, nullptr);
    // The handle turns false once the object is destroyed, so the end of the test can ask about
    // it. The plain component pointer must not be used after that point.
    Ref<GameObject> handle(fx);
    auto* ps = fx->GetComponent<ParticleSystem>();
    EXPECT_TRUE(ps->isPlaying()) << "playOnAwake";
    engine.RunFrames(1);
    EXPECT_GE(ps->particleCount(), 20);
    EXPECT_LE(ps->particleCount(), 40);
    engine.RunFor(1.5f);
    EXPECT_TRUE(handle) << "the smoke still shows";
    EXPECT_FALSE(ps->isPlaying());
    engine.RunFor(0.6f);
    EXPECT_FALSE(handle) << "gone once every particle has died";
}

// Both effects lose their particles after 0.2 s, well inside the 1 s cycle. One is left to finish
// its cycle and the other is stopped early, which shows that the action needs both an end to
// emission and no particles left.
TEST_F(ParticleTest, DisableAndCallbackStopActions) {
    ParticleSystem* a = Burst("A", 3, 0.2f);
    a->main.stopAction = ParticleStopAction::Disable;
    ParticleSystem* b = Burst("B", 3, 0.2f);
    b->main.stopAction = ParticleStopAction::Callback;
    int calls = 0;
    b->onStopped = [&calls](ParticleSystem&) { ++calls; };
    a->Play();
    b->Play();
    engine.RunFor(0.5f);
    EXPECT_TRUE(a->gameObject().activeSelf()) << "the 1 s cycle is not over";
    // The particles of this effect died long ago, so stopping it is the last condition and the
    // callback comes in the very next frame.
    b->Stop();
    engine.RunFrames(1);
    EXPECT_EQ(calls, 1) << "stopped and no particles left";
    // This brings the total to about 1.1 s, past the end of the first effect's cycle, which
    // disables its object.
    engine.RunFor(0.6f);
    EXPECT_FALSE(a->gameObject().activeSelf());
    EXPECT_EQ(calls, 1) << "the action runs once";
}

// Checks one particle after about half a second. At age 0.5 its fall speed is about 4.9, its alpha
// 0.5, and its size 0.5 * (1 + 2 * 0.5) = 1.0, because the size factor runs from 1 to 3 over a 1 s
// life.
TEST_F(ParticleTest, ParticlesMoveAgeAndChangeOverTheirLife) {
    ParticleSystem* ps = Burst("Drop", 1, 1.f);
    ps->shape.enabled = false;
    ps->main.startSpeed = 2.f;
    ps->main.gravityModifier = 1.f;
    ps->main.startSize = 0.5f;
    ps->main.startColor = Color::Red();
    ps->colorOverLifetime = {true, Color::White(), Color::Clear()};
    ps->sizeOverLifetime = {true, 1.f, 3.f};
    ps->Play();
    engine.RunFrames(1);
    ASSERT_EQ(ps->particleCount(), 1);
    // Taken after the frame that emits the particle, because its age counts from the end of that
    // frame.
    const float born = Time::time();
    engine.RunFor(0.5f);
    // This refers into the effect's own storage, so it is read before any further frame runs.
    const Particle& p = ps->particles()[0];
    const float age = Time::time() - born;
    EXPECT_NEAR(p.age, age, 1e-3f);
    EXPECT_NEAR(p.velocity.y, -9.81f * age, 0.05f);
    EXPECT_NEAR(p.velocity.z, 2.f, 1e-4f) << "without a shape, particles go along +Z";
    EXPECT_NEAR(p.color.a, 1.f - age, 0.02f);
    EXPECT_NEAR(p.color.r, 1.f - age, 0.02f) << "red start colour times white fading to clear";
    EXPECT_FLOAT_EQ(p.color.g, 0.f);
    EXPECT_NEAR(p.size, 0.5f * (1.f + 2.f * age), 0.02f);
}

// Moves two emitters after their particles are born and compares where the particles are in the
// world.
TEST_F(ParticleTest, WorldSpaceParticlesStayBehindAMovingEmitter) {
    ParticleSystem* local = Burst("Local", 1, 5.f);
    ParticleSystem* world = Burst("World", 1, 5.f);
    for (ParticleSystem* ps : {local, world}) {
        ps->shape.enabled = false;
        // With no speed of their own, the particles can change their X position only by following
        // the emitter.
        ps->main.startSpeed = 0.f;
    }
    world->main.simulationSpace = ParticleSimulationSpace::World;
    local->Play();
    world->Play();
    engine.RunFrames(1);
    local->transform().SetPosition({10, 0, 0});
    world->transform().SetPosition({10, 0, 0});
    auto worldPos = [](ParticleSystem* ps) {
        // Positions are stored in the effect's simulation space, so they need this matrix before
        // the two effects can be compared. The 1 in w lets its translation apply.
        return glm::vec3(ps->simulationToWorld() * glm::vec4(ps->particles()[0].position, 1.f));
    };
    EXPECT_NEAR(worldPos(local).x, 10.f, 1e-5f) << "local particles ride along";
    EXPECT_NEAR(worldPos(world).x, 0.f, 1e-5f) << "world particles stay where they were born";
}

// Samples 200 directions per seed. With radius 0 they start from one point, and each must lie
// within 30 degrees of +Z, which for unit vectors means z of at least cos 30, about 0.866.
TEST_F(ParticleTest, ConeEmitsWithinItsAngleAndSeedsRepeat) {
    auto directions = [this](std::uint32_t seed) {
        ParticleSystem* ps = Burst("Cone", 200, 5.f);
        ps->randomSeed = seed;
        ps->shape.angle = 30.f;
        ps->shape.radius = 0.f;
        ps->Play();
        engine.RunFrames(1);
        std::vector<glm::vec3> out;
        // Normalizing removes the speed, leaving only the direction to compare.
        for (const Particle& p : ps->particles()) out.push_back(glm::normalize(p.velocity));
        return out;
    };
    const auto a = directions(7), b = directions(7), c = directions(8);
    ASSERT_EQ(a.size(), 200u);
    EXPECT_EQ(a, b) << "the same seed gives the same effect";
    EXPECT_NE(a, c);
    for (const auto& d : a) EXPECT_GE(d.z, std::cos(glm::radians(30.f)) - 1e-4f);
}

TEST_F(ParticleTest, TheDrawListHoldsEffectsWithParticles) {
    ParticleSystem* a = Burst("A", 4, 1.f);
    // This one is never played, so it has no particles and must stay out of the list.
    Burst("Idle", 4, 1.f);
    a->Play();
    engine.RunFrames(1);
    std::vector<ParticleSystem*> list;
    RenderSystem::Get().CollectParticleSystems(list);
    EXPECT_EQ(list, std::vector<ParticleSystem*>{a});
}

// With nothing drawing, an effect skips its particles' looks but keeps, exactly, what the game
// sees: how many are out, their ages and lifetimes, the emission timing and the stop action.
struct UndrawnCase {
    const char* name;
    // Applied on top of the common settings while the object is still inactive, so a case can
    // override any of them.
    std::function<void(ParticleSystem&)> set;
};
// The test framework finds this function by name and prints the case's name in failures, where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const UndrawnCase& c, std::ostream* os) { *os << c.name; }

class UndrawnParticles : public ::testing::TestWithParam<UndrawnCase> {};

// Runs the same seeded effect once drawn and once undrawn and compares the traces frame by frame.
// Lifetimes are random, so they match only if skipping the looks leaves the random values behind
// them unchanged. A new random look must keep to that rule.
TEST_P(UndrawnParticles, KeepTheCountsAgesAndStopOfADrawnEffect) {
    struct Trace {
        std::vector<float> frames;  // per frame: count, then age and lifetime of each particle
        int framesAlive = 0;
    };
    auto run = [](bool drawn) {
        // Each run has its own engine, destroyed when the lambda returns, so nothing carries over
        // from the first run to the second.
        Engine engine;
        RenderSystem::Get().SetDrawing(drawn);
        GameObject* go = CreateGameObject("Fx");
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->randomSeed = 99;
        ps->main.duration = 1.5f;
        ps->main.looping = false;
        ps->main.startLifetime = {0.2f, 0.9f};
        ps->main.maxParticles = 40;  // the pool fills, and emitting stops short of it
        ps->main.stopAction = ParticleStopAction::Destroy;
        ps->emission.rateOverTime = 60.f;
        ps->emission.rateOverDistance = 3.f;
        ps->emission.bursts = {ParticleBurst{0.2f, 5, 15, 3, 0.1f, 0.5f}};
        GetParam().set(*ps);
        go->SetActive(true);  // plays on waking
        const Ref<GameObject> fx(go);
        Trace t;
        // The limit of 300 frames ends the loop even if the effect never removes itself; the
        // expectation below then reports it.
        for (; t.framesAlive < 300 && fx; ++t.framesAlive) {
            // Emission over distance needs movement: 0.05 a frame at 3 per unit adds 0.15 of a
            // particle each frame.
            fx->transform().SetPosition({0.05f * static_cast<float>(t.framesAlive), 0.f, 0.f});
            engine.RunFrames(1);
            // The effect may destroy its object during the frame just run, so the handle is
            // checked again before the component is read. Breaking here leaves that last frame out
            // of framesAlive.
            if (!fx) break;
            const ParticleSystem* live = fx->GetComponent<ParticleSystem>();
            t.frames.push_back(static_cast<float>(live->particleCount()));
            for (const Particle& p : live->particles()) t.frames.insert(t.frames.end(), {p.age, p.lifetime});
        }
        return t;
    };
    const Trace drawn = run(true), undrawn = run(false);
    EXPECT_LT(drawn.framesAlive, 300) << "the one-shot effect removes itself";
    EXPECT_EQ(undrawn.framesAlive, drawn.framesAlive);
    // Compared without tolerance, since both runs should do the same arithmetic on the same
    // numbers.
    EXPECT_EQ(undrawn.frames, drawn.frames);
}

// Runs the comparison for each emitter shape and for a case full of random looks. The lambda at
// the end uses the case's name as the test's name, so names must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, UndrawnParticles,
    ::testing::Values(UndrawnCase{"Cone", [](ParticleSystem&) {}},
                      UndrawnCase{"ConeFromAPoint", [](ParticleSystem& ps) { ps.shape.radius = 0.f; }},
                      UndrawnCase{"Sphere", [](ParticleSystem& ps) { ps.shape.shapeType = ParticleShapeType::Sphere; }},
                      UndrawnCase{"Hemisphere",
                                  [](ParticleSystem& ps) { ps.shape.shapeType = ParticleShapeType::Hemisphere; }},
                      UndrawnCase{"Box", [](ParticleSystem& ps) { ps.shape.shapeType = ParticleShapeType::Box; }},
                      UndrawnCase{"NoShape", [](ParticleSystem& ps) { ps.shape.enabled = false; }},
                      UndrawnCase{"EveryRandomLook",
                                  [](ParticleSystem& ps) {
                                      ps.shape.randomizeDirection = 0.5f;
                                      ps.main.randomColor = true;
                                      ps.rotationOverLifetime.enabled = true;
                                      ps.rotationOverLifetime.angularVelocity = {-90.f, 90.f};
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Stands outside the fixture, which would switch drawing on from the start. Here the effect first
// runs for half a second with no drawer and then for as long with one.
TEST(LateDrawer, SeesNothingOfTheParticlesMadeBeforeItCame) {
    Engine engine;  // nothing draws yet
    GameObject* go = CreateGameObject("Smoke");
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    // Nothing dies within the 1 s of this test, so the early particles are all still there to be
    // counted at the end.
    ps->main.startLifetime = 10.f;
    ps->main.startColor = Color::Red();
    ps->emission.rateOverTime = 20.f;
    go->SetActive(true);
    engine.RunFor(0.5f);
    const int before = ps->particleCount();
    ASSERT_GT(before, 0);

    std::vector<ParticleSystem*> list;
    // Asking for the list is itself what switches drawing on.
    RenderSystem::Get().CollectParticleSystems(list);  // a drawer has come
    EXPECT_TRUE(RenderSystem::Get().drawing());
    engine.RunFor(0.5f);
    int shown = 0, hidden = 0;
    // Particles born undrawn have no look worked out later, so they show as clear or without size.
    // Those born afterwards have both.
    for (const Particle& p : ps->particles()) (p.color.a > 0.f && p.size > 0.f ? shown : hidden)++;
    EXPECT_EQ(hidden, before);
    EXPECT_EQ(shown, ps->particleCount() - before);
    EXPECT_GT(shown, 0);
}

}  // namespace
}  // namespace cy
