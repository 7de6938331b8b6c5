// libFuzzer driver of a GUI description's custom controls: the input's first
// byte gives a count of gestures (six bytes each: kind, x, y, amount), the
// rest is the description, read by the depth-bounded reader. The window
// makes its knobs (and controls that fail or are of no class), is driven by
// presses, drags, releases, wheel turns and touch lists, and draws; every
// control stays in its range and every drawing succeeds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "framework/MCGraphicStreamBinaryWriter.h"
#include "gui/CRotationKnobStudio.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/X_CStandardGUI_SubViews.h"
#include "platform/morvalib/cALGORITHM.h"

namespace {

namespace mv = mvMorvaV14_0_83_84;
using Event = mv::PluginViewManager::MCEventData;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "custom controls contract broken: %s\n", what);
    std::abort();
}

class Alg : public mv::cALGORITHM {
public:
    Alg() : mv::cALGORITHM(mv::MorvaComponentInfo{}, nullptr)
    {
        mv::sCONTROL_PARAM level;
        level.m_name = "Level";
        level.SetScaleLin(-24.0, 12.0);
        AddParam(level);
        mv::sCONTROL_PARAM choice;
        choice.m_name = "Choice";
        choice.SetScaleToggle(3);
        AddParam(choice);
        mv::sCONTROL_PARAM single;
        single.m_name = "Single";
        single.SetScaleToggle(1);
        AddParam(single);
    }
    std::unique_ptr<mv::CDrawable> CreateCustomControl(mv::CStandardGUI_X* parent, const char* type) override
    {
        const std::string name = type;
        if (name == "RotationKnobStudio")
            return std::make_unique<CRotationKnobStudio>(parent);
        if (name == "Plain")
            return std::make_unique<mv::CDrawable>();
        if (name == "Throws")
            throw std::runtime_error("no control");
        return nullptr;
    }

protected:
    BUFFER_HEADER* ControlChangedSelf(size_t) override { return nullptr; }
};

// Reads a description that did not come from a resource file.
class Window : public mv::X_CStandardGUI_SubViews {
public:
    using mv::X_CStandardGUI_SubViews::X_CStandardGUI_SubViews;
    int32_t Read(const pugi::xml_node& root) { return ReadGuiXML(root, true); }
};

struct NullSink final : mv::mvGS::MIByteSink {
    bool Append(const void*, size_t) override { return true; }
    void Reserve(size_t) override {}
};

void Draw(Window& window)
{
    NullSink sink;
    mv::mvGS::MCGraphicStreamBinaryWriter writer(sink, 0);
    if (window.GetDrawInstructions(writer) != 0)
        Fail("the window did not draw");
}

void CheckRanges(const Alg& alg)
{
    for (size_t c = 0; c < alg.GetNumParams(); ++c) {
        const double state = alg.GetParamState(c);
        if (!std::isfinite(state) || state < 0.0 || state > alg.GetParam(c)->GetMaxState())
            Fail("a control left its range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t gestures = std::min<size_t>(data[0], (size - 1) / 6);
    const size_t xmlAt = 1 + gestures * 6;
    pugi::xml_document doc;
    if (mv::PugiXML::read_xml_from_buffer(doc, data + xmlAt, size - xmlAt) != mv::PugiXML::kXMLOk)
        return 0;

    Alg alg;
    Window window(nullptr, "Primary");
    // No resource container: the description cannot be loaded, the algorithm is kept.
    window.InitGui(&alg, mv::MCResKey("GUIXML", 1000));
    window.Read(doc.document_element());
    Draw(window);
    for (size_t g = 0; g < gestures; ++g) {
        const uint8_t* at = data + 1 + g * 6;
        Event e;
        std::memcpy(&e.m_x, at + 1, 2);
        std::memcpy(&e.m_y, at + 3, 2);
        e.m_button = at[5] % 3;
        e.m_buttons[e.m_button] = 1;
        e.m_wheel_dy = static_cast<float>(static_cast<int8_t>(at[5])) * 1e3f;
        bool handled = false;
        switch (at[0] % 6) {
        case 0: window.DoMouseDownBase(&e); break;
        case 1: window.DoMouseMoveBase(&e); break;
        case 2: window.DoMouseUpBase(&e); break;
        case 3: window.DoMouseWheelBase(&e); break;
        case 4: {
            // A touch list of the gesture's own bytes: often not whole records.
            mv::Utils::MCStMemObj list;
            uint8_t record[16] = {};
            std::memcpy(record, at, 6);
            std::memcpy(record + 8, at + 1, 4);
            record[12] = static_cast<uint8_t>(at[5] % 4);
            list.Append(record, 8 + at[5] % 9);
            window.DoTouch(list, handled);
            break;
        }
        default:
            if (window.GetNumCustomControls() > 0)
                window.RemoveSubView(window.GetCustomControl(at[5] % window.GetNumCustomControls()));
            break;
        }
        CheckRanges(alg);
    }
    Draw(window);
    return 0;
}
