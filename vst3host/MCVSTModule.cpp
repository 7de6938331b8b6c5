// Loading and unloading a module file, and the registry's shared handles.

#include "vst3host/MCVSTModule.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace mvVSTKit {
namespace {
using ModuleEntryFunc = bool (*)(void*);
using ModuleExitFunc = bool (*)();
using GetFactoryFunc = Steinberg::IPluginFactory* (*)();

// Handles may outlive the registry at process exit; they then unload alone.
std::atomic<bool> gRegistryAlive{false};
}  // namespace

bool MCVSTModule::Load(const char* nativePath)
{
    Unload();
    // A path the module cannot keep whole could not be released by it.
    if (nativePath == nullptr || *nativePath == '\0' || std::strlen(nativePath) > m_path.Capacity()) {
        m_load_step = "dlopen";
        m_load_error = "no usable path";
        return false;
    }
    m_library = dlopen(nativePath, RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr) {
        const char* why = dlerror();
        m_load_step = "dlopen";
        m_load_error = std::string("dlopen failed: ") + (why != nullptr ? why : "");
        return false;
    }
    auto entry = reinterpret_cast<ModuleEntryFunc>(dlsym(m_library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactoryFunc>(dlsym(m_library, "GetPluginFactory"));
    if (getFactory == nullptr) {
        m_load_step = "GetPluginFactory";
        m_load_error = "no \"GetPluginFactory\"";
        return false;
    }
    if (entry != nullptr) {
        if (!entry(m_library)) {
            m_load_step = "ModuleEntry";
            m_load_error = "\"ModuleEntry\" answered false";
            return false;
        }
        m_entered = true;
    }
    // GetPluginFactory hands over one reference.
    Steinberg::IPluginFactory* factory = getFactory();
    if (factory == nullptr) {
        m_load_step = "GetPluginFactory";
        m_load_error = "\"GetPluginFactory\" answered no factory";
        return false;
    }
    m_factory = Steinberg::owned(factory);
    m_path = nativePath;
    m_load_step.clear();
    m_load_error.clear();
    return true;
}

void MCVSTModule::Unload()
{
    m_factory = nullptr;
    // A loaded module is exited; so is one whose entry answered true before
    // its factory failed, so that every entry has its exit.
    if ((!m_path.IsEmpty() || m_entered) && m_library != nullptr) {
        if (auto exit = reinterpret_cast<ModuleExitFunc>(dlsym(m_library, "ModuleExit")))
            exit();
    }
    m_entered = false;
    if (m_library != nullptr)
        dlclose(m_library);
    m_library = nullptr;
    m_path = "";
}

MCVSTModuleRegistry& MCVSTModuleRegistry::Instance()
{
    static MCVSTModuleRegistry registry;
    gRegistryAlive.store(true);
    return registry;
}

MCVSTModuleHandle MCVSTModuleRegistry::AcquireModule(const char* nativePath)
{
    if (nativePath == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::weak_ptr<MCVSTModule>& entry = m_modules[nativePath];
    if (MCVSTModuleHandle held = entry.lock())
        return held;
    auto module = std::make_unique<MCVSTModule>();
    module->Load(nativePath);  // a failure is the caller's to report, once
    const std::string path = nativePath;
    MCVSTModuleHandle handle(module.release(), [path](MCVSTModule* m) {
        if (gRegistryAlive.load())
            Instance().Dispose(path, m);
        else
            delete m;
    });
    entry = handle;
    return handle;
}

void MCVSTModuleRegistry::Dispose(const std::string& path, MCVSTModule* module) noexcept
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_modules.find(path);
    if (it != m_modules.end() && it->second.expired())
        m_modules.erase(it);
    delete module;  // unloads
}

long MCVSTModuleRegistry::UserCount(const char* nativePath)
{
    if (nativePath == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_modules.find(nativePath);
    return it == m_modules.end() ? 0 : it->second.use_count();
}

MCVSTModuleRegistry::~MCVSTModuleRegistry()
{
    // Live handles keep their modules and unload them alone.
    gRegistryAlive.store(false);
}

}  // namespace mvVSTKit
