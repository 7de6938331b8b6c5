// The headless menus, alerts and dialogs: the answer queue they take from, and the alerts recorded.

#include "platform/morvalib/PluginViewManager.h"

#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include "platform/morvalib/MCLogger.h"
#include "framework/MCSafeAssert.h"

namespace mvMorvaV14_0_83_84::PluginViewManager {

// Simulates pop-up menus, alerts and dialogs without a screen, by taking prepared answers from one
// shared queue in the order they were pushed. A caller pushes answers first; each activated menu,
// alert or dialog with a valid target then removes at most one, even when its kind does not suit.
// Menus form trees in which a parent owns its sub-menus, and a registry of live menus checks the
// handles passed in. A single mutex guards the queue, the registry, the menu contents and the
// recorded alerts.
struct MCPopupMenu {
    struct Entry {
        MCMenuItemInfo info;
        // Null for a plain item; otherwise the entry owns the nested menu and frees it along with
        // itself.
        std::unique_ptr<MCPopupMenu> subMenu;
    };
    MCMenuCreationOptions options;
    std::vector<Entry> items;
    // Does not own; AddSubMenu sets it and follows it upwards to detect cycles.
    MCPopupMenu* parent = nullptr;
};

namespace {

// The kind selects the field that counts: value for value, text for text, and neither for cancel.
struct Answer {
    enum class Kind { value, text, cancel } kind = Kind::value;
    uint64_t value = 0;
    std::string text;
};

// Each menu in topLevel is also in menus. Attaching a menu takes it out of topLevel only, so it
// stays usable as a handle but can no longer be disposed of or attached again.
struct State {
    std::mutex mutex;
    std::set<const MCPopupMenu*> menus;     // every live menu
    std::set<const MCPopupMenu*> topLevel;  // live menus without a parent
    std::deque<Answer> answers;
    std::vector<MCAlertRecord> alerts;
};

State& TheState()
{
    static State state;
    return state;
}

// The caller must hold the mutex. False means the queue was empty, and out is then unchanged.
bool NextAnswer(State& s, Answer& out)
{
    if (s.answers.empty())
        return false;
    out = std::move(s.answers.front());
    s.answers.pop_front();
    return true;
}

// Searches depth first in item order, so the first of several items with equal values wins. An
// entry with a sub-menu is never a match itself; only its contents are searched.
const MCPopupMenu::Entry* FindChoosable(const MCPopupMenu& menu, uint64_t value)
{
    for (const auto& e : menu.items) {
        if (e.subMenu) {
            if (const auto* found = FindChoosable(*e.subMenu, value))
                return found;
        } else if (!(e.info.m_flags & (kMenuItemSeparator | kMenuItemGreyed)) && e.info.m_user_data == value) {
            return &e;
        }
    }
    return nullptr;
}

// Unregisters the whole tree, so handles to nested menus are refused too. It reads the entries and
// therefore must run before the menu is deleted.
void Forget(State& s, const MCPopupMenu& menu)
{
    s.menus.erase(&menu);
    for (const auto& e : menu.items)
        if (e.subMenu)
            Forget(s, *e.subMenu);
}

void PushAnswer(Answer answer) noexcept
{
    try {
        std::lock_guard<std::mutex> lock(TheState().mutex);
        TheState().answers.push_back(std::move(answer));
    } catch (...) {
        MORVA_LOG(error, "dialog answer dropped: unknown exception");
        // Out of memory: the answer is dropped, the box then sees none.
    }
}

// Keeps the first maxLength bytes without cutting a UTF-8 character.
void CutToLength(std::string& text, uint64_t maxLength)
{
    if (maxLength == 0 || text.size() <= maxLength)
        return;
    size_t n = static_cast<size_t>(maxLength);
    // Backs up while the first byte to be dropped is a continuation byte. With "a€" (61 E2 82 AC)
    // and a limit of 3, n goes from 3 to 1 and only "a" stays.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.resize(n);
}

}  // namespace

int32_t CreatePopupMenu(MCPopupMenu** out, const MCMenuCreationOptions& options) noexcept
{
    if (!out)
        return kViewBadArgument;
    *out = nullptr;
    try {
        auto menu = std::make_unique<MCPopupMenu>();
        menu->options = options;
        State& s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.menus.insert(menu.get());
        // Both registrations must succeed or neither may stay: a leftover entry in menus would
        // point to the menu that the unique_ptr frees during unwinding.
        try {
            s.topLevel.insert(menu.get());
        } catch (...) {
            s.menus.erase(menu.get());
            throw;
        }
        *out = menu.release();
        return kViewOK;
    } catch (...) {
        MORVA_LOG(error, "pop-up menu not made: unknown exception");
        return kViewNoMemory;
    }
}

int32_t AddMenuItem(MCPopupMenu* menu, const MCMenuItemInfo& item) noexcept
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The handle is looked up by address before it is dereferenced, so an unregistered pointer is
    // never followed.
    if (!menu || !s.menus.count(menu))
        return kViewUnknownMenu;
    try {
        menu->items.push_back({item, nullptr});
        return kViewOK;
    } catch (...) {
        MORVA_LOG(error, "pop-up menu item not added: unknown exception");
        return kViewNoMemory;
    }
}

