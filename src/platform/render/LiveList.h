#pragma once
// The list of live components a module walks each frame (renderers, particle systems, audio
// sources, animators). Components join in OnEnable and leave in OnDisable; leaving during a
// walk only empties the slot, and the list closes its gaps after the walk. Joining during a
// walk is safe too: the newcomer is visited from the next walk on. Steady state never
// allocates.
//
// T keeps its slot in a member `std::size_t liveSlot_` and names LiveList<T> a friend.

#include <cstddef>
#include <vector>

namespace cy {

inline constexpr std::size_t kNoLiveSlot = static_cast<std::size_t>(-1);

template <class T> class LiveList {
public:
    void Add(T* item) {
        if (item->liveSlot_ != kNoLiveSlot) return;
        item->liveSlot_ = items_.size();
        items_.push_back(item);
    }
    void Remove(T* item) {
        const std::size_t slot = item->liveSlot_;
        if (slot < items_.size() && items_[slot] == item) {
            items_[slot] = nullptr;
            holes_ = true;
        }
        item->liveSlot_ = kNoLiveSlot;
    }
    /// Visits the members present when the walk starts, in joining order.
    template <class F> void ForEach(F&& fn) const {
        const std::size_t n = items_.size();
        for (std::size_t i = 0; i < n; ++i)
            if (T* t = items_[i]) fn(*t);
    }
    /// Closes the gaps left by members that left; never call it inside ForEach.
    void Compact() {
        if (!holes_) return;
        std::size_t w = 0;
        for (std::size_t r = 0; r < items_.size(); ++r) {
            if (T* t = items_[r]) {
                t->liveSlot_ = w;
                items_[w++] = t;
            }
        }
        items_.resize(w);
        holes_ = false;
    }
    std::size_t capacityHint() const { return items_.size(); }

private:
    std::vector<T*> items_;
    bool holes_ = false;
};

}  // namespace cy
