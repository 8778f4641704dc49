// Brake lights follow the brake inputs on the car's own tail-light copies; the particle manager
// switches its effects and the boost sound; sparks fly where an impact happened.

#include <memory>

#include "EffectsTestSupport.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Transform.h"
#include "platform/math/MathUtil.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/BrakeLights.h"
#include "vehicle/ParticleManager.h"

namespace cy::effectstest {
namespace {

std::shared_ptr<Material> NamedMaterial(const std::string& name) {
    auto m = std::make_shared<Material>();
    m->name = name;
    return m;
}

class BrakeLightsTest : public EffectsTest {
protected:
    // Shared by every car a test makes, so a lamp that lit this material instead of a copy would
    // light the other cars too.
    std::shared_ptr<Material> tail = NamedMaterial("TailLight");
    std::shared_ptr<Material> chrome = NamedMaterial("Chrome");

    struct Car {
        VehiclePhysics* vehicle = nullptr;
        BrakeLights* lights = nullptr;
        std::vector<MeshRenderer*> renderers;
    };

    Car MakeCar(const std::string& name) {
        Car car;
        GameObject* root = CreateGameObject(name);
        // A kinematic body is not moved by forces, so the brake inputs can be changed freely
        // without the car driving or falling.
        root->AddComponent<Rigidbody>()->SetIsKinematic(true);
        car.vehicle = root->AddComponent<VehiclePhysics>();
        car.lights = root->AddComponent<BrakeLights>();
        car.lights->defaultLightMaterial = MaterialRef(tail);
        for (const char* side : {"TailLightL", "TailLightR"}) {
            GameObject* light = CreateGameObject(side, &root->transform());
            auto* r = light->AddComponent<MeshRenderer>();
            // The tail light sits in the second slot, so the component has to pick out the slot
            // that matches defaultLightMaterial; taking the first one would light the chrome.
            r->sharedMaterials = {MaterialRef(chrome), MaterialRef(tail)};
            car.lights->lightObjects.emplace_back(light);
            car.renderers.push_back(r);
        }
        return car;
    }

    // A material counts as lit when its emission keyword is on; the emission colour is checked
    // separately.
    static bool Lit(const Material& m) { return m.IsKeywordEnabled(BrakeLights::kEmissionKeyword); }
};

TEST_F(BrakeLightsTest, LightTheCarsOwnTailLightCopiesWhileBraking) {
    Car car = MakeCar("Car");
    Car other = MakeCar("Other");
    Steps(1);
    // Two renderers with two slots each make four materials, of which only the two tail lights may
    // be cached. The step before this lets the component start and make its copies.
    ASSERT_EQ(car.lights->cachedMaterials.size(), 2u) << "one copy per light object, chrome left out";
    for (const auto& m : car.lights->cachedMaterials) EXPECT_EQ(m->name, "TailLight (Instance)");

    struct Case {
        float brake, handbrake;
        bool lit;
    };
    // Either input lights the lamps, but only above 0.5: 0.6 does and exactly 0.5 does not. Lit
    // and dark rows alternate, so each change also has to switch the lamps off again.
    for (const Case& c : {Case{0.6f, 0.f, true}, Case{0.5f, 0.f, false}, Case{0.f, 0.7f, true},
                          Case{0.f, 0.5f, false}, Case{1.f, 1.f, true}, Case{0.f, 0.f, false}}) {
        car.vehicle->brakeInput = c.brake;
        car.vehicle->handbrakeInput = c.handbrake;
        Steps(1);
        SCOPED_TRACE(testing::Message() << "brake " << c.brake << " handbrake " << c.handbrake);
        EXPECT_EQ(car.lights->lit(), c.lit);
        for (const auto& m : car.lights->cachedMaterials) {
            EXPECT_EQ(Lit(*m), c.lit);
            if (c.lit) {
                EXPECT_EQ(m->GetColor(BrakeLights::kEmissionColor), (Color{1.f, 0.f, 0.f, 1.f}));
            }
        }
    }
    // The last row left the lamps dark, so the car brakes again. Otherwise the checks on the
    // template and the other car would pass without anything being lit.
    car.vehicle->brakeInput = 1.f;
    Steps(1);
    EXPECT_FALSE(Lit(*tail)) << "the shared template material stays dark";
    EXPECT_FALSE(other.lights->lit()) << "another car with the same material is not lit";
    for (const auto& m : other.lights->cachedMaterials) EXPECT_FALSE(Lit(*m));
}

TEST_F(BrakeLightsTest, ASwitchedOffComponentLeavesTheLightsDark) {
    Car car = MakeCar("Car");
    Steps(1);
    car.vehicle->brakeInput = 1.f;
    Steps(1);
    ASSERT_TRUE(car.lights->lit());
    // The brake input stays at 1, so the lamps must go out because of the disabling itself and not
    // because the driver let go. Three more steps show that nothing lights them again.
    car.lights->SetEnabled(false);  // as for an opponent
    Steps(3);
    EXPECT_FALSE(car.lights->lit());
    for (const auto& m : car.lights->cachedMaterials) EXPECT_FALSE(Lit(*m));
}

class ParticleManagerTest : public EffectsTest {
protected:
    ParticleManager* fx = nullptr;
    ParticleSystem* smoke = nullptr;
    ParticleSystem* fire = nullptr;
    ParticleSystem* fireChild = nullptr;
    ParticleSystem* boost = nullptr;
    ParticleSystem* sparks = nullptr;
    AudioSource* sound = nullptr;

