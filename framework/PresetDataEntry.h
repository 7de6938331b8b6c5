#pragma once
// One control entry of a preset's data list.

#include <cstdint>

#include "framework/MCFixedString.h"

namespace mvMorvaV14_0_83_84 {

struct PresetDataEntry {
    uint8_t fFlags[3] = {0, 0, 0};
    int32_t fValue = 0;
    MCFixedString<127> fName;
    int32_t fValues[7] = {0, 0, 0, 0, 0, 0, 0};
};

}  // namespace mvMorvaV14_0_83_84
