#pragma once
// The framework's record of one preset: its name and the header values the
// system sets or tests.

#include <cstdint>

#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"

namespace mvMorvaV14_0_83_84::Preset {

class CPresetInfo {
public:
    CPresetInfo() = default;
    CPresetInfo(const CPresetInfo&) = default;
    CPresetInfo& operator=(const CPresetInfo&) = default;
    virtual ~CPresetInfo() = default;

    // Names are cut at 127 characters, whatever the room of the member.
    void SetName(const MCFixedStringBase& name)
    {
        const MCFixedString<127> cut(name);
        fName = cut;
    }
    const MCFixedStringBase& GetName() const noexcept { return fName; }

    bool IsLoadedFromHost() const noexcept { return fLoadedFromHost; }
    void SetLoadedFromHost(bool fromHost) noexcept { fLoadedFromHost = fromHost; }

    MCFixedString<15> fVersion;
    MCFourCC fGenericType{MCFourCC::kUnknown};
    uint8_t fFrameworkFlags[2] = {0, 0};
    uint32_t fFlags = 0;  // the framework's flag word

private:
    MCFixedString<255> fName;
    bool fLoadedFromHost = false;
};

}  // namespace mvMorvaV14_0_83_84::Preset
