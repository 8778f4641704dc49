#pragma once
// Tyre marks on the ground: strips of quads that wheels lay down while they slip. Each
// wheel keeps the index AddSkidMark returned and passes it back with its next point, so
// consecutive points join into one strip; -1 starts a new strip. The marks live in a ring
// of `maxMarks` sections: the oldest make way for new ones. Positions are world space (m).

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/render/LiveList.h"
#include "platform/render/Material.h"

namespace cy {

/// One quad of a strip, from the previous section's edge to this section's edge.
struct SkidQuad {
    glm::vec3 corners[4];  ///< previous left, previous right, left, right (world, m)
    glm::vec3 normal;      ///< ground normal at the newer edge
    float alphaFrom;       ///< opacity at the previous edge, 0..1
    float alphaTo;         ///< opacity at the newer edge, 0..1
};

class SkidMarks : public Component {
public:
    int maxMarks = 1024;        ///< sections kept; set before the first mark
    float minDistance = 0.1f;   ///< m; closer points are not added
    float groundOffset = 0.02f; ///< m the marks float above the ground along its normal
    MaterialRef material;

    /// Adds a point of a strip (`width` m across, `alpha` 0..1) and returns the index to pass
    /// with the next point; -1 for `lastIndex` starts a strip. A point closer than
    /// `minDistance` to the last one is skipped and `lastIndex` comes back.
    int AddSkidMark(glm::vec3 position, glm::vec3 normal, float width, float alpha, int lastIndex = -1);
    /// Removes every mark.
    void Clear();

    /// Calls fn(const SkidQuad&) for every quad, oldest first.
    template <class F> void ForEachQuad(F&& fn) const {
        const std::int64_t first = nextId_ - static_cast<std::int64_t>(sections_.size()) > 0
                                       ? nextId_ - static_cast<std::int64_t>(sections_.size())
                                       : 0;
        for (std::int64_t id = first; id < nextId_; ++id) {
            const Section& s = sections_[Slot(id)];
            if (s.prev < first || s.prev < 0) continue;
            const Section& p = sections_[Slot(s.prev)];
            fn(SkidQuad{{p.left, p.right, s.left, s.right}, s.normal, p.alpha, s.alpha});
        }
    }
    int quadCount() const;
    /// Grows with every change, so a drawer knows to rebuild its buffers.
    std::uint32_t version() const { return version_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class LiveList<SkidMarks>;
    struct Section {
        glm::vec3 position{0.f}, normal{0.f, 1.f, 0.f}, left{0.f}, right{0.f};
        float alpha = 0.f, width = 0.f;
        std::int64_t prev = -1;  // id of the section before, -1 at a strip's start
        bool hasEdge = false;    // left/right set (a strip's first point waits for its second)
    };
    std::size_t Slot(std::int64_t id) const { return static_cast<std::size_t>(id % static_cast<std::int64_t>(sections_.size())); }
    bool Alive(std::int64_t id) const;
    void Reserve();

    std::vector<Section> sections_;
    std::int64_t nextId_ = 0;
    std::uint32_t version_ = 0;
    std::size_t liveSlot_ = kNoLiveSlot;
};

}  // namespace cy
