// Boot scene, shared scene references and the burst of effects.

#include <fstream>

#include <nlohmann/json.hpp>

#include "MatchTestSupport.h"
#include "match/Preloader.h"
#include "platform/audio/AudioSource.h"

namespace cy::matchtest {
namespace {

using SceneServices = MatchTest;

// Counts exact names among the roots of the active scene only. Copies made under a parent are not
// included, which the tests use to tell parented copies from loose ones.
int RootsNamed(Engine& e, const std::string& name) {
    int n = 0;
    for (const GameObject* o : e.scenes().activeScene().rootObjects()) n += o->name == name ? 1 : 0;
    return n;
}

struct Burst : SceneServices {
    GlobalReferences* refs = nullptr;
    GameObject* proto = nullptr;
    void SetUp() override {
        // The base set-up has to run first, since it creates the engine in which the objects below
        // are made.
        SceneServices::SetUp();
        refs = CreateGameObject("GlobalReferences")->AddComponent<GlobalReferences>();
        GameObject* holder = CreateGameObject("Templates");  // kept out of play, like loaded templates
        holder->SetActive(false);
        // The template itself stays switched on and is hidden only by its holder, so a copy made
        // outside the holder comes out active.
        proto = CreateGameObject("Spark", &holder->transform());
    }
};

TEST_F(Burst, CopiesComeOneByOneAroundThePoint) {
    const glm::vec3 at(10.f, 0.f, 5.f);
    // Ten copies, one per 0.5 s, within 5 units of the point: the first at 0 s and the last at 4.5
    // s.
    refs->MultipleObjectInstantiation(proto, at, 5.f, 10, 0.5f, nullptr);
    EXPECT_EQ(RootsNamed(*engine, "Spark(Clone)"), 1) << "the first at once";
    // By 2.52 s the copies from 0, 0.5, 1, 1.5, 2 and 2.5 s have come, which makes 6. The extra
    // 0.02 s keeps the sixth from hanging on rounding. Two more seconds pass 4.5 s and complete
    // the 10.
    engine->RunFor(2.52f);
    EXPECT_EQ(RootsNamed(*engine, "Spark(Clone)"), 6);
    engine->RunFor(2.f);
    EXPECT_EQ(RootsNamed(*engine, "Spark(Clone)"), 10);
    engine->RunFor(2.f);
    EXPECT_EQ(RootsNamed(*engine, "Spark(Clone)"), 10) << "copies are not removed, and no more come";
    for (const GameObject* o : engine->scenes().activeScene().rootObjects())
        if (o->name == "Spark(Clone)") {
            // The small margin absorbs float rounding for a copy placed right at the edge of the
            // radius.
            EXPECT_LE(glm::distance(o->transform().position(), at), 5.f + 1e-4f);
            EXPECT_TRUE(o->activeSelf());
        }
}

TEST_F(Burst, CountZeroMakesNothingAndRadiusZeroStaysOnThePoint) {
    refs->MultipleObjectInstantiation(proto, {1.f, 2.f, 3.f}, 1.f, 0, 0.1f);
    engine->RunFor(1.f);
    EXPECT_EQ(RootsNamed(*engine, "Spark(Clone)"), 0);
    // Four copies 0.1 s apart are finished at 0.3 s, well within the 0.5 s run.
    refs->MultipleObjectInstantiation(proto, {1.f, 2.f, 3.f}, 0.f, 4, 0.1f);
    engine->RunFor(0.5f);
    int n = 0;
    for (const GameObject* o : engine->scenes().activeScene().rootObjects())
        if (o->name == "Spark(Clone)") {
            ++n;
            // Exact comparison works here because a radius of 0 adds no offset to the point.
            EXPECT_EQ(o->transform().position(), glm::vec3(1.f, 2.f, 3.f));
        }
    EXPECT_EQ(n, 4);
}

TEST_F(Burst, CopiesRideWithTheParentAndSurviveItsRemoval) {
    GameObject* car = CreateGameObject("Car");
    car->transform().SetPosition({0.f, 0.f, 50.f});
    // Three copies, at 0, 0.5 and 1 s. Only the first is made while the car exists, so it becomes
    // the car's child at once.
    refs->MultipleObjectInstantiation(proto, {0.f, 0.f, 50.f}, 0.f, 3, 0.5f, &car->transform());
    ASSERT_EQ(car->transform().childCount(), 1);
    EXPECT_EQ(car->transform().GetChild(0)->position(), glm::vec3(0.f, 0.f, 50.f)) << "placed at the world point";
    car->transform().SetPosition({0.f, 0.f, 60.f});
    EXPECT_EQ(car->transform().GetChild(0)->position(), glm::vec3(0.f, 0.f, 60.f)) << "then moves with the car";
    // The first copy goes away with the car. The copies due at 0.5 and 1 s find no parent and
    // become roots, so 2 are counted after 1.1 s, not 3.
    Destroy(car);
    engine->RunFor(1.1f);
    EXPECT_EQ(RootsNamed(*engine, "Spark(Clone)"), 2) << "a parent gone meanwhile: still shown, unparented";
}

TEST_F(Burst, NoTemplateIsReported) {
    refs->MultipleObjectInstantiation(nullptr, {}, 1.f, 3, 0.1f);
    // Long enough for all three copies at 0, 0.1 and 0.2 s, so a single error shows that the call
    // is reported once and not once per copy.
    engine->RunFor(0.5f);
    EXPECT_EQ(log.Errors("without a template"), 1);
}

TEST_F(SceneServices, OneShotsInTheSameFrameAllPlay) {
    GameObject* o = CreateGameObject("GlobalReferences");
    auto* source = o->AddComponent<AudioSource>();
    auto* refs = o->AddComponent<GlobalReferences>();
    RegisterClip("test_beep", 2.f);
    // No source is assigned yet, so this request only logs a warning. It is not kept for later:
    // the count below is 2, not 3.
    refs->PlayOneShotAudio("test_beep");
    EXPECT_EQ(log.Count(spdlog::level::warn, "no 2D audio source"), 1);
    refs->globalAudioSource2d = Ref<AudioSource>(source);
    refs->PlayOneShotAudio("test_beep");
    refs->PlayOneShotAudio("test_beep");
    EXPECT_EQ(source->activeOneShotCount(), 2);
}

TEST_F(SceneServices, GlobalReferencesReadTheirContent) {
    std::string error;
    // The reference "." means the object that holds the component, so the source is found on the
    // same object.
    const Json j = Json::parse(R"({"name": "Refs", "components": [{"type": "AudioSource", "playOnAwake": false}, {"type": "GlobalReferences",
        "redBarSprite": "bar_red", "countdownDoneAC": "go", "globalAudioSource2d": ".", "carPhyMat": [0.4, 0.5, 0.3],
        "orangeColor": "#FF8000"}]})");
    GameObject* o = BuildObject(j, "inline", nullptr, &error);
    ASSERT_NE(o, nullptr) << error;
    // No frame is run first, so the instance has to be available as soon as the object is built.
    auto* refs = GlobalReferences::Instance();
    ASSERT_EQ(refs, o->GetComponent<GlobalReferences>());
    EXPECT_EQ(refs->redBarSprite, "bar_red");
    EXPECT_EQ(refs->countdownDoneAC.name, "go");
    EXPECT_EQ(refs->globalAudioSource2d.get(), o->GetComponent<AudioSource>());
    // The material is written as a list: its first number, 0.4, is the dynamic friction and its
    // third, 0.3, the bounciness.
    EXPECT_FLOAT_EQ(refs->carPhyMat->dynamicFriction, 0.4f);
    EXPECT_FLOAT_EQ(refs->carPhyMat->bounciness, 0.3f);
    // The middle pair of #FF8000 is hex 80, which is 128, and channels are scaled to the range 0
    // to 1.
    EXPECT_FLOAT_EQ(refs->orangeColor.g, 128.f / 255.f);
}

