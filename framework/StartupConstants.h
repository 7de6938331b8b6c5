#pragma once
// Constants every part of the module reads. All are constant-initialised, so
// loading the module runs no code for them and nothing changes them later.

#include "framework/MC16BytesID.h"
#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"

namespace mvMorvaV14_0_83_84 {

// One entry of a file filter of the file dialogs.
struct MCFileTypeInfo {
    MCFixedString<63> description;
    MCFixedString<31> extension;  // without the dot
    MCFourCC type;
    MCFourCC creator;
};

inline constexpr MCFourCC kCreatorCode{"Morv"};
// "xml" has three characters, so this is '????'; stored files carry that value.
inline constexpr MCFourCC kXMLTypeCode{"xml"};
inline constexpr MCFileTypeInfo kXMLFileType{"XML files", "xml", kXMLTypeCode, kCreatorCode};

inline constexpr MCFixedString<63> kMakerName{"Morva"};
inline constexpr MCFixedString<63> kEmptyName{};
inline constexpr MC16BytesID kDefaultID{};

// Keys of the smoothed delay element's per-sample-rate table.
inline constexpr MCFixedString<63> kSampleRateText44100{"44100"};
inline constexpr MCFixedString<63> kSampleRateText48000{"48000"};
inline constexpr MCFixedString<63> kSampleRateText88200{"88200"};
inline constexpr MCFixedString<63> kSampleRateText96000{"96000"};
inline constexpr MCFixedString<63> kSampleRateText192000{"192000"};

// Names of the matrix utility elements.
inline constexpr MCFixedString<63> kGainElementName{"Gain"};
inline constexpr MCFixedString<63> kDelayElementName{"Delay"};
inline constexpr MCFixedString<63> kElementNameSeparator{"_"};

// Resource of a child's information XML, and resource type of its page table.
inline constexpr MCFixedString<31> kInfoXMLResourceName{"InfoXML"};
inline constexpr MCFixedString<31> kPageTableResourceType{"XPGT"};

// Texts of the editor.
inline constexpr MCFixedString<255> kLinkByRealWorldNoEditText{"NO EDITING IS POSSIBLE IN \"LINK BY REAL WORLD\" MODE"};
inline constexpr MCFixedString<31> kUnimportantString{"Unimportant String"};
inline constexpr MCFixedString<15> kNoControlText{"NO CONTROL"};
inline constexpr MCFixedString<15> kBypassText{"Bypass"};
inline constexpr MCFixedString<15> kDelayText{"Delay"};

}  // namespace mvMorvaV14_0_83_84
