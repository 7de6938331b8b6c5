#pragma once
// The export table of one older shell module. Unlike the table of the current
// interface it loads its module itself: the constructor loads the shell,
// resolves its 143 exports and runs MP_MPAPI_1_InitializeDLL; the destructor
// runs MP_MPAPI_1_TerminateDLL and releases the module. A shell that fails to
// load, or whose initialisation fails, leaves an empty table (native reference
// null, every entry null) and is not terminated.
//
// Built once per shell during discovery; afterwards only read. No lock.

#include <cstddef>

#include "framework/MCFixedString.h"
#include "platform/morvalib/MCBundle.h"
#include "platform/morvalib/MCDLLInterface.h"
#include "platform/morvalib/MPAPI_1Exports.h"

namespace mvMorvaV14_0_83_84 {

class MCMPAPI_1FuncPtrs : public Utils::MCDLLInterface {
public:
    static constexpr size_t kNumEntries = MPAPI_1Exports::kCount;
    enum : int32_t { kNoValueForName = -29 };

    explicit MCMPAPI_1FuncPtrs(const char* shellPath);
    ~MCMPAPI_1FuncPtrs() override;

    void RegisterFunctionNames() override;
    void AssignFunctionPointers() override;

    // Null when the shell was not loaded.
    MTNativeDLLRefType* GetNativeDLLRef() const noexcept { return m_native_ref; }
    // What MP_MPAPI_1_InitializeDLL answered; 0 when the shell does not export it.
    int32_t GetInitializeResult() const noexcept { return m_initialize_result; }

    FunctionPtr GetEntry(size_t index) const noexcept;
    static const char* GetEntryName(size_t index) noexcept
    {
        return index < kNumEntries ? MPAPI_1Exports::kNames[index].name : nullptr;
    }

#define MC_MPAPI_1_ENTRY_(ret, name, params, flags) MPAPI_1Exports::name##_t* name = nullptr;
    MPAPI_1_EXPORT_LIST(MC_MPAPI_1_ENTRY_)
#undef MC_MPAPI_1_ENTRY_

private:
    void ClearEntries() noexcept;

    MTNativeDLLRefType* m_native_ref = nullptr;
    Utils::MCBundle m_bundle;
    int32_t m_initialize_result = 0;
};

// The shell's value for key into output: the default text (empty when null)
// when the shell lacks MP_MPAPI_1_GetMPAPIValueStr (result 0) or has no value
// for the key (-29); otherwise the shell's text, cut at the output's capacity,
// and the shell's result.
int32_t GetMPAPI_1ShellValueStr(const MCMPAPI_1FuncPtrs& table, const char* key, MCFixedStringBase& output,
                                const char* defaultText);

}  // namespace mvMorvaV14_0_83_84
