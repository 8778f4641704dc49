/*
 * Gets each arena's match under way by tapping the HUD's play button, while an Autopilot on the
 * same object does the driving. Update polls the current GameManager and CanvasManager and keeps
 * three one-way flags, so each step happens once per arena; a new GameManager id clears them.
 * SetArenaMatchLength works apart from this, writing directly to the loaded arena's mode managers.
 */
#include "modes/MatchAutoplay.h"

#include <spdlog/spdlog.h>

#include "hud/CanvasManager.h"
#include "match/GameManager.h"
#include "match/ModeManagerBase.h"
#include "modes/Autopilot.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"

namespace cy {

namespace {
bool IsShown(const Ref<GameObject>& view) { return view && view->activeInHierarchy(); }
}  // namespace

MatchAutoplay* MatchAutoplay::Create() {
    GameObject* go = CreateGameObject("Autoplay");
    DontDestroyOnLoad(go);
    return go->AddComponent<MatchAutoplay>();
}

bool MatchAutoplay::TapPlayWhenOffered(GameManager& gm, CanvasManager& hud) {
    if (gm.pickedControls || !IsShown(hud.startingView)) return false;
    Button* play = hud.playArrowsButton.get();
    // A refused tap returns false, so Update leaves tapped_ unset and tries again next frame.
    return play && play->Tap();
}

void MatchAutoplay::Awake() {
    // Written to the named axes before the car reads them in the same physics step: this
    // object is older than any car of the arena.
    if (!GetComponent<Autopilot>()) gameObject().AddComponent<Autopilot>();
}

void MatchAutoplay::Update() {
    GameManager* gm = GameManager::Instance();
    CanvasManager* hud = CanvasManager::Instance();
    if (!gm || !hud) return;
    // Ids are compared instead of pointers, since a new controller could reuse an old address. The
    // initial 0 matches no instance id, so the first arena also passes through here.
    if (gm->instanceId() != arenaId_) {
        arenaId_ = gm->instanceId();
        tapped_ = driving_ = resultSeen_ = false;
    }
    if (!tapped_ && TapPlayWhenOffered(*gm, *hud)) {
        tapped_ = true;
        ++matchesStarted_;
        spdlog::info("Autoplay :: play tapped");
    }
    if (!driving_ && gm->inGame) {
        driving_ = true;
        spdlog::info("Autoplay :: driving");
    }
    if (!resultSeen_ && (IsShown(hud->gameWonView) || IsShown(hud->gameLostView))) {
        resultSeen_ = true;
        spdlog::info("Autoplay :: {} view shown", IsShown(hud->gameWonView) ? "won" : "lost");
    }
}

bool SetArenaMatchLength(float seconds) {
    GameManager* gm = GameManager::Instance();
    if (!gm) return false;
    for (const Ref<ModeManagerBase>& m : gm->allModeManagers)
        if (ModeManagerBase* mode = m.get()) mode->maxGameTime = seconds;
    return true;
}

}  // namespace cy
