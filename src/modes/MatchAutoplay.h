#pragma once
// Plays the matches of a window run by itself (demos, window tests): in every arena the run
// opens it taps the HUD's arrows play button as soon as the starting view offers it, and an
// Autopilot beside it drives the player's car through the same input axes a person uses,
// as the headless run does. It lives on a persistent object, so a restarted arena is played
// again; it never taps a result or pause button: restarting or leaving stays the player's.
//
// Log lines (one each per arena): "Autoplay :: play tapped", "Autoplay :: driving" at
// "GO!", "Autoplay :: won view shown" or "Autoplay :: lost view shown".

#include <cstdint>

#include "platform/core/Component.h"

namespace cy {

class Autopilot;
class CanvasManager;
class GameManager;

class MatchAutoplay : public Component {
public:
    /// Makes the player on a new persistent object "Autoplay" in the current engine.
    static MatchAutoplay* Create();

    /// Taps the arrows play button when the starting view offers it and no control set has
    /// been picked yet. True when the tap went through.
    static bool TapPlayWhenOffered(GameManager& gm, CanvasManager& hud);

    /// Arenas in which the play button was tapped so far.
    int matchesStarted() const { return matchesStarted_; }

    void Awake() override;
    void Update() override;

private:
    /// Which arena controller the flags below are about (a restart makes a new one).
    std::uint64_t arenaId_ = 0;
    bool tapped_ = false;
    bool driving_ = false;
    bool resultSeen_ = false;
    int matchesStarted_ = 0;
};

/// Gives every mode manager of the loaded arena `seconds` as its match length. Call it when
/// the arena has loaded and before its first frame (its match controller reads the length
/// as it sets the match up). False when the arena has no match controller.
bool SetArenaMatchLength(float seconds);

}  // namespace cy
