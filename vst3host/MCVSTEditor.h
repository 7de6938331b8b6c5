#pragma once
// The editor of one hosted plug-in: the plug-in's "editor" view shown in a
// child window of the chainer's native view, kept free of a header strip of
// 25 pixels x content scale at its top. Windows are headless here: the child
// window is a record of ours whose address is the handle the view is
// attached to, and what it is told (size, position) is kept in it.
//
// main thread, the thread that owns the parent window.

#include <atomic>
#include <cstdint>

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "vst3host/MCVSTKitTypes.h"

namespace Steinberg::Vst {
class IEditController;
}

namespace mvVSTKit {

// The headless child window of an open editor.
struct MCHeadlessChildWindow {
    intptr_t m_parent = 0;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_moves = 0;
    int32_t m_resizes = 0;
    // Messages sent to the parent (1027 when the plug-in resized itself).
    int32_t m_parent_messages = 0;
    bool m_parent_resizable = false;
};

class MCVSTEditor final : public Steinberg::IPlugFrame {
public:
    static constexpr int32_t kHeaderHeight = 25;

    explicit MCVSTEditor(Steinberg::Vst::IEditController* controller);
    MCVSTEditor(const MCVSTEditor&) = delete;
    MCVSTEditor& operator=(const MCVSTEditor&) = delete;

    bool HasView() const noexcept { return m_view != nullptr; }
    // -4 without a view.
    int32_t Open(intptr_t parent);
    void Close();
    bool IsOpen() const noexcept { return m_open; }

    void UpdateContentScale(float scale);
    // The proposed rectangle, header included; false when refused.
    bool CheckSizeConstraint(MCViewRect16& rect);
    void ResizeToRect(MCViewRect16& rect);
    MCViewRect16 GetUnscaledRect() const;
    // A Windows virtual key with the modifier keys held; kResultOk when the
    // view took it, 1 when the key means nothing to a view.
    int32_t HandleKeyDown(int32_t virtualKey, bool shift, bool control, bool alt);

    bool IsContentScaleAccepted() const noexcept { return m_content_scale_accepted; }
    float GetContentScale() const noexcept { return m_content_scale; }
    const MCHeadlessChildWindow& GetChildWindow() const noexcept { return m_window; }
    int32_t HeaderPixels() const noexcept { return static_cast<int32_t>(kHeaderHeight * m_content_scale); }

    // IPlugFrame
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

private:
    ~MCVSTEditor();
    void ApplyRect();

    std::atomic<int32_t> m_refs{1};
    Steinberg::ViewRect m_rect;
    Steinberg::IPtr<Steinberg::IPlugView> m_view;
    bool m_open = false;
    bool m_resizing = false;
    bool m_content_scale_accepted = false;
    MCHeadlessChildWindow m_window;
    float m_content_scale = 1.0f;
};

// VST3 virtual key code of a Windows virtual key; 0 for a key that has none.
int32_t VirtualKeyToVST3(int32_t virtualKey) noexcept;

}  // namespace mvVSTKit
