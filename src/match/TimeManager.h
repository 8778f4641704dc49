#pragma once
// The match clock: counts whole real seconds from "GO!" and, when the mode has a time limit,
// counts the time left down and ends the match as a win one second after it reaches zero.
// The routine is hosted by the match controller, so it keeps running while the clock's own
// object is switched off.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Instance.h"

namespace cy {

class TimeManager : public Component {
public:
    static TimeManager* Instance() { return FindInstance<TimeManager>(); }

    /// Label format: minutes, a colon, seconds, each with at least two digits.
    static constexpr const char* format = "{0:00}:{1:00}";

    /// Whole seconds counted since "GO!".
    float timer = 0.f;
    /// Time left, seconds; computed at each tick when there is a limit.
    float left = 0.f;
    /// The limit, seconds; 0 or less means no limit (the label counts up).
    float timeToComplete = 0.f;
    /// Whole minutes of the value last formatted.
    float minutes = 0.f;
    /// Remaining whole seconds of the value last formatted.
    float seconds = 0.f;

    void Start() override;

    /// Takes the match length from the match controller. Until the first tick the time left
    /// is the whole length, so the label shows it before "GO!" (the first tick shows it too).
    void ReadMatchLength();
    /// The clock routine: one tick per real second while the match is in play.
    Routine TimeUpdate();
    /// "mm:ss" of the time left (or of the time passed without a limit).
    std::string GetFormatedTime();
    /// The same value in seconds with two decimals ("125.00"); "0.00" before the controls
    /// were picked.
    std::string GetFormatedTimeMS();
    /// Seconds counted since "GO!".
    float getTimePassed() const { return timer; }

private:
    static Routine Run(Ref<TimeManager> self);
    /// One tick of the clock (one real second passed).
    void Tick();
    /// Splits `x` seconds into `minutes` and `seconds`.
    void Split(float x);

    /// The `timer` value the limit is counted from; -1 means "take the next tick's timer".
    float marker = 0.f;
    /// Whether the clock has ticked at least once.
    bool ticked_ = false;
};

}  // namespace cy
