#pragma once
// Where "the main menu" leads. Builds without the menu scene's file yet open the first arena
// directly (its test fixture sets a match up without the menu's managers); the start of the
// app and every "main menu" button of an arena follow the same rule, so leaving an arena
// never ends in an empty world.

#include <string>
#include <vector>

#include "platform/core/Scene.h"

namespace cy {

/// Build index of the main menu.
inline constexpr int kMainMenuBuildIndex = 1;
/// Build index of the first arena, opened in place of a missing menu.
inline constexpr int kFirstArenaBuildIndex = 2;

/// Whether entry `index` of `list` can be opened: it is listed and its scene file exists
/// under the content folder (an entry without a path is a scene built in code and counts).
bool SceneAvailable(const std::vector<SceneInfo>& list, int index);

/// The build index to load for the main menu: the menu itself when it can be opened, else
/// the first arena when that can, else the menu's index all the same (nothing better exists).
int MainMenuDestination(const std::vector<SceneInfo>& list);

}  // namespace cy
