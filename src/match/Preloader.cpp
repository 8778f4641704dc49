#include "match/Preloader.h"

#include <spdlog/spdlog.h>

#include "platform/core/Engine.h"
#include "platform/core/Reflect.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<Preloader>("Preloader").Field("delay", &Preloader::delay);
    return true;
}();
}  // namespace

void Preloader::Start() { StartRoutine(LoadNextScene()); }

Routine Preloader::LoadNextScene() {
    co_await WaitSeconds(delay);
    Engine* engine = Engine::Current();
    if (!engine) co_return;
    SceneManager& scenes = engine->scenes();
    const int current = scenes.activeScene().buildIndex();
    if (current < 0) {
        // Not loaded from the build list: "the next scene" would be the boot scene again.
        spdlog::error("Preloader :: scene '{}' is not in the build list; nothing to load after it",
                      scenes.activeScene().name());
        co_return;
    }
    const int next = current + 1;
    // LoadScene logs an index outside the build list itself; the boot scene then stays.
    scenes.LoadScene(next);
}

}  // namespace cy
