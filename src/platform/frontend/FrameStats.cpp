/*
 * Collects the timings of each counted frame in parallel lists and reduces them to one JSON object
 * at the end of a run. Both adders look at the same frame counter, so AddScene has to follow the
 * Add of its own frame or the two kinds of figures drift apart at the warm-up boundary. Nothing is
 * reduced until Summary runs, which Write calls to fill the file.
 */
#include "platform/frontend/FrameStats.h"

#include <algorithm>
#include <fstream>
#include <numeric>

#include <spdlog/spdlog.h>

namespace cy {

namespace {
double Mean(const std::vector<float>& v) {
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}
// Takes the list by value because it sorts it; the caller's list stays in frame order. Picks the
// nearest rank without interpolating: with 5 values and p = 0.95, 0.95 * 4 + 0.5 = 4.3, so index
// 4, the largest.
double Percentile(std::vector<float> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}
double Round3(double v) { return static_cast<double>(static_cast<long long>(v * 1000.0 + 0.5)) / 1000.0; }
}  // namespace

void FrameStats::Add(float frameMs, float simMs, float renderMs, float uiMs) {
    if (++seen_ <= kWarmUpFrames) return;
    frame_.push_back(frameMs);
    sim_.push_back(simMs);
    render_.push_back(renderMs);
    ui_.push_back(uiMs);
}

void FrameStats::AddScene(int drawCalls, int triangles) {
    // Counted with the frame Add counted last: the warm-up frames are left out here too.
    if (seen_ <= kWarmUpFrames) return;
    drawCalls_.push_back(static_cast<float>(drawCalls));
    triangles_.push_back(static_cast<float>(triangles));
}

nlohmann::ordered_json FrameStats::Summary(const nlohmann::ordered_json& extra) const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["frames"] = counted();
    const double mean = Mean(frame_);
    j["meanMs"] = Round3(mean);
    j["medianMs"] = Round3(Percentile(frame_, 0.5));
    j["p95Ms"] = Round3(Percentile(frame_, 0.95));
    j["p99Ms"] = Round3(Percentile(frame_, 0.99));
    j["maxMs"] = Round3(frame_.empty() ? 0.0 : *std::max_element(frame_.begin(), frame_.end()));
    // Derived from the mean time, not averaged over per-frame rates: a 20 ms mean gives 50.
    j["fps"] = Round3(mean > 0.0 ? 1000.0 / mean : 0.0);
    j["simulationMs"] = Round3(Mean(sim_));
    j["sceneMs"] = Round3(Mean(render_));
    j["widgetsMs"] = Round3(Mean(ui_));
    if (!triangles_.empty()) {
        j["drawCallsMean"] = Round3(Mean(drawCalls_));
        j["drawCallsMax"] = *std::max_element(drawCalls_.begin(), drawCalls_.end());
        j["trianglesMean"] = Round3(Mean(triangles_));
        j["trianglesMax"] = *std::max_element(triangles_.begin(), triangles_.end());
    }
    j["frameMsList"] = frame_;
    // Runs last, so an extra key with the same name as a figure replaces it.
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return j;
}

bool FrameStats::Write(const std::string& path, const nlohmann::ordered_json& extra) const {
    std::ofstream f(path);
    if (f) f << Summary(extra).dump(2) << '\n';
    if (!f) spdlog::error("FrameStats :: cannot write {}", path);
    return static_cast<bool>(f);
}

}  // namespace cy
