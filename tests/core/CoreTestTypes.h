#pragma once
// Small components used by the engine-core tests.

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Instance.h"
#include "platform/core/Reflect.h"

namespace cytest {

/// Records the order in which the engine calls its hooks.
struct Recorder : cy::Component {
    std::vector<std::string>* log = nullptr;
    std::string tagName;
    void Note(const char* what) {
        if (log) log->push_back(tagName + ":" + what);
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void Update() override { Note("Update"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
};

enum class Colour { Red = 0, Green = 1, Blue = 2 };

struct Tuning {
    float grip = 1.f;
    int level = 0;
};

/// A component with one field of every kind content can set.
struct Sample : cy::Component {
    int count = 0;
    float speed = 0.f;
    bool flag = false;
    std::string label;
    Colour colour = Colour::Red;
    glm::vec3 offset{0.f};
    std::vector<int> numbers;
    Tuning tuning;
    std::vector<Tuning> tunings;
    cy::Ref<cy::GameObject> target;
    cy::Ref<cy::Transform> anchor;
    cy::Ref<Sample> other;
    cy::Ref<cy::GameObject> prefab;
};

}  // namespace cytest