std::vector<SceneInfo> BuildListFromContent() {
    std::ifstream in(ContentRoot() + "/scenes/BuildList.json");
    // With exceptions off, a missing or broken file gives a discarded value that is not an array.
    // The function then returns an empty list, and the size check in the test reports it.
    const auto j = nlohmann::json::parse(in, nullptr, false);
    std::vector<SceneInfo> list;
    if (j.is_array())
        for (const auto& e : j) list.push_back({e.value("name", ""), e.value("path", "")});
    return list;
}

TEST_F(SceneServices, BootSceneMovesOnToTheMainMenu) {
    const std::vector<SceneInfo> list = BuildListFromContent();
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Boot");
    EXPECT_EQ(list[1].name, "MainMenu");
    EXPECT_EQ(list[2].name, "Arena_1");
    // The list must be set before loading, because scenes are loaded by their index in it.
    engine->scenes().SetBuildList(list);
    ASSERT_TRUE(engine->scenes().LoadSceneNow(0));
    auto* preloader = FindFirstObjectOfType<Preloader>();
    ASSERT_NE(preloader, nullptr);
    ASSERT_GT(preloader->delay, 0.f);
    // Stops 0.1 s before the delay ends, when Boot must still be active. The next 0.2 s carry the
    // time about 0.1 s past it, so the switch has to happen close to the set delay and not merely
    // at some point.
    engine->RunFor(preloader->delay - 0.1f);
    EXPECT_EQ(engine->scenes().activeScene().name(), "Boot");
    engine->RunFor(0.2f);
    EXPECT_EQ(engine->scenes().activeScene().name(), "MainMenu");
    EXPECT_EQ(engine->scenes().activeScene().buildIndex(), 1);
}

TEST_F(SceneServices, APreloaderOutsideTheBuildListLoadsNothing) {
    // The fixture sets no build list, so the scene holding this preloader has no next entry to
    // move on to. The delay is set before any frame runs.
    CreateGameObject("Boot")->AddComponent<Preloader>()->delay = 0.1f;
    // Runs well past the 0.1 s delay, so the attempt has been made and reported once by the time
    // of the checks.
    engine->RunFor(0.5f);
    EXPECT_EQ(log.Errors("not in the build list"), 1);
    EXPECT_FALSE(engine->scenes().loadPending());
}

}  // namespace
}  // namespace cy::matchtest
