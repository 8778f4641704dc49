// Body parts and tyres coming off under real hits: hit counting and the cool-down, the
// threshold drawn once, hinged panels that hang and then break off, tyres that wear only
// while the car smokes.

#include <gtest/gtest.h>

#include "VehicleTestSupport.h"
#include "match/ModeManager.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/MeshCollider.h"
#include "platform/vehicle/VehicleDamage.h"
#include "vehicle/HingeJointPart.h"

namespace cy::vehicletest {
namespace {

class Parts : public VehicleTest {
protected:
    /// Counts what lands on the car: processed impacts that dented (7 damage each on the
    /// player's car) and impact notifications.
    void Watch(Car& car) {
        car.pcm->vehicleDamage->onDeformed().Subscribe([this](const ProcessedImpact&, const glm::vec3&) { ++dents; });
        car.vehicle->onImpactCollider.Subscribe([this](const Collision&) { ++notifications; });
    }
    /// Damage the parts added (everything but the processed impacts).
    float PartDamage(const Car& car) const { return car.dm->currentDamage - 7.f * static_cast<float>(dents); }

    /// Throws a 5 kg box at `target` (world) from `from` and runs until `part` counted a new
    /// hit or `seconds` passed. Returns whether the hit was counted.
    bool HitPart(DetachablePart& part, glm::vec3 from, glm::vec3 target, float seconds = 0.6f, float speed = 8.f) {
        const int before = part.currentHitCount;
        GameObject* box = Throw("Box" + std::to_string(thrown++), from, glm::normalize(target - from) * speed, 5.f,
                                glm::vec3(0.3f));
        bool hit = false;
        for (int i = 0; i < static_cast<int>(seconds / 0.02f) && !hit; ++i) {
            Frames(1);
            hit = part.currentHitCount != before;
        }
        Destroy(box);  // out of the way of the next one
        return hit;
    }

