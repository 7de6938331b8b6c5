#pragma once
// MCTextControl: a text of a GUI description, the element "TextControl"
// directly under its root: a fixed label ("Label") and, when the element
// names a control ("ControlID"), that control's value text as the algorithm
// translates its state at each drawing, below the label. "ControlRect" is where both are
// drawn, centred; "Font" gives the size and "Color" (red green blue alpha).
// It takes no gestures. Main thread only.

#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "framework/MCRGBAColor.h"
#include "platform/morvalib/X_CStandardGUI_SubViews.h"

namespace mvMorvaV14_0_83_84 {

class MCTextControl : public MCGUIControl {
public:
    static constexpr const char* kElement = "TextControl";
    static constexpr uint16_t kDefaultSize = 12;

    explicit MCTextControl(CStandardGUI_X* gui) noexcept : m_gui(gui) {}
    ~MCTextControl() override;

    int32_t ReadFromXMLWithAlg(const pugi::xml_node& node) override;
    void UpdateFromParam() override;
    int GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer) override;

    const std::string& GetLabel() const noexcept { return m_label; }
    const std::string& GetValueText() const noexcept { return m_value; }

private:
    CStandardGUI_X* m_gui;  // not owned
    int32_t m_control = -1;
    std::string m_label;
    std::string m_value;
    uint16_t m_size = kDefaultSize;
    MCRGBAColor m_colour{230, 232, 236, 255};
};

}  // namespace mvMorvaV14_0_83_84
