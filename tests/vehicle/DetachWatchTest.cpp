// The headless runner's count of parts and tyres knocked off, fed by the pieces' own
// notifications: what counts (each time a piece is seen come off), what does not (a piece
// off and back, or gone with its wreck, within one frame; a piece already off when its car is
// first seen), and that no handler outlives the watch or the car.

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "VehicleTestSupport.h"
#include "modes/HeadlessMatch.h"

namespace cy::vehicletest {
namespace {

class DetachCount : public VehicleTest {
public:  // the table's cases drive the fixture
    std::optional<DetachWatch> watch;
    int parts = 0;
    int tires = 0;

    /// Frames of one physics step, each followed by the watch's look, as the runner does.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            if (watch) watch->Update(parts, tires);
        }
    }

    /// A hit on the front bumper that takes it off (its threshold lowered so one hit does).
    void KnockBumperOff(Car& car) {
        DetachablePart& bumper = *car.Part("BumperFront");
        bumper.hitTreshold = 1;
        bumper.currentHitCount = 1;
        const glm::vec3 nose = car.object->transform().TransformPoint({0.f, 0.15f, 2.17f});
        const glm::vec3 from = nose + glm::vec3(0, 0, 1.2f);
        GameObject* box = Throw("Box", from, glm::normalize(nose - from) * 8.f, 5.f, glm::vec3(0.3f));
        for (int i = 0; i < 30 && !bumper.detached; ++i) Step();
        Destroy(box);
        ASSERT_TRUE(bumper.detached) << "the hit did not land";
    }
    /// Kills an opponent: it explodes, throwing every tyre and its parts.
    static void Wreck(Car& car) { car.dm->AddDamage(car.dm->maxDamage * 2.f); }
};

TEST_F(DetachCount, EachPieceCountsWhenSeenComingOff) {
    BuildArena();
    using Play = std::function<void(DetachCount&, Car&)>;
    struct Case {
        const char* name;
        VariantType type;
        Play beforeSeen;  // runs before the watch first sees the car (may be empty)
        Play play;
        int parts, tires;
    };
    const Case cases[] = {
        {"a hit knocks a part off", VariantType::Player, {}, [](DetachCount& t, Car& c) { t.KnockBumperOff(c); }, 1,
         0},
        {"a wreck throws its tyres; the parts it takes along were never off", VariantType::Ai, {},
         [](DetachCount& t, Car& c) {
             c.Part("Hood")->Detach();
             t.Step();
             Wreck(c);
             t.Step(3);
         },
         1, 4},
        {"repaired, then off again: counted each time", VariantType::Player, {},
         [](DetachCount& t, Car& c) {
             c.Part("Roof")->Detach();
             c.Tire(2)->Detach(true);
             t.Step();
             c.dm->Repair(0.f);
             t.Step();
             c.Part("Roof")->Detach();
             c.Tire(2)->Detach(true);
             t.Step();
         },
         2, 2},
        {"off and back on within one frame is never seen off", VariantType::Player, {},
         [](DetachCount& t, Car& c) {
             c.Part("Roof")->Detach();
             c.Tire(1)->Detach(true);
             c.dm->Repair(0.f);
             t.Step(2);
         },
         0, 0},
        {"a part torn off by the blow that wrecks its car is gone before it is seen", VariantType::Ai, {},
         [](DetachCount& t, Car& c) {
             c.Part("Hood")->Detach();
             Wreck(c);
             t.Step(3);
         },
         0, 4},
        {"pieces off before the car is first seen are not counted, later ones are", VariantType::Player,
         [](DetachCount&, Car& c) {
             c.Part("Roof")->Detach();
             c.Tire(0)->Detach(true);
         },
         [](DetachCount& t, Car& c) {
             c.Part("Hood")->Detach();
             t.Step();
         },
         1, 0},
        {"a car destroyed with pieces off keeps its count", VariantType::Player, {},
         [](DetachCount& t, Car& c) {
             c.Part("Roof")->Detach();
             c.Tire(3)->Detach(true);
             t.Step();
             const Ref<GameObject> object(c.object);
             Destroy(c.object);
             t.Step(2);
             ASSERT_FALSE(object) << "the car outlived its frame";
         },
         1, 1},
    };

    float x = 0.f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Car car = SpawnCar(k.type, {x, 0.5f, 0});
        x += 40.f;  // out of reach of the last one's blast
        const Ref<GameObject> object(car.object);
        parts = tires = 0;
        if (k.beforeSeen) k.beforeSeen(*this, car);
        watch.emplace();
        watch->Register(car.object);
        Step(25);  // settled on its wheels
        k.play(*this, car);
        Step();
        EXPECT_EQ(parts, k.parts);
        EXPECT_EQ(tires, k.tires);
        watch.reset();  // its handlers go while the car may still be alive
        if (GameObject* o = object.get()) Destroy(o);
        Step();
    }
}

TEST_F(DetachCount, NoHandlerOutlivesTheWatchAndSeeingACarTwiceCountsOnce) {
    BuildArena();
    Car gone = SpawnCar(VariantType::Player, {-20, 0.5f, 0});
    Car kept = SpawnCar(VariantType::Ai, {20, 0.5f, 0});
    std::vector<Ref<GameObject>> opponents{Ref<GameObject>(kept.object)};
    watch.emplace();
    watch->RegisterCars(gone.object, opponents);
    watch->Register(kept.object);  // already seen
    DetachablePart& hood = *kept.Part("Hood");
    EXPECT_EQ(hood.onDetachedChanged.size(), 1u);

    // The watch keeps counting after a car it watched is gone.
    gone.Part("Roof")->Detach();
    Step();
    Destroy(gone.object);
    Step();
    hood.Detach();
    watch->RegisterCars(nullptr, opponents);
    Step();
    EXPECT_EQ(parts, 2);

    watch.reset();
    for (const Ref<DetachablePart>& p : kept.dm->allDetachableParts)
        EXPECT_TRUE(p->onDetachedChanged.empty()) << p->gameObject().name;
    for (const Ref<DetachableTire>& t : kept.dm->allDetachableTires) EXPECT_TRUE(t->onDetachedChanged.empty());
    Wreck(kept);  // its pieces tell nobody now
    Step(2);
    EXPECT_EQ(parts, 2);
    EXPECT_EQ(tires, 0);
}

}  // namespace
}  // namespace cy::vehicletest
