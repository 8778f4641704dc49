// Copies: a template's copy and a live object's copy hold exactly what the original holds,
// as building its written description would make them; failures leave nothing behind.

#include <gtest/gtest.h>

#include "CoreTestTypes.h"
#include "platform/core/Content.h"

using namespace cy;
using cytest::Recorder;
using cytest::Sample;

namespace {

const std::string kContent = std::string(CRASHYARD_TEST_SOURCE_DIR) + "/content";

// Tests compare hierarchies by their written text, so one string comparison covers names, fields,
// references and child order together. `engine` is created anew for each test, which keeps object
// counts independent.
struct CopyTest : ::testing::Test {
    Engine engine;
    void SetUp() override { SetContentRoot(kContent); }
    void TearDown() override { SetContentRoot(CRASHYARD_CONTENT_DIR); }

    /// The written form of `o` under the name `as`, with the outside targets it names.
    static std::string Written(GameObject& o, const std::string& as, std::size_t* externals = nullptr) {
        const std::string name = o.name;
        // The name is part of the written text and a copy is called "Car(Clone)", so the object is
        // renamed for the writing and then given its own name back. Two hierarchies can then be
        // compared under one common name.
        o.name = as;
        WriteContext w;
        const std::string text = SerializeHierarchy(o, w).dump();
        o.name = name;
        // The context is filled while the hierarchy is written, so the count has to be read after
        // that.
        if (externals) *externals = w.externals.size();
        return text;
    }

