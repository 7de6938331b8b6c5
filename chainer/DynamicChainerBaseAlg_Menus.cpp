// The chainer's popup menus: the slot context menu, the plug-in chooser, the
// insert menu, and the named menu commands. Main thread (GUI events).
//
// A popup may run modal: while it is open the rack can change under it. Only
// the slot index and the chosen value survive the popup; the slot and its
// element are looked up again afterwards, never kept across it.

#include <cstring>
#include <limits>

#include "chainer/DynamicChainerBaseAlg.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/PluginViewManager.h"

using namespace mvMorvaV14_0_83_84;
namespace pvm = mvMorvaV14_0_83_84::PluginViewManager;

namespace {

constexpr char kQuote = '\'';
constexpr uint64_t kPluginListValue = 14;
constexpr uint64_t kStatusRowValue = std::numeric_limits<uint64_t>::max();  // -1: never a command
constexpr uint16_t kNoPluginsCommandID = 1;
constexpr uint32_t kBypassedMark = 32;
constexpr float kPlainMenuFontSize = 14.0f;

// Gives a row the menu's font and leaves the command ID at its default; callers that need one set
// it afterwards.
pvm::MCMenuItemInfo StyledItem(const pvm::MCMenuCreationOptions& style, const char* text, uint64_t value,
                               uint32_t flags)
{
    pvm::MCMenuItemInfo item;
    item.m_text = text;
    item.m_font = style.m_font.c_str();
    item.m_font_size = style.m_font_size;
    item.SetUserData(value);
    item.m_flags = flags;
    return item;
}

bool NameHas(const MCFixedStringBase& name, const char* what) { return std::strstr(name.c_str(), what) != nullptr; }

// A name with "Stomp" or "GTR" in it belongs to GTR alone.
bool BelongsToCategory(CChainerElementType* type, PlugInCategory category)
{
    // The search is case-sensitive and comes before the codes, so a "Stomp" type with a Dynamics
    // code shows up under GTR only. Other types appear under each category they have a code for,
    // and under none if no code matches. GetPluginsOfCategory() goes by the codes alone, so its
    // lists can differ from these menus.
    const MCFixedString<63> name = type->GetName();
    if (NameHas(name, "Stomp") || NameHas(name, "GTR"))
        return category == kPlugInCategory_GTR;
    for (const PlugInCategory_type& code : type->GetCategories())
        if (PlugInCategoryFromCode(code.Code()) == category)
            return true;
    return false;
}

}  // namespace

void DynamicChainerBaseAlg::AddMenuSeparator(MCPopupMenu* menu, uint16_t commandId)
{
    pvm::MCMenuItemInfo item = StyledItem(GetMenuCustomization(), "", 0, pvm::kMenuItemSeparator);
    // kNoSlotId stands for "no command ID" here and leaves the default in place.
    if (commandId < kNoSlotId)
        item.m_command_id = commandId;
    pvm::AddMenuItem(menu, item);
}

// Adds one plug-in row in one of two modes. When choosing, the slot's present child gets a check
// mark; when inserting, rows that cannot be used are greyed instead. usedSlots is passed in so
// that the caller counts the rack once for the whole menu.
void DynamicChainerBaseAlg::AddChildPluginMenuItem(CChainerElementType* type, MCPopupMenu* menu, uint32_t index,
                                                   uint64_t value, bool insert, uint32_t usedSlots, uint16_t commandId)
{
    if (type == nullptr)
        return;
    const MCFixedString<63> name = type->GetName();
    MCFixedString<255> text(name.c_str());
    text << GetSlotIOSuffix(type, name).c_str();
    if (type->GetTypeWord() == 1)
        text << "*";
    pvm::MCMenuItemInfo item = StyledItem(GetMenuCustomization(), "", value, 0);
    item.m_command_id = commandId;
    // An index without a slot gives null, and then no row is checked.
    const cPluginSlot* slot = GetSlot(index);
    if (!insert && slot != nullptr && slot->HasElement() &&
        type->GetPluginUniqueID() == slot->GetElement()->GetPluginUniqueID())
        item.m_flags |= pvm::kMenuItemChecked;
    if (insert) {
        // Nothing can be inserted into a full rack, nor a child that cannot
        // run at the current rate.
        const bool unsupportedRate = GetSampleRate() > type->GetMaxSampleRate();
        if (unsupportedRate || usedSlots >= GetNumSlots())
            item.m_flags |= pvm::kMenuItemGreyed;
        if (unsupportedRate)
            text << " (unsupported sample rate)";
    }
    // Set last because the sample rate note may still have been added to the text.
    item.m_text = text.c_str();
    pvm::AddMenuItem(menu, item);
}

