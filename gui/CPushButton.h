#pragma once
// CPushButton: a two-image button (pushed, released) that notifies its
// listeners when it is pressed. Main thread only.

#include <cstdint>
#include <vector>

#include <pugixml.hpp>

#include "framework/MURect.h"
#include "gui/CControl.h"
#include "platform/morvalib/MCBaseImage.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

// Skin record "SlotArrowButton"; a pushed id of 65535 means no button.
struct PushButtonLayout {
    uint16_t m_pushed_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    uint16_t m_released_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    mvMorvaV14_0_83_84::MURect<short> m_rect;
};

class CPushButtonListener {
public:
    virtual ~CPushButtonListener() = default;
    virtual void Notify(int32_t /*code*/) {}
};

class CPushButton : public CControl {
public:
    // The code a press with the framework's click count of 4 hands on.
    static constexpr int32_t kClickCount4Code = 14;

    CPushButton(mvMorvaV14_0_83_84::MTResContainerType* resources, CBaseSlotControl* owner);
    ~CPushButton() override;

    // Not owned; kept in the order added.
    void AddListener(CPushButtonListener* listener);
    void InitFromTemplate(const PushButtonLayout& layout);
    void NotifyListeners(int32_t flag, int32_t code);
    bool IsPushed() const noexcept { return m_pushed; }

    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    void MouseUp(MCEventData& event) override;
    void MouseDown(MCEventData& event) override;

    static void ReadFromSkinXML(const pugi::xml_node& element, PushButtonLayout& layout);
    static void ReadFromSkinXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element, PushButtonLayout& layout);
    static void WriteToSkinXML(const PushButtonLayout& layout, pugi::xml_node element);
    static void WriteToSkinXML(const PushButtonLayout& layout, mvMorvaV14_0_83_84::XML::CXMLElement* element);

private:
    mvMorvaV14_0_83_84::MCBaseImage m_pushed_image, m_released_image;
    bool m_pushed = false;
    std::vector<CPushButtonListener*> m_listeners;
};
