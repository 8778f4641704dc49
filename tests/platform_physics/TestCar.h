#pragma once
// A random car-like compound for the tests that compare our pair algorithms with Bullet's.

#include <memory>
#include <random>
#include <vector>

#include <btBulletCollisionCommon.h>

namespace cy::test {

// A car-like compound: a body hull, a cabin hull and four wheel boxes.
/// `tree`: whether the compound keeps a child tree. The shapes go into `keep`.
inline std::unique_ptr<btCompoundShape> Car(std::mt19937& rng, std::vector<std::unique_ptr<btCollisionShape>>& keep,
                                            bool tree = true) {
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    auto car = std::make_unique<btCompoundShape>(tree, 0);
    for (int h = 0; h < 2; ++h) {
        auto hull = std::make_unique<btConvexHullShape>();
        const int points = h == 0 ? 12 : 8;
        for (int k = 0; k < points; ++k)
            hull->addPoint(btVector3(u(rng) * 0.9f, u(rng) * 0.3f + (h == 0 ? 0.f : 0.4f), u(rng) * (h == 0 ? 2.f : 1.f)),
                           false);
        hull->recalcLocalAabb();
        car->addChildShape(btTransform::getIdentity(), hull.get());
        keep.push_back(std::move(hull));
    }
    auto wheel = std::make_unique<btBoxShape>(btVector3(0.15f, 0.3f, 0.3f));
    for (float x : {-0.9f, 0.9f})
        for (float z : {-1.3f, 1.3f})
            car->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(x, -0.3f, z)), wheel.get());
    keep.push_back(std::move(wheel));
    return car;
}

}  // namespace cy::test