// Builds one or more submenus per category from the shared catalogue. The lock is held while
// building and released on return, before the popup opens. Discovery leaves the list alone as long
// as this instance stays registered, so the positions used as values still name the same types
// after the popup.
void DynamicChainerBaseAlg::BuildPluginChooserMenu(uint32_t index, bool insert, MCPopupMenu* menu, int32_t)
{
    const pvm::MCMenuCreationOptions& style = GetMenuCustomization();
    const cPluginSlot* slot = GetSlot(index);
    const bool hasChild = slot != nullptr && slot->HasElement();
    const MCPluginUniqueID current = hasChild ? slot->GetElement()->GetPluginUniqueID() : MCPluginUniqueID();
    const uint32_t used = CountUsedSlots();
    bool attachedAny = false;

    CatalogueReadLock hold;
    const TypeList& types = GetChildPluginsTypeList();
    // Leaves out component types this instance does not list and, with m_chooser_option set,
    // artist components. Counting and adding both use this test and must agree, or the page
    // numbers in the titles would be wrong.
    auto isCandidate = [&](CChainerElementType* type) {
        if (type == nullptr || m_listed_component_types.count(type->GetComponentType()) == 0)
            return false;
        return !(m_chooser_option && IsArtistComponentCode(type->GetComponentInfo().m_flags));
    };

    for (int32_t c = kPlugInCategory_Dynamics; c <= kPlugInCategory_VST3; ++c) {
        const auto category = static_cast<PlugInCategory>(c);
        size_t p = 0;
        uint32_t page = 0;
        while (p < types.size()) {
            uint32_t count = 0;
            // Looks ahead over the types this page will take, since the title needs the number
            // before the page is filled.
            for (size_t i = p; i < types.size() && count < kPluginsPerSubMenu; ++i)
                if (isCandidate(types[i]) && BelongsToCategory(types[i], category))
                    ++count;
            MCFixedString<127> title(PlugInCategoryName(category).c_str());
            // A page gets a number if it is full or not the first. If a page held 3, then 7
            // matches would give pages 1, 2 and 3 with 3, 3 and 1 rows, while 2 matches would give
            // a plain title. Exactly 3 would be titled 1 with no page 2 after it.
            if (count == kPluginsPerSubMenu || page > 0)
                title << " " << static_cast<int32_t>(page + 1);
            pvm::MCMenuItemInfo titleItem = StyledItem(style, title.c_str(), 0, pvm::kMenuItemTitle);
            titleItem.m_command_id = kPluginListCommandID;
            MCPopupMenu* sub = nullptr;
            if (pvm::CreatePopupMenu(&sub, pvm::MCMenuCreationOptions(kPlainMenuFontSize)) != pvm::kViewOK)
                return;
            uint32_t added = 0;
            bool holdsCurrent = false;
            size_t i = p;
            for (; i < types.size() && added < kPluginsPerSubMenu; ++i) {
                CChainerElementType* type = types[i];
                if (!isCandidate(type) || !BelongsToCategory(type, category))
                    continue;
                // The value is the type's position in the whole catalogue, not in this submenu, so
                // it identifies the type without a pointer being kept across the popup.
                AddChildPluginMenuItem(type, sub, index, kFirstPluginID + i, insert, used, GetFirstPluginCommandID());
                ++added;
                if (!insert && hasChild && type->GetPluginUniqueID() == current)
                    holdsCurrent = true;
            }
            if (added > 0) {
                if (holdsCurrent)
                    titleItem.m_flags |= pvm::kMenuItemChecked;
                // Once attached, the submenu belongs to its parent. One that could not be attached
                // must be disposed of here or it would leak.
                if (pvm::AddSubMenu(menu, titleItem, sub) == pvm::kViewOK)
                    attachedAny = true;
                else
                    pvm::DisposeMenu(sub);
            } else {
                // Reached for a category without matches, and also when a full page is followed
                // only by types of other categories.
                pvm::DisposeMenu(sub);
            }
            // The next page starts behind the last type looked at, not the last one added, so each
            // round moves forward and the loop ends.
            p = i;
            ++page;
        }
    }
    // Tells the user why the menu is empty. Only submenus that were really attached count.
    if (!attachedAny) {
        pvm::MCMenuItemInfo none =
            StyledItem(style, "No Plugins Available", 0, pvm::kMenuItemTitle | pvm::kMenuItemGreyed);
        none.m_command_id = kNoPluginsCommandID;
        pvm::AddMenuItem(menu, none);
    }
}

