#pragma once
// Content descriptions of the physics components (fields read from scene and template
// files and copied by Instantiate) and the layer names content may use.

namespace cy {

struct PhysicsRegistry {
    /// Registers everything once; safe to call again.
    static void Register();
};

}  // namespace cy
