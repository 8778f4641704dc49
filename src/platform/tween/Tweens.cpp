/*
 * Free functions that look up the TweenManager on each call and forward to it, keeping no state of
 * their own. Calls that make something go through Manager(), which logs an error when there is no
 * manager, and then return an empty handle. The control and query calls ask TweenManager::Get()
 * directly and answer 0 or false instead.
 */
#include "platform/tween/Tweens.h"

#include <spdlog/spdlog.h>

namespace cy::Tweens {

TweenManager* Manager() {
    TweenManager* m = TweenManager::Get();
    if (!m) spdlog::error("Tween :: no engine is running; the tween is not made");
    return m;
}

cy::Sequence Sequence() {
    TweenManager* m = Manager();
    return m ? m->CreateSequence() : cy::Sequence{};
}

cy::Sequence DelayedCall(float seconds, std::function<void()> fn) {
    cy::Sequence s = Sequence();
    // The interval is appended first, so the callback comes after `seconds` have run. Without a
    // manager `s` is an empty handle and both appends are still called on it, so cy::Sequence has
    // to accept them in that state.
    s.AppendInterval(seconds).AppendCallback(std::move(fn));
    return s;
}

// Control calls without an engine have nothing to act on; they stay quiet.
int Kill(int id, bool complete) {
    TweenManager* m = TweenManager::Get();
    return m ? m->Kill(id, complete) : 0;
}
int Kill(std::string_view id, bool complete) {
    TweenManager* m = TweenManager::Get();
    return m ? m->Kill(id, complete) : 0;
}
int Kill(const Object* target, bool complete) {
    TweenManager* m = TweenManager::Get();
    return m ? m->Kill(target, complete) : 0;
}
int KillAll(bool complete) {
    TweenManager* m = TweenManager::Get();
    return m ? m->KillAll(complete) : 0;
}
int Complete(int id) {
    TweenManager* m = TweenManager::Get();
    return m ? m->Complete(id) : 0;
}
int Complete(std::string_view id) {
    TweenManager* m = TweenManager::Get();
    return m ? m->Complete(id) : 0;
}
int Complete(const Object* target) {
    TweenManager* m = TweenManager::Get();
    return m ? m->Complete(target) : 0;
}
bool IsTweening(int id) {
    TweenManager* m = TweenManager::Get();
    return m && m->IsTweening(id);
}
bool IsTweening(std::string_view id) {
    TweenManager* m = TweenManager::Get();
    return m && m->IsTweening(id);
}
bool IsTweening(const Object* target) {
    TweenManager* m = TweenManager::Get();
    return m && m->IsTweening(target);
}
std::size_t ActiveCount() {
    TweenManager* m = TweenManager::Get();
    return m ? m->activeCount() : 0;
}
std::size_t PlayingCount() {
    TweenManager* m = TweenManager::Get();
    return m ? m->playingCount() : 0;
}

}  // namespace cy::Tweens