// Opens the chooser in its choosing mode, so the slot's present child is checked and a full rack
// greys nothing. If the submenu cannot be created, the separator is left out too.
void DynamicChainerBaseAlg::AddPluginListSubMenu(uint32_t index, MCPopupMenu* menu, const char* title, int32_t listFlag)
{
    const pvm::MCMenuItemInfo titleItem =
        StyledItem(GetMenuCustomization(), title, kPluginListValue, pvm::kMenuItemTitle);
    MCPopupMenu* sub = nullptr;
    if (pvm::CreatePopupMenu(&sub, pvm::MCMenuCreationOptions(GetMenuCustomization())) != pvm::kViewOK)
        return;
    BuildPluginChooserMenu(index, false, sub, listFlag);
    if (pvm::AddSubMenu(menu, titleItem, sub) != pvm::kViewOK)
        pvm::DisposeMenu(sub);
    AddMenuSeparator(menu, kNoSlotId);
}

// The rows carry the command numbers that HandleSlotMenuValue() checks again after the popup, and
// the greying rules here match its conditions; change both together. Headings have the value 0,
// which it ignores.
void DynamicChainerBaseAlg::BuildSlotContextMenu(uint32_t index, MCPopupMenu* menu)
{
    const pvm::MCMenuCreationOptions& style = GetMenuCustomization();
    ChunkDataStruct clip;
    MCFourCC genericType{MCFourCC::kUnknown};
    CChainerElementType* clipType = nullptr;
    // Stays null if the clipboard cannot be loaded or its plug-in is not found here. The paste row
    // is then greyed and names no plug-in.
    if (LoadChildPresetYAML(clip, genericType, nullptr, nullptr, MCFixedString<255>(kClipboardFileName), nullptr) == 0)
        clipType = FindPluginType(clip.fIdentity);

    AddPluginListSubMenu(index, menu, "Plug - in list", 0);
    const cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return;
    if (slot->HasStatusText()) {
        // The name comes from the stored chunk because a slot with a status text need not have an
        // element to ask.
        MCFixedString<255> text(slot->GetStoredChunk().fPluginName.c_str());
        text << " " << slot->GetStatusText().c_str();
        pvm::AddMenuItem(menu, StyledItem(style, text.c_str(), kStatusRowValue, pvm::kMenuItemGreyed));
        AddMenuSeparator(menu, kNoSlotId);
    }
    pvm::AddMenuItem(menu, StyledItem(style, "Plug-in:", 0, pvm::kMenuItemGreyed));
    const bool hasChild = slot->HasElement();
    if (hasChild) {
        const bool bypassed = slot->GetElement()->GetBypass() != 0;
        pvm::AddMenuItem(
            menu, StyledItem(style, "Bypass", 2, bypassed ? uint32_t{pvm::kMenuItemChecked} | kBypassedMark : 0u));
    }
    pvm::AddMenuItem(menu, StyledItem(style, hasChild ? "Disable Plug-in" : "Enable Plug-in", 3,
                                      hasChild ? 0u : uint32_t{pvm::kMenuItemGreyed}));
    // Removing also works on a disabled slot without a child, whereas copying needs a child that
    // is not disabled.
    pvm::AddMenuItem(menu, StyledItem(style, "Remove Plug-in", 4,
                                      hasChild || slot->IsDisabled() ? 0u : uint32_t{pvm::kMenuItemGreyed}));
    pvm::AddMenuItem(menu, StyledItem(style, "Copy Plug-in", 5,
                                      hasChild && !slot->IsDisabled() ? 0u : uint32_t{pvm::kMenuItemGreyed}));
    MCFixedString<255> paste("Paste ");
    if (clipType != nullptr)
        paste << kQuote << clipType->GetName().c_str() << kQuote;
    pvm::AddMenuItem(menu,
                     StyledItem(style, paste.c_str(), 6, clipType != nullptr ? 0u : uint32_t{pvm::kMenuItemGreyed}));
    // The preset rows act on a child, so an empty slot's menu ends here.
    if (!hasChild)
        return;
    AddMenuSeparator(menu, kNoSlotId);
    pvm::AddMenuItem(menu, StyledItem(style, "Presets:", 0, pvm::kMenuItemGreyed));
    MCFixedString<255> pastePreset("Paste Preset");
    if (clipType != nullptr) {
        pastePreset = "Paste ";
        pastePreset << kQuote << clipType->GetName().c_str() << kQuote << " Preset";
    }
    // The label follows the plug-in found for the clipboard, but whether the row is enabled is
    // decided for this slot by CanPasteFromClipboard().
    pvm::AddMenuItem(menu, StyledItem(style, pastePreset.c_str(), 10,
                                      CanPasteFromClipboard(2, index) ? 0u : uint32_t{pvm::kMenuItemGreyed}));
}

