// A test module: the entry's exports over the artist chainer with its editor
// switched on. Its controls:
//   0 .. 30   the product's own controls; 0 "Level" (0 .. 1000, the scale a
//             meter control copies), 4 "Graph Mode" (3 states), 5 "Graph
//             Source" (the parameter shown in the graph), 23 "Scroll X",
//             25 the link-law graph, 26 "Scan Mode" (2 states); the rest
//             continuous 0 .. 1
//   31 .. 270 the template parameters "PARAM_TEMPLATE_CONTROL_<n>"
// When the GUI "Primary" is made, the editor's window is made with it.
// Built with EDITOR_TEST_OFF, the editor stays off, as in the product.

#include <cstring>
#include <string>

#include "editor/Artist_Editor2Alg.h"
#include "editor/DrawLinkLawGraph.h"
#include "entry/MPEntryFactory.h"
#include "platform/morvalib/CStandardGUI_X.h"

using namespace mvMorvaV14_0_83_84;

namespace {

#ifdef EDITOR_TEST_OFF
constexpr bool kEditorOn = false;
#else
constexpr bool kEditorOn = true;
#endif

class EditorTestAlg : public Artist_Editor2Alg {
public:
    EditorTestAlg(const MorvaComponentInfo& info, MTResContainerType* resources)
        : Artist_Editor2Alg(info, resources, kEditorOn)
    {
        for (int32_t i = 0; i <= kLastTemplateParam; ++i) {
            sCONTROL_PARAM p;
            p.m_name = i > kDefaultGraphControl ? ("PARAM_TEMPLATE_CONTROL_" + std::to_string(i)).c_str()
                                                : ("Product " + std::to_string(i)).c_str();
            if (i == 0) {
                p.m_name = "Level";
                p.SetScaleLin(0.0, 1000.0);
            } else if (i == kGraphModeControl) {
                p.m_name = "Graph Mode";
                p.SetScaleToggle(3);
            } else if (i == kGraphSourceControl) {
                p.m_name = "Graph Source";
                p.SetScaleLin(0.0, 300.0, 1.0);
            } else if (i == kEditorScrollXControl) {
                p.m_name = "Scroll X";
                p.SetScaleLin(0.0, 1000.0);
            } else if (i == kCurveResetControl) {
                p.SetGraphDataObject(std::make_shared<DrawLinkLawGraph>(nullptr));
            } else if (i == kScanModeControl) {
                p.m_name = "Scan Mode";
                p.SetScaleToggle(2);
            }
            AddParam(p);
        }
    }

    int32_t OnGUICreated(CStandardGUI_X* gui) override
    {
        const int32_t rc = Artist_Editor2Alg::OnGUICreated(gui);
        if (gui != nullptr && std::strcmp(gui->GetName().c_str(), "Primary") == 0 && IsEditorEnabled())
            CreateSecondaryGUI();
        return rc;
    }
};

cALGORITHM* CreateEditorChainer(const MorvaComponentInfo& info, MTResContainerType*& resources)
{
    return new EditorTestAlg(info, resources);
}

}  // namespace

const MPEntryFactory& GetEntryFactory() noexcept
{
    static const MPEntryFactory factory{&CreateEditorChainer};
    return factory;
}
