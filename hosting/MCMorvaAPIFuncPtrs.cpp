// Naming and resolving the entries of the current interface's export table.

#include "hosting/MCMorvaAPIFuncPtrs.h"

namespace mvMorvaV14_0_83_84 {

void MCMorvaAPIFuncPtrs::RegisterFunctionNames()
{
    for (const auto& entry : MPExports::kNames)
        NameEntry(entry.name) = nullptr;
}

void MCMorvaAPIFuncPtrs::AssignFunctionPointers()
{
#define MC_MORVA_API_ASSIGN_(ret, name, params, flags) name = reinterpret_cast<MPExports::name##_t*>(NameEntry(#name));
    MP_EXPORT_LIST(MC_MORVA_API_ASSIGN_)
#undef MC_MORVA_API_ASSIGN_
    GetNameMap().clear();
}

void MCMorvaAPIFuncPtrs::ClearEntries() noexcept
{
#define MC_MORVA_API_CLEAR_(ret, name, params, flags) name = nullptr;
    MP_EXPORT_LIST(MC_MORVA_API_CLEAR_)
#undef MC_MORVA_API_CLEAR_
}

MCMorvaAPIFuncPtrs::FunctionPtr MCMorvaAPIFuncPtrs::GetEntry(size_t index) const noexcept
{
    size_t position = 0;
#define MC_MORVA_API_GET_(ret, name, params, flags) \
    if (position++ == index)                        \
        return reinterpret_cast<FunctionPtr>(name);
    MP_EXPORT_LIST(MC_MORVA_API_GET_)
#undef MC_MORVA_API_GET_
    return nullptr;
}

}  // namespace mvMorvaV14_0_83_84
