/*
 * Checks two ways of reaching a single component: a lookup that searches for a live instance on
 * each call, and a persistent claim made in Awake that keeps the first copy across scene loads and
 * gets rid of later ones. Destruction is checked after a frame has run.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Instance.h"

using namespace cy;

namespace {

struct Registry : Component {
    static Registry* Instance() { return FindInstance<Registry>(); }
};

struct KeptManager : Component {
    // Static, so the claim is shared by all copies and outlasts any one scene.
    static inline Ref<KeptManager> kept;
    void Awake() override {
        if (!ClaimPersistentInstance(this, kept)) return;
    }
};

TEST(Instances, AccessorFindsTheFirstLiveOneAndForgetsDestroyedOnes) {
    Engine engine;
    EXPECT_EQ(Registry::Instance(), nullptr);
    auto* first = CreateGameObject("A")->AddComponent<Registry>();
    auto* second = CreateGameObject("B")->AddComponent<Registry>();
    EXPECT_EQ(Registry::Instance(), first);
    Destroy(&first->gameObject());
    engine.RunFrames(1);
    EXPECT_EQ(Registry::Instance(), second);
}

TEST(Instances, ASecondPersistentCopyDestroysItselfAtCreation) {
    Engine engine;
    engine.scenes().SetBuildList({{"Menu", ""}, {"Arena", ""}});
    GameObject* parent = CreateGameObject("Managers");
    auto* one = CreateGameObject("Kept", &parent->transform())->AddComponent<KeptManager>();
    EXPECT_EQ(one->transform().parent(), nullptr) << "detached to survive loads";
    engine.scenes().LoadSceneNow(1);
    auto* two = CreateGameObject("Kept again")->AddComponent<KeptManager>();
    // A Ref turns false once its object is destroyed, so the lost copy can be tested without
    // touching a dangling pointer.
    Ref<KeptManager> twoRef(two);
    engine.RunFrames(1);
    EXPECT_FALSE(twoRef);
    EXPECT_EQ(KeptManager::kept.get(), one);
}

}  // namespace
