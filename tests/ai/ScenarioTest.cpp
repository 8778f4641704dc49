// Five opponents and a parked player's car in a walled ~120 m arena with obstacles, on the
// real navigation mesh and real physics, for 60 simulated seconds: the opponents must
// actually fight — keep moving, reach and ram the player, and never stay stuck or on
// their roof for long.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/BotDriving.h"
#include "ai/VehicleBotInput.h"
#include "AiTestScene.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Layers.h"
#include "platform/physics/Rigidbody.h"

namespace cy::aitest {
namespace {

/// Counts hard hits of opponents on the car it sits on.
class RamCounter : public Component {
public:
    /// Closing speed from which a contact counts as a ram, m/s (a push at walking pace does not).
    static constexpr float kRamSpeed = 3.f;
    std::vector<float> ramSpeeds;
    void OnCollisionEnter(const Collision& c) override {
        if (!c.transform || !c.transform->root()->gameObject().GetComponent<VehicleBotInput>()) return;
        const float speed = glm::length(c.relativeVelocity);
        if (speed >= kRamSpeed) ramSpeeds.push_back(speed);
    }
};

/// Longest runs of one opponent's states, s.
struct Track {
    float still = 0.f, longestStill = 0.f;  // horizontal speed below 1 m/s
    float lying = 0.f, longestLying = 0.f;  // on its side or roof
    glm::vec3 last{0.f};
    float distance = 0.f;  // m driven
};

TEST(AiScenario, FiveOpponentsHuntAParkedPlayerForAMinute) {
    TempDataDir data("scenario");
    Random::Seed(20261222);
    Engine engine;
    engine.SetTargetFrameRate(30);  // as an arena asks
    ScenarioArena();
    NavMeshSurface* surface = Surface();

    VehiclePhysics* player = Car("Player", {0, 0.6f, 0}, 0.f, Layers::BodyPlayer, "BodyPlayer");
    auto* counter = player->gameObject().AddComponent<RamCounter>();
    MatchSetup m = Match(&player->gameObject());

    const glm::vec3 spawns[5] = {{-50, 0.6f, -50}, {50, 0.6f, -50}, {-50, 0.6f, 50}, {50, 0.6f, 50}, {0, 0.6f, -52}};
    const float yaws[5] = {45.f, -45.f, 135.f, -135.f, 0.f};
    std::vector<VehicleBotInput*> bots;
    for (int i = 0; i < 5; ++i) {
        bots.push_back(Opponent("Ai" + std::to_string(i), spawns[i], yaws[i]));
        m.mode->opponentsGameObjects.emplace_back(&bots.back()->gameObject());
    }
    // The cars asked for targets when they were made, before the list was complete.
    for (VehicleBotInput* b : bots) b->GetTarget();

    engine.RunFrames(1);
    ASSERT_NE(surface->navMesh(), nullptr);

    const float frame = engine.NominalFrameSeconds();
    std::vector<Track> tracks(bots.size());
    for (std::size_t i = 0; i < bots.size(); ++i) tracks[i].last = bots[i]->transform().position();
    std::vector<float> speeds;
    int reversing = 0, fastSamples = 0, fastBraking = 0;
    const int frames = static_cast<int>(std::lround(60.f / frame));
    for (int f = 0; f < frames; ++f) {
        engine.RunFrames(1);
        for (std::size_t i = 0; i < bots.size(); ++i) {
            const VehicleBotInput* b = bots[i];
            Track& t = tracks[i];
            const glm::vec3 p = b->transform().position();
            glm::vec3 v = b->GetComponent<Rigidbody>()->velocity();
            v.y = 0.f;
            const float s = glm::length(v);
            speeds.push_back(s);
            t.distance += glm::length(glm::vec2(p.x - t.last.x, p.z - t.last.z));
            t.last = p;
            t.still = s < 1.f ? t.still + frame : 0.f;
            t.longestStill = std::max(t.longestStill, t.still);
            t.lying = bot::IsLying(b->transform()) ? t.lying + frame : 0.f;
            t.longestLying = std::max(t.longestLying, t.lying);
            reversing += b->throttleBack;
            if (!b->throttleBack && b->m_vehicle->ForwardSpeed() > 6.f) {
                ++fastSamples;
                fastBraking += b->m_vehicle->brakeInput >= 0.25f;
            }
        }
    }

    std::vector<float> sorted = speeds;
    std::sort(sorted.begin(), sorted.end());
    const float median = sorted[sorted.size() / 2];
    const auto share = [&](float n) { return 100.f * n / static_cast<float>(speeds.size()); };
    float longestStill = 0.f, longestLying = 0.f;
    std::printf("[scenario] median opponent speed %.2f m/s; faster than 2 m/s %.0f%% of the time; reversing %.0f%%; "
                "braking for turns (brake >= 0.25 above 6 m/s) %.0f%% of fast driving\n",
                median, share(static_cast<float>(std::count_if(speeds.begin(), speeds.end(), [](float s) { return s > 2.f; }))),
                share(static_cast<float>(reversing)), fastSamples ? 100.f * fastBraking / fastSamples : 0.f);
    std::printf("[scenario] player rammed %zu times in 60 s; closing speeds (m/s):", counter->ramSpeeds.size());
    for (float s : counter->ramSpeeds) std::printf(" %.1f", s);
    std::printf("\n");
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        std::printf("[scenario] %s: %.0f m driven, longest standstill %.1f s, longest on side or roof %.1f s\n",
                    bots[i]->gameObject().name.c_str(), tracks[i].distance, tracks[i].longestStill, tracks[i].longestLying);
        longestStill = std::max(longestStill, tracks[i].longestStill);
        longestLying = std::max(longestLying, tracks[i].longestLying);
    }

    // Driving, not standing: over half of all samples faster than 2 m/s (a brisk run; a car
    // pinned, pivoting on the spot or creeping backwards is slower). Measured: 3.5 m/s.
    EXPECT_GT(median, 2.f);
    // Several rams a minute (measured: 11, several head-on at top speed).
    EXPECT_GE(counter->ramSpeeds.size(), 4u);
    // Backing off after 3 s of standstill and righting after 3 s + 1 s keep every car going.
    EXPECT_LE(longestStill, 8.f);
    EXPECT_LE(longestLying, 8.f);
}

}  // namespace
}  // namespace cy::aitest
