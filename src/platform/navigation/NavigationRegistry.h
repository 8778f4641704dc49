#pragma once
// Content descriptions of the navigation components (the fields scene and template files
// set, and that Instantiate copies).

namespace cy {

struct NavigationRegistry {
    /// Registers everything once; safe to call again.
    static void Register();
};

}  // namespace cy
