// The editor view's opening, closing, sizing, content scale and key events.

#include "vst3host/MCVSTEditor.h"

#include <cctype>

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace mvVSTKit {
using namespace Steinberg;

namespace {

// VST3 modifier bits.
constexpr int16 kShiftKey = 1 << 0;
constexpr int16 kAlternateKey = 1 << 1;
constexpr int16 kCommandKey = 1 << 2;  // Ctrl on Windows and Linux

// The message a parent gets when the plug-in resized its view.
constexpr int32_t kMessageChildResized = 1027;

// The character a key types when it types one; 0 otherwise.
char16 KeyCharacter(int32_t vk) noexcept
{
    // Letters come out in upper case, as virtual keys carry them; HandleKeyDown lowers them
    // afterwards.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return static_cast<char16>(vk);
    switch (vk) {
    case 8: return 8;
    case 9: return 9;
    case 13: return 13;
    case 27: return 27;
    case 32: return ' ';
    case 106: return '*';
    case 107: return '+';
    case 109: return '-';
    case 110: return '.';
    case 111: return '/';
    case 187: return '=';
    // Numpad digits are 96 to 105, so 101 gives '0' + 5, the character '5'. Arrows, function keys
    // and bare modifiers end here with 0.
    default: return (vk >= 96 && vk <= 105) ? static_cast<char16>('0' + vk - 96) : 0;
    }
}

}  // namespace

// The irregular codes are looked up one by one; only the two unbroken runs, numpad digits and
// function keys, are computed after the switch.
int32_t VirtualKeyToVST3(int32_t vk) noexcept
{
    switch (vk) {
    case 8: return 1;
    case 9: return 2;
    case 12: return 3;
    case 13: return 4;
    case 19: return 5;
    case 27: return 6;
    case 32: return 7;
    case 33: return 15;
    case 34: return 16;
    case 35: return 9;
    case 36: return 10;
    case 37: return 11;
    case 38: return 12;
    case 39: return 13;
    case 40: return 14;
    case 41: return 17;
    case 42: return 18;
    case 44: return 20;
    case 45: return 21;
    case 46: return 22;
    case 47: return 23;
    case 106: return 34;
    case 107: return 35;
    case 108: return 36;
    case 109: return 37;
    case 110: return 38;
    case 111: return 39;
    case 144: return 52;
    case 145: return 53;
    case 16: return 54;
    case 17: return 55;
    case 18: return 56;
    // The '=' key (VK_OEM_PLUS) is KEY_EQUALS; the digit 9 (57) types a
    // character and has no code of its own.
    case 187: return 57;
    default: break;
    }
    // Numpad 5 is 101 and becomes 24 + 5 = 29.
    if (vk >= 96 && vk <= 105)
        return 24 + (vk - 96);
    // F5 is 116 and becomes 40 + 4 = 44.
    if (vk >= 112 && vk <= 123)
        return 40 + (vk - 112);
    // Letters and top-row digits get 0 here, so HandleKeyDown must also look at KeyCharacter
    // before it gives a key up.
    return 0;
}

MCVSTEditor::MCVSTEditor(Vst::IEditController* controller)
{
    if (controller == nullptr)
        return;
    IPlugView* view = controller->createView(Vst::ViewType::kEditor);
    if (view == nullptr)
        return;
    // createView hands over a reference; owned adopts it without adding another, so clearing
    // m_view later gives it back.
    m_view = owned(view);
    m_view->getSize(&m_rect);
}

MCVSTEditor::~MCVSTEditor()
{
    // The view holds this object as its frame, so it must be detached while m_view still keeps it
    // alive.
    Close();
    m_view = nullptr;
}

int32_t MCVSTEditor::Open(intptr_t parent)
{
    if (!m_view)
        return kKitNoObject;
    // Opening twice succeeds but changes nothing: the first parent stays until Close.
    if (m_open)
        return kKitOk;
    // A fresh record, so that the counters and the resizable flag of an earlier opening don't
    // carry over.
    m_window = MCHeadlessChildWindow{};
    m_window.m_parent = parent;
    m_open = true;
    // The frame is set before attaching, so a view that asks for another size from inside attached
    // already reaches resizeView.
    m_view->setFrame(this);
    m_window.m_width = m_rect.getWidth();
    m_window.m_height = m_rect.getHeight();
    m_view->attached(reinterpret_cast<void*>(&m_window), kPlatformTypeX11EmbedWindowID);
    // Headless windows have the system's 96 DPI.
    UpdateContentScale(1.0f);
    // Placed only after the scale is set, since HeaderPixels depends on it: at 1.0 the view starts
    // at y = 25. A view that refused the scale was already placed by ApplyRect, so m_moves then
    // counts both.
    m_window.m_x = 0;
    m_window.m_y = HeaderPixels();
    ++m_window.m_moves;
    if (m_view->canResize() == kResultTrue)
        m_window.m_parent_resizable = true;
    return kKitOk;
}

void MCVSTEditor::Close()
{
    if (!m_open)
        return;
    m_window.m_parent = 0;
    m_open = false;
    if (m_view) {
        // The frame goes first, so the view can't call resizeView through it while it is being
        // removed. m_rect and the scale survive for the next Open.
        m_view->setFrame(nullptr);
        m_view->removed();
    }
}

void MCVSTEditor::UpdateContentScale(float scale)
{
    if (!m_view)
        return;
    // Kept even when the view refuses it, because the header strip scales either way.
    m_content_scale = scale;
    FUnknownPtr<IPlugViewContentScaleSupport> support(m_view);
    // m_resizing is still false during this call, so a view that answers the new factor with
    // resizeView gets its size applied. Nothing else is resized here on success.
    if (support && support->setContentScaleFactor(m_content_scale) == kResultOk) {
        m_content_scale_accepted = true;
        return;
    }
    m_view->getSize(&m_rect);
    if (m_resizing)
        return;
    // onSize may make the view call resizeView again; the flag turns that call away and so stops
    // the recursion.
    m_resizing = true;
    ApplyRect();
    m_resizing = false;
}

// Callers set m_rect and raise m_resizing first. The rectangle excludes the header: 400 x 300 at
// scale 1.5 gives a window of that size at y = 37, as 37.5 is truncated.
void MCVSTEditor::ApplyRect()
{
    ++m_window.m_parent_messages;
    m_window.m_width = m_rect.getWidth();
    m_window.m_height = m_rect.getHeight();
    ++m_window.m_resizes;
    m_window.m_x = 0;
    m_window.m_y = HeaderPixels();
    ++m_window.m_moves;
    m_view->onSize(&m_rect);
}

tresult PLUGIN_API MCVSTEditor::resizeView(IPlugView* view, ViewRect* newSize)
{
    // Refuses requests nested in a running resize and those for a view other than the one this
    // editor holds.
    if (m_resizing || newSize == nullptr || view == nullptr || view != m_view.get())
        return kResultFalse;
    m_resizing = true;
    m_rect = *newSize;
    ApplyRect();
    m_resizing = false;
    return kResultOk;
}

bool MCVSTEditor::CheckSizeConstraint(MCViewRect16& rect)
{
    if (!m_view)
        return false;
    const int32_t h = HeaderPixels();
    // The view knows nothing of the header, so it is taken off before asking. At scale 1.0 a
    // bottom of 325 is proposed as 300; if the view accepts with 280, the caller gets 305 back.
    ViewRect proposed(rect.m_left, rect.m_top, rect.m_right, rect.m_bottom - h);
    const bool accepted = m_view->checkSizeConstraint(&proposed) == kResultOk;
    rect.m_left = static_cast<int16_t>(proposed.left);
    rect.m_top = static_cast<int16_t>(proposed.top);
    rect.m_right = static_cast<int16_t>(proposed.right);
    rect.m_bottom = static_cast<int16_t>(proposed.bottom + (accepted ? h : 0));
    return accepted;
}

void MCVSTEditor::ResizeToRect(MCViewRect16& rect)
{
    if (!m_view)
        return;
    const int32_t h = HeaderPixels();
    ViewRect proposed(rect.m_left, rect.m_top, rect.m_right, rect.m_bottom - h);
    // The view may adjust the proposal, and the adjusted size is the one applied. The caller's
    // rect is left as it was.
    if (m_view->checkSizeConstraint(&proposed) == kResultOk)
        resizeView(m_view.get(), &proposed);
}

MCViewRect16 MCVSTEditor::GetUnscaledRect() const
{
    // Guards the divisions below against a scale of zero or less.
    const float s = m_content_scale > 0.0f ? m_content_scale : 1.0f;
    MCViewRect16 r;
    // Truncated, not rounded: 1001 at scale 1.5 is 667.33 and gives 667. The header is not part of
    // the result.
    r.m_top = static_cast<int16_t>(static_cast<int32_t>(m_rect.top / s));
    r.m_left = static_cast<int16_t>(static_cast<int32_t>(m_rect.left / s));
    r.m_bottom = static_cast<int16_t>(static_cast<int32_t>(m_rect.bottom / s));
    r.m_right = static_cast<int16_t>(static_cast<int32_t>(m_rect.right / s));
    return r;
}

int32_t MCVSTEditor::HandleKeyDown(int32_t virtualKey, bool shift, bool control, bool alt)
{
    int16 modifiers = 0;
    if (shift)
        modifiers |= kShiftKey;
    if (control)
        modifiers |= kCommandKey;
    if (alt)
        modifiers |= kAlternateKey;
    const int32_t code = VirtualKeyToVST3(virtualKey);
    const char16 character = KeyCharacter(virtualKey);
    // Either one is enough: 'A' has a character but no code, F5 a code but no character, numpad 5
    // has both.
    if (code == 0 && character == 0)
        return 1;
    if (!m_view)
        return 1;
    // Shift travels only as a modifier bit, so Shift+A reaches the view as 'a' with kShiftKey.
    const char16 lower = character < 128 ? static_cast<char16>(std::tolower(character)) : character;
    return m_view->onKeyDown(lower, static_cast<int16>(code), modifiers);
}

tresult PLUGIN_API MCVSTEditor::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API MCVSTEditor::addRef() { return static_cast<uint32>(++m_refs); }

uint32 PLUGIN_API MCVSTEditor::release()
{
    // The count is kept in a local because the object may be gone by the return. The destructor is
    // private, so owners must let go through here.
    const int32_t left = --m_refs;
    if (left == 0)
        delete this;
    return static_cast<uint32>(left);
}

}  // namespace mvVSTKit
