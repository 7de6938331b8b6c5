// Loading a child module of the current interface, its bundle and the dependency library it names, and unloading it.

#include "hosting/MCPluginLoader.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "framework/StartupConstants.h"
#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/RM.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// Process-wide: dependency path (absolute, whole) -> result of loading it.
struct DependencyRegistry {
    std::mutex lock;
    std::map<std::string, int32_t> results;
};

// The registry is built on the first call, and C++ makes that first construction thread-safe.
// Callers still have to take its lock before they touch the results.
DependencyRegistry& Dependencies()
{
    static DependencyRegistry registry;
    return registry;
}

// Accepts a name with no slash that is not "." or "..", so "lib.so" passes while "../lib.so" and
// an empty name fail. Upward moves can then come only from the counted parent steps.
bool IsPlainFileName(const MCFixedStringBase& name)
{
    const char* text = name.c_str();
    return !name.IsEmpty() && std::strchr(text, '/') == nullptr && std::strcmp(text, ".") != 0 &&
           std::strcmp(text, "..") != 0;
}

int32_t LoadDependencyAt(const std::string& path)
{
    FM::MCStPath file(path.c_str());
    if (!file.IsExist())
        return Utils::kBundleNotFound;
    if (!file.IsFile())
        return kLoaderDependencyNotAFile;
    return Utils::LoadDLL(path.c_str(), nullptr);
}

}  // namespace

MCPluginLoader::MCPluginLoader() { m_funcs.RegisterFunctionNames(); }

int32_t MCPluginLoader::Load(const FM::MCStPath& path)
{
    // A bundle can be held while the status is not 0, so both are checked before it is reused.
    if (IsLoaded() || m_bundle.IsLoaded())
        Unload();
    m_path = path;
    m_bundle.SetUseCaching((m_flags & kFlagUseCaching) != 0);
    m_bundle.SetReleaseAfterUser((m_flags & kFlagReleaseAfterUse) != 0);
    LoadBundle(m_path, m_bundle);
    m_status = m_bundle.GetErrorCode();
    if (m_bundle.IsValid()) {
        // The references write straight into the name map, and AssignFunctionPointers runs after
        // the map is filled. Lookup results are not checked, so status 0 means that the module
        // loaded, not that each name was found.
        for (auto& [name, pointer] : m_funcs.GetNameMap())
            pointer = m_bundle.GetFunctionPointerForName(name.c_str());
        m_status = 0;
        m_funcs.AssignFunctionPointers();
    }
    return m_status;
}

int32_t MCPluginLoader::Unload()
{
    m_bundle.Unload();
    m_funcs.RegisterFunctionNames();
    m_funcs.ClearEntries();
    m_status = kLoaderNothingLoaded;
    return 0;
}

MTNativeDLLRefType* MCPluginLoader::GetNativeDLLRef() noexcept
{
    return m_bundle.IsLoaded() ? m_bundle.GetNativeDLLRef() : nullptr;
}

// The dependency goes first so that it is already in the process when the module is loaded. A file
// that does not open as a resource container skips that step, and bundle.Load alone decides the
// outcome. Both failures are thrown as int32_t to share one cleanup.
int32_t MCPluginLoader::LoadBundle(const FM::MCStPath& path, Utils::MCBundle& bundle)
{
    RM::MCStResContainer container(path.c_str(), 0, 0);
    try {
        if (container.IsValid()) {
            int32_t rc = LoadDependencyLibrary(container.GetResContainerRef());
            if (rc != 0)
                throw rc;
        }
        int32_t rc = bundle.Load(path.c_str());
        if (rc != 0)
            throw rc;
        return 0;
    } catch (int32_t code) {
        MORVA_LOG(error, "module " << path.c_str() << " not loaded: code " << code);
        bundle.Unload();
        // Set after Unload, so that the failure code is what the bundle holds at the end.
        bundle.SetErrorCode(code);
        return code;
    }
}

int32_t MCPluginLoader::LoadDependencyLibrary(MTResContainerType* container)
{
    CMorvaInfo info(container);
    info.ReadFromResource(kInfoXMLResourceName, 1000);
    if (!info.IsValid())
        return 0;  // no record: no dependency
    const MCFixedString<255>& name = info.GetDependencyLibrary();
    if (name.IsEmpty())
        return 0;
    // Refused before any path is built. Such a refusal is not stored in the registry, so the
    // record is judged again at each load.
    if (!IsPlainFileName(name) || info.GetDependencyParentSteps() > kMaxDependencyParentSteps) {
        MORVA_LOG(error, "refused dependency \"" << name.c_str() << "\" with " << info.GetDependencyParentSteps()
                                                 << " parent steps");
        return kLoaderBadDependency;
    }

    MCFixedString<1023> folder;
    int32_t rc = RM::GetContainerPath(container, folder);
    if (rc != 0)
        return rc;
    FM::MCStPath dependency(folder);
    for (uint32_t step = 0; step < info.GetDependencyParentSteps(); ++step)
        dependency.Append("..");
    dependency.Append(name.c_str());
    if (!dependency.IsValid())
        return dependency.GetErrorCode();

    std::string key;
    try {
        // Different spellings of one path must share a key: "/a/b/../x.so" becomes "/a/x.so". The
        // work is on the text alone, so symbolic links are not resolved. LoadBundle catches only
        // int32_t, hence the exceptions become codes here.
        key = std::filesystem::absolute(dependency.c_str()).lexically_normal().string();
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "dependency path " << dependency.c_str() << " not made absolute: " << e.what());
        return Utils::kBundleNoMemory;
    } catch (const std::filesystem::filesystem_error& e) {
        MORVA_LOG(error, "dependency path " << dependency.c_str() << " not made absolute: " << e.what());
        return Utils::kBundleBadPath;
    }

    // Held across the load itself, so a second caller with the same path waits and then finds the
    // stored result instead of loading again.
    std::lock_guard<std::mutex> guard(Dependencies().lock);
    auto& results = Dependencies().results;
    if (auto found = results.find(key); found != results.end())
        return found->second;
    int32_t result = LoadDependencyAt(key);
    if (result != 0)
        MORVA_LOG(error, "dependency " << key.c_str() << " failed to load: " << result);
    // Failures are stored too: a file missing now is still reported missing if it appears later in
    // the same process.
    results.emplace(key, result);
    return result;
}

}  // namespace mvMorvaV14_0_83_84