    /// A car-like hierarchy with every kind of field, references inside and between its
    /// parts, an inactive part, a switched-off component and a component type that is not
    /// copied. Rotations are exact unit quaternions so writing them changes nothing.
    GameObject* MakeCar() {
        GameObject* car = CreateGameObject("Car");
        car->tag = "Player";
        car->layer = 9;
        car->transform().SetLocalPosition({1.25f, 0.1f, -3.f});
        GameObject* body = CreateGameObject("Body", &car->transform());
        // The quaternion has w = 0 and y = 1, a half turn about the y axis.
        body->transform().SetLocalRotation(glm::quat(0.f, 0.f, 1.f, 0.f));
        body->transform().SetLocalScale({2.f, 0.5f, 1.f});
        GameObject* door = CreateGameObject("Door", &body->transform());
        GameObject* spare = CreateGameObject("Spare", &car->transform());
        spare->SetActive(false);
        car->AddComponent<Recorder>();
        auto* s = car->AddComponent<Sample>();
        s->count = 7;
        s->speed = 0.1f;
        s->flag = true;
        s->label = "a label longer than the short-string buffer";
        s->colour = cytest::Colour::Green;
        s->offset = {0.3f, -1.f, 1e-7f};
        s->numbers = {1, 2, 3};
        s->tuning = {0.25f, 4};
        s->tunings = {{0.5f, 1}, {2.f, 3}};
        s->anchor = Ref<Transform>(&door->transform());
        s->target = Ref<GameObject>(spare);
        // The door carries two Samples, so its component list is the transform at 0, `second` at 1
        // and `third` at 2. A reference restored by type alone would land on the wrong one.
        auto* second = door->AddComponent<Sample>();
        second->SetEnabled(false);
        second->other = Ref<Sample>(s);
        auto* third = door->AddComponent<Sample>();
        third->other = Ref<Sample>(second);
        // Closes a ring: the car's Sample refers to `third`, `third` to `second`, and `second`
        // back to the car's. Whatever order a copy creates components in, some reference points to
        // one that comes later.
        s->other = Ref<Sample>(third);
        return car;
    }
};

TEST_F(CopyTest, ATemplateCopyHoldsWhatTheTemplateHolds) {
    for (const char* path : {"Test/Crate", "Test/BigCrate"}) {
        GameObject* proto = LoadTemplate(path);
        ASSERT_NE(proto, nullptr) << path;
        // Written before any copy is made, so a copy that altered its template could not alter the
        // expected text along with it.
        const std::string expected = Written(*proto, "X");
        GameObject* first = Instantiate(*TemplateForCopy(path));
        GameObject* second = Instantiate(*TemplateForCopy(path));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(Written(*first, "X"), expected) << path;
        EXPECT_EQ(Written(*second, "X"), expected) << path << ": the second copy reuses the first's work";
        // Equal text does not prove separate objects, so this checks that each copy's anchor leads
        // to its own lid.
        EXPECT_NE(first->GetComponent<Sample>()->anchor.get(), second->GetComponent<Sample>()->anchor.get());
    }
}

TEST_F(CopyTest, ATemplateChangedForEditingIsCopiedAsChanged) {
    GameObject* proto = LoadTemplate("Test/Crate");
    ASSERT_NE(proto, nullptr);
    // Makes one copy before the edit, so that anything kept from the first copying would show up
    // as stale values in the next one.
    Instantiate(*TemplateForCopy("Test/Crate"));
    // The template is fetched through LoadTemplate again before it is edited, and the copy below
    // must then show the changes.
    proto = LoadTemplate("Test/Crate");
    proto->GetComponent<Sample>()->count = 42;
    proto->transform().Find("Lid")->gameObject().name = "Top";
    GameObject* copy = Instantiate(*TemplateForCopy("Test/Crate"));
    EXPECT_EQ(copy->GetComponent<Sample>()->count, 42);
    ASSERT_NE(copy->transform().Find("Top"), nullptr);
    // The anchor refers to the child itself and not to its old name, so it must survive the
    // renaming from Lid to Top.
    EXPECT_EQ(copy->GetComponent<Sample>()->anchor.get(), copy->transform().Find("Top"));
}

TEST_F(CopyTest, ALiveCopyIsWhatItsWrittenFormBuilds) {
    GameObject* car = MakeCar();
    car->GetComponent<Sample>()->target.reset();  // outside targets are not in a written form alone
    WriteContext w;
    const Json description = SerializeHierarchy(*car, w);
    ASSERT_TRUE(w.externals.empty());
    std::string error;
    GameObject* built = BuildObject(description, "description", nullptr, &error);
    ASSERT_NE(built, nullptr) << error;
    GameObject* copy = Instantiate(*car);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Car(Clone)");
    // The built object and the copy come from two separate routes, and both are held to the same
    // text. The next line ties that text to the original car.
    EXPECT_EQ(Written(*copy, "Car"), Written(*built, "Car"));
    EXPECT_EQ(Written(*copy, "Car"), Written(*car, "Car"));

    auto* s = copy->GetComponent<Sample>();
    Transform* door = copy->transform().Find("Body/Door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(s->anchor.get(), door) << "references inside point into the copy";
    // Index 2 follows the transform and the disabled Sample, which is where MakeCar put `third`.
    EXPECT_EQ(s->other.get(), door->gameObject().components()[2].get()) << "the third component, not the first Sample";
    EXPECT_FALSE(door->GetComponent<Sample>()->enabled());
    EXPECT_EQ(door->GetComponent<Sample>()->other.get(), s);
    EXPECT_FALSE(copy->transform().Find("Spare")->gameObject().activeSelf());
    EXPECT_EQ(copy->GetComponent<Recorder>(), nullptr) << "types that are not registered are not copied";
    EXPECT_EQ(copy->layer, 9);
    EXPECT_EQ(copy->tag, "Player");
}

TEST_F(CopyTest, ALiveCopyKeepsReferencesToOutsideAndToTemplates) {
    GameObject* car = MakeCar();
    GameObject* outside = CreateGameObject("Outside");
    auto* s = car->GetComponent<Sample>();
    // Replaces the reference to the spare part, which lies inside the car, with one to an object
    // outside it.
    s->target = Ref<GameObject>(outside);
    s->prefab = Ref<GameObject>(LoadTemplate("Test/Crate"));
    std::size_t externals = 0;
    const std::string expected = Written(*car, "Car", &externals);
    // One external is `outside` and the other is the crate template. References between the car's
    // own parts do not count.
    EXPECT_EQ(externals, 2u);
    GameObject* copy = Instantiate(*car);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<Sample>()->target.get(), outside);
    // The prefab field must still name the shared template, not a fresh copy of it.
    EXPECT_EQ(copy->GetComponent<Sample>()->prefab.get(), TemplateForCopy("Test/Crate"));
    EXPECT_EQ(Written(*copy, "Car"), expected);
}

TEST_F(CopyTest, ACopyPlacedInsideItsOriginalCopiesTheOriginalAsItWas) {
    GameObject* car = MakeCar();
    // Has to be taken before copying, because the new object becomes part of the car and would
    // appear in the car's text.
    const std::string expected = Written(*car, "Car");
    Transform* body = car->transform().Find("Body");
    GameObject* copy = Instantiate(*car, body);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transform().parent(), body);
    // The two children are Body and Spare, as in the original.
    EXPECT_EQ(copy->transform().childCount(), 2);
    // Only Door is under the copied Body. The original Body now has two children, Door and the
    // copy itself, so copying from the hierarchy while attaching to it would show up here.
    EXPECT_EQ(copy->transform().Find("Body")->childCount(), 1) << "the copy holds no copy of itself";
    EXPECT_EQ(Written(*copy, "Car"), expected);
}

TEST_F(CopyTest, ACopyThatCannotBeBuiltLeavesNothingAndSaysWhere) {
    GameObject* car = MakeCar();
    // The fault sits two levels below the root, so the message has to give the full path and the
    // parts above the door must not be left behind.
    car->transform().Find("Body/Door")->gameObject().layer = 40;
    const std::size_t before = engine.liveObjectCount();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Instantiate(*car), nullptr);
    // Both streams are joined, so the test does not depend on which one the message is written to.
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Car/Body/Door"), std::string::npos) << out;
    EXPECT_NE(out.find("unknown layer 40"), std::string::npos) << out;
    EXPECT_EQ(engine.liveObjectCount(), before);
}

}  // namespace
