/*
 * Chooses the scene to open as the main menu by checking, at each call, whether the candidates'
 * files are present on disk.
 */
#include "match/MainMenuScene.h"

#include <filesystem>
#include <system_error>

#include "platform/core/Content.h"

namespace cy {

bool SceneAvailable(const std::vector<SceneInfo>& list, int index) {
    // Must come first: the cast below would turn a negative index into a huge one.
    if (index < 0 || index >= static_cast<int>(list.size())) return false;
    const std::string& path = list[static_cast<std::size_t>(index)].path;
    if (path.empty()) return true;
    std::error_code ec;  // an unreadable folder counts as missing, never as an exception
    return std::filesystem::is_regular_file(std::filesystem::path(ContentRoot()) / path, ec);
}

int MainMenuDestination(const std::vector<SceneInfo>& list) {
    if (SceneAvailable(list, kMainMenuBuildIndex)) return kMainMenuBuildIndex;
    if (SceneAvailable(list, kFirstArenaBuildIndex)) return kFirstArenaBuildIndex;
    return kMainMenuBuildIndex;
}

}  // namespace cy
