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
    EXPECT_EQ(log, (std::vector<std::string>{"r:OnDisable", "r:OnEnable"}));
    log.clear();
    Destroy(o);
    engine.RunFrames(1);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "r:OnDisable");
    EXPECT_EQ(log.back(), "r:OnDestroy");
}

TEST(ObjectLifecycle, InactiveObjectsWakeWhenFirstActivated) {
    Engine engine;
    std::vector<std::string> log;
    GameObject* parent = CreateGameObject("Parent");
    parent->SetActive(false);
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
    EXPECT_EQ(deep->GetComponentInParent<cytest::Sample>(), deep);
    std::vector<cytest::Sample*> all;
    root->GetComponentsInChildren(all);
    EXPECT_EQ(all.size(), 2u);
    a->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<cytest::Sample>(), shallow);
    EXPECT_EQ(root->GetComponentInChildren<cytest::Sample>(true), deep);
    EXPECT_EQ(root->transform().Find("A/B"), &b->transform());
}

TEST(ObjectLifecycle, ReparentingKeepsTheWorldPoseOrTheLocalPose) {
    Engine engine;
    GameObject* p = CreateGameObject("P");
    p->transform().SetPosition({10, 0, 0});
    p->transform().SetEulerAngles({0, 90, 0});
    GameObject* c = CreateGameObject("C");
    c->transform().SetPosition({10, 0, 5});
    c->transform().SetParent(&p->transform(), true);
    EXPECT_NEAR(glm::distance(c->transform().position(), glm::vec3(10, 0, 5)), 0.f, 1e-4f);
    // Parent yawed +90: its forward is world +X, so world +Z is local -X.
    EXPECT_NEAR(glm::distance(c->transform().localPosition(), glm::vec3(-5, 0, 0)), 0.f, 1e-4f);
    GameObject* d = CreateGameObject("D");
    d->transform().SetLocalPosition({0, 0, 1});
    d->transform().SetParent(&p->transform(), false);
    EXPECT_NEAR(glm::distance(d->transform().position(), glm::vec3(11, 0, 0)), 0.f, 1e-4f);
    EXPECT_NEAR(glm::distance(p->transform().forward(), glm::vec3(1, 0, 0)), 0.f, 1e-5f);
}

}  // namespace
