#pragma once
// Scenes: the build list, loading by index or name, and the persistent scene that holds
// objects kept across loads.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cy {

class GameObject;

class Scene {
public:
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    bool isLoaded() const { return loaded_; }
    const std::vector<GameObject*>& rootObjects() const { return roots_; }

private:
    friend class Engine;
    friend class SceneManager;
    friend class GameObject;
    friend class Transform;
    friend class ContentBuilder;
    friend void DontDestroyOnLoad(GameObject* object);
    void AddRoot(GameObject* o);
    void RemoveRoot(GameObject* o);

    std::string name_;
    int buildIndex_ = -1;
    bool loaded_ = false;
    std::vector<GameObject*> roots_;
};

struct SceneInfo {
    std::string name;
    /// Content path of the scene file, relative to the content folder ("scenes/Arena_1.json").
    std::string path;
};

class SceneManager {
public:
    using LoadedCallback = std::function<void(Scene&)>;

    void SetBuildList(std::vector<SceneInfo> list) { buildList_ = std::move(list); }
    const std::vector<SceneInfo>& buildList() const { return buildList_; }
    int BuildIndexOf(const std::string& name) const;

    /// Replaces the loaded scene at the end of this frame. Returns false for an unknown index.
    bool LoadScene(int buildIndex);
    bool LoadScene(const std::string& name);
    /// Loads at once (start-up and tests).
    bool LoadSceneNow(int buildIndex);

    Scene& activeScene() { return *active_; }
    Scene& persistentScene() { return persistent_; }
    bool loadPending() const { return pending_ >= 0; }

    int Subscribe(LoadedCallback cb);
    void Unsubscribe(int id);

private:
    friend class Engine;
    SceneManager();
    void ProcessPendingLoad();

    std::vector<SceneInfo> buildList_;
    Scene persistent_;
    std::unique_ptr<Scene> active_;
    int pending_ = -1;
    int nextSubscriber_ = 1;
    std::vector<std::pair<int, LoadedCallback>> subscribers_;
};

}  // namespace cy
