#pragma once
// A loaded VST3 module file and the process-wide registry that shares one
// load between every hosted plug-in of that file.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/MCFixedString.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

namespace mvVSTKit {

class MCVSTModule {
public:
    MCVSTModule() = default;
    MCVSTModule(const MCVSTModule&) = delete;
    MCVSTModule& operator=(const MCVSTModule&) = delete;
    ~MCVSTModule() { Unload(); }

    // main thread. dlopen, "ModuleEntry" (optional, must answer true),
    // "GetPluginFactory" (required). Only a module that loaded keeps its path.
    bool Load(const char* nativePath);
    // Releases the factory, calls "ModuleExit" when the module loaded or
    // its "ModuleEntry" answered true, and closes the library.
    void Unload();

    Steinberg::IPluginFactory* GetFactory() const noexcept { return m_factory.get(); }
    const mvMorvaV14_0_83_84::MCFixedString<1023>& GetPath() const noexcept { return m_path; }
    int32_t GetUserCount() const noexcept { return m_user_count; }

private:
    friend class MCVSTModuleRegistry;

    Steinberg::IPtr<Steinberg::IPluginFactory> m_factory;
    mvMorvaV14_0_83_84::MCFixedString<1023> m_path;
    int32_t m_user_count = 0;
    void* m_library = nullptr;
    bool m_entered = false;  // "ModuleEntry" answered true: "ModuleExit" is owed
};

class MCVSTModuleRegistry {
public:
    static MCVSTModuleRegistry& Instance();

    // Any thread. A path seen for the first time is loaded and entered even
    // when loading fails (its path then stays empty); every call adds a user.
    MCVSTModule* AcquireModule(const char* nativePath);
    // The last user unloads the module and erases it.
    void ReleaseModule(const char* nativePath);

    MCVSTModuleRegistry(const MCVSTModuleRegistry&) = delete;
    MCVSTModuleRegistry& operator=(const MCVSTModuleRegistry&) = delete;
    ~MCVSTModuleRegistry();

private:
    MCVSTModuleRegistry() = default;

    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<MCVSTModule>> m_modules;
};

}  // namespace mvVSTKit