    int dents = 0;
    int notifications = 0;
    int thrown = 0;
};

TEST_F(Parts, HitsWithinASecondAddDamageOnceAndThePartComesOffAfterItsThreshold) {
    BuildArena();
    Car car = SpawnCar(VariantType::Player);
    Watch(car);
    Seconds(0.5f);
    DetachablePart& bumper = *car.Part("BumperFront");
    const glm::vec3 nose = car.object->transform().TransformPoint({0.f, 0.15f, 2.17f});
    const glm::vec3 ahead = nose + glm::vec3(0, 0, 1.2f);

    // Three hits within a second: counted three times, damage for the first only.
    ASSERT_TRUE(HitPart(bumper, ahead, nose));
    EXPECT_GE(bumper.hitTreshold, 4);  // drawn at the car's first hit: 4..7 for the player
    EXPECT_LE(bumper.hitTreshold, 7);
    const int threshold = bumper.hitTreshold;
    const float first = PartDamage(car);
    EXPECT_GE(first, 18.f);
    EXPECT_LE(first, 39.f);
    ASSERT_TRUE(HitPart(bumper, ahead, nose));
    ASSERT_TRUE(HitPart(bumper, ahead, nose));
    EXPECT_TRUE(bumper.impacted);
    EXPECT_EQ(bumper.currentHitCount, 3);
    EXPECT_EQ(PartDamage(car), first);

    // Hits a second apart each add damage until the one after the threshold takes the part off.
    Seconds(1.f);
    float damage = PartDamage(car);
    while (bumper.currentHitCount < threshold) {
        ASSERT_TRUE(HitPart(bumper, ahead, nose));
        EXPECT_GT(PartDamage(car), damage) << "hit " << bumper.currentHitCount;
        damage = PartDamage(car);
        EXPECT_FALSE(bumper.detached);
        Seconds(1.f);
    }
    ASSERT_TRUE(HitPart(bumper, ahead, nose));
    EXPECT_EQ(bumper.currentHitCount, threshold + 1);
    EXPECT_TRUE(bumper.detached);
    EXPECT_EQ(PartDamage(car), damage);  // coming off adds nothing by itself
    EXPECT_EQ(bumper.hitTreshold, threshold);
    // A hinged bumper hangs on the car.
    EXPECT_NE(bumper.GetComponent<HingeJoint>(), nullptr);
    EXPECT_EQ(bumper.transform().parent(), &car.object->transform());

    // After a repair it comes off again at the same threshold + 1.
    car.dm->Repair(0.f);
    Seconds(1.5f);
    EXPECT_FALSE(bumper.detached);
    EXPECT_EQ(bumper.GetComponent<HingeJoint>(), nullptr);
    const glm::vec3 nose2 = car.object->transform().TransformPoint({0.f, 0.15f, 2.17f});
    const glm::vec3 ahead2 = nose2 + glm::vec3(0, 0, 1.2f);
    for (int hit = 1; hit <= threshold; ++hit) {
        ASSERT_TRUE(HitPart(bumper, ahead2, nose2));
        EXPECT_FALSE(bumper.detached);
        Seconds(1.f);
    }
    ASSERT_TRUE(HitPart(bumper, ahead2, nose2));
    EXPECT_TRUE(bumper.detached);
}

TEST_F(Parts, TheCoolDownLastsASecondOfGameTimeAndEndsWithThePartSwitchedOff) {
    BuildArena();
    Car car = SpawnCar(VariantType::Player);
    Seconds(0.5f);
    DetachablePart& hood = *car.Part("Hood");
    hood.impacted = true;
    hood.ImpactCooldown();
    Seconds(0.96f);
    EXPECT_TRUE(hood.impacted);
    Seconds(0.06f);
    EXPECT_FALSE(hood.impacted);

    // Switched off during the cool-down: it ends there, and switching on clears the flag.
    hood.impacted = true;
    hood.ImpactCooldown();
    hood.gameObject().SetActive(false);
    Seconds(2.f);
    EXPECT_TRUE(hood.impacted);
    hood.gameObject().SetActive(true);
    EXPECT_FALSE(hood.impacted);
}

TEST_F(Parts, HingedDoorSwingsOpenThenBreaksOffPayingFiftyAndDamagingFifty) {
    BuildArena();
    Car car = SpawnCar(VariantType::Player);
    Watch(car);
    Seconds(0.5f);
    DetachablePart& door = *car.Part("DoorLeft");
    auto doorCentre = [&] { return car.object->transform().TransformPoint({-0.95f, 0.2f, 0.3f}); };
    const glm::vec3 side = doorCentre() + glm::vec3(-1.2f, 0, 0);
    for (int i = 0; i < 10 && !door.detached; ++i) {
        HitPart(door, side, doorCentre());
        Seconds(1.f);
    }
    ASSERT_TRUE(door.detached);
    HingeJoint* hinge = door.GetComponent<HingeJoint>();
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->connectedBody(), car.body);
    EXPECT_EQ(hinge->axis(), glm::vec3(0, 0, 1));
    EXPECT_EQ(hinge->limits().min, 0.f);
    EXPECT_EQ(hinge->limits().max, 90.f);
    EXPECT_TRUE(hinge->enableCollision());
    EXPECT_GE(hinge->breakForce(), 4000.f);
    EXPECT_LE(hinge->breakForce(), 6500.f);
    EXPECT_GE(hinge->breakTorque(), 5000.f);
    EXPECT_LE(hinge->breakTorque(), 7500.f);
    EXPECT_EQ(door.GetComponent<Rigidbody>()->mass(), 10.f);
    Seconds(1.5f);
    EXPECT_GT(std::abs(hinge->angle()), 10.f) << "the door hangs open";

