#pragma once
// Menus, alerts and dialogs, headless. Nothing is shown: a popup or a
// dialog takes the next answer of a process-wide queue that the shell (or a
// test) fills, and an alert is recorded in a process-wide list that the shell
// prints and tests read. All of it is thread-safe.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/MCFixedString.h"
#include "framework/MCGetUserTextCreateOpts.h"
#include "framework/MCRGBAColor.h"

namespace mvMorvaV14_0_83_84 {

struct MTResContainerType;

namespace PluginViewManager {

enum : int32_t {
    kViewOK = 0,
    kViewBadArgument = -1,
    kViewCancelled = kDialogCancelled,  // -2: closed with cancel, or no answer queued
    kViewNoMemory = -3,
    kViewUnknownMenu = -4,  // not a live menu of this process (or one owned by a parent)
};

// Flag bits of a menu item.
enum : uint32_t {
    kMenuItemSeparator = 1,
    kMenuItemTitle = 2,
    kMenuItemGreyed = 4,
    kMenuItemChecked = 8,
};

struct MCMenuCreationOptions {
    MCFixedString<63> m_font{"Geneva"};
    float m_font_size = 14.0f;
    MCRGBAColor m_text_color{0, 0, 0, 255};
    MCRGBAColor m_background_color{255, 255, 255, 255};
    uint32_t m_options = 0;  // bit 0: the host's own items may be added

    MCMenuCreationOptions() = default;
    explicit MCMenuCreationOptions(float fontSize) : m_font_size(fontSize) {}
};

struct MCMenuItemInfo {
    MCFixedString<255> m_text;
    uint16_t m_command_id = 65535;  // none
    uint64_t m_user_data = 0;       // what the item means; ActivatePopup gives it back
    uint32_t m_flags = 0;
    MCFixedString<63> m_font{"Geneva"};
    float m_font_size = 14.0f;
    float m_scale = 1.0f;

    void SetUserData(uint64_t value) noexcept { m_user_data = value; }
    uint64_t GetUserData() const noexcept { return m_user_data; }
    void Reset() noexcept { *this = MCMenuItemInfo(); }
};

struct MCPopupMenu;  // opaque; made by CreatePopupMenu

int32_t CreatePopupMenu(MCPopupMenu** out, const MCMenuCreationOptions& options = MCMenuCreationOptions()) noexcept;
int32_t AddMenuItem(MCPopupMenu* menu, const MCMenuItemInfo& item) noexcept;
// The parent takes the sub-menu over: it is disposed with the parent and is
// no longer disposed on its own.
int32_t AddSubMenu(MCPopupMenu* menu, const MCMenuItemInfo& title, MCPopupMenu* subMenu) noexcept;
// Takes the next answer: a value answer chooses the first selectable item
// (not greyed, not a separator, no sub-menu) with that user value, searched
// through the sub-menus too. Gives the chosen item's user value, and the item
// itself when chosen is given; 0 when nothing is chosen (no such item, a
// cancel or text answer, an empty queue, an unknown menu).
uint64_t ActivatePopup(MCPopupMenu* menu, void* view = nullptr, int16_t x = 0, int16_t y = 0,
                       MCMenuItemInfo* chosen = nullptr) noexcept;
int32_t DisposeMenu(MCPopupMenu* menu) noexcept;

// Reading a menu back (the shell lists it, tests check it). The item's
// sub-menu, when it has one, goes to *subMenu.
size_t GetMenuItemCount(const MCPopupMenu* menu) noexcept;
int32_t GetMenuItem(const MCPopupMenu* menu, size_t index, MCMenuItemInfo& out,
                    const MCPopupMenu** subMenu = nullptr) noexcept;

// Records the alert; gives the next queued answer: a value answer as the
// button index, -2 for a cancel, 0 for a text answer or an empty queue.
int32_t AlertBox(const MCGetUserTextCreateOpts& options) noexcept;
// A text entry box. The next answer decides: a text answer becomes the
// options' text (cut to its maximum length when one is set, and to the
// allowed characters when some are given) and gives 0; a cancel, or an
// empty queue, gives -2 so that no caller asks forever; a value answer
// gives that value and leaves the text as it was.
int32_t ActivateWindowDialog(MTResContainerType* resources, MCGetUserTextCreateOpts& options) noexcept;

// Takes the next answer for a dialog that asks for a text (the file
// dialogs): true with the text for a text answer; false for a value, a
// cancel or an empty queue.
bool TakeTextAnswer(std::string& text) noexcept;

// The answer queue.
void PushAnswerValue(int64_t value) noexcept;
void PushAnswerText(const char* text) noexcept;
void PushAnswerCancel() noexcept;
void ClearAnswers() noexcept;
size_t GetPendingAnswerCount() noexcept;

struct MCAlertRecord {
    MCFixedString<127> m_title;
    MCFixedString<2047> m_message;
};

std::vector<MCAlertRecord> GetAlerts();
void ClearAlerts() noexcept;

}  // namespace PluginViewManager
}  // namespace mvMorvaV14_0_83_84
