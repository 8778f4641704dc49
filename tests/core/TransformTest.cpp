// World poses are cached: every change above a transform, by game code or by a simulation,
// by moving or by re-parenting, must reach its cached world values. A watcher of a few
// transforms must hear of every pose set at or above them, wherever the tree moved them.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "CoreTestTypes.h"

using namespace cy;

namespace {

void ExpectAt(const Transform& t, glm::vec3 expected, const char* what) {
    EXPECT_NEAR(glm::distance(t.position(), expected), 0.f, 1e-5f) << what;
}

TEST(TransformCache, ChangesAboveReachEveryCachedDescendant) {
    Engine engine;
    Transform& root = CreateGameObject("Root")->transform();
    Transform& a = CreateGameObject("A", &root)->transform();
    Transform& b = CreateGameObject("B", &a)->transform();
    Transform& c = CreateGameObject("C", &b)->transform();
    Transform& sibling = CreateGameObject("Sibling", &a)->transform();
    a.SetLocalPosition({1, 0, 0});
    b.SetLocalPosition({0, 1, 0});
    c.SetLocalPosition({0, 0, 1});
    sibling.SetLocalPosition({0, 0, -1});
    ExpectAt(c, {1, 1, 1}, "first read");
    ExpectAt(sibling, {1, 0, -1}, "first read");

    root.SetPoseFromSimulation({10, 0, 0}, glm::quat(1, 0, 0, 0));
    ExpectAt(c, {11, 1, 1}, "moved by the simulation");
    ExpectAt(sibling, {11, 0, -1}, "both cached children follow");

    // Only the middle is read, then the top moves twice: the bottom still follows.
    root.SetPosition({20, 0, 0});
    ExpectAt(b, {21, 1, 0}, "middle");
    root.SetPosition({30, 0, 0});
    ExpectAt(c, {31, 1, 1}, "bottom after two moves");

    // A child that moved on its own and was read again, then its parent moves.
    c.SetLocalPosition({0, 0, 2});
    ExpectAt(c, {31, 1, 2}, "own move");
    a.SetLocalPosition({2, 0, 0});
    ExpectAt(c, {32, 1, 2}, "parent move after the child's own");
    ExpectAt(sibling, {32, 0, -1}, "sibling");
}

TEST(TransformCache, ReparentedTransformsFollowOnlyTheirNewParent) {
    Engine engine;
    Transform& oldRoot = CreateGameObject("Old")->transform();
    Transform& newRoot = CreateGameObject("New")->transform();
    newRoot.SetPosition({0, 5, 0});
    Transform& part = CreateGameObject("Part", &oldRoot)->transform();
    Transform& bolt = CreateGameObject("Bolt", &part)->transform();
    part.SetLocalPosition({1, 0, 0});
    bolt.SetLocalPosition({0, 0, 1});
    ExpectAt(bolt, {1, 0, 1}, "before");

    part.SetParent(&newRoot, true);
    ExpectAt(bolt, {1, 0, 1}, "the world pose stays");
    oldRoot.SetPoseFromSimulation({-50, 0, 0}, glm::quat(1, 0, 0, 0));
    ExpectAt(bolt, {1, 0, 1}, "the old parent no longer moves it");
    newRoot.SetPoseFromSimulation({0, 7, 0}, glm::quat(1, 0, 0, 0));
    ExpectAt(bolt, {1, 2, 1}, "the new parent does");

    part.SetParent(nullptr, true);
    newRoot.SetPosition({100, 0, 0});
    ExpectAt(bolt, {1, 2, 1}, "a root follows nobody");

    // A cached part of a tree that goes away leaves its parent's other parts cached.
    Transform& other = CreateGameObject("Other", &newRoot)->transform();
    ExpectAt(other, {100, 0, 0}, "cached");
    Transform& doomed = CreateGameObject("Doomed", &newRoot)->transform();
    ExpectAt(doomed, {100, 0, 0}, "cached");
    DestroyImmediate(&doomed.gameObject());
    newRoot.SetPosition({200, 0, 0});
    ExpectAt(other, {200, 0, 0}, "after a sibling was destroyed");
}

TEST(TransformWatch, PosesSetAtOrAboveAWatchedTransformAreHeardWhereverItHangs) {
    Engine engine;
    Transform& carA = CreateGameObject("CarA")->transform();
    Transform& carB = CreateGameObject("CarB")->transform();
    Transform& door = CreateGameObject("Door", &carA)->transform();
    Transform& handle = CreateGameObject("Handle", &door)->transform();
    Transform& mirror = CreateGameObject("Mirror", &carA)->transform();
    Transform& bystander = CreateGameObject("Bystander")->transform();
    handle.WatchPose();

    struct Case {
        const char* what;
        std::function<void()> change;
        bool heard;
    };
    const std::vector<Case> cases = {
        {"the watched transform itself", [&] { handle.SetLocalPosition({0, 0, 1}); }, true},
        {"its parent", [&] { door.SetLocalRotation(glm::angleAxis(0.3f, glm::vec3(0, 1, 0))); }, true},
        {"the root", [&] { carA.SetLocalScale(glm::vec3(2.f)); }, true},
        {"a sibling branch", [&] { mirror.SetLocalPosition({1, 0, 0}); }, false},
        {"another tree", [&] { carB.SetPosition({5, 0, 0}); }, false},
        {"a simulation", [&] { carA.SetPoseFromSimulation({0, 1, 0}, glm::quat(1, 0, 0, 0)); }, false},
        {"re-parenting the branch", [&] { door.SetParent(&carB); }, true},
        {"its new root", [&] { carB.SetPosition({6, 0, 0}); }, true},
        {"its old root", [&] { carA.SetPosition({7, 0, 0}); }, false},
        {"re-parenting a bystander under it", [&] { bystander.SetParent(&handle); }, false},
        {"a bystander hanging below it", [&] { bystander.SetLocalPosition({1, 1, 1}); }, false},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = Transform::watchedPoseChanges();
        c.change();
        EXPECT_EQ(Transform::watchedPoseChanges() != before, c.heard) << c.what;
    }

    // Watches are counted: the last one off, the tree is quiet; a watched part destroyed
    // leaves nothing behind in its parent.
    handle.WatchPose();
    handle.UnwatchPose();
    std::uint64_t before = Transform::watchedPoseChanges();
    carB.SetPosition({8, 0, 0});
    EXPECT_NE(Transform::watchedPoseChanges(), before) << "one watch is left";
    handle.UnwatchPose();
    before = Transform::watchedPoseChanges();
    carB.SetPosition({9, 0, 0});
    EXPECT_EQ(Transform::watchedPoseChanges(), before) << "no watch is left";
    Transform& bolt = CreateGameObject("Bolt", &door)->transform();
    bolt.WatchPose();
    DestroyImmediate(&bolt.gameObject());
    before = Transform::watchedPoseChanges();
    carB.SetPosition({10, 0, 0});
    EXPECT_EQ(Transform::watchedPoseChanges(), before) << "after the watched part was destroyed";
}

}  // namespace
