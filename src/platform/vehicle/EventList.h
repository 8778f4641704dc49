#pragma once
// A list of handlers for one kind of event. Subscribing returns an id to unsubscribe with;
// handlers may unsubscribe themselves (or others) while the event is being dispatched, and
// handlers added during a dispatch first run on the next one. Dispatching never allocates.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace cy {

template <class... Args>
class EventList {
public:
    using Handler = std::function<void(Args...)>;
    using Id = std::uint32_t;

    /// Adds `handler`; returns its id (never 0).
    Id Subscribe(Handler handler) {
        const Id id = nextId_++;
        entries_.push_back({id, std::move(handler)});
        return id;
    }

    /// Removes the handler with `id`; unknown ids are ignored.
    void Unsubscribe(Id id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->id != id) continue;
            if (dispatchDepth_ > 0) {
                it->id = 0;  // erased once the dispatch ends
                erasePending_ = true;
            } else {
                entries_.erase(it);
            }
            return;
        }
    }

    /// Calls every handler, in subscription order.
    void Dispatch(Args... args) {
        ++dispatchDepth_;
        const std::size_t n = entries_.size();
        for (std::size_t i = 0; i < n; ++i)
            if (entries_[i].id != 0 && entries_[i].fn) entries_[i].fn(args...);
        if (--dispatchDepth_ == 0 && erasePending_) {
            std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
            erasePending_ = false;
        }
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void Clear() {
        if (dispatchDepth_ > 0) {
            for (auto& e : entries_) e.id = 0;
            erasePending_ = true;
        } else {
            entries_.clear();
        }
    }

private:
    struct Entry {
        Id id;
        Handler fn;
    };

    std::vector<Entry> entries_;
    Id nextId_ = 1;
    int dispatchDepth_ = 0;
    bool erasePending_ = false;
};

}  // namespace cy
