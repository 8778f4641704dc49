// Particle effects: play/stop/pause over a hierarchy, emission by rate and bursts, the
// one-shot stop actions, and the simulation itself.

#include <gtest/gtest.h>

#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"

namespace cy {
namespace {

struct ParticleTest : ::testing::Test {
    Engine engine;

    // An effect that only bursts `burst` particles at the start of each cycle.
    static ParticleSystem* Burst(const char* name, int burst, float lifetime, Transform* parent = nullptr) {
        GameObject* go = CreateGameObject(name, parent);
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.looping = false;
        ps->main.duration = 1.f;
        ps->main.startLifetime = lifetime;
        ps->emission.rateOverTime = 0.f;
        ps->emission.bursts = {ParticleBurst{0.f, burst, burst, 1, 0.01f, 1.f}};
        go->SetActive(true);
        return ps;
    }
    GameObject* Build(const std::string& json) {
        std::string err;
        GameObject* go = BuildObject(Json::parse(json), "test", nullptr, &err);
        EXPECT_NE(go, nullptr) << err;
        return go;
    }
};

TEST_F(ParticleTest, ABurstEmitsItsCountAndANonLoopingEffectEnds) {
    ParticleSystem* ps = Burst("Sparks", 30, 0.5f);
    EXPECT_FALSE(ps->isPlaying());
    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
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

TEST_F(ParticleTest, LoopingBurstsFireEveryCycleAndRateAddsUp) {
    ParticleSystem* ps = Burst("Fountain", 10, 10.f);
    ps->main.looping = true;
    ps->main.duration = 0.5f;
    ps->Play();
    engine.RunFor(1.01f);
    EXPECT_EQ(ps->particleCount(), 30) << "bursts at 0, 0.5 and 1.0 s";

    ParticleSystem* smoke = Burst("Smoke", 0, 10.f);
    smoke->emission.bursts.clear();
    smoke->emission.rateOverTime = 60.f;
    smoke->main.looping = true;
    smoke->Play();
    engine.RunFor(1.f);
    EXPECT_NEAR(smoke->particleCount(), 60, 1);

    ParticleSystem* capped = Burst("Capped", 500, 10.f);
    capped->main.maxParticles = 50;
    capped->Play();
    engine.RunFrames(2);
    EXPECT_EQ(capped->particleCount(), 50) << "the pool holds maxParticles";
}

TEST_F(ParticleTest, PlayStopAndPauseReachTheChildren) {
    ParticleSystem* parent = Burst("Fire", 5, 2.f);
    ParticleSystem* child = Burst("Embers", 5, 2.f, &parent->transform());
    ParticleSystem* grandChild = Burst("Glow", 5, 2.f, &child->transform());

    parent->Play(false);
    EXPECT_TRUE(parent->isPlaying());
    EXPECT_FALSE(child->isPlaying()) << "withChildren = false plays only this effect";
    parent->Stop(false);
    engine.RunFor(3.f);

    parent->Play();
    EXPECT_TRUE(child->isPlaying());
    EXPECT_TRUE(grandChild->isPlaying());
    engine.RunFrames(1);
    EXPECT_EQ(grandChild->particleCount(), 5);

    parent->Stop();
    EXPECT_FALSE(parent->isEmitting());
    EXPECT_FALSE(grandChild->isPlaying());
    EXPECT_EQ(grandChild->particleCount(), 5) << "stopping leaves the particles to live out";
    EXPECT_TRUE(parent->IsAlive(true));
    engine.RunFor(2.1f);
    EXPECT_FALSE(parent->IsAlive(true));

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
    engine.RunFor(3.f);
    EXPECT_EQ(child->particleCount(), 5) << "paused particles do not age";
    parent->Play();
    EXPECT_TRUE(child->isPlaying());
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
    b->Stop();
    engine.RunFrames(1);
    EXPECT_EQ(calls, 1) << "stopped and no particles left";
    engine.RunFor(0.6f);
    EXPECT_FALSE(a->gameObject().activeSelf());
    EXPECT_EQ(calls, 1) << "the action runs once";
}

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
    const float born = Time::time();
    engine.RunFor(0.5f);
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

TEST_F(ParticleTest, WorldSpaceParticlesStayBehindAMovingEmitter) {
    ParticleSystem* local = Burst("Local", 1, 5.f);
    ParticleSystem* world = Burst("World", 1, 5.f);
    for (ParticleSystem* ps : {local, world}) {
        ps->shape.enabled = false;
        ps->main.startSpeed = 0.f;
    }
    world->main.simulationSpace = ParticleSimulationSpace::World;
    local->Play();
    world->Play();
    engine.RunFrames(1);
    local->transform().SetPosition({10, 0, 0});
    world->transform().SetPosition({10, 0, 0});
    auto worldPos = [](ParticleSystem* ps) {
        return glm::vec3(ps->simulationToWorld() * glm::vec4(ps->particles()[0].position, 1.f));
    };
    EXPECT_NEAR(worldPos(local).x, 10.f, 1e-5f) << "local particles ride along";
    EXPECT_NEAR(worldPos(world).x, 0.f, 1e-5f) << "world particles stay where they were born";
}

TEST_F(ParticleTest, ConeEmitsWithinItsAngleAndSeedsRepeat) {
    auto directions = [this](std::uint32_t seed) {
        ParticleSystem* ps = Burst("Cone", 200, 5.f);
        ps->randomSeed = seed;
        ps->shape.angle = 30.f;
        ps->shape.radius = 0.f;
        ps->Play();
        engine.RunFrames(1);
        std::vector<glm::vec3> out;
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
    Burst("Idle", 4, 1.f);
    a->Play();
    engine.RunFrames(1);
    std::vector<ParticleSystem*> list;
    RenderSystem::Get().CollectParticleSystems(list);
    EXPECT_EQ(list, std::vector<ParticleSystem*>{a});
}

}  // namespace
}  // namespace cy
