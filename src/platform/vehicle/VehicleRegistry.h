#pragma once
// Content descriptions of the vehicle kit's components (the fields scene and template files
// set, and that Instantiate copies).

namespace cy {

struct VehicleRegistry {
    /// Registers everything once; safe to call again.
    static void Register();
};

}  // namespace cy
