#pragma once
// Skid marks of a vehicle's tyres, kept as data for the renderer: each physics step a tyre
// that slides more than `minSlip` while touching extends its mark by one segment (darker
// up to `maxSlip`). Marks are laid only while `marksEnabled` is set (the game sets it while
// a match runs) and the component is on. The oldest segments give way to new ones.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class VehiclePhysics;

class TyreEffects final : public Component {
public:
    /// Whether any tyre lays marks (one switch for all vehicles).
    static bool marksEnabled;

    /// Width of a mark, m.
    float markWidth = 0.25f;
    /// Slide speed at which a mark starts, m/s.
    float minSlip = 2.0f;
    /// Slide speed at which a mark is fully dark, m/s.
    float maxSlip = 6.0f;
    /// Most segments kept for this vehicle.
    int maxSegments = 512;

    struct Segment {
        glm::vec3 from{0.0f}, to{0.0f};  // on the ground, world, m
        glm::vec3 normal{0.0f, 1.0f, 0.0f};
        float width = 0.0f;              // m
        float intensity = 0.0f;          // 0..1
        int wheel = -1;
    };

    /// Kept segments: a ring whose oldest entry is at FirstSegment().
    const std::vector<Segment>& segments() const { return segments_; }
    /// Total number of segments ever laid (grows by one per segment; the renderer compares it).
    std::uint64_t segmentCount() const { return laid_; }
    /// Index in segments() of the oldest kept segment.
    std::size_t FirstSegment() const { return segments_.size() < static_cast<std::size_t>(maxSegments) ? 0 : next_; }
    /// Whether wheel `i` is laying a mark now.
    bool IsMarking(int i) const;
    /// Forgets every mark.
    void Clear();

    void Awake() override;
    void FixedUpdate() override;
    void OnDisable() override;

private:
    void Add(const Segment& s);

    Ref<VehiclePhysics> vehicle_;
    std::vector<Segment> segments_;
    std::size_t next_ = 0;
    std::uint64_t laid_ = 0;
    struct WheelMark {
        glm::vec3 lastPoint{0.0f};
        bool marking = false;
    };
    std::vector<WheelMark> wheels_;
};

}  // namespace cy
