#pragma once
// Sits in the boot scene and moves on to the next scene of the build list (the main menu)
// once the boot scene has been shown for `delay` seconds.

#include "platform/core/Component.h"

namespace cy {

class Preloader : public Component {
public:
    /// Game seconds the boot scene stays before the next scene loads.
    float delay = 0.f;

    void Start() override;

private:
    Routine LoadNextScene();
};

}  // namespace cy
