/*
 * Pins down when objects and components come to life, update and disappear. Most tests build a
 * small hierarchy, step the engine by frames or by game time, and then look at handles or at the
 * log that Recorder components write. The log is shared between components, so its order shows how
 * their hooks interleave. The rest cover component lookups, handle validity and reparenting.
 */
#include <gtest/gtest.h>

#include "CoreTestTypes.h"
#include "platform/core/Time.h"

using namespace cy;
using cytest::Recorder;

namespace {

TEST(ObjectLifecycle, DestroyIsDeferredToTheEndOfTheFrameAndHandlesReadEmpty) {
    Engine engine;
    GameObject* car = CreateGameObject("Car");
    GameObject* door = CreateGameObject("Door", &car->transform());
    Ref<GameObject> carRef(car), doorRef(door);
    Ref<Transform> doorTransform(&door->transform());

    // Only marks the car. The object, its door and the handles to them stay usable until the next
    // frame has run.
    Destroy(car);
    EXPECT_TRUE(carRef) << "still there until the frame ends";
    EXPECT_TRUE(car->isDestroying());
    engine.RunFrames(1);
    EXPECT_FALSE(carRef);
    EXPECT_FALSE(doorRef) << "children go with their parent";
    EXPECT_FALSE(doorTransform);
    EXPECT_EQ(engine.liveObjectCount(), 0u);
}

TEST(ObjectLifecycle, DelayedDestroyWaitsGameTime) {
    Engine engine;
    Ref<GameObject> wreck(CreateGameObject("Wreck"));
    Destroy(wreck.get(), 1.0f);
    // Stops at 0.9 s, short of the 1 s delay. The next run brings the total to 1.1 s, which is
    // past it.
    engine.RunFor(0.9f);
    EXPECT_TRUE(wreck);
    engine.RunFor(0.2f);
    EXPECT_FALSE(wreck);
}

TEST(ObjectLifecycle, HooksRunInOrderAndStartPrecedesTheFirstUpdate) {
    Engine engine;
    std::vector<std::string> log;
    GameObject* o = CreateGameObject("O");
    // Fields are set after Awake/OnEnable ran; set the log through a first component.
    auto* r = o->AddComponent<Recorder>();
    // AddComponent has already run Awake and OnEnable on this active object. Recorder writes
    // nothing while `log` is null, so neither call appears.
    r->log = &log;
    r->tagName = "r";
    EXPECT_TRUE(log.empty()) << "Awake ran before the log was attached";
    engine.RunFrames(1);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "r:Start");
    // A 60 Hz frame holds no full 0.02 s physics step in its first frame? It does: 0.0167 < 0.02.
    EXPECT_EQ(log[1], "r:Update");
    log.clear();
    o->SetActive(false);
    o->SetActive(true);
    // Both hooks run inside SetActive, with no frame in between. Neither Awake nor Start is
    // repeated when the object comes back.
    EXPECT_EQ(log, (std::vector<std::string>{"r:OnDisable", "r:OnEnable"}));
    log.clear();
    Destroy(o);
    engine.RunFrames(1);
    // Only the last two entries are checked, since the frame may log other hooks before the object
    // is destroyed.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "r:OnDisable");
    EXPECT_EQ(log.back(), "r:OnDestroy");
}

TEST(ObjectLifecycle, InactiveObjectsWakeWhenFirstActivated) {
    std::vector<std::string> log;  // outlives the engine, whose teardown still logs
    Engine engine;
    GameObject* parent = CreateGameObject("Parent");
    parent->SetActive(false);
    // The child is active itself but has an inactive parent, so Awake is held back when the
    // component is added and `log` can be set in time to record it.
    GameObject* child = CreateGameObject("Child", &parent->transform());
    auto* r = child->AddComponent<Recorder>();
    r->log = &log;
    r->tagName = "c";
    EXPECT_FALSE(child->activeInHierarchy());
    engine.RunFrames(2);
    EXPECT_TRUE(log.empty()) << "nothing runs on an inactive object";
    parent->SetActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"c:Awake", "c:OnEnable"}));
    engine.RunFrames(1);
    // Start waits for the next frame and follows the two entries made by SetActive.
    EXPECT_EQ(log[2], "c:Start");
}

