// The deformation component's drawn copies: whatever mix of dents, repairs and mesh changes
// came before, a drawn mesh shows exactly the deformer's vertices once a frame has run.

#include <memory>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/vehicle/VehicleDamage.h"

namespace cy {
namespace {

ProcessedImpact Impact(glm::vec3 localVelocity, glm::vec3 localPoint) {
    ProcessedImpact i;
    i.localVelocity = localVelocity;
    i.localPoint = localPoint;
    i.speed = glm::length(localVelocity);
    return i;
}

class VehicleDamageWrite : public ::testing::Test {
protected:
    void SetUp() override {
        car_ = CreateGameObject("Car");
        car_->transform().SetPosition({3.f, 0.f, -2.f});
        car_->AddComponent<Rigidbody>()->SetIsKinematic(true);
        // A sphere of a few hundred vertices, turned and off the car's centre.
        GameObject* shell = CreateGameObject("Shell", &car_->transform());
        shell->transform().SetLocalPosition({0.f, 0.6f, 0.4f});
        shell->transform().SetLocalRotation(glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 0))));
        filter_ = shell->AddComponent<MeshFilter>();
        ASSERT_TRUE(filter_->SetMesh("Sphere(radius=1,segments=24,rings=16)"));
        damage_ = car_->AddComponent<VehicleDamage>();
        damage_->meshFilters = {Ref<MeshFilter>(filter_)};
        damage_->settings().damageRadius = 0.6f;
        damage_->settings().maximumDisplacement = 0.3f;
        damage_->settings().repairSpeed = 0.5f;
        engine_->RunFrame(0.02f);
        ASSERT_EQ(damage_->DrawnMeshCount(), 1);
    }

    /// Every drawn vertex is the deformer's vertex taken from the car's frame to the shell's.
    void ExpectDrawnMatchesDeformer() const {
        const glm::mat4 fromCar = filter_->transform().worldToLocalMatrix() * car_->transform().localToWorldMatrix();
        const auto expected = damage_->deformer().Vertices(0);
        const std::vector<glm::vec3>& drawn = filter_->sharedMesh()->vertices;
        ASSERT_EQ(drawn.size(), expected.size());
        int wrong = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            if (glm::distance(drawn[i], glm::vec3(fromCar * glm::vec4(expected[i], 1.f))) > 1e-4f) ++wrong;
        EXPECT_EQ(wrong, 0) << "of " << drawn.size() << " vertices";
    }

    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
    GameObject* car_ = nullptr;
    MeshFilter* filter_ = nullptr;
    VehicleDamage* damage_ = nullptr;
};

TEST_F(VehicleDamageWrite, DentsInTurnRepairsAndARestoreAllReachTheDrawnCopy) {
    // The shell's top and front in the car's frame.
    const glm::vec3 top(0.f, 1.6f, 0.4f), front(0.f, 0.6f, 1.4f), side(1.f, 0.6f, 0.4f);
    damage_->ProcessImpact(Impact({0.f, -12.f, 0.f}, top));
    engine_->RunFrame(0.02f);
    ASSERT_TRUE(filter_->hasOwnCopy());
    ExpectDrawnMatchesDeformer();
    // Two more dents elsewhere before one frame: the earlier dent stays in the copy.
    damage_->ProcessImpact(Impact({0.f, 0.f, -12.f}, front));
    damage_->ProcessImpact(Impact({-12.f, 0.f, 0.f}, side));
    engine_->RunFrame(0.02f);
    ExpectDrawnMatchesDeformer();

    damage_->StartRepair();
    engine_->RunFrame(0.1f);
    damage_->EndRepair();
    ASSERT_TRUE(damage_->IsDeformed()) << "part-way back";
    ExpectDrawnMatchesDeformer();

    damage_->RestoreAll();
    ExpectDrawnMatchesDeformer();
}

TEST_F(VehicleDamageWrite, AFreshCopyAfterTheMeshWasSetAgainGetsEveryEarlierDent) {
    damage_->ProcessImpact(Impact({0.f, -12.f, 0.f}, {0.f, 1.6f, 0.4f}));
    engine_->RunFrame(0.02f);
    // The same mesh set again: the own copy goes, and the next one starts undented.
    ASSERT_TRUE(filter_->SetMesh("Sphere(radius=1,segments=24,rings=16)"));
    ASSERT_FALSE(filter_->hasOwnCopy());
    damage_->ProcessImpact(Impact({0.f, 0.f, -12.f}, {0.f, 0.6f, 1.4f}));  // the front only
    engine_->RunFrame(0.02f);
    ASSERT_TRUE(filter_->hasOwnCopy());
    ExpectDrawnMatchesDeformer();
}

}  // namespace
}  // namespace cy
