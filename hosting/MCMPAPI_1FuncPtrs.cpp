// Loading an older shell module into its export table,
// its initialisation and termination, and reading a value text of the shell.

#include "hosting/MCMPAPI_1FuncPtrs.h"

#include <cstring>

#include "hosting/MCExportTableDefinitions.h"
#include "platform/morvalib/MCLogger.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// The shell's own initialisation and termination: nothing it throws gets out.
int32_t CallShell(int32_t (*fn)(), const char* name) noexcept
{
    try {
        return fn();
    } catch (...) {
        try {
            MORVA_LOG(error, "older shell threw from " << name);
        } catch (...) {
        }
        return -1;
    }
}

}  // namespace

MCMPAPI_1FuncPtrs::MCMPAPI_1FuncPtrs(const char* shellPath)
{
    m_bundle.SetReleaseAfterUser(false);
    if (m_bundle.Load(shellPath) != 0)
        return;
    m_native_ref = m_bundle.GetNativeDLLRef();
    try {
        RegisterFunctionNames();
        if (m_native_ref != nullptr) {
            for (auto& [name, fn] : GetNameMap())
                fn = m_bundle.GetFunctionPointerForName(name.c_str());
        }
        AssignFunctionPointers();
    } catch (const std::exception& e) {
        MORVA_LOG(error, "older shell exports not bound: " << e.what());
        GetNameMap().clear();
        ClearEntries();
    }
    if (MP_MPAPI_1_InitializeDLL != nullptr)
        m_initialize_result = CallShell(MP_MPAPI_1_InitializeDLL, "MP_MPAPI_1_InitializeDLL");
    if (m_initialize_result != 0) {
        // A shell that did not come up is not used, and not terminated either.
        MORVA_LOG(error, "older shell " << shellPath << " failed to initialise: " << m_initialize_result);
        ClearEntries();
        m_bundle.Unload();
        m_native_ref = nullptr;
    }
}

MCMPAPI_1FuncPtrs::~MCMPAPI_1FuncPtrs()
{
    if (MP_MPAPI_1_TerminateDLL != nullptr)
        CallShell(MP_MPAPI_1_TerminateDLL, "MP_MPAPI_1_TerminateDLL");
    ClearEntries();
    m_bundle.Unload();
    m_native_ref = nullptr;
}

MC_DEFINE_EXPORT_TABLE(MCMPAPI_1FuncPtrs, MPAPI_1_EXPORT_LIST, MPAPI_1Exports::kNames)

int32_t GetMPAPI_1ShellValueStr(const MCMPAPI_1FuncPtrs& table, const char* key, MCFixedStringBase& output,
                                const char* defaultText)
{
    const auto useDefault = [&] {
        output.Clear();
        if (defaultText != nullptr)
            output.Assign(defaultText);
    };
    if (table.MP_MPAPI_1_GetMPAPIValueStr == nullptr) {
        useDefault();
        return 0;
    }
    int32_t rc;
    try {
        rc = table.MP_MPAPI_1_GetMPAPIValueStr(key, output.Buffer(), static_cast<uint32_t>(output.Capacity()));
    } catch (...) {
        MORVA_LOG(warning, "older shell threw from MP_MPAPI_1_GetMPAPIValueStr for " << key << ": unknown exception");
        rc = -1;
    }
    if (rc == MCMPAPI_1FuncPtrs::kNoValueForName) {
        useDefault();
        return rc;
    }
    // A shell that filled the whole buffer left no NUL: its text is cut there.
    const void* nul = std::memchr(output.Buffer(), '\0', output.Capacity());
    output.SetLength(nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - output.Buffer())
                                    : output.Capacity());
    return rc;
}

}  // namespace mvMorvaV14_0_83_84