TEST(ObjectLifecycle, ComponentLookups) {
    Engine engine;
    GameObject* root = CreateGameObject("Root");
    GameObject* a = CreateGameObject("A", &root->transform());
    GameObject* b = CreateGameObject("B", &a->transform());
    auto* deep = b->AddComponent<cytest::Sample>();
    auto* shallow = CreateGameObject("C", &root->transform())->AddComponent<cytest::Sample>();
    EXPECT_EQ(root->GetComponentInChildren<cytest::Sample>(), deep) << "depth-first: A's subtree before C";
    EXPECT_EQ(b->GetComponentInParent<Transform>(), &b->transform());
    // The search upwards begins at the component's own object, so it finds itself.
    EXPECT_EQ(deep->GetComponentInParent<cytest::Sample>(), deep);
    std::vector<cytest::Sample*> all;
    root->GetComponentsInChildren(all);
    EXPECT_EQ(all.size(), 2u);
    // B stays active itself but is now hidden by its parent, so the default search skips `deep`
    // and finds `shallow`. Passing true includes inactive objects again, and Find reaches B by
    // path either way.
    a->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<cytest::Sample>(), shallow);
    EXPECT_EQ(root->GetComponentInChildren<cytest::Sample>(true), deep);
    EXPECT_EQ(root->transform().Find("A/B"), &b->transform());
}

TEST(ObjectLifecycle, AHandleOutlivingItsObjectStaysEmptyWhileNewObjectsAreMade) {
    Engine engine;
    std::vector<Ref<GameObject>> gone;
    for (int i = 0; i < 300; ++i) {
        GameObject* o = CreateGameObject("Old");
        o->AddComponent<cytest::Sample>();
        gone.emplace_back(o);
        // Destroys at once, without waiting for a frame, while the handle in `gone` is kept.
        DestroyImmediate(o);
    }
    std::vector<Ref<cytest::Sample>> fresh;
    // Ten times as many objects are made as were destroyed, which gives freed storage ample chance
    // to be used again. An old handle must not start to refer to a new object.
    for (int i = 0; i < 3000; ++i) fresh.emplace_back(CreateGameObject("New")->AddComponent<cytest::Sample>());
    for (const auto& r : gone) EXPECT_FALSE(r);
    for (const auto& r : fresh) ASSERT_TRUE(r);
    EXPECT_EQ(engine.liveObjectCount(), 3000u);
    // Releasing the old handles must not disturb the objects made since, which the loop below
    // reads through their own handles.
    gone.clear();
    for (const auto& r : fresh) EXPECT_EQ(r->gameObject().name, "New");
}

// Switches another object on or off from its Update, once.
struct Switch : Component {
    // Must be set before `armed`, because Update uses it without a check.
    GameObject* target = nullptr;
    bool on = true;
    bool armed = false;
    void Update() override {
        if (!armed) return;
        // Disarmed before the switch, so each arming acts exactly once.
        armed = false;
        target->SetActive(on);
    }
};

// Keeps only Update and OnEnable entries, in order. Start, FixedUpdate and OnDisable are dropped,
// so switching off never shows in the expected lists.
std::vector<std::string> Updates(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.ends_with(":Update") || line.ends_with(":OnEnable")) out.push_back(line);
    return out;
}

