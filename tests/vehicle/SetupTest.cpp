// Turning copies of the car template into opponents, the player's car and the showroom car.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "VehicleTestSupport.h"
#include "data/DataManager.h"
#include "data/PlayerListBase.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/MeshCollider.h"
#include "platform/math/MathUtil.h"
#include "platform/services/Input.h"
#include "platform/vehicle/TyreEffects.h"
#include "platform/vehicle/VehicleDrivingInput.h"
#include "platform/vehicle/VehicleDamage.h"
#include "vehicle/CustomizationManager.h"
#include "vehicle/ParticleManager.h"

namespace cy::vehicletest {
namespace {

using CarSetup = VehicleTest;

// Spawns an opponent from two very different templates. Top speed, drive force and friction must
// come out at the same fixed numbers both times, while steer angle, mass and health are multiples
// of the template's values, so their expectations are computed from t.
TEST_F(CarSetup, OpponentHandlingAndHealthDoNotDependOnTheTemplate) {
    BuildArena();
    struct Template {
        float speed, force, friction, health, mass, steer;
    };
    for (const Template t : {Template{40.f, 4000.f, 1.6f, 640.f, 1200.f, 25.f}, Template{90.f, 9000.f, 2.2f, 1000.f, 1500.f, 30.f}}) {
        // The template is changed before the spawn, so the copy starts from these values; the
        // opponent's own handling then has something different to replace.
        GameObject* proto = Prototype();
        auto* v = proto->GetComponent<VehiclePhysics>();
        v->maxSpeedForward = t.speed;
        v->maxDriveForce = t.force;
        v->tireFriction = t.friction;
        v->maxSteerAngle = t.steer;
        proto->GetComponent<DamageManager>()->maxDamage = t.health;
        proto->GetComponent<Rigidbody>()->SetMass(t.mass);

        Car bot = SpawnCar(VariantType::Ai, {0, 0.5f, 0}, 0.f, "BOT_1");
        SCOPED_TRACE(t.health);
        EXPECT_EQ(bot.pcm->activeType, VariantType::Ai);
        EXPECT_EQ(bot.vehicle->maxSpeedForward, 55.f);
        EXPECT_EQ(bot.vehicle->maxDriveForce, 5000.f);
        EXPECT_EQ(bot.vehicle->tireFriction, 1.3f);
        EXPECT_EQ(bot.pcm->defaultTireFriction, 1.3f);
        EXPECT_EQ(bot.vehicle->maxSteerAngle, 2.f * t.steer);
        EXPECT_EQ(bot.vehicle->aerodynamicDownforce, 0.25f);
        EXPECT_TRUE(bot.vehicle->tractionControl && bot.vehicle->brakeAssist && bot.vehicle->steeringLimit &&
                    bot.vehicle->steeringAssist);
        EXPECT_EQ(bot.vehicle->steeringLimitRatio, 0.9f);
        // Mass follows the template at four fifths: 1200 gives 960 and 1500 gives 1200.
        EXPECT_FLOAT_EQ(bot.body->mass(), t.mass * 0.8f);
        EXPECT_FALSE(bot.body->isKinematic());
        // Health is halved and smoke starts at half of what remains: a template of 640 gives 320
        // and 160, one of 1000 gives 500 and 250.
        EXPECT_EQ(bot.dm->maxDamage, t.health * 0.5f);
        EXPECT_EQ(bot.dm->damageWhenSmokeStarts, RoundToInt(t.health * 0.25f));
        EXPECT_TRUE(bot.dm->isAI);
        // The damage model recorded the template's friction before the opponent's own.
        EXPECT_EQ(bot.dm->defaultTireFriction, t.friction);
        Frames(1);
        EXPECT_EQ(bot.object->GetComponent<VehicleDrivingInput>(), nullptr);  // removed
        // The car goes before the next pass, which spawns its own at the same spot.
        Destroy(bot.object);
        Frames(1);
    }
    // An opponent never reads a record file.
    EXPECT_EQ(log.Count("No existing profile for car"), 0);
}

// The tag and the layer spread differently. The tag goes to the root, its direct children and the
// listed detachable parts, while the layer also reaches grandchildren such as Body/Badge and
// WheelFL/Rim0. Effects is a direct child that takes the tag yet keeps the Default layer.
TEST_F(CarSetup, OpponentTagsAndLayersReachTheirLevelsOnly) {
    BuildArena();
    Car bot = SpawnCar(VariantType::Ai);
    EXPECT_EQ(bot.object->tag, "BodyAi");
    for (Transform* child : bot.object->transform().children()) EXPECT_EQ(child->gameObject().tag, "BodyAi");
    for (const auto& p : bot.dm->allDetachableParts) EXPECT_EQ(p->gameObject().tag, "BodyAi");
    Transform* body = bot.object->transform().Find("Body");
    EXPECT_EQ(body->gameObject().layer, Layers::BodyAi);
    EXPECT_EQ(body->Find("Badge")->gameObject().tag, "Untagged");       // deeper children keep their tag
    EXPECT_EQ(body->Find("Badge")->gameObject().layer, Layers::BodyAi);  // two levels down
    EXPECT_EQ(bot.object->transform().Find("Effects")->gameObject().layer, Layers::Default);  // not on BodyPlayer
    EXPECT_EQ(bot.Part("DoorLeft")->gameObject().layer, Layers::BodyAi);
    EXPECT_EQ(bot.Tire(0)->gameObject().layer, Layers::BodyAi);
    EXPECT_EQ(bot.object->transform().Find("WheelFL/Rim0")->gameObject().layer, Layers::BodyAi);
}

// One level and one percentage serve for speed, force and health alike; the last three fields are
// the values expected on the spawned car.
struct UpgradeCase {
    int level;
    float perc;
    float speed, force, health;
};

class Upgrades : public VehicleTest, public ::testing::WithParamInterface<UpgradeCase> {};

// The smoke threshold stays tied to the template's health, so an upgraded car begins to smoke at a
// smaller share of its own: 480 of 640 is three quarters, but 480 of 928 is only about half.
TEST_P(Upgrades, PlayerCarGetsLinearUpgradesAndSmokesAtThreeQuartersOfTemplateHealth) {
    const UpgradeCase c = GetParam();
    BuildArena();
    // The selection has to be in place before the spawn, because the upgraded values are checked
    // as soon as SpawnCar returns.
    SelectVehicle(c.level, c.perc, c.level, c.perc, c.level, c.perc);
    Car car = SpawnCar(VariantType::Player);
    EXPECT_EQ(car.pcm->activeType, VariantType::Player);
    EXPECT_EQ(car.pcm->currentSpeedForwardUpgradeIndex, c.level);
    // The percentage is kept as a fraction, 10 becoming 0.1, even at level 0, where it is
    // multiplied by zero and changes nothing.
    EXPECT_FLOAT_EQ(car.pcm->percentageHealth, c.perc * 0.01f);
    EXPECT_FLOAT_EQ(car.vehicle->maxSpeedForward, c.speed);
    EXPECT_FLOAT_EQ(car.vehicle->maxDriveForce, c.force);
    EXPECT_FLOAT_EQ(car.dm->maxDamage, c.health);
    EXPECT_EQ(car.dm->damageWhenSmokeStarts, 480);  // 0.75 × the template's 640, whatever the upgrade
    EXPECT_EQ(car.pcm->defaultTireFriction, 1.6f);
    EXPECT_EQ(car.object->tag, "BodyPlayer");
    EXPECT_FALSE(car.dm->isAI);
    EXPECT_FALSE(car.body->isKinematic());
    EXPECT_EQ(log.Count("APPLYING NEW UPGRADE VALUES"), 1);
    EXPECT_EQ(log.Count(fmt::format("NEW maxSpeedForward: {}", c.speed)), 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, Upgrades,
                         ::testing::Values(UpgradeCase{0, 10.f, 40.f, 4000.f, 640.f},   // level 0 ignores the percentage
                                           UpgradeCase{2, 10.f, 48.f, 4800.f, 768.f},   // 40 + 40 × 0.1 × 2
                                           UpgradeCase{3, 15.f, 58.f, 5800.f, 928.f}));  // per level, not compounded

TEST_F(CarSetup, PlayerCarDrivesOnlyWhileAMatchRuns) {
    // The arena is built without a running match, so full throttle on an enabled input must still
    // leave the car's throttle at 0 until inGame is set.
    BuildArena(false);
    Car car = SpawnCar(VariantType::Player);
    car.pcm->vehicleStandardInput->SetEnabled(true);  // as at "GO!"
    Input::Get().SetAxis("Vertical", 1.f);
    Frames(2);
    EXPECT_EQ(car.vehicle->throttleInput, 0.f);
    gm->inGame = true;
    Frames(2);
    EXPECT_EQ(car.vehicle->throttleInput, 1.f);
    // The input object is shared, so the held axis would otherwise carry over into later tests.
    // The checks above are EXPECTs, which do not return early, so a failed one still gets here.
    Input::Get().Reset();
}

// No vehicle is selected before the spawn, so there is no upgrade to apply: setup logs the lack
// and leaves the template's 40 and 640 in place.
TEST_F(CarSetup, PlayerCarWithoutVehicleListsKeepsTheTemplateValues) {
    BuildArena();
    Car car = SpawnCar(VariantType::Player);
    EXPECT_EQ(car.vehicle->maxSpeedForward, 40.f);
    EXPECT_EQ(car.dm->maxDamage, 640.f);
    EXPECT_GE(log.Count("no selected vehicle profile"), 1);
}

// Three cars share the name Rocket, which picks the record file, so each spawn meets the state the
// previous step left: no file, a saved record, then a cut-off one. They stand 10 apart because the
// earlier ones are still there.
TEST_F(CarSetup, PlayerRecordIsReadFromItsFileOrDefaulted) {
    BuildArena();
    Car fresh = SpawnCar(VariantType::Player, {0, 0.5f, 0}, 0.f, "Rocket");
    EXPECT_EQ(log.Count("No existing profile for car"), 1);
    EXPECT_EQ(fresh.pcm->profile, CarProfile::CreateDefault());
    EXPECT_FALSE(DataManager::FileExists(PlayerListBase::ProfileBaseDir(), "Rocket"));  // the default is not written

    CarProfile saved = CarProfile::CreateDefault();
    saved.hoodPart.index = 2;
    saved.bodyPart.color = "0.5,0.1,0.1,1";
    // Saved through the first car and read by the second, so the comparison below covers the whole
    // trip to the file and back.
    ASSERT_TRUE(fresh.pcm->SaveProfile(saved));
    Car again = SpawnCar(VariantType::Player, {10, 0.5f, 0}, 0.f, "Rocket");
    EXPECT_EQ(again.pcm->profile, saved);

    // A record that does not read gives the default record, not an empty one; the file is kept aside.
    const std::filesystem::path file = std::filesystem::path(DataManager::GetFullPath(PlayerListBase::ProfileBaseDir())) / "Rocket.json";
    { std::ofstream(file) << "{ \"speedForward\": "; }
    // The stream that wrote the broken text was a temporary, closed at the end of its statement,
    // so the file is complete on disk before this car reads it.
    Car broken = SpawnCar(VariantType::Player, {20, 0.5f, 0}, 0.f, "Rocket");
    EXPECT_EQ(broken.pcm->profile, CarProfile::CreateDefault());
    EXPECT_EQ(log.Count("record of Rocket could not be read"), 1);
    // Counted by prefix, so whatever follows "corrupt" in the file name does not matter; exactly
    // one copy may be set aside.
    int asideFiles = 0;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        asideFiles += e.path().filename().string().starts_with("Rocket.json.corrupt") ? 1 : 0;
    EXPECT_EQ(asideFiles, 1);
}

TEST_F(CarSetup, ShowroomCarStandsStillWithoutDamage) {
    BuildArena();
    Car show = SpawnCar(VariantType::Showroom);
    EXPECT_EQ(show.pcm->activeType, VariantType::Showroom);
    EXPECT_EQ(show.object->tag, "DummyCar");
    EXPECT_EQ(show.object->transform().Find("Body")->gameObject().tag, "Untagged");  // the root only
    EXPECT_TRUE(show.body->isKinematic());
    EXPECT_FALSE(show.vehicle->enabled());
    EXPECT_FALSE(show.dm->enabled());
    EXPECT_TRUE(show.object->GetComponent<CustomizationManager>()->enabled());
    EXPECT_TRUE(show.pcm->particleManager->enabled());
    const glm::vec3 start = show.object->transform().position();
    Seconds(1.f);
    // Exact equality is intended: a kinematic body is not moved by gravity or contacts, so even a
    // slight settling onto the floor would be a failure.
    EXPECT_EQ(show.object->transform().position(), start);
}

TEST_F(CarSetup, InitRunsOncePerCopy) {
    BuildArena();
    Car car = SpawnCar(VariantType::Ai);
    // Asks for a different type on purpose, so that a second setup would show in activeType. The
    // health must also stay at 320, half of the template's 640.
    car.pcm->Init(VariantType::Player);
    EXPECT_EQ(car.pcm->activeType, VariantType::Ai);
    EXPECT_EQ(car.dm->maxDamage, 320.f);  // not halved twice
    EXPECT_EQ(log.Count("already set up"), 1);
}

TEST_F(CarSetup, CopyWithoutInitStaysInertOutsideTestArenas) {
    BuildArena();
    // Instantiated directly instead of through SpawnCar, so nothing calls Init. It starts 3 units
    // up, where a body left to gravity would visibly drop within the second that follows.
    GameObject* car = Instantiate(*Prototype(), {0, 3, 0}, glm::quat(1, 0, 0, 0));
    Seconds(1.f);
    auto* pcm = car->GetComponent<PlayerCarManager>();
    EXPECT_FALSE(pcm->initialised());
    EXPECT_TRUE(car->GetComponent<Rigidbody>()->isKinematic());
    EXPECT_FALSE(car->GetComponent<VehiclePhysics>()->enabled());
    EXPECT_NEAR(car->transform().position().y, 3.f, 1e-5f);
}

TEST_F(CarSetup, CarInTheTestingArenaSetsItselfUpAsThePlayers) {
    engine->scenes().SetBuildList({{"Testing", "scenes/Testing.json"}});
    ASSERT_TRUE(engine->scenes().LoadSceneNow(0));
    // The car comes with the scene and no test code calls Init on it; these frames give it the
    // chance to set itself up.
    Frames(2);
    PlayerCarManager* pcm = nullptr;
    // There is no Car handle from SpawnCar here, so the manager is looked up among the scene's
    // root objects; one on a deeper object would not be found.
    for (GameObject* o : engine->scenes().activeScene().rootObjects())
        if (auto* p = o->GetComponent<PlayerCarManager>()) pcm = p;
    ASSERT_NE(pcm, nullptr);
    EXPECT_TRUE(pcm->initialised());
    EXPECT_EQ(pcm->activeType, VariantType::Player);
    EXPECT_EQ(log.Count("Player variant init in Testing scene...."), 1);
    EXPECT_EQ(log.Count("Player variant LoadProfile() in Testing scene...."), 1);
    EXPECT_FALSE(pcm->gameObject().GetComponent<Rigidbody>()->isKinematic());
}

TEST_F(CarSetup, CopiedTemplateKeepsItsReferencesInsideTheCopy) {
    BuildArena();
    Car car = SpawnCar(VariantType::Player);
    ASSERT_EQ(car.dm->mainVehicleColliders.size(), 1u);
    // Compares addresses, not names: a reference still pointing at the template's Body would have
    // the same name but be a different object.
    EXPECT_EQ(&car.dm->mainVehicleColliders[0]->gameObject(), &car.object->transform().Find("Body")->gameObject());
    // The material, unlike the collider, is expected to be the very same shared asset and not a
    // copy of its own.
    EXPECT_EQ(car.dm->mainVehicleColliders[0]->sharedMaterial(), refs->carPhyMat);
    EXPECT_EQ(car.dm->allDetachableParts.size(), 8u);
    EXPECT_EQ(car.dm->allDetachableTires.size(), 4u);
    for (const auto& t : car.dm->allDetachableTires) {
        ASSERT_TRUE(t->colliderForImpactEvents);
        // Checks ancestry, since a tyre's impact collider may sit at any depth below the car's
        // root.
        EXPECT_TRUE(t->colliderForImpactEvents->transform().IsChildOf(car.object->transform()));
    }
    for (const auto& p : car.dm->allDetachableParts) {
        ASSERT_TRUE(p->meshCollider);
        EXPECT_TRUE(p->meshCollider->convex());
        EXPECT_EQ(p->meshCollider->sharedMaterial(), refs->carPhyMat);
    }
    EXPECT_EQ(car.dm->defaultTireWidth, 0.25f);
    EXPECT_EQ(car.dm->defaultMaxSlip, 6.f);
    ASSERT_TRUE(car.pcm->vehicleDamage);
    EXPECT_TRUE(car.pcm->vehicleDamage->enabled());
    EXPECT_EQ(car.pcm->tier, Tier::Tier2);
}

}  // namespace
}  // namespace cy::vehicletest
