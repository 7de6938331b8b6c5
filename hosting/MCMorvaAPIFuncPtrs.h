#pragma once
// The export table of a child module of the current interface: one typed entry
// per export name, in the order of the MP_* export list (entry 0 is
// MP_PluginAPI3). An entry is null when the child does not export the name, and
// a null entry is never called. Filled by MCPluginLoader::Load; no lock of its
// own (its loader's owner keeps loading and calls apart).

#include <cstddef>

#include "platform/morvalib/MCDLLInterface.h"
#include "platform/morvalib/MPExports.h"

namespace mvMorvaV14_0_83_84 {

class MCMorvaAPIFuncPtrs : public Utils::MCDLLInterface {
public:
    static constexpr size_t kNumEntries = MPExports::kCount;

    MCMorvaAPIFuncPtrs() = default;
    ~MCMorvaAPIFuncPtrs() override = default;

    void RegisterFunctionNames() override;
    void AssignFunctionPointers() override;

    // Every entry back to null (the loader does this when its module goes away).
    void ClearEntries() noexcept;

    // Entry by position, untyped; null past the end.
    FunctionPtr GetEntry(size_t index) const noexcept;
    static const char* GetEntryName(size_t index) noexcept
    {
        return index < kNumEntries ? MPExports::kNames[index].name : nullptr;
    }

#define MC_MORVA_API_ENTRY_(ret, name, params, flags) MPExports::name##_t* name = nullptr;
    MP_EXPORT_LIST(MC_MORVA_API_ENTRY_)
#undef MC_MORVA_API_ENTRY_
};

}  // namespace mvMorvaV14_0_83_84