int32_t AddSubMenu(MCPopupMenu* menu, const MCMenuItemInfo& title, MCPopupMenu* subMenu) noexcept
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The sub-menu must still be top-level, which gives every menu at most one parent and so one
    // owner.
    if (!menu || !s.menus.count(menu) || !subMenu || !s.topLevel.count(subMenu))
        return kViewUnknownMenu;
    // If A already holds B, adding A to B gets this far because A is top-level; the walk from B
    // then reaches A and refuses.
    for (const MCPopupMenu* m = menu; m; m = m->parent)
        if (m == subMenu)
            return kViewBadArgument;  // would hold itself
    // The entry is added without the sub-menu, because growing the list can throw. On failure the
    // caller still owns subMenu and nothing has changed.
    try {
        menu->items.push_back({title, nullptr});
    } catch (...) {
        MORVA_LOG(error, "pop-up sub-menu not added: unknown exception");
        return kViewNoMemory;
    }
    MC_SAFE_ASSERT(!menu->items.empty());
    menu->items.back().subMenu.reset(subMenu);
    subMenu->parent = menu;
    s.topLevel.erase(subMenu);
    return kViewOK;
}

uint64_t ActivatePopup(MCPopupMenu* menu, void* /*view*/, int16_t /*x*/, int16_t /*y*/, MCMenuItemInfo* chosen) noexcept
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!menu || !s.menus.count(menu))
        return 0;
    Answer answer;
    // The answer is used up even when it is not a value or matches no item, so a wrong answer does
    // not wait for the next box.
    if (!NextAnswer(s, answer) || answer.kind != Answer::Kind::value)
        return 0;
    const MCPopupMenu::Entry* entry = FindChoosable(*menu, answer.value);
    if (!entry)
        return 0;
    if (chosen)
        *chosen = entry->info;
    return entry->info.m_user_data;
}

int32_t DisposeMenu(MCPopupMenu* menu) noexcept
{
    State& s = TheState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A nested menu is refused here, since its parent's entry owns it and would delete it a
        // second time.
        if (!menu || !s.topLevel.count(menu))
            return kViewUnknownMenu;
        s.topLevel.erase(menu);
        Forget(s, *menu);
    }
    // Runs after the lock is released; the tree is already unregistered, and the nested menus go
    // with their entries.
    delete menu;
    return kViewOK;
}

size_t GetMenuItemCount(const MCPopupMenu* menu) noexcept
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return menu && s.menus.count(menu) ? menu->items.size() : 0;
}

