#include "match/TimeManager.h"

#include <algorithm>
#include <cmath>

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

#include "match/GameManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Time.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<TimeManager>("TimeManager")
        .Field("timer", &TimeManager::timer)
        .Field("left", &TimeManager::left)
        .Field("timeToComplete", &TimeManager::timeToComplete)
        .Field("minutes", &TimeManager::minutes)
        .Field("seconds", &TimeManager::seconds);
    return true;
}();

/// Real seconds a tick may come early, so rounding in the frame clock never costs a frame.
constexpr float kTickSlack = 1e-4f;

// Hosted by the match controller: the clock switches its own object off when time is up.
Routine WinAfterRealSeconds(Ref<GameManager> gm, float realSeconds) {
    co_await WaitRealSeconds(realSeconds);
    if (GameManager* g = gm.get()) g->EndGame(true);
}
}  // namespace

void TimeManager::Start() { ReadMatchLength(); }

void TimeManager::ReadMatchLength() {
    if (GameManager* gm = GameManager::Instance()) timeToComplete = gm->modeGameTime;
    if (!ticked_) left = std::max(timeToComplete, 0.f);
}

Routine TimeManager::TimeUpdate() {
    // The mode manager writes the match length while the controller sets the match up, which
    // may come after this clock's first run: take the value again now that the match starts.
    ReadMatchLength();
    return Run(Ref<TimeManager>(this));
}

Routine TimeManager::Run(Ref<TimeManager> self) {
    // Ticks are due at whole real seconds after the start. Waiting "1 s from now" each time
    // would add up to a frame per tick (a 180 s match would last several seconds longer).
    double due = Time::unscaledTime();
    for (;;) {
        if (!self) co_return;
        GameManager* gm = GameManager::Instance();
        if (!gm || !gm->inGame) {
            self->GetFormatedTimeMS();
            co_return;
        }
        due += 1.0;
        co_await WaitRealSeconds(static_cast<float>(due - Time::unscaledTime()) - kTickSlack);
        if (!self) co_return;
        self->Tick();
    }
}

void TimeManager::Tick() {
    ticked_ = true;
    if (marker == -1.f) marker = timer;
    timer += 1.f;
    if (timeToComplete > 0.f) left = timeToComplete - (timer - marker) + 1.f;
    if (std::floor(left) <= 0.f && timeToComplete > 0.f) {
        left = 0.f;
        GameManager* gm = GameManager::Instance();
        if (gm && !gm->runOutOfTime) {
            gm->runOutOfTime = true;
            gm->StartRoutine(WinAfterRealSeconds(Ref<GameManager>(gm), 1.f));
            gameObject().SetActive(false);
        }
    }
    Split(left);
}

void TimeManager::Split(float x) {
    minutes = std::floor(x / 60.f);
    seconds = std::floor(x - minutes * 60.f);
}

std::string TimeManager::GetFormatedTime() {
    Split(timeToComplete > 0.f ? left : timer);
    return fmt::format("{:02}:{:02}", static_cast<int>(minutes), static_cast<int>(seconds));
}

std::string TimeManager::GetFormatedTimeMS() {
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->pickedControls) return "0.00";
    const float x = timeToComplete > 0.f ? left : timer;
    Split(x);
    return fmt::format("{:.2f}", x);
}

}  // namespace cy
