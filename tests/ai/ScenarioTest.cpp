// Five opponents and a parked player's car in a walled ~120 m arena with obstacles, on the
// real navigation mesh and real physics, for 60 simulated seconds: the opponents must
// actually fight — keep moving, reach and ram the player, back off whenever they stand,
// and never stay on their roof for long.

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

/// One opponent's states over the run.
struct Track {
    float still = 0.f, longestStill = 0.f;  // horizontal speed below 1 m/s, s
    bool backedOff = false;                 // reversed at some point in the current standstill
    int standstillsWithoutBackOff = 0;      // standstills that outlasted the back-off time untried
    float lying = 0.f, longestLying = 0.f;  // on its side or roof, s
    glm::vec3 last{0.f};
    float distance = 0.f;  // m driven
};

/// What one hunt of 60 simulated seconds measured.
struct HuntResult {
    std::vector<float> speeds;  // every opponent's horizontal speed, every frame, m/s
    std::vector<Track> tracks;
    std::size_t rams = 0;
    int reversing = 0, fastSamples = 0, fastBraking = 0;
};

HuntResult Hunt(unsigned seed) {
    TempDataDir data("scenario");
    Random::Seed(seed);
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
    HuntResult r;
    if (!surface->navMesh()) {
        ADD_FAILURE() << "the arena has no navigation mesh";
        return r;
    }

    const float frame = engine.NominalFrameSeconds();
    // Standing still this long without once reversing means the back-off never came.
    const float backOffDue = bots[0]->throttleBackTresholdTime + 0.5f;
    r.tracks.resize(bots.size());
    for (std::size_t i = 0; i < bots.size(); ++i) r.tracks[i].last = bots[i]->transform().position();
    const int frames = static_cast<int>(std::lround(60.f / frame));
    for (int f = 0; f < frames; ++f) {
        engine.RunFrames(1);
        for (std::size_t i = 0; i < bots.size(); ++i) {
            const VehicleBotInput* b = bots[i];
            Track& t = r.tracks[i];
            const glm::vec3 p = b->transform().position();
            glm::vec3 v = b->GetComponent<Rigidbody>()->velocity();
            v.y = 0.f;
            const float s = glm::length(v);
            r.speeds.push_back(s);
            t.distance += glm::length(glm::vec2(p.x - t.last.x, p.z - t.last.z));
            t.last = p;
            if (s < 1.f) {
                const bool wasDue = t.still >= backOffDue;
                t.still += frame;
                t.backedOff = t.backedOff || b->throttleBack;
                if (!wasDue && t.still >= backOffDue && !t.backedOff) ++t.standstillsWithoutBackOff;
            } else {
                t.still = 0.f;
                t.backedOff = false;
            }
            t.longestStill = std::max(t.longestStill, t.still);
            t.lying = bot::IsLying(b->transform()) ? t.lying + frame : 0.f;
            t.longestLying = std::max(t.longestLying, t.lying);
            r.reversing += b->throttleBack;
            if (!b->throttleBack && b->m_vehicle->ForwardSpeed() > 6.f) {
                ++r.fastSamples;
                r.fastBraking += b->m_vehicle->brakeInput >= 0.25f;
            }
        }
    }
    r.rams = counter->ramSpeeds.size();

    std::vector<float> sorted = r.speeds;
    std::sort(sorted.begin(), sorted.end());
    const auto share = [&](float n) { return 100.f * n / static_cast<float>(r.speeds.size()); };
    std::printf("[scenario] seed %u: median opponent speed %.2f m/s; faster than 2 m/s %.0f%% of the time; "
                "reversing %.0f%%; braking for turns (brake >= 0.25 above 6 m/s) %.0f%% of fast driving; %zu rams\n",
                seed, sorted[sorted.size() / 2],
                share(static_cast<float>(std::count_if(r.speeds.begin(), r.speeds.end(), [](float x) { return x > 2.f; }))),
                share(static_cast<float>(r.reversing)), r.fastSamples ? 100.f * r.fastBraking / r.fastSamples : 0.f, r.rams);
    for (std::size_t i = 0; i < r.tracks.size(); ++i)
        std::printf("[scenario]   %s: %.0f m driven, longest standstill %.1f s, longest on side or roof %.1f s\n",
                    bots[i]->gameObject().name.c_str(), r.tracks[i].distance, r.tracks[i].longestStill,
                    r.tracks[i].longestLying);
    return r;
}

// A hunt is chaotic: five cars piling onto one, where a thousandth of a metre decides who ends
// up wedged under whom. One run proves little either way, so the hunt is played from several
// seeds and judged on what the drivers control.
TEST(AiScenario, FiveOpponentsHuntAParkedPlayerForAMinute) {
    std::vector<float> speeds;
    for (unsigned seed : {20261222u, 1u, 2u, 3u, 4u, 5u}) {
        const HuntResult r = Hunt(seed);
        if (r.tracks.empty()) return;
        speeds.insert(speeds.end(), r.speeds.begin(), r.speeds.end());
        // Several rams a minute in every hunt (measured: 9 to 15, several head-on at top speed).
        EXPECT_GE(r.rams, 4u) << "seed " << seed;
        for (const Track& t : r.tracks) {
            // Every standstill past the threshold is met by backing off: a car may still be
            // wedged in a pile, but it never just waits there.
            EXPECT_EQ(t.standstillsWithoutBackOff, 0) << "seed " << seed;
            // Righting after 3 s + 1 s keeps every car on its wheels.
            EXPECT_LE(t.longestLying, 8.f) << "seed " << seed;
            EXPECT_GT(t.distance, 100.f) << "seed " << seed;
        }
    }
    // Driving, not standing: over all hunts, over half of all samples faster than 2 m/s (a car
    // pinned, pivoting on the spot or creeping backwards is slower).
    std::sort(speeds.begin(), speeds.end());
    EXPECT_GT(speeds[speeds.size() / 2], 2.f);
}

}  // namespace
}  // namespace cy::aitest
