#pragma once
// A loaded VST3 module file and the process-wide registry that shares one
// load between every hosted plug-in of that file. A module is held by
// reference-counted handles: it stays loaded while any handle lives, and the
// last handle to go unloads it.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/MCFixedString.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

namespace mvVSTKit {

class MCVSTModule;
using MCVSTModuleHandle = std::shared_ptr<MCVSTModule>;

class MCVSTModule {
public:
    MCVSTModule() = default;
    MCVSTModule(const MCVSTModule&) = delete;
    MCVSTModule& operator=(const MCVSTModule&) = delete;
    ~MCVSTModule() { Unload(); }

    // main thread. dlopen, "ModuleEntry" (optional, must answer true),
    // "GetPluginFactory" (required). Only a module that loaded keeps its path;
    // one that did not says at which of those steps in GetLoadStep, and why
    // in GetLoadError.
    bool Load(const char* nativePath);
    // Releases the factory, calls "ModuleExit" when the module loaded or
    // its "ModuleEntry" answered true, and closes the library.
    void Unload();

    Steinberg::IPluginFactory* GetFactory() const noexcept { return m_factory.get(); }
    const mvMorvaV14_0_83_84::MCFixedString<1023>& GetPath() const noexcept { return m_path; }
    const std::string& GetLoadStep() const noexcept { return m_load_step; }
    const std::string& GetLoadError() const noexcept { return m_load_error; }

private:
    Steinberg::IPtr<Steinberg::IPluginFactory> m_factory;
    mvMorvaV14_0_83_84::MCFixedString<1023> m_path;
    void* m_library = nullptr;
    bool m_entered = false;  // "ModuleEntry" answered true: "ModuleExit" is owed
    std::string m_load_step;
    std::string m_load_error;
};

class MCVSTModuleRegistry {
public:
    static MCVSTModuleRegistry& Instance();

    // Any thread. The module of that path, loaded when no handle holds it
    // (a module that failed to load is handed out too, its path empty; the
    // caller reports why).
    MCVSTModuleHandle AcquireModule(const char* nativePath);
    // How many handles hold the module of that path; 0 when none is loaded.
    long UserCount(const char* nativePath);

    MCVSTModuleRegistry(const MCVSTModuleRegistry&) = delete;
    MCVSTModuleRegistry& operator=(const MCVSTModuleRegistry&) = delete;
    ~MCVSTModuleRegistry();

private:
    MCVSTModuleRegistry() = default;
    // The last handle of `module` went: unloads it under the mutex, so that
    // a new load of its path never overlaps the unload.
    void Dispose(const std::string& path, MCVSTModule* module) noexcept;

    std::mutex m_mutex;
    std::map<std::string, std::weak_ptr<MCVSTModule>> m_modules;
};

}  // namespace mvVSTKit