    // Heavy hits until the hinge gives.
    const int paidBefore = log.Count("Cash +50");
    bool broke = false;
    for (int shot = 0; shot < 10 && !broke; ++shot) {
        const glm::vec3 at = door.transform().position();
        GameObject* ram = Throw("Ram" + std::to_string(shot), at + glm::vec3(-2.f, 0, 0), {12.f, 0, 0}, 300.f,
                                glm::vec3(0.5f));
        Destroy(ram, 0.5f);
        for (int f = 0; f < 25 && !broke; ++f) {
            const float damageBefore = car.dm->currentDamage;
            const int dentsBefore = dents;
            Frames(1);
            if (door.transform().parent() == nullptr) {
                broke = true;
                EXPECT_EQ(car.dm->currentDamage - damageBefore - 7.f * static_cast<float>(dents - dentsBefore), 50.f);
            }
        }
    }
    ASSERT_TRUE(broke);
    EXPECT_EQ(log.Count("Cash +50"), paidBefore + 1);
    EXPECT_EQ(door.gameObject().layer, Layers::CollidesWithMapOnly);
    EXPECT_TRUE(door.detached);
    Frames(1);
    EXPECT_EQ(door.GetComponent<HingeJoint>(), nullptr);
    Seconds(5.f);
    EXPECT_FALSE(door.gameObject().activeSelf());
}

TEST_F(Parts, TyresWearOnlyWhileTheCarSmokesAndAtMostTwoComeOffByWear) {
    Prototype()->GetComponent<DamageManager>()->maxDamage = 100000.f;
    BuildArena(false);  // no match yet: the damage stays where the test puts it
    Car car = SpawnCar(VariantType::Player);
    Watch(car);
    Seconds(0.5f);
    auto pelt = [&](int boxes) {
        for (int i = 0; i < boxes; ++i) {
            // At the body's right flank, between the door and the rear wheel.
            const glm::vec3 flank = car.object->transform().TransformPoint({0.8f, 0.2f, -0.7f});
            Destroy(Throw("Pellet" + std::to_string(thrown++), flank + glm::vec3(0.5f, 0, 0), {-12.f, 0, 0}, 5.f,
                          glm::vec3(0.2f)),
                    0.09f);  // gone before the next one comes
            Frames(5);
        }
        Seconds(0.5f);
    };

    car.dm->currentDamage = static_cast<float>(car.dm->damageWhenSmokeStarts);  // at the threshold: not smoking
    pelt(40);
    ASSERT_GE(notifications, 34);  // enough to wear a smoking car's tyres off
    for (int i = 0; i < 4; ++i) EXPECT_EQ(car.Tire(i)->totalHealth, 100);

    gm->inGame = true;
    car.dm->currentDamage = static_cast<float>(car.dm->damageWhenSmokeStarts) + 1.f;
    const int start = notifications;
    pelt(60);
    ASSERT_GE(notifications - start, 45);  // more than enough
    EXPECT_EQ(car.TiresOff(), 2);
    EXPECT_EQ(car.dm->countOfDetachedTires, 2);
    EXPECT_EQ(log.Count("Cash +50"), 2);
    int small = 0;
    for (int i = 0; i < 4; ++i) {
        DetachableTire& t = *car.Tire(i);
        if (t.detached) {
            ++small;
            EXPECT_FLOAT_EQ(car.vehicle->WheelRadius(t.wheelIndex), 0.35f * 0.75f);
            ASSERT_TRUE(t.instantiatedTire);
            auto* mc = t.instantiatedTire->GetComponent<MeshCollider>();
            ASSERT_NE(mc, nullptr);
            EXPECT_EQ(mc->effectiveMaterial().bounciness, 0.85f);
        } else {
            EXPECT_LE(t.totalHealth, 1);  // worn out, but the allowance is used up
            EXPECT_FLOAT_EQ(car.vehicle->WheelRadius(t.wheelIndex), 0.35f);
        }
    }
    EXPECT_EQ(small, 2);
    Seconds(5.f);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(car.Tire(i)->instantiatedTire);  // worn tyres vanish after 5 s
}

TEST_F(Parts, InHitmanOnlyTheTargetsPartsPay) {
    BuildArena();
    auto* modes = CreateGameObject("ModeManager")->AddComponent<ModeManager>();
    modes->activeGameMode = GameMode::Hitman;
    Car player = SpawnCar(VariantType::Player);
    Car bot = SpawnCar(VariantType::Ai, {10, 0.5f, 0});
    player.Tire(0)->Detach();
    bot.Tire(0)->Detach();
    EXPECT_EQ(gm->currentSessionCash, 0);
    bot.dm->isTargetForHitmanGameMode = true;
    bot.Tire(1)->Detach();
    EXPECT_EQ(gm->currentSessionCash, 50);
    EXPECT_FALSE(player.Tire(0)->instantiatedTire->isDestroying());  // kept unless asked to go
}

}  // namespace
}  // namespace cy::vehicletest
