// A headless 180 s derby in the first arena, the player's car driven by the autopilot: how
// many simulated seconds one wall second buys, the memory it takes and the heap allocations
// per physics step while the match runs. Two loads: the High device class's opponent limit,
// and 25 opponents alive at once. The player's car is made unbreakable so every run plays
// the full match length (a wreck would end it early and make the runs incomparable).
//
//   build/bench_derby            (one iteration each; the counters are the result)

#define CRASHYARD_COUNT_ALLOCATIONS
#include "AllocationCounter.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "data/ProfileManager.h"
#include "match/GameManager.h"
#include "modes/HeadlessMatch.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/math/Random.h"
#include "platform/storage/DataDirectory.h"
#include "platform/storage/KeyValueStore.h"
#include "vehicle/DamageManager.h"

namespace {

constexpr float kMatchSeconds = 180.f;

/// Resident memory now, megabytes (from /proc/self/status).
double ResidentMB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

/// Highest resident memory of the process so far, megabytes.
double PeakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

/// `opponentLimit` 0: the High class's row of the arena's table.
void RunDerby(benchmark::State& state, int opponentLimit) {
    spdlog::set_level(spdlog::level::warn);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("cy_bench_derby_" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        cy::DataDirectory::Set(dir.string());
        cy::Random::Seed(7);
        cy::ClearTemplateCache();
        const double rssBefore = ResidentMB();
        state.ResumeTiming();

        cy::Engine engine;
        engine.scenes().SetBuildList(cy::ReadBuildList());
        cy::HeadlessMatchOptions opt;
        opt.matchSeconds = kMatchSeconds;
        opt.quality = cy::DeviceQuality::High;
        int limit = 0;
        opt.afterLoad = [&] {
            cy::ProfileManager* profile = cy::ProfileManager::Instance();
            if (!profile) return;
            for (cy::AutoQualitySetting& row : profile->qualitySettings) {
                if (opponentLimit > 0) row.maxAI = opponentLimit;
                if (row.deviceQuality == cy::DeviceQuality::High) limit = row.maxAI;
            }
        };

        // Allocations of the frames in which the match runs, and their physics steps.
        std::vector<long long> frameAllocs;
        frameAllocs.reserve(20000);
        long long playAllocs = 0;
        long long last = cybench::Allocations();
        bool unbreakable = false;
        opt.afterFrame = [&] {
            const long long now = cybench::Allocations();
            cy::GameManager* gm = cy::GameManager::Instance();
            if (gm && gm->inGame) {
                playAllocs += now - last;
                frameAllocs.push_back(now - last);
            }
            if (!unbreakable && gm && gm->playerObject)
                if (auto* dm = gm->playerObject->GetComponent<cy::DamageManager>()) {
                    dm->maxDamage = 1e9f;
                    unbreakable = true;
                }
            last = cybench::Allocations();
        };

        cy::HeadlessMatchSummary s;
        cy::HeadlessMatchError error;
        const auto wall0 = std::chrono::steady_clock::now();
        if (!cy::RunHeadlessMatch(engine, opt, s, error)) {
            state.SkipWithError(error.message.c_str());
            break;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();

        state.PauseTiming();
        std::sort(frameAllocs.begin(), frameAllocs.end());
        const double steps = static_cast<double>(std::max<long>(1, s.physicsSteps));
        const double stepsPerFrame = frameAllocs.empty() ? 1.0 : steps / static_cast<double>(frameAllocs.size());
        state.counters["opponentLimit"] = limit;
        state.counters["opponentsSpawned"] = s.opponentsSpawned;
        state.counters["simSeconds"] = engine.unscaledTime();
        state.counters["simPerWallSecond"] = engine.unscaledTime() / wall;
        state.counters["peakRssMB"] = PeakMB();
        state.counters["rssGrowthMB"] = ResidentMB() - rssBefore;
        state.counters["allocsPerStep"] = static_cast<double>(playAllocs) / steps;
        state.counters["allocsPerStepMedianFrame"] =
            frameAllocs.empty() ? 0.0 : static_cast<double>(frameAllocs[frameAllocs.size() / 2]) / stepsPerFrame;
        state.counters["physicsSteps"] = static_cast<double>(s.physicsSteps);
        state.ResumeTiming();
    }
    cy::KeyValueStore::Default().Close();
    cy::DataDirectory::Set("");
    std::filesystem::remove_all(dir);
}

void BM_Derby180s_HighClassLimit(benchmark::State& state) { RunDerby(state, 0); }
void BM_Derby180s_25Opponents(benchmark::State& state) { RunDerby(state, 25); }

}  // namespace

BENCHMARK(BM_Derby180s_HighClassLimit)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Derby180s_25Opponents)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
