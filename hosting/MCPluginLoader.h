#pragma once
// Loads one child module of the current interface and resolves its exports
// into an MCMorvaAPIFuncPtrs table. Before the module, the library that the
// child names in its "InfoXML" resource is loaded, once per process and path;
// the outcome (failure included) is remembered for the process and the
// library stays loaded until the process ends.
//
// Result codes: 0, kLoaderNothingLoaded, the dependency codes below, and the
// codes of Utils::LoadDLL / Utils::MCBundle::Load (Utils::kBundle*).

#include <cstdint>

#include "framework/MCResultCodes.h"
#include "hosting/MCMorvaAPIFuncPtrs.h"
#include "platform/morvalib/MCBundle.h"
#include "platform/morvalib/MCStPath.h"

namespace mvMorvaV14_0_83_84 {

struct MTNativeDLLRefType;
struct MTResContainerType;

// Not thread-safe: Load, Unload and calls through the table must not overlap
// (the owner keeps them apart). The dependency map is process-wide and locked.
class MCPluginLoader {
public:
    enum : uint32_t {
        kFlagReleaseAfterUse = 1,
        kFlagUseCaching = 2,
    };
    static constexpr uint32_t kDefaultFlags = kFlagReleaseAfterUse | kFlagUseCaching;
    // Parent-folder steps that an "InfoXML" record may ask for before its library.
    static constexpr uint32_t kMaxDependencyParentSteps = 8;

    MCPluginLoader();
    // Does not unload: the owner unloads first.
    virtual ~MCPluginLoader() = default;
    MCPluginLoader(const MCPluginLoader&) = delete;
    MCPluginLoader& operator=(const MCPluginLoader&) = delete;

    // A loaded loader is unloaded first.
    int32_t Load(const FM::MCStPath& path);
    // Always 0; every entry of the table becomes null.
    int32_t Unload();
    bool IsLoaded() const noexcept { return m_status == 0; }
    int32_t GetStatus() const noexcept { return m_status; }
    uint32_t GetFlags() const noexcept { return m_flags; }
    const FM::MCStPath& GetPath() const noexcept { return m_path; }
    // Null unless a module is held.
    MTNativeDLLRefType* GetNativeDLLRef() noexcept;

    // Entries are meaningful only while IsLoaded().
    const MCMorvaAPIFuncPtrs& GetFuncPtrs() const noexcept { return m_funcs; }

    // The module's dependency (if any), then the module; on failure the bundle
    // is unloaded and holds the code as its error code.
    static int32_t LoadBundle(const FM::MCStPath& path, Utils::MCBundle& bundle);
    // The dependency named by the container's "InfoXML" record; 0 when it names none.
    static int32_t LoadDependencyLibrary(MTResContainerType* container);

private:
    MCMorvaAPIFuncPtrs m_funcs;
    uint32_t m_flags = kDefaultFlags;
    FM::MCStPath m_path;
    int32_t m_status = kLoaderNothingLoaded;
    Utils::MCBundle m_bundle;
};

}  // namespace mvMorvaV14_0_83_84
