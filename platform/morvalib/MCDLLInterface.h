#pragma once
// Base of the export tables of loaded modules: a name map from export name to
// the address that the module gives for it. Compiled into every module that
// includes it; the tables themselves say which names they hold.

#include <map>

#include "framework/MCFixedString.h"
#include "platform/morvalib/MCBundle.h"

namespace mvMorvaV14_0_83_84::Utils {

class MCDLLInterface {
public:
    using FunctionPtr = MCBundle::FunctionPtr;
    // The framework's order of fixed strings by their text (std::less<> would
    // compare the buffers' addresses through the conversion to const char*).
    struct NameLess {
        bool operator()(const MCFixedStringBase& a, const MCFixedStringBase& b) const noexcept
        {
            return a.Compare(b) < 0;
        }
    };
    using NameMap = std::map<MCFixedString<127>, FunctionPtr, NameLess>;

    MCDLLInterface() = default;
    virtual ~MCDLLInterface() = default;
    MCDLLInterface(const MCDLLInterface&) = delete;
    MCDLLInterface& operator=(const MCDLLInterface&) = delete;

    // Puts every name of the table into the map with a null address.
    virtual void RegisterFunctionNames() = 0;
    // Copies the map's addresses into the table's entries, then empties the map.
    virtual void AssignFunctionPointers() = 0;

    NameMap& GetNameMap() noexcept { return m_names; }
    const NameMap& GetNameMap() const noexcept { return m_names; }

protected:
    // The name's entry, inserted with a null address when it is missing.
    FunctionPtr& NameEntry(const char* name)
    {
        return m_names.try_emplace(MCFixedString<127>(name), nullptr).first->second;
    }

private:
    NameMap m_names;
};

}  // namespace mvMorvaV14_0_83_84::Utils
