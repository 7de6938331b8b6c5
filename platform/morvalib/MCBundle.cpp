// Opening, loading and unloading a module with dlopen and looking up its functions.

#include "platform/morvalib/MCBundle.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/morvalib/MCLogger.h"

namespace mvMorvaV14_0_83_84::Utils {

namespace {

// Opens the module at path into ref (handle and both paths).
int32_t OpenModule(const char* path, MTNativeDLLRefType& ref) noexcept
{
    if (!path || !*path)
        return kBundleBadPath;
    std::error_code ec;
    std::filesystem::path absolute;
    try {
        // With ec given, absolute reports system errors there, but building the paths can still
        // run out of memory and throw, which must not leave a noexcept function. lexically_normal
        // works on the text alone: /opt/a/../b.so becomes /opt/b.so without looking at links.
        absolute = std::filesystem::absolute(path, ec).lexically_normal();
    } catch (...) {
        MORVA_LOG(error, "module path " << path << " not made absolute: unknown exception");
        return kBundleNoMemory;
    }
    if (ec)
        return kBundleBadPath;
    MTNativeDLLRefType opened;
    if (!opened.SetModulePath(absolute.c_str()))
        return kBundleBadPath;
    struct stat st;
    // Checking first tells a missing file (kBundleNotFound) from one that dlopen refuses
    // (kBundleLoadFailed).
    if (::stat(opened.m_module_path, &st) != 0) {
        MORVA_LOG(warning, "no module at " << opened.m_module_path);
        return kBundleNotFound;
    }
    ::dlerror();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the module's symbols from serving modules loaded later.
    opened.m_handle = ::dlopen(opened.m_module_path, RTLD_NOW | RTLD_LOCAL);
    if (!opened.m_handle) {
        const char* why = ::dlerror();
        MORVA_LOG(error, "dlopen failed for " << opened.m_module_path << ": " << (why ? why : "unknown error"));
        return kBundleLoadFailed;
    }
    // ref is written only on success, so after a failed Load the bundle stays empty, as Unload
    // left it.
    ref = opened;
    return 0;
}

}  // namespace

int32_t MCBundle::Load(const char* path) noexcept
{
    Unload();
    int32_t rc = OpenModule(path, m_ref);
    SetErrorCode(rc);
    // The option is fixed at load time: a later SetReleaseAfterUser does not change how this
    // module is unloaded.
    if (rc == 0)
        m_loaded_to_keep = !m_release_after_use;
    return rc;
}

void MCBundle::Unload() noexcept
{
    // A module loaded to keep is only forgotten: IsLoaded turns false, but without dlclose its
    // code stays mapped.
    if (m_ref.m_handle && !m_loaded_to_keep)
        ::dlclose(m_ref.m_handle);
    m_ref = MTNativeDLLRefType{};
    m_loaded_to_keep = false;
}

MCBundle::FunctionPtr MCBundle::GetFunctionPointerForName(const char* name) const noexcept
{
    if (!m_ref.m_handle || !name || !*name)
        return nullptr;
    void* symbol = ::dlsym(m_ref.m_handle, name);
    FunctionPtr fn = nullptr;
    static_assert(sizeof fn == sizeof symbol);
    // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
    // function pointer.
    std::memcpy(&fn, &symbol, sizeof fn);
    return fn;
}

int32_t LoadDLL(const char* path, MTNativeDLLRefType** outRef) noexcept
{
    // Cleared first, so the caller sees null after any failure.
    if (outRef)
        *outRef = nullptr;
    auto* ref = new (std::nothrow) MTNativeDLLRefType;
    if (!ref)
        return kBundleNoMemory;
    int32_t rc = OpenModule(path, *ref);
    if (rc != 0 || !outRef) {
        delete ref;  // on success without outRef the handle stays open on purpose
        return rc;
    }
    *outRef = ref;
    return 0;
}

void UnloadDLL(MTNativeDLLRefType* ref) noexcept
{
    if (!ref)
        return;
    if (ref->m_handle)
        ::dlclose(ref->m_handle);
    delete ref;
}

}  // namespace mvMorvaV14_0_83_84::Utils
