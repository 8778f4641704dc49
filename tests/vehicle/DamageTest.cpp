// The damage model on cars in a real arena: processed impacts, impact cash, an opponent's
// single death and its removal, the explosion, repair, oil and projectile hits.

#include <gtest/gtest.h>

#include "VehicleTestSupport.h"
#include "match/ModeManager.h"
#include "platform/physics/Collision.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/tween/TweenManager.h"
#include "platform/vehicle/TyreEffects.h"
#include "platform/vehicle/VehicleAudio.h"
#include "ai/CanvasAI.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/vehicle/VehicleDamage.h"
#include "vehicle/ParticleManager.h"
#include "vehicle/WheelConfigurator.h"

namespace cy::vehicletest {
namespace {

using Damage = VehicleTest;

/// A processed impact as the car's VehiclePhysics reports it: a mean contact velocity whose
/// squared length is `s`, at the car's nose.
ProcessedImpact ImpactOfSquaredSpeed(float s) {
    ProcessedImpact i;
    i.localVelocity = {0.f, 0.f, -std::sqrt(s)};
    i.localPoint = {0.f, 0.2f, 2.f};
    i.worldPoint = i.localPoint;
    i.speed = std::sqrt(s);
    return i;
}

TEST(ImpactCash, FollowsTheTableWithHalvesToEven) {
    struct Case {
        float s;
        int cash;
    };
    for (const Case c : {Case{0.f, 0}, Case{43.f, 0}, Case{43.5f, 2}, Case{400.f, 13}, Case{401.f, 14},
                         Case{500.f, 18}, Case{1149.f, 41}, Case{1150.f, 56}, Case{2000.f, 91}, Case{2196.f, 100},
                         Case{5000.f, 100}, Case{std::nanf(""), 0}}) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(DamageManager::ImpactCash(c.s), c.cash);
    }
    // Halves go to the even neighbour: 82.5/33 = 2.5, 462/28 = 16.5, 1212/24 = 50.5.
    EXPECT_EQ(DamageManager::ImpactCash(82.5f), 3);
    EXPECT_EQ(DamageManager::ImpactCash(462.f), 16);
    EXPECT_EQ(DamageManager::ImpactCash(1212.f), 58);
}

TEST_F(Damage, ProcessedImpactsDamageAndPayThroughTheVehicleEvent) {
    BuildArena();
    Car player = SpawnCar(VariantType::Player);
    Car bot = SpawnCar(VariantType::Ai, {20, 0.5f, 0});
    struct Case {
        float s;
        int cash;
    };
    float damage = 0.f;
    int cash = 0;
    for (const Case c : {Case{43.f, 0}, Case{500.f, 18}, Case{2000.f, 91}, Case{5000.f, 100}}) {
        player.vehicle->onImpact.Dispatch(ImpactOfSquaredSpeed(c.s));
        damage += 7.f;
        cash += c.cash;
        EXPECT_EQ(player.dm->currentDamage, damage) << c.s;
        EXPECT_EQ(gm->currentSessionCash, cash) << c.s;
    }
    // Too slow to dent (at or below the minimum impact velocity): no damage, no cash.
    player.vehicle->onImpact.Dispatch(ImpactOfSquaredSpeed(1.f));
    EXPECT_EQ(player.dm->currentDamage, damage);

    bot.vehicle->onImpact.Dispatch(ImpactOfSquaredSpeed(5000.f));
    EXPECT_EQ(bot.dm->currentDamage, 16.f);
    EXPECT_EQ(gm->currentSessionCash, cash);  // only the player's hits pay
}

TEST_F(Damage, RealCrashDamagesBothCarsAndPaysThePlayer) {
    BuildArena();
    Car player = SpawnCar(VariantType::Player, {0, 0.5f, -10});
    Car bot = SpawnCar(VariantType::Ai, {0, 0.5f, 10}, 180.f);
    Seconds(0.5f);
    player.body->SetVelocity({0, 0, 12});
    bot.body->SetVelocity({0, 0, -12});
    Seconds(1.5f);
    // Each processed impact is 7 on the player and 16 on the opponent; parts hit add more.
    EXPECT_GE(player.dm->currentDamage, 7.f);
    EXPECT_GE(bot.dm->currentDamage, 16.f);
    EXPECT_GT(gm->currentSessionCash, 0);
}

TEST_F(Damage, DentsReachTheDrawnBody) {
    BuildArena();
    Car player = SpawnCar(VariantType::Player);
    Frames(1);  // the deformation component picks up the drawn meshes when it first runs
    auto* body = player.object->transform().Find("Body")->gameObject().GetComponent<MeshFilter>();
    ASSERT_NE(body, nullptr);
    ProcessedImpact hit = ImpactOfSquaredSpeed(400.f);
    hit.localPoint = {0.8f, 0.55f, 1.9f};  // the body's front top right corner (car frame)
    player.vehicle->onImpact.Dispatch(hit);
    Frames(1);
    ASSERT_TRUE(body->hasOwnCopy());
    float moved = 0.f;
    const auto& original = body->mesh.get()->vertices;
    for (std::size_t i = 0; i < original.size(); ++i)
        moved = std::max(moved, glm::length(body->sharedMesh()->vertices[i] - original[i]));
    EXPECT_NEAR(moved, 20.f * 0.02f, 1e-4f);  // impulse = velocity × multiplier 1 × 0.02
    EXPECT_EQ(player.dm->currentDamage, 7.f);
}

TEST_F(Damage, ImpactsPayNothingOutsideAMatchOrForNonTargetsInHitman) {
    BuildArena(false);
    Car player = SpawnCar(VariantType::Player);
    player.vehicle->onImpact.Dispatch(ImpactOfSquaredSpeed(5000.f));
    EXPECT_EQ(player.dm->currentDamage, 0.f);  // damage counts only while a match runs
    EXPECT_EQ(gm->currentSessionCash, 0);      // and so does the cash for it

    gm->inGame = true;
    auto* modes = CreateGameObject("ModeManager")->AddComponent<ModeManager>();
    modes->activeGameMode = GameMode::Hitman;
    player.vehicle->onImpact.Dispatch(ImpactOfSquaredSpeed(5000.f));
    EXPECT_EQ(player.dm->currentDamage, 7.f);
    EXPECT_EQ(gm->currentSessionCash, 0);
}

TEST_F(Damage, OpponentHitPastItsMaximumTwiceDiesOnce) {
    BuildArena();
    Car bot = SpawnCar(VariantType::Ai, {0, 0.5f, 0}, 0.f, "BOT_3");
    mode->opponentsGameObjects.emplace_back(bot.object);
    mode->currentAiCars = 1;
    minimap->RegisterNewMiniMapBlip(bot.object, BlipType::Enemy);
    ASSERT_EQ(minimap->blips.size(), 1u);
    const Ref<Blip> blip = minimap->blips[0].blip;
    ASSERT_TRUE(blip);
    Seconds(0.5f);

    bot.dm->AddDamage(400);  // maximum 320 (half the template's 640)
    bot.dm->AddDamage(500);
    EXPECT_TRUE(bot.dm->isAIDead);
    EXPECT_EQ(log.Count("Die BOT_3"), 1);
    EXPECT_EQ(bot.dm->currentDamage, 900.f);  // keeps counting; harmless
    EXPECT_TRUE(bot.pcm->particleManager->isPlayingFire);
    // 500 for the wreck and 50 for each of the four tyres the explosion throws off.
    EXPECT_EQ(gm->currentSessionCash, 500 + 4 * 50);
    ASSERT_EQ(bot.pcm->vehicleAudio->pending().size(), 1u);
    EXPECT_EQ(bot.pcm->vehicleAudio->pending()[0].clip, "car_explosion");

    // The wreck: heavy, gripless, on its body, denting easily.
    EXPECT_EQ(bot.body->mass(), 500.f);
    EXPECT_EQ(bot.vehicle->tireFriction, 0.f);
    EXPECT_EQ(bot.vehicle->maxDriveForce, 1.f);
    EXPECT_EQ(bot.vehicle->antiRoll, 0.f);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(bot.vehicle->IsWheelEnabled(i));
    EXPECT_EQ(bot.pcm->vehicleDamage->settings().multiplier, 3.f);
    EXPECT_EQ(bot.pcm->vehicleDamage->settings().minimumImpactVelocity, 0.1f);
    EXPECT_TRUE(blip->isDying());

    Seconds(9.f);
    EXPECT_TRUE(bot.object->activeSelf());
    EXPECT_EQ(minimap->blips.size(), 1u);
    bot.dm->AddDamage(100);  // a dead car still counts damage, and dies no more
    Seconds(1.5f);
    EXPECT_FALSE(bot.object->activeSelf());
    EXPECT_EQ(mode->destroyedAiVehicles, 1);
    EXPECT_TRUE(mode->opponentsGameObjects.empty());
    ASSERT_EQ(mode->spawnNumbers.size(), 1u);  // the removal asks for a replacement at once
    EXPECT_EQ(mode->currentAiCars, 1);         // 1 - 1 + the replacement
    EXPECT_EQ(gm->currentSessionCash, 700);
    Seconds(1.f);  // the greyed blip shrinks away after its 10 s
    EXPECT_TRUE(minimap->blips.empty());
    EXPECT_FALSE(blip);
    EXPECT_EQ(log.Count("Die BOT_3"), 1);
}

TEST_F(Damage, OpponentBarShowsWhatIsLeft) {
    BuildArena();
    refs->greenBarSprite = "bar_green";
    refs->yellowBarSprite = "bar_yellow";
    refs->redBarSprite = "bar_red";
    Car player = SpawnCar(VariantType::Player, {-10, 0.5f, 0});
    EXPECT_FALSE(player.pcm->canvasAI->gameObject().activeSelf());
    Car bot = SpawnCar(VariantType::Ai);
    CanvasAI& bar = *bot.pcm->canvasAI;
    EXPECT_TRUE(bar.gameObject().activeSelf());
    EXPECT_EQ(bar.sliderFill->fillAmount(), 1.f);
    struct Step {
        int damage;
        float left;
        const char* sprite;
    };
    for (const Step s : {Step{80, 240.f, "bar_green"}, Step{80, 160.f, "bar_yellow"}, Step{80, 80.f, "bar_yellow"},
                         Step{1, 79.f, "bar_red"}}) {
        bot.dm->AddDamage(s.damage);
        EXPECT_EQ(bar.aiSlider->maxValue(), 320.f);
        EXPECT_EQ(bar.aiSlider->value(), s.left);
        EXPECT_EQ(bar.sliderFill->sprite, s.sprite);
    }
    bot.dm->AddDamage(79);
    Seconds(0.6f);  // the bar shrinks away, then goes
    EXPECT_FALSE(bar.aiSlider->gameObject().activeSelf());
    // The wreck is rammed on (its own explosion did so already): its gone bar stays gone, the
    // shrinks still running end at nothing and no new one is set moving on it.
    Transform& barTransform = bar.aiSlider->transform();
    Seconds(0.6f);
    EXPECT_FALSE(TweenManager::Get()->IsTweening(&barTransform));
    EXPECT_EQ(barTransform.localScale(), glm::vec3(0.f));
    for (int hit = 0; hit < 3; ++hit) {
        bot.dm->AddDamage(16);
        EXPECT_FALSE(TweenManager::Get()->IsTweening(&barTransform));
        Seconds(0.2f);
    }
    EXPECT_FALSE(bar.aiSlider->gameObject().activeSelf());
    EXPECT_EQ(barTransform.localScale(), glm::vec3(0.f));
}

TEST_F(Damage, PlayerCarAtItsMaximumEndsTheMatchOnce) {
    BuildArena();
    Car player = SpawnCar(VariantType::Player);
    player.dm->AddDamage(635);
    player.vehicle->onImpact.Dispatch(ImpactOfSquaredSpeed(500.f));  // the wrecking hit still pays
    EXPECT_FALSE(gm->inGame);
    EXPECT_TRUE(gm->matchEnded());
    EXPECT_TRUE(player.pcm->particleManager->isPlayingFire);
    EXPECT_EQ(gm->currentSessionCash, 18);
    player.dm->AddDamage(100);
    player.vehicle->onImpact.Dispatch(ImpactOfSquaredSpeed(500.f));  // later hits neither damage nor pay
    EXPECT_EQ(player.dm->currentDamage, 642.f);
    EXPECT_EQ(gm->currentSessionCash, 18);
    EXPECT_EQ(log.Count("ignored, the match has already ended"), 0);
    EXPECT_EQ(log.Count("Die "), 0);
}

TEST_F(Damage, SmokeFollowsTheThreshold) {
    BuildArena();
    Car player = SpawnCar(VariantType::Player);
    ParticleManager& fx = *player.pcm->particleManager;
    EXPECT_FALSE(fx.isPlayingSmoke);
    player.dm->AddDamage(479);
    EXPECT_FALSE(fx.isPlayingSmoke);
    player.dm->AddDamage(1);  // 480 = 0.75 × 640
    EXPECT_TRUE(fx.isPlayingSmoke);
    player.dm->Repair(100);
    Seconds(2.1f);
    EXPECT_FALSE(fx.isPlayingSmoke);
}

TEST_F(Damage, ExplosionStripsEveryPartAndTyreAndThrowsNearbyBodiesOnce) {
    BuildArena();
    Car bot = SpawnCar(VariantType::Ai);
    GameObject* nearBox = CreateGameObject("NearCrate");
    nearBox->transform().SetPosition({10, 0.5f, 0});
    nearBox->AddComponent<BoxCollider>();
    nearBox->AddComponent<Rigidbody>()->SetMass(50.f);
    GameObject* farBox = CreateGameObject("FarCrate");
    farBox->transform().SetPosition({40, 0.5f, 0});
    farBox->AddComponent<BoxCollider>();
    farBox->AddComponent<Rigidbody>()->SetMass(50.f);
    Seconds(1.f);

    std::vector<GameObject*> parts;
    for (const auto& p : bot.dm->allDetachableParts) parts.push_back(&p->gameObject());
    bot.dm->AddDamage(320);
    EXPECT_EQ(bot.dm->countOfAllowedDetachedTires, 999);
    EXPECT_EQ(bot.TiresOff(), 4);
    EXPECT_EQ(bot.dm->countOfDetachedTires, 4);
    for (GameObject* part : parts) {
        SCOPED_TRACE(part->name);
        EXPECT_EQ(part->transform().parent(), nullptr);
        EXPECT_EQ(part->layer, Layers::CollidesWithMapOnly);
        ASSERT_NE(part->GetComponent<Rigidbody>(), nullptr);
        EXPECT_FALSE(part->GetComponent<Rigidbody>()->detectCollisions());
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(bot.Tire(i)->instantiatedTire);
        EXPECT_EQ(bot.Tire(i)->instantiatedTire->layer, Layers::CollidesWithMapOnly);
        EXPECT_EQ(bot.Tire(i)->instantiatedTireRigidBody->mass(), 12.f);
        const int rim = bot.Tire(i)->wheelConfigurator->currentWheelIndex;  // the opponent's random rim
        EXPECT_FALSE(bot.Tire(i)->transform().GetChild(rim)->gameObject().activeSelf());  // hidden on the car
    }
    const int cash = gm->currentSessionCash;
    Frames(1);
    for (GameObject* part : parts) {
        EXPECT_EQ(part->GetComponent<DetachablePart>(), nullptr);
        EXPECT_EQ(part->GetComponent<HingeJoint>(), nullptr);
    }
    EXPECT_GT(glm::length(nearBox->GetComponent<Rigidbody>()->velocity()), 1.f);
    EXPECT_LT(glm::length(farBox->GetComponent<Rigidbody>()->velocity()), 0.01f);

    // A second explosion (a meteorite on the wreck) finds the parts gone and does nothing.
    nearBox->GetComponent<Rigidbody>()->SetVelocity({0, 0, 0});
    Frames(1);
    bot.dm->ExplodeParts();
    Frames(1);
    EXPECT_EQ(gm->currentSessionCash, cash);
    EXPECT_LT(glm::length(nearBox->GetComponent<Rigidbody>()->velocity()), 0.5f);

    Seconds(5.f);  // thrown parts and flying tyres are gone after 5 s
    EXPECT_FALSE(bot.Tire(0)->instantiatedTire);
}

TEST_F(Damage, RepairNeverGoesBelowZeroAndKeepsTheSmallWheel) {
    BuildArena();
    Car player = SpawnCar(VariantType::Player);
    Seconds(0.5f);
    player.dm->AddDamage(60);
    player.Tire(1)->Detach(true);
    EXPECT_FLOAT_EQ(player.vehicle->WheelRadius(1), 0.35f * 0.75f);
    DetachablePart* roof = player.Part("Roof");
    roof->Detach();
    Seconds(1.f);

    player.dm->Repair(100);
    EXPECT_EQ(player.dm->currentDamage, 0.f);
    EXPECT_TRUE(player.pcm->vehicleDamage->repairing());
    EXPECT_FALSE(player.Tire(1)->detached);
    EXPECT_EQ(player.Tire(1)->totalHealth, 100);
    EXPECT_EQ(player.dm->countOfDetachedTires, 0);
    EXPECT_FLOAT_EQ(player.vehicle->WheelRadius(1), 0.35f * 0.75f);  // the wheel stays small
    EXPECT_TRUE(player.object->transform().Find("WheelFR/Rim0")->gameObject().activeSelf());
    EXPECT_FALSE(roof->detached);
    EXPECT_EQ(roof->transform().parent(), &player.object->transform());
    EXPECT_EQ(roof->transform().localPosition(), roof->initialLocalPos);
    EXPECT_EQ(roof->gameObject().layer, Layers::BodyPlayer);
    Seconds(2.1f);
    EXPECT_FALSE(player.pcm->vehicleDamage->repairing());
    EXPECT_EQ(roof->GetComponent<Rigidbody>(), nullptr);

    // The fallen roof's old 5 s switch-off does not reach it once it is back on.
    Seconds(3.f);
    EXPECT_TRUE(roof->gameObject().activeSelf());
}

TEST_F(Damage, OilLastsTwoRealSecondsAndDoesNotStack) {
    BuildArena();
    Car bot = SpawnCar(VariantType::Ai);
    TyreEffects& fx = *bot.pcm->vehicleTireEffects;
    Time::SetTimeScale(0.5f);  // game time runs slow; the oil does not
    const float start = Time::unscaledTime();
    bot.dm->Oiled();
    EXPECT_TRUE(bot.dm->affectedByOil);
    EXPECT_EQ(bot.vehicle->tireFriction, 0.1f);
    EXPECT_FLOAT_EQ(fx.markWidth, 0.375f);
    EXPECT_EQ(fx.minSlip, 0.f);
    EXPECT_EQ(fx.maxSlip, 1.f);
    EXPECT_EQ(log.Count("OILED :: "), 1);
    while (Time::unscaledTime() < start + 1.f) Frames(1);
    bot.dm->Oiled();  // neither restarts nor prolongs
    EXPECT_EQ(log.Count("OILED :: "), 1);
    while (Time::unscaledTime() < start + 1.98f) Frames(1);
    EXPECT_TRUE(bot.dm->affectedByOil);
    while (Time::unscaledTime() < start + 2.04f) Frames(1);
    EXPECT_FALSE(bot.dm->affectedByOil);
    // The friction recorded by the damage model's set-up: the template's, not the 1.3.
    EXPECT_EQ(bot.vehicle->tireFriction, 1.6f);
    EXPECT_EQ(fx.markWidth, 0.25f);
    EXPECT_EQ(fx.minSlip, 2.f);
    EXPECT_EQ(fx.maxSlip, 6.f);
    Time::SetTimeScale(1.f);
}

/// Stands in for the weapon kit's projectile: hands its hit to the damage model first, then
/// explodes (goes away) on its first contact.
struct ShellResult {
    bool exploded = false;
    bool hitCar = false;
};
class TestShell : public Component {
public:
    int damage = 40;
    ShellResult* result = nullptr;
    void OnCollisionEnter(const Collision& c) override {
        if (result->exploded) return;
        result->exploded = true;
        result->hitCar = c.gameObject && DamageManager::OnProjectileHit(*c.gameObject, damage);
        Destroy(&gameObject());
    }
};

TEST_F(Damage, ProjectilesDamageTheCarTheyHit) {
    BuildArena();
    Car bot = SpawnCar(VariantType::Ai);
    GameObject* hull = CreateGameObject("WarMachineHull");
    hull->transform().SetPosition({-10, 1, 0});
    hull->AddComponent<BoxCollider>()->SetSize({1, 2, 4});
    Seconds(0.5f);
    auto fire = [&](glm::vec3 from, glm::vec3 velocity, ShellResult* result) {
        GameObject* shell = CreateGameObject("Shell");
        shell->transform().SetPosition(from);
        shell->AddComponent<SphereCollider>()->SetRadius(0.1f);
        auto* rb = shell->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetVelocity(velocity);
        shell->AddComponent<TestShell>()->result = result;
    };
    ShellResult atCar, atHull;
    fire({0, 0.6f, -6}, {0, 0, 30}, &atCar);
    fire({-4, 1, 0}, {-30, 0, 0}, &atHull);
    Seconds(0.5f);
    EXPECT_TRUE(atCar.exploded && atCar.hitCar);
    EXPECT_TRUE(atHull.exploded);
    EXPECT_FALSE(atHull.hitCar);
    EXPECT_GE(bot.dm->currentDamage, 40.f);
}

}  // namespace
}  // namespace cy::vehicletest
