#pragma once
// Frame times of a window run, written as JSON at the end when asked (--frame-stats FILE):
// mean, median, 95th and 99th percentile and worst frame in milliseconds, and the share of
// the simulation, the 3D view and the widgets, and the draw calls and triangles per frame
// (mean and most) when the window reports them. The first frames (shader compiles, first
// uploads) are left out.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cy {

class FrameStats {
public:
    /// Frames at the start that are not counted.
    static constexpr int kWarmUpFrames = 10;

    void Add(float frameMs, float simMs, float renderMs, float uiMs);
    /// What the 3D view of the frame just added cost the card: draw calls and triangles.
    void AddScene(int drawCalls, int triangles);
    int counted() const { return static_cast<int>(frame_.size()); }
    /// The figures, plus `extra` keys (size, quality, renderer name).
    nlohmann::ordered_json Summary(const nlohmann::ordered_json& extra) const;
    /// Writes Summary to `path`; false (logged) on failure.
    bool Write(const std::string& path, const nlohmann::ordered_json& extra) const;

private:
    int seen_ = 0;
    std::vector<float> frame_, sim_, render_, ui_;
    std::vector<float> drawCalls_, triangles_;
};

}  // namespace cy
