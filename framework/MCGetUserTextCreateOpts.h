#pragma once
// Options of one alert box or text-entry box, and how callers read the
// result of a text entry.

#include <cstdint>

#include "framework/MCFixedString.h"

namespace mvMorvaV14_0_83_84::PluginViewManager {

struct MCGetUserTextCreateOpts {
    void* fView = nullptr;  // plug-in view owning the box; null without a GUI
    MCFixedString<127> fTitle;
    MCFixedString<2047> fMessage;      // for a text entry: the prompt
    MCFixedString<255> fAllowedChars;  // characters the user may type; empty: any
    MCFixedString<63> fButton1{"Ok"};
    MCFixedString<63> fButton2{"Cancel"};
    MCFixedString<63> fButton3;  // empty: no third button
    uint64_t fMaxLength = 0;     // longest text accepted
    MCFixedString<2047> fText;   // initial text; the entered text when the box closes
    uint8_t fFlag1 = 0;          // callers set both flags to 1 for a text entry
    uint8_t fFlag2 = 0;
    uint8_t fReserved1 = 0xFF;  // the framework's; left as they are
    uint8_t fReserved2 = 0xFF;
    int32_t fValue = -1;
    MCFixedString<1023> fExtraText;
};

// Results of the text-entry box.
constexpr int kDialogAccepted = 0;
constexpr int kDialogCancelled = -2;
// A caller shows a box again at most this many times in a row.
constexpr int kMaxDialogAttempts = 8;

// Only 0 accepts. Every other result (-2 and any failure of the box) counts
// as cancelled, so that a box that cannot be shown is not asked again.
constexpr bool IsDialogAccepted(int result) noexcept { return result == kDialogAccepted; }

// True when the caller should show the box again: it was accepted with an
// empty text (a caller may add its own test of the text). The caller also
// stops after kMaxDialogAttempts.
inline bool ShouldShowDialogAgain(int result, const MCGetUserTextCreateOpts& opts) noexcept
{
    return IsDialogAccepted(result) && opts.fText.IsEmpty();
}

}  // namespace mvMorvaV14_0_83_84::PluginViewManager