// Filters what came back from the popup before it reaches HandleSlotMenuCommand(). Values without
// a case of their own, such as 6 for paste or a row of the plug-in list, pass through unchecked.
void DynamicChainerBaseAlg::HandleSlotMenuValue(uint32_t index, uint64_t value)
{
    // Zero comes from headings. The upper limit catches kStatusRowValue, which the cast below
    // would otherwise cut to 4294967295 and pass on as a command. The index is tested here because
    // the slot is used without a null check.
    if (value == 0 || value > std::numeric_limits<uint32_t>::max() || !IsValidSlotIndex(index))
        return;
    // The slot may have lost its child while the popup was open: a command
    // the slot's menu would no longer offer does nothing.
    const cPluginSlot* slot = GetSlot(index);
    const bool hasChild = slot->HasElement();
    switch (value) {
    case 2:
    case 3:
    case 10:
        if (!hasChild)
            return;
        break;
    case 4:
        if (!hasChild && !slot->IsDisabled())
            return;
        break;
    case 5:
        if (!hasChild || slot->IsDisabled())
            return;
        break;
    default: break;
    }
    HandleSlotMenuCommand(index, static_cast<uint32_t>(value));
}

// Builds the menu, runs it, and acts on the choice only after the menu is disposed of. The index
// is checked before the popup and again in HandleSlotMenuValue(), since the rack may have shrunk
// in between.
int32_t DynamicChainerBaseAlg::ShowSlotPopupMenu(uint32_t index, const char* guiName)
{
    CStandardGUI_X* gui = guiName != nullptr ? GetGUIPtr(guiName) : nullptr;
    if (gui == nullptr)
        return kBadArgument;
    if (!IsValidSlotIndex(index))
        return kBadSlot;
    MCPopupMenu* menu = nullptr;
    const int32_t r = pvm::CreatePopupMenu(&menu, GetMenuCustomization());
    if (menu != nullptr)
        BuildSlotContextMenu(index, menu);
    const pvm::MCEventData& event = gui->GetCurrentEvent();
    const uint64_t chosen = pvm::ActivatePopup(menu, gui->GetPluginView(), event.m_x, event.m_y);
    if (r == pvm::kViewOK || r == pvm::kViewCancelled)
        gui->MarkCurrentEventHandled();
    if (menu != nullptr)
        pvm::DisposeMenu(menu);
    if (r == pvm::kViewOK)
        HandleSlotMenuValue(index, chosen);
    return r == pvm::kViewOK ? 0 : r;
}

