#pragma once
// What the machine offers, for choosing the quality class. Each value can be overridden so
// tests and balancing runs can pretend to be a weaker or stronger device.

#include <optional>

namespace cy {

class DeviceInfo {
public:
    /// Logical processors available (at least 1), or the override.
    static int ProcessorCount();
    /// Installed memory in megabytes, or the override.
    static int SystemMemoryMB();

    static void SetProcessorCountOverride(int count);
    /// `megabytes` of memory reported from now on.
    static void SetSystemMemoryOverride(int megabytes);
    static void ClearOverrides();
};

}  // namespace cy
