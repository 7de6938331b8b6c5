// The text control: reading its element, taking its control's value text, and drawing the label and the value.

#include "platform/morvalib/MCTextControl.h"

#include <algorithm>
#include <sstream>

#include "framework/MCFourCC.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/cALGORITHM.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// Turns one XML element into a label and an optional control index, then draws one or two centred
// lines. Each drawing first fetches the value text from the algorithm, so the control needs no
// notice when a parameter changes. The index -1 stands for a plain label and decides both whether
// a value is fetched and how the rectangle is divided.
constexpr uint32_t kCentred = MCFourCC("hcnt").Code();
constexpr const char* kFontName = "DejaVu Sans";
constexpr size_t kMaxTextChars = 63;

}  // namespace

MCTextControl::~MCTextControl() = default;

int32_t MCTextControl::ReadFromXMLWithAlg(const pugi::xml_node& node)
{
    if (!node)
        return -1;
    // A missing attribute, or one that is not a number, gives -1.
    m_control = node.attribute("ControlID") ? node.attribute("ControlID").as_int(-1) : -1;
    m_label = std::string(node.child_value("Label")).substr(0, kMaxTextChars);
    MURect<short> rect;
    if (!PugiXML::ReadFromXML_MURect(node.child("ControlRect"), rect))
        return -1;
    SetDrawableRect(rect);
    if (pugi::xml_node font = node.child("Font")) {
        const int size = font.child("Size").text().as_int(kDefaultSize);
        // A size of 200 becomes 72 and a size of 2 becomes 6; a missing one takes the default.
        m_size = static_cast<uint16_t>(std::clamp(size, 6, 72));
        std::istringstream colour(font.child_value("Color"));
        int r = 0, g = 0, b = 0, a = 255;
        // Fewer than three numbers leave the default colour. A text that ends after three keeps
        // alpha at 255, so "300 20 30" gives 255, 20, 30, 255.
        if (colour >> r >> g >> b) {
            colour >> a;
            auto byte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
            m_colour = MCRGBAColor{byte(r), byte(g), byte(b), byte(a)};
        }
    }
    return 0;
}

void MCTextControl::UpdateFromParam()
{
    cALGORITHM* alg = m_gui != nullptr ? m_gui->GetAlgorithm() : nullptr;
    // Clearing the value keeps a text from an earlier drawing from being shown again.
    if (alg == nullptr || m_control < 0 || static_cast<size_t>(m_control) >= alg->GetNumParams()) {
        m_value.clear();
        return;
    }
    MCFixedString<127> text;
    if (alg->TranslateController(static_cast<uint32_t>(m_control), alg->GetParamState(static_cast<size_t>(m_control)),
                                 text) != 0)
        text = "";
    m_value = std::string(text.c_str()).substr(0, kMaxTextChars);
}

int MCTextControl::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    UpdateFromParam();
    // A line is one and a half times the size: size 12 gives 18, so in a rectangle from 10 to 50
    // the label takes 10 to 28 and the value 28 to 50.
    const MURect<short>& r = fDrawableRect;
    // The label on the upper line, the value on the lower one when there is one.
    const short line = static_cast<short>(m_size + m_size / 2);
    // The index decides, not the text: an empty value still keeps its line, so the label does not
    // jump when the value comes and goes.
    const bool twoLines = m_control >= 0;
    MURect<short> top(r.top, r.left, static_cast<short>(twoLines ? r.top + line : r.bottom), r.right);
    int result = writer.DrawText(top, m_colour, m_size, true, kCentred, kFontName, m_label.c_str(), m_label.size());
    if (result != 0 || !twoLines)
        return result;
    const MURect<short> bottom(static_cast<short>(r.top + line), r.left, r.bottom, r.right);
    return writer.DrawText(bottom, m_colour, m_size, false, kCentred, kFontName, m_value.c_str(), m_value.size());
}

}  // namespace mvMorvaV14_0_83_84
