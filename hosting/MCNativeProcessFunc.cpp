// Loading a native process function from a module, looking up its functions, and releasing the module.

#include "hosting/MCNativeProcessFunc.h"

#include <dlfcn.h>

#include "platform/morvalib/MCBundle.h"

namespace mvMorvaV14_0_83_84 {

MCNativeProcessFunc::~MCNativeProcessFunc() { Release(); }

void MCNativeProcessFunc::Release() noexcept
{
    Utils::UnloadDLL(m_module);
    // m_function points into the module, so both pointers are cleared together; GetProcessFunc
    // gives null afterwards.
    m_module = nullptr;
    m_function = nullptr;
}

int32_t MCNativeProcessFunc::LoadProcessFunc(const char* path, const char* name) noexcept
{
    // Releasing before the argument check means a failed call leaves the object empty, not holding
    // the previous module.
    Release();
    if (path == nullptr || name == nullptr) {
        SetErrorCode(-1);
        return -1;
    }
    const int32_t rc = Utils::LoadDLL(path, &m_module);
    if (rc != 0) {
        m_module = nullptr;
        SetErrorCode(rc);
        return rc;
    }
    // When the module loads but lacks the name, the result is -1 while the module stays held, so
    // GetAFunc can still look up other names.
    m_function = GetAFunc(name);
    SetErrorCode(m_function != nullptr ? 0 : -1);
    return GetErrorCode();
}

void* MCNativeProcessFunc::GetAFunc(const char* name) const noexcept
{
    if (m_module == nullptr || m_module->m_handle == nullptr || name == nullptr)
        return nullptr;
    return dlsym(m_module->m_handle, name);
}

}  // namespace mvMorvaV14_0_83_84
