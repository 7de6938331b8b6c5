#pragma once
// The native module reference: what a module was loaded from. The shell (or a
// loader) fills one per loaded module; resource containers are attached from it.

#include <cstdint>

namespace mvMorvaV14_0_83_84 {

struct MTNativeDLLRefType {
    static constexpr uint32_t kPathCapacity = 4096;
    void* m_handle = nullptr;                    // dlopen handle, null when not loaded
    char m_module_path[kPathCapacity] = {};      // absolute path of the .so
    char m_resource_folder[kPathCapacity] = {};  // "<dir>/<Stem>.res"

    // Fills both paths from a module path; false when it does not fit.
    bool SetModulePath(const char* modulePath);
};

static_assert(sizeof(MTNativeDLLRefType) == 8 + 2 * 4096);

}  // namespace mvMorvaV14_0_83_84
