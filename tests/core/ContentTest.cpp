/*
 * Loads templates and scenes from the test content folder and checks the objects built from them.
 * Templates go through LoadTemplate and Instantiate, inline descriptions through BuildObject, and
 * scenes through the engine's scene list. Much of the checking concerns references: those to
 * something inside the copied hierarchy must lead to the copy's own part, while those to something
 * outside keep their target.
 */
#include <gtest/gtest.h>

#include "CoreTestTypes.h"
#include "platform/core/Content.h"

using namespace cy;
using cytest::Sample;

namespace {

const std::string kContent = std::string(CRASHYARD_TEST_SOURCE_DIR) + "/content";

// The content root is set outside the engine object, so TearDown puts the normal folder back for
// tests that run afterwards. The engine is a member and therefore exists before SetUp and until
// after TearDown.
struct ContentTest : ::testing::Test {
    Engine engine;
    void SetUp() override { SetContentRoot(kContent); }
    void TearDown() override { SetContentRoot(CRASHYARD_CONTENT_DIR); }
};

TEST_F(ContentTest, TemplateFieldsAndInnerReferences) {
    GameObject* proto = LoadTemplate("Test/Crate");
    ASSERT_NE(proto, nullptr);
    EXPECT_FALSE(proto->activeInHierarchy()) << "templates wait inactive";
    GameObject* copy = Instantiate(*proto, {5, 0, 0}, glm::quat(1, 0, 0, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->activeInHierarchy());
    auto* s = copy->GetComponent<Sample>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 3);
    EXPECT_EQ(s->label, "crate");
    EXPECT_EQ(s->colour, cytest::Colour::Blue);
    ASSERT_EQ(s->tunings.size(), 2u);
    EXPECT_FLOAT_EQ(s->tunings[0].grip, 0.5f);
    EXPECT_EQ(s->tunings[1].level, 2);
    EXPECT_FLOAT_EQ(s->tunings[1].grip, 1.f) << "missing keys keep their defaults";
    Transform* lid = copy->transform().Find("Lid");
    ASSERT_NE(lid, nullptr);
    EXPECT_EQ(s->anchor.get(), lid) << "references inside a copy point into the copy";
    // The lid's Sample refers to itself in the template, so in the copy it must refer to the
    // copied Sample and not to the template's.
    EXPECT_EQ(lid->GetComponent<Sample>()->other.get(), lid->GetComponent<Sample>());
    EXPECT_NEAR(lid->position().y, 1.f, 1e-5f);
    // The lid sits 1 above its parent, and the copy was placed at x = 5 without rotation, so its
    // world position has y = 1 and x = 5.
    EXPECT_NEAR(lid->position().x, 5.f, 1e-5f);
}

TEST_F(ContentTest, TemplateInheritanceOverridesFieldsAndDescendants) {
    GameObject* big = LoadTemplate("Test/BigCrate");
    ASSERT_NE(big, nullptr);
    GameObject* copy = Instantiate(*big);
    auto* s = copy->GetComponent<Sample>();
    EXPECT_EQ(s->count, 9);
    EXPECT_EQ(s->label, "crate") << "inherited";
    // The derived template switches off a child it inherits, and the anchor checked below still
    // leads to that same child.
    EXPECT_FALSE(copy->transform().Find("Lid")->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(copy->transform().localScale().x, 2.f);
    EXPECT_EQ(s->anchor.get(), copy->transform().Find("Lid"));
}

TEST_F(ContentTest, CopyOfALiveObjectKeepsOutsideReferences) {
    GameObject* outside = CreateGameObject("Outside");
    GameObject* car = CreateGameObject("Car");
    GameObject* wheel = CreateGameObject("Wheel", &car->transform());
    auto* s = car->AddComponent<Sample>();
    s->target = Ref<GameObject>(outside);
    // The wheel is a child of the car, so this reference must be redirected in the copy, unlike
    // the one to `outside`.
    s->anchor = Ref<Transform>(&wheel->transform());
    s->speed = 12.5f;
    GameObject* copy = Instantiate(*car);
    auto* cs = copy->GetComponent<Sample>();
    EXPECT_EQ(cs->target.get(), outside);
    EXPECT_EQ(cs->anchor.get(), copy->transform().GetChild(0));
    EXPECT_NE(cs->anchor.get(), &wheel->transform());
    EXPECT_FLOAT_EQ(cs->speed, 12.5f);
    EXPECT_EQ(copy->name, "Car(Clone)");
}

TEST_F(ContentTest, ErrorsNameTheFileTheObjectAndTheField) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadTemplate("Test/BadField"), nullptr);
    EXPECT_EQ(LoadTemplate("Test/Missing"), nullptr);
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("BadField.json"), std::string::npos) << out;
    EXPECT_NE(out.find("Broken/Wheel"), std::string::npos) << out;
    EXPECT_NE(out.find("Sample.speed"), std::string::npos) << out;
    // Both failed loads must clean up after themselves: objects left from the half-built BadField
    // template would raise this count.
    EXPECT_EQ(engine.liveObjectCount(), 1u) << "only the template holder is left";

    std::string error;
    Json bad = Json::parse(R"({"name": "X", "components": [{"type": "NoSuchThing"}]})");
    EXPECT_EQ(BuildObject(bad, "inline", nullptr, &error), nullptr);
    EXPECT_NE(error.find("NoSuchThing"), std::string::npos);
    Json badRef = Json::parse(R"({"name": "Y", "components": [{"type": "Sample", "target": "Nope"}]})");
    EXPECT_EQ(BuildObject(badRef, "inline", nullptr, &error), nullptr);
    // `error` still holds the earlier message at this point, so the search is for the quoted name
    // that only the bad reference can produce.
    EXPECT_NE(error.find("'Nope'"), std::string::npos) << error;
}

TEST_F(ContentTest, ScenesLoadByIndexOrNameAndPersistentObjectsStay) {
    engine.scenes().SetBuildList({{"Boot", ""}, {"Yard", "scenes/Yard.json"}});
    int loadedCalls = 0;
    std::string lastName;
    engine.scenes().Subscribe([&](Scene& s) {
        ++loadedCalls;
        lastName = s.name();
    });
    // Loads at once, so the scene can be inspected without running a frame. Index 1 is the second
    // entry of the build list, Yard.
    ASSERT_TRUE(engine.scenes().LoadSceneNow(1));
    EXPECT_EQ(engine.scenes().activeScene().name(), "Yard");
    EXPECT_EQ(engine.scenes().activeScene().buildIndex(), 1);
    auto* manager = FindFirstObjectOfType<Sample>();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->target);
    EXPECT_EQ(manager->target->name, "Top");
    ASSERT_TRUE(manager->prefab);
    EXPECT_EQ(manager->prefab->name, "Crate");

    GameObject* keeper = CreateGameObject("Keeper");
    DontDestroyOnLoad(keeper);
    // Handles are taken before the load because the raw `manager` pointer must not be used once
    // the old scene is gone.
    Ref<GameObject> keeperRef(keeper), managerObj(&manager->gameObject());
    engine.scenes().LoadScene("Boot");
    EXPECT_TRUE(managerObj) << "the load happens at the end of the frame";
    engine.RunFrames(1);
    EXPECT_FALSE(managerObj);
    EXPECT_TRUE(keeperRef);
    EXPECT_EQ(lastName, "Boot");
    // One call for Yard and one for Boot. Index 7 lies outside the two-entry list and is refused
    // afterwards.
    EXPECT_EQ(loadedCalls, 2);
    EXPECT_FALSE(engine.scenes().LoadScene(7));
}

}  // namespace