    // With playOnAwake off, an effect runs only once the manager starts it. The two-second
    // lifetime is what the tests count on when they expect particles to remain after a stop and to
    // be gone 2.5 s later.
    static ParticleSystem* Effect(const char* name, Transform* parent, float rate) {
        auto* ps = CreateGameObject(name, parent)->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.startLifetime = 2.f;
        ps->emission.rateOverTime = rate;
        return ps;
    }

    void SetUp() override {
        EffectsTest::SetUp();
        AudioClip clip;
        clip.name = "TestBoost";
        clip.length = 3.f;
        // Registered before the audio source refers to the clip by name. Its 3 s are longer than
        // the half second the boost test plays, so the looping playback time does not wrap during
        // the measurement.
        AudioClips::Register(clip);
        GameObject* car = CreateGameObject("Car");
        fx = car->AddComponent<ParticleManager>();
        smoke = Effect("Smoke", &car->transform(), 20.f);
        fire = Effect("Fire", &car->transform(), 20.f);
        // Parented to the fire and never listed in the manager, so it can only start and stop
        // along with its parent.
        fireChild = Effect("Embers", &fire->transform(), 20.f);
        boost = Effect("Boost", &car->transform(), 50.f);
        // Has no continuous rate, so its particles come from the burst alone, and it stops
        // emitting after 0.2 s because it does not loop.
        sparks = Effect("Sparks", &car->transform(), 0.f);
        sparks->main.looping = false;
        sparks->main.duration = 0.2f;
        sparks->emission.bursts = {ParticleBurst{}};
        sound = CreateGameObject("BoostAudio", &car->transform())->AddComponent<AudioSource>();
        sound->clip = AudioClipRef("TestBoost");
        sound->playOnAwake = false;
        sound->loop = true;
        fx->smokeParticles.emplace_back(smoke);
        fx->fireParticles.emplace_back(fire);
        fx->boostParticles.emplace_back(boost);
        fx->sparksPS = Ref<ParticleSystem>(sparks);
        fx->boostAudioSource = Ref<AudioSource>(sound);
        Steps(1);
    }
};

TEST_F(ParticleManagerTest, PlayAndStopFollowTheFlagsAndReachChildEffects) {
    fx->PlaySmokeParticles();
    fx->PlayFireParticles();
    Seconds(0.5f);
    EXPECT_TRUE(fx->isPlayingSmoke && fx->isPlayingFire);
    EXPECT_TRUE(smoke->isPlaying());
    EXPECT_TRUE(fireChild->isPlaying()) << "child effects play with their parent";
    EXPECT_GT(fireChild->particleCount(), 0);

    fx->StopFireParticles();
    EXPECT_FALSE(fx->isPlayingFire);
    EXPECT_FALSE(fire->isEmitting());
    EXPECT_FALSE(fireChild->isEmitting());
    // Stopping ends emission but does not clear: half a second at 20 per second has left about ten
    // particles, all younger than their two-second lifetime.
    EXPECT_GT(fireChild->particleCount(), 0) << "emitted particles live out";

    // Init doubles as a reset: smoke is still playing here and has to be stopped along with its
    // flag.
    fx->Init();
    EXPECT_FALSE(fx->isPlayingSmoke || fx->isPlayingFire || fx->isPlayingBoost);
    EXPECT_FALSE(smoke->isEmitting());
    Seconds(2.5f);
    EXPECT_EQ(smoke->particleCount(), 0);
}

TEST_F(ParticleManagerTest, TheBoostSoundStartsWithTheBoostAndRunsOnWhileItLasts) {
    fx->PlayBoostParticles();
    EXPECT_TRUE(sound->isPlaying());
    // 25 steps of 0.02 s make 0.5 s. If each call restarted the clip, the playback time would stay
    // near 0.02 instead.
    for (int i = 0; i < 25; ++i) {
        fx->PlayBoostParticles();  // what the boost does at every physics step
        Steps(1);
    }
    EXPECT_NEAR(sound->time(), 0.5f, 0.05f) << "not restarted at every call";
    EXPECT_TRUE(boost->isPlaying());
    fx->StopBoostParticles();
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_FALSE(boost->isEmitting());
    fx->PlayBoostParticles();
    EXPECT_NEAR(sound->time(), 0.f, 1e-6f) << "a new boost starts the sound from its beginning";
}

TEST_F(ParticleManagerTest, SparksFlyFromTheContactPointAwayFromTheWorldOrigin) {
    const glm::vec3 point(3.f, 1.f, -4.f);
    fx->ImpactParticles(point);
    EXPECT_NEAR(glm::distance(sparks->transform().position(), point), 0.f, 1e-4f);
    // The direction is the contact point itself, normalized: (3, 1, -4) has length √26, about 5.1,
    // which gives roughly (0.59, 0.20, -0.78). A dot product of 1 means the emitter faces that
    // way.
    const glm::vec3 away = glm::normalize(point);
    EXPECT_NEAR(glm::dot(sparks->transform().forward(), away), 1.f, 1e-4f);
    EXPECT_TRUE(sparks->isPlaying());
    Steps(1);
    EXPECT_GT(sparks->particleCount(), 0);
    // 0.3 s outlasts the 0.2 s duration, so the first burst is over and the second impact has to
    // start the system anew.
    Seconds(0.3f);
    fx->ImpactParticles(point);
    EXPECT_TRUE(sparks->isPlaying()) << "each impact throws a new burst";
}

}  // namespace
}  // namespace cy::effectstest