int32_t GetMenuItem(const MCPopupMenu* menu, size_t index, MCMenuItemInfo& out, const MCPopupMenu** subMenu) noexcept
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!menu || !s.menus.count(menu))
        return kViewUnknownMenu;
    if (index >= menu->items.size())
        return kViewBadArgument;
    out = menu->items[index].info;
    // The pointer handed out still belongs to the parent and is valid only until the tree is
    // disposed of.
    if (subMenu)
        *subMenu = menu->items[index].subMenu.get();
    return kViewOK;
}

int32_t AlertBox(const MCGetUserTextCreateOpts& options) noexcept
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    try {
        s.alerts.push_back({MCFixedString<127>(options.fTitle), MCFixedString<2047>(options.fMessage)});
    } catch (...) {
        MORVA_LOG(error, "alert not recorded: unknown exception");
        // Recording failed for lack of memory; the answer is still taken.
    }
    Answer answer;
    // An empty queue gives 0, the same as a text answer, whereas ActivateWindowDialog reports a
    // cancel.
    if (!NextAnswer(s, answer))
        return 0;
    switch (answer.kind) {
    case Answer::Kind::value: return static_cast<int32_t>(answer.value);
    case Answer::Kind::cancel: return kViewCancelled;
    case Answer::Kind::text: return 0;
    }
    return 0;
}

int32_t ActivateWindowDialog(MTResContainerType* /*resources*/, MCGetUserTextCreateOpts& options) noexcept
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    Answer answer;
    if (!NextAnswer(s, answer))
        return kViewCancelled;
    switch (answer.kind) {
    case Answer::Kind::cancel: return kViewCancelled;
    // A value answer is returned as the result code and leaves options.fText as it was.
    case Answer::Kind::value: return static_cast<int32_t>(answer.value);
    case Answer::Kind::text: break;
    }
    try {
        std::string text = std::move(answer.text);
        // An empty set of allowed characters means no filter. Filtering comes before the cut, so
        // removed characters do not use up the length limit.
        if (!options.fAllowedChars.IsEmpty()) {
            const char* allowed = options.fAllowedChars.c_str();
            std::string kept;
            for (char c : text)
                if (std::char_traits<char>::find(allowed, options.fAllowedChars.Length(), c))
                    kept += c;
            text = std::move(kept);
        }
        CutToLength(text, options.fMaxLength);
        options.fText = text.c_str();
        return kViewOK;
    } catch (...) {
        MORVA_LOG(error, "text box answer not taken: unknown exception");
        return kViewNoMemory;
    }
}

bool TakeTextAnswer(std::string& text) noexcept
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    Answer answer;
    // An answer of another kind is removed as well, and text then keeps its content.
    if (!NextAnswer(s, answer) || answer.kind != Answer::Kind::text)
        return false;
    text = std::move(answer.text);
    return true;
}

void PushAnswerValue(int64_t value) noexcept
{
    Answer a;
    a.kind = Answer::Kind::value;
    // A negative value survives the round trip: -1 is stored as 2^64 - 1, and the cast to int32_t
    // in AlertBox gives -1 again.
    a.value = static_cast<uint64_t>(value);
    PushAnswer(std::move(a));
}

void PushAnswerText(const char* text) noexcept
{
    // Copying the text can throw before PushAnswer's own handler applies, and an exception leaving
    // this noexcept function would end the program.
    try {
        Answer a;
        a.kind = Answer::Kind::text;
        a.text = text ? text : "";
        PushAnswer(std::move(a));
    } catch (...) {
        MORVA_LOG(error, "text answer dropped: unknown exception");
    }
}

void PushAnswerCancel() noexcept
{
    Answer a;
    a.kind = Answer::Kind::cancel;
    PushAnswer(std::move(a));
}

void ClearAnswers() noexcept
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().answers.clear();
}

size_t GetPendingAnswerCount() noexcept
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().answers.size();
}

// Returns a copy made under the lock, so later alerts or ClearAlerts do not affect it.
std::vector<MCAlertRecord> GetAlerts()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().alerts;
}

void ClearAlerts() noexcept
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().alerts.clear();
}

}  // namespace mvMorvaV14_0_83_84::PluginViewManager
