/*
 * Tracks the root objects of scenes and replaces the active scene in two steps. LoadScene only
 * checks the request and stores its index in pending_; ProcessPendingLoad later unloads the old
 * scene, fills a new one from its content path and calls the subscribers with it. LoadSceneNow
 * runs both steps in one call.
 */
#include "platform/core/Scene.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace cy {

// Adding an object twice keeps one entry, but scene_ is set each time.
void Scene::AddRoot(GameObject* o) {
    if (std::find(roots_.begin(), roots_.end(), o) == roots_.end()) roots_.push_back(o);
    o->scene_ = this;
}

// Leaves scene_ set, because Transform::SetParent still reads it after the object has left the
// root list.
void Scene::RemoveRoot(GameObject* o) { roots_.erase(std::remove(roots_.begin(), roots_.end(), o), roots_.end()); }

SceneManager::SceneManager() : active_(std::make_unique<Scene>()) {
    persistent_.name_ = "DontDestroyOnLoad";
    persistent_.loaded_ = true;
    active_->name_ = "Untitled";
    active_->loaded_ = true;
}

int SceneManager::BuildIndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i].name == name) return static_cast<int>(i);
    return -1;
}

bool SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
        spdlog::error("Scene with build index {} is not in the build list", buildIndex);
        return false;
    }
    // A later request overwrites an earlier one that has not run yet.
    pending_ = buildIndex;
    return true;
}

bool SceneManager::LoadScene(const std::string& name) {
    const int index = BuildIndexOf(name);
    if (index < 0) {
        spdlog::error("Scene '{}' is not in the build list", name);
        return false;
    }
    return LoadScene(index);
}

bool SceneManager::LoadSceneNow(int buildIndex) {
    if (!LoadScene(buildIndex)) return false;
    ProcessPendingLoad();
    return true;
}

int SceneManager::Subscribe(LoadedCallback cb) {
    subscribers_.emplace_back(nextSubscriber_, std::move(cb));
    return nextSubscriber_++;
}

void SceneManager::Unsubscribe(int id) {
    subscribers_.erase(std::remove_if(subscribers_.begin(), subscribers_.end(),
                                      [id](const auto& s) { return s.first == id; }),
                       subscribers_.end());
}

void SceneManager::ProcessPendingLoad() {
    if (pending_ < 0) return;
    const int index = pending_;
    // Cleared before the work starts, so a LoadScene call made by a subscriber stays pending
    // instead of being wiped.
    pending_ = -1;
    Engine* e = Engine::Current();
    e->UnloadScene(*active_);
    active_ = std::make_unique<Scene>();
    const SceneInfo& info = buildList_[static_cast<std::size_t>(index)];
    active_->name_ = info.name;
    active_->buildIndex_ = index;
    spdlog::info("Loading scene {} '{}'", index, info.name);
    if (!info.path.empty()) {
        std::string error;
        // A content error is only logged: the scene still becomes loaded and subscribers are still
        // called.
        if (!LoadSceneContent(*active_, info.path, &error)) spdlog::error("{}", error);
    }
    active_->loaded_ = true;
    // A subscriber may (un)subscribe while being called: iterate over a copy.
    const auto subs = subscribers_;
    for (const auto& [id, cb] : subs) cb(*active_);
}

}  // namespace cy
