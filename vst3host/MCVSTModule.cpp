#include "MCVSTModule.h"

#include <dlfcn.h>

#include <cstring>

namespace mvVSTKit {
namespace {
using ModuleEntryFunc = bool (*)(void*);
using ModuleExitFunc = bool (*)();
using GetFactoryFunc = Steinberg::IPluginFactory* (*)();
}  // namespace

bool MCVSTModule::Load(const char* nativePath)
{
    Unload();
    // A path the module cannot keep whole could not be released by it.
    if (nativePath == nullptr || *nativePath == '\0' || std::strlen(nativePath) > m_path.Capacity())
        return false;
    m_library = dlopen(nativePath, RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr)
        return false;
    auto entry = reinterpret_cast<ModuleEntryFunc>(dlsym(m_library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactoryFunc>(dlsym(m_library, "GetPluginFactory"));
    if (getFactory == nullptr)
        return false;
    if (entry != nullptr) {
        if (!entry(m_library))
            return false;
        m_entered = true;
    }
    // GetPluginFactory hands over one reference.
    Steinberg::IPluginFactory* factory = getFactory();
    if (factory == nullptr)
        return false;
    m_factory = Steinberg::owned(factory);
    m_path = nativePath;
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
    return registry;
}

MCVSTModule* MCVSTModuleRegistry::AcquireModule(const char* nativePath)
{
    if (nativePath == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& slot = m_modules[nativePath];
    if (!slot) {
        slot = std::make_unique<MCVSTModule>();
        slot->Load(nativePath);
    }
    ++slot->m_user_count;
    return slot.get();
}

void MCVSTModuleRegistry::ReleaseModule(const char* nativePath)
{
    if (nativePath == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_modules.find(nativePath);
    if (it == m_modules.end())
        return;
    if (--it->second->m_user_count <= 0)
        m_modules.erase(it);  // the module's destructor unloads it
}

MCVSTModuleRegistry::~MCVSTModuleRegistry()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modules.clear();
}

}  // namespace mvVSTKit