TEST(ObjectLifecycle, UpdatesKeepTheirStartOrderWhileObjectsSwitchOffAndOn) {
    std::vector<std::string> log;  // outlives the engine, whose teardown still logs
    Engine engine;
    // Objects update in the order they start, so the order of these calls fixes the places a, b,
    // c, d.
    auto make = [&](const char* name) {
        GameObject* o = CreateGameObject(name);
        auto* r = o->AddComponent<Recorder>();
        r->log = &log;
        r->tagName = name;
        return o;
    };
    GameObject* a = make("a");
    // Added after the Recorder on the same object, so a:Update is logged before this component
    // switches its target.
    auto* first = a->AddComponent<Switch>();
    GameObject* b = make("b");
    GameObject* c = make("c");
    auto* last = c->AddComponent<Switch>();
    engine.RunFrames(1);
    b->SetActive(false);
    engine.RunFrames(1);
    // Starts while b is off, and so would come ahead of b if switching on put b at the end of the
    // list.
    make("d");
    engine.RunFrames(1);
    log.clear();
    // Done between frames, so b:OnEnable is logged before the round of updates begins.
    b->SetActive(true);
    engine.RunFrames(1);
    EXPECT_EQ(Updates(log), (std::vector<std::string>{"b:OnEnable", "a:Update", "b:Update", "c:Update", "d:Update"}))
        << "back in its place, not behind the ones that started later";

    // Switched on during the round of updates: it still updates this frame if its place
    // comes after the one that switched it on, else from the next frame.
    b->SetActive(false);
    engine.RunFrames(1);
    first->target = b;
    first->armed = true;
    log.clear();
    // a comes before b, so b is switched on before its own place is reached and still updates in
    // this frame.
    engine.RunFrames(1);
    EXPECT_EQ(Updates(log), (std::vector<std::string>{"a:Update", "b:OnEnable", "b:Update", "c:Update", "d:Update"}));
    b->SetActive(false);
    engine.RunFrames(1);
    last->target = b;
    last->armed = true;
    log.clear();
    // c comes after b, so in the first frame b's place has already passed and only its OnEnable
    // appears. In the second frame b updates between a and c again.
    engine.RunFrames(2);
    EXPECT_EQ(Updates(log), (std::vector<std::string>{"a:Update", "c:Update", "b:OnEnable", "d:Update", "a:Update",
                                                      "b:Update", "c:Update", "d:Update"}));

    // Off and on again within one round.
    first->target = b;
    // a now switches b off before its turn and c switches it on after, so b misses the first round
    // although it is active both before and after it. It is back in place in the second.
    first->on = false;
    first->armed = true;
    last->target = b;
    last->on = true;
    last->armed = true;
    log.clear();
    engine.RunFrames(2);
    EXPECT_EQ(Updates(log), (std::vector<std::string>{"a:Update", "c:Update", "b:OnEnable", "d:Update", "a:Update",
                                                      "b:Update", "c:Update", "d:Update"}));
}

TEST(ObjectLifecycle, ReparentingKeepsTheWorldPoseOrTheLocalPose) {
    Engine engine;
    GameObject* p = CreateGameObject("P");
    p->transform().SetPosition({10, 0, 0});
    p->transform().SetEulerAngles({0, 90, 0});
    GameObject* c = CreateGameObject("C");
    c->transform().SetPosition({10, 0, 5});
    // Passing true keeps the world position, so the local one is recomputed: the offset from the
    // parent is (0, 0, 5), which becomes (-5, 0, 0) in the turned parent's axes.
    c->transform().SetParent(&p->transform(), true);
    EXPECT_NEAR(glm::distance(c->transform().position(), glm::vec3(10, 0, 5)), 0.f, 1e-4f);
    // Parent yawed +90: its forward is world +X, so world +Z is local -X.
    EXPECT_NEAR(glm::distance(c->transform().localPosition(), glm::vec3(-5, 0, 0)), 0.f, 1e-4f);
    GameObject* d = CreateGameObject("D");
    d->transform().SetLocalPosition({0, 0, 1});
    // Passing false keeps the local position (0, 0, 1). The parent's forward is world +X, so the
    // object ends up at (10, 0, 0) + (1, 0, 0) = (11, 0, 0).
    d->transform().SetParent(&p->transform(), false);
    EXPECT_NEAR(glm::distance(d->transform().position(), glm::vec3(11, 0, 0)), 0.f, 1e-4f);
    EXPECT_NEAR(glm::distance(p->transform().forward(), glm::vec3(1, 0, 0)), 0.f, 1e-5f);
}

}  // namespace
