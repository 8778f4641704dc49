#pragma once
// A list of listeners a widget calls when something happens (a button tap, a slider move).
// Listeners may add or remove listeners, even themselves, while the event runs: a removed one
// is not called any more, an added one first runs on the next Invoke.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

namespace cy {

using ListenerId = std::uint64_t;

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    /// Returns the id RemoveListener takes; an empty function is refused with id 0.
    ListenerId AddListener(Listener fn) {
        if (!fn) return 0;
        const ListenerId id = nextId_++;
        entries_.push_back({id, std::move(fn)});
        return id;
    }
    /// False when no listener has that id.
    bool RemoveListener(ListenerId id) {
        for (auto& e : entries_)
            if (e.id == id && id != 0) {
                Drop(e);
                return true;
            }
        return false;
    }
    void RemoveAllListeners() {
        for (auto& e : entries_) Drop(e);
    }
    /// Calls each listener once, in the order they were added.
    void Invoke(Args... args) {
        ++depth_;
        const std::size_t count = entries_.size();  // later additions wait for the next Invoke
        for (std::size_t i = 0; i < count; ++i) {
            // A dropped listener keeps its function until the outermost Invoke ends, and the
            // deque never moves its items on push_back: the running function stays put.
            if (entries_[i].id != 0) entries_[i].fn(args...);
        }
        if (--depth_ == 0 && holes_) Compact();
    }
    std::size_t listenerCount() const {
        std::size_t n = 0;
        for (const auto& e : entries_) n += e.id != 0 ? 1 : 0;
        return n;
    }

private:
    struct Entry {
        ListenerId id;
        Listener fn;
    };
    void Drop(Entry& e) {
        if (e.id == 0) return;
        e.id = 0;
        holes_ = true;
        if (depth_ == 0) Compact();
    }
    void Compact() {
        std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
        holes_ = false;
    }

    std::deque<Entry> entries_;
    ListenerId nextId_ = 1;
    int depth_ = 0;
    bool holes_ = false;
};

}  // namespace cy