// Offers the clipboard's plug-in as value 1 and below it the chooser in its inserting mode. Unlike
// the slot menu, the choice is sorted out right here by value range.
int32_t DynamicChainerBaseAlg::ShowPasteMenu(uint32_t index, const char* guiName)
{
    CStandardGUI_X* gui = guiName != nullptr ? GetGUIPtr(guiName) : nullptr;
    if (gui == nullptr)
        return kBadArgument;
    if (!IsValidSlotIndex(index))
        return kBadSlot;
    pvm::MCMenuCreationOptions options(GetMenuCustomization());
    options.m_options &= ~1u;
    MCPopupMenu* menu = nullptr;
    const int32_t r = pvm::CreatePopupMenu(&menu, options);

    ChunkDataStruct clip;
    MCFourCC genericType{MCFourCC::kUnknown};
    CChainerElementType* clipType = nullptr;
    if (LoadChildPresetYAML(clip, genericType, nullptr, nullptr, MCFixedString<255>(kClipboardFileName), nullptr) == 0)
        clipType = FindPluginType(clip.fIdentity);
    if (menu != nullptr) {
        MCFixedString<255> text("Paste ");
        if (clipType != nullptr)
            text << kQuote << clipType->GetName().c_str() << kQuote;
        else
            text << "Plug-in";
        // Both conditions are needed: the plug-in must be known here, and the clipboard must be
        // fit for pasting.
        const bool canPaste = clipType != nullptr && CanPasteFromClipboard(0, kNoSlot);
        pvm::AddMenuItem(
            menu, StyledItem(GetMenuCustomization(), text.c_str(), 1, canPaste ? 0u : uint32_t{pvm::kMenuItemGreyed}));
        AddMenuSeparator(menu, kNoSlotId);
        BuildPluginChooserMenu(index, true, menu, 0);
    }
    const pvm::MCEventData& event = gui->GetCurrentEvent();
    // Copied before the popup runs, because event refers to the GUI's current event, which can
    // change while the menu is open. The position is needed again for the slot's rectangle.
    const int16_t x = event.m_x;
    const int16_t y = event.m_y;
    const uint64_t v = pvm::ActivatePopup(menu, gui->GetPluginView(), x, y);
    if (r == pvm::kViewOK || r == pvm::kViewCancelled)
        gui->MarkCurrentEventHandled();
    if (menu != nullptr)
        pvm::DisposeMenu(menu);
    // The rack may have changed while the popup was open: the slot is
    // looked up again, and a value that names nothing does nothing.
    if (r != pvm::kViewCancelled && IsValidSlotIndex(index)) {
        // The entry pastes the clipboard it is named and enabled after.
        if (v == 1 && clipType != nullptr)
            PasteChildPlugin(index, MCFixedString<255>(kClipboardFileName));
        else if (v >= kFirstInternalPlugin && v <= std::numeric_limits<uint32_t>::max())
            InsertAfterFirstInternalPlugin(index, static_cast<uint32_t>(v));
        else if (v >= kFirstPluginID && v < kFirstInternalPlugin)
            InsertAfterFirstChildPlugin(index, static_cast<uint32_t>(v));
        // Looked up after the insertion, which may have changed the slots, and done even if
        // nothing was chosen. The order is top, left, bottom, right: a click at x 40, y 60 gives
        // 60, 40, 160, 140.
        if (cPluginSlot* slot = GetSlot(index))
            slot->fSlotRect = Rect(y, x, static_cast<short>(y + 100), static_cast<short>(x + 100));
    }
    return r;
}

// Commands are matched by exact, case-sensitive text and act on the GUI named "Primary". An
// unknown command, a null one or a missing GUI does nothing.
void DynamicChainerBaseAlg::HandleMenuCommand(const char* command)
{
    CStandardGUI_X* gui = GetGUIPtr("Primary");
    if (gui == nullptr || command == nullptr)
        return;
    if (std::strcmp(command, "Next") == 0) {
        gui->System_ExecuteNextPrevPreset(true);
    } else if (std::strcmp(command, "Prev") == 0) {
        gui->System_ExecuteNextPrevPreset(false);
    } else if (std::strcmp(command, "Setup A") == 0) {
        // The GUI switches first, so that the children are then given the setup that has just
        // become active.
        gui->System_ExecuteSwitch();
        ApplyActiveSetupToChildren();
    }
}
