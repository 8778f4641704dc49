#pragma once
// The ears of the scene: the back-end places 3D sounds relative to the first enabled
// listener on an active object (usually on the main camera).

#include "platform/core/Component.h"

namespace cy {

class AudioListener : public Component {
public:
    /// The first enabled listener on an active object, or null.
    static AudioListener* Current();
    /// Master volume for everything, 0..1.
    static float volume();
    static void SetVolume(float v);
};

}  // namespace cy
