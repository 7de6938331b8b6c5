#pragma once
// The member functions every export table of a loaded module defines the same
// way over its own export list (MCMorvaAPIFuncPtrs over MP_EXPORT_LIST,
// MCMPAPI_1FuncPtrs over MPAPI_1_EXPORT_LIST): one definition a table,
//   MC_DEFINE_EXPORT_TABLE(Class, LIST, names)
// in the table's .cpp, names the list's name table (entries with a name).
// The table declares RegisterFunctionNames, AssignFunctionPointers,
// ClearEntries and GetEntry, and one entry a name of the list. Only macros:
// threads and ownership are the table's.

#define MC_EXPORT_TABLE_ASSIGN_(ret, name, params, flags) name = reinterpret_cast<decltype(name)>(NameEntry(#name));
#define MC_EXPORT_TABLE_CLEAR_(ret, name, params, flags) name = nullptr;
#define MC_EXPORT_TABLE_GET_(ret, name, params, flags) \
    if (position++ == index)                           \
        return reinterpret_cast<FunctionPtr>(name);

#define MC_DEFINE_EXPORT_TABLE(Class, LIST, names)                                                         \
    void Class::RegisterFunctionNames()                                                                    \
    {                                                                                                      \
        for (const auto& entry : names)                                                                    \
            NameEntry(entry.name) = nullptr;                                                               \
    }                                                                                                      \
    void Class::AssignFunctionPointers()                                                                   \
    {                                                                                                      \
        LIST(MC_EXPORT_TABLE_ASSIGN_)                                                                      \
        GetNameMap().clear();                                                                              \
    }                                                                                                      \
    void Class::ClearEntries() noexcept {LIST(MC_EXPORT_TABLE_CLEAR_)} Class::FunctionPtr Class::GetEntry( \
        size_t index) const noexcept                                                                       \
    {                                                                                                      \
        size_t position = 0;                                                                               \
        LIST(MC_EXPORT_TABLE_GET_)                                                                         \
        return nullptr;                                                                                    \
    }
