#pragma once
// Loading modules: dlopen(RTLD_NOW | RTLD_LOCAL), dlsym, dlclose.
//
// Result codes (0 is success):
//   -2111 kBundleBadPath     null, empty or too long a path
//   -2112 kBundleNotFound    no file at the path
//   -2113 kBundleLoadFailed  dlopen refused the file (the dlerror text is logged)
//   -2114 kBundleNoMemory

#include <cstdint>

#include "framework/MCResultCodes.h"
#include "framework/MUValidatable.h"
#include "platform/morvalib/MTNativeDLLRefType.h"

namespace mvMorvaV14_0_83_84::Utils {

enum : int32_t {
    kBundleBadPath = mvMorvaV14_0_83_84::kBundleBadPath,
    kBundleNotFound = mvMorvaV14_0_83_84::kBundleNotFound,
    kBundleLoadFailed = mvMorvaV14_0_83_84::kBundleLoadFailed,
    kBundleNoMemory = mvMorvaV14_0_83_84::kBundleNoMemory,
};

// One loaded module. Not thread-safe: its owner keeps calls apart.
class MCBundle : public MUValidatable {
public:
    using FunctionPtr = void (*)();

    MCBundle() = default;
    // Does not unload: a module may still be running code of its own.
    ~MCBundle() override = default;
    MCBundle(const MCBundle&) = delete;
    MCBundle& operator=(const MCBundle&) = delete;

    // Options of the next Load. Release after use (default true): Unload
    // closes the module; false keeps it loaded until the process ends.
    // Caching (default true) changes nothing here: dlopen already shares one
    // handle per module.
    void SetUseCaching(bool useCaching) noexcept { m_use_caching = useCaching; }
    void SetReleaseAfterUser(bool release) noexcept { m_release_after_use = release; }

    // A held module is unloaded first. Sets the error code to the result.
    int32_t Load(const char* path) noexcept;
    void Unload() noexcept;
    bool IsLoaded() const noexcept { return m_ref.m_handle != nullptr; }

    // Null when nothing is loaded or the module does not export the name.
    FunctionPtr GetFunctionPointerForName(const char* name) const noexcept;
    // Null when nothing is loaded.
    MTNativeDLLRefType* GetNativeDLLRef() noexcept { return IsLoaded() ? &m_ref : nullptr; }

    bool IsValidSelf() const override { return IsLoaded(); }

private:
    MTNativeDLLRefType m_ref;
    [[maybe_unused]] bool m_use_caching = true;
    bool m_release_after_use = true;
    bool m_loaded_to_keep = false;  // loaded with release-after-use off
};

// Loads a library by path. With outRef null the library stays loaded until
// the process ends; otherwise *outRef receives a new reference that
// UnloadDLL releases.
int32_t LoadDLL(const char* path, MTNativeDLLRefType** outRef) noexcept;
// Closes the library and frees the reference; null is accepted.
void UnloadDLL(MTNativeDLLRefType* ref) noexcept;

}  // namespace mvMorvaV14_0_83_84::Utils
