#pragma once
// One loaded module: its dlopen handle, its native module reference and the
// table of its exports, resolved by name from the one export list.

#include <memory>
#include <set>
#include <string>

#include "platform/morvalib/MPExports.h"
#include "platform/morvalib/MTNativeDLLRefType.h"

namespace mvMorvaV14_0_83_84 {

// A typed entry per export name, null when the module lacks it.
struct MShellExports {
#define MP_SHELL_ENTRY_(ret, name, params, flags) MPExports::name##_t* name = nullptr;
    MP_EXPORT_LIST(MP_SHELL_ENTRY_)
#undef MP_SHELL_ENTRY_
};

// The names a module file defines in its dynamic symbol table that begin with
// "MP_". Reads the file itself (ELF64, little-endian), so it works on a module
// that was never loaded. False with a reason when the file is not such an ELF
// or its tables run outside the file.
bool ReadDefinedMPSymbols(const std::string& path, std::set<std::string>& names, std::string& error);

class MShellModule {
public:
    MShellModule() = default;
    ~MShellModule();
    MShellModule(const MShellModule&) = delete;
    MShellModule& operator=(const MShellModule&) = delete;

    // dlopen(RTLD_NOW | RTLD_LOCAL) and resolve every listed name. The path is
    // made absolute first. False with the loader's reason.
    bool Load(const std::string& path, std::string& error);
    // Closes the module; the caller has deleted every instance first.
    void Unload();

    bool IsLoaded() const { return m_handle != nullptr; }
    const std::string& Path() const { return m_path; }
    const MShellExports& Exports() const { return m_exports; }
    // The module's reference, handed to every instance as its resource source.
    MTNativeDLLRefType* NativeRef() { return m_native_ref.get(); }

private:
    void* m_handle = nullptr;
    std::string m_path;
    MShellExports m_exports;
    std::unique_ptr<MTNativeDLLRefType> m_native_ref;
};

}  // namespace mvMorvaV14_0_83_84
