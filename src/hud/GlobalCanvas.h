#pragma once
// The overlay that lives for the whole run, above every scene, and shows toast cards: a card
// with an upper and a lower line slides from `startPos` to `endPos` (0.5 s), stays
// `notificationVisibleTime` seconds, fades out (1 s) and is destroyed. A new notification
// replaces the card on screen, which first fades out quickly (0.5 s); requests that arrive
// while a card is on its way out only change what the next card says, so there is never
// more than one card.
//
// The first overlay to wake keeps itself across scene loads; a copy in a later scene
// destroys itself at once. Card animations carry the tween id 2 and run on real time, so a
// card still goes away while a match is paused.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Instance.h"

namespace cy {

class GameObject;

class GlobalCanvas : public Component {
public:
    /// The overlay kept for the run, else the first one in the loaded scenes.
    static GlobalCanvas* Instance();

    /// Tween id of every card animation.
    static constexpr int kTweenId = 2;
    /// Seconds a card takes to slide in, to fade out at its end, and to fade when replaced.
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr float kFadeSeconds = 1.f;
    static constexpr float kReplaceFadeSeconds = 0.5f;

    float notificationVisibleTime = 1.f;  ///< seconds a card rests fully visible
    Ref<GameObject> currentNotification;  ///< the card on screen, if any
    Ref<GameObject> notificationPrefab;   ///< the card template (CanvasGroup + NotificationTPL)
    Ref<GameObject> startPos;             ///< where a card is created
    Ref<GameObject> endPos;               ///< where a card comes to rest

    void Awake() override;
    /// Removes a card whose animations were stopped from outside (a scene change stopping
    /// every tween), which would otherwise stay on screen for the rest of the run.
    void Update() override;

    /// Shows a card with `text` on the upper line and `upperText` on the lower one.
    void Notification(const std::string& text, const std::string& upperText);
    /// Creates a card and starts its animations; returns it (null without a template).
    GameObject* CreateNotification(const std::string& _upperText, const std::string& _bottomText);
    /// Notification("NEW ACHIEVEMENT", "UNLOCKED!"), for trying the overlay out.
    void TestNotif();

    /// Whether a card on screen is fading out to make room for the next one.
    bool isReplacing() const { return replacing_; }

private:
    bool CardOnScreen() const;
    void FinishReplacement();

    static inline Ref<GlobalCanvas> instance_;
    bool replacing_ = false;
    std::string pendingTop_;
    std::string pendingBottom_;
};

}  // namespace cy
