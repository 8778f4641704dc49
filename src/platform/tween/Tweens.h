#pragma once
// The tweening facility as game code uses it: animate any value through a getter and a
// setter, build sequences, and kill or complete tweens by id or target. Everything goes to
// the TweenManager of the engine in use (Engine::Current()).
//
//   Tweens::To([this] { return shownCash; }, [this](int v) { shownCash = v; Show(v); }, cash, 0.5f);
//   Tweens::To([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, 1.f, 0.3f)
//       .SetTarget(g).SetUpdate(true);   // a widget fade: ends by itself if `g` is destroyed
//   Tweens::Sequence().AppendInterval(10.f).AppendCallback([this] { AfterDeath(); }).SetTarget(this);
//
// Always SetTarget when the setter or a callback touches an object that may be destroyed
// first: the tween then ends without touching it. The transform shortcuts (DOMove, ...)
// in TransformTweens.h do that for you.

#include <cstddef>
#include <functional>
#include <string_view>
#include <type_traits>

#include "platform/tween/Tween.h"
#include "platform/tween/TweenManager.h"

namespace cy::Tweens {

/// The manager of the engine in use; null (and an error logged) without an engine.
TweenManager* Manager();

template <class Getter>
using ValueOf = std::decay_t<std::invoke_result_t<Getter&>>;

/// Animates from the getter's value (read when the tween starts) to `end` over `duration`
/// seconds. The value type is the getter's: float, int, glm::vec2/3/4, Color or glm::quat.
template <class Getter, class Setter>
Tween To(Getter getter, Setter setter, std::type_identity_t<ValueOf<Getter>> end, float duration) {
    using T = ValueOf<Getter>;
    TweenManager* m = Manager();
    if (!m) return Tween{};
    return m->To<T>(std::function<T()>(std::move(getter)), std::function<void(T)>(std::move(setter)), end, duration);
}

/// An empty sequence to fill with Append, Join, Insert, intervals and callbacks.
cy::Sequence Sequence();
/// Calls `fn` after `seconds` (game time unless SetUpdate(true)): a sequence with one callback.
cy::Sequence DelayedCall(float seconds, std::function<void()> fn);

int Kill(int id, bool complete = false);
int Kill(std::string_view id, bool complete = false);
int Kill(const Object* target, bool complete = false);
int KillAll(bool complete = false);
int Complete(int id);
int Complete(std::string_view id);
int Complete(const Object* target);
bool IsTweening(int id);
bool IsTweening(std::string_view id);
bool IsTweening(const Object* target);
/// Live top-level tweens and sequences.
std::size_t ActiveCount();
/// Those of them that are playing.
std::size_t PlayingCount();

}  // namespace cy::Tweens
