#include "editor/Artist_Editor2SecondaryGUI.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "editor/Artist_Editor2Alg.h"

using namespace mvMorvaV14_0_83_84;

namespace {

const std::array<std::string, CEditorTemplateControl::kNumControlFlags>& FlagNames()
{
    static const auto names = [] {
        std::array<std::string, CEditorTemplateControl::kNumControlFlags> n;
        for (int i = 0; i < CEditorTemplateControl::kNumControlFlags; ++i)
            n[static_cast<size_t>(i)] = "ControlFlag" + std::to_string(i);
        return n;
    }();
    return names;
}

const char* TemplateNameOf(uint32_t type)
{
    switch (type) {
    case 0: return "Toggle Template";
    case 2: return "RotationKnob Template";
    case Artist_Editor2Alg::kMeterControl: return "Meter Template";
    default: return "TextKnob Template";
    }
}

}  // namespace

const char* ControlFlag2String(int index) noexcept
{
    if (index < 0 || index >= CEditorTemplateControl::kNumControlFlags)
        return nullptr;
    return FlagNames()[static_cast<size_t>(index)].c_str();
}

int ControlFlagFromString(const char* name) noexcept
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < CEditorTemplateControl::kNumControlFlags; ++i)
        if (std::strcmp(FlagNames()[static_cast<size_t>(i)].c_str(), name) == 0)
            return i;
    return -1;
}

void CEditorTemplateControl::SetControlFlag(int index, bool set) noexcept
{
    if (index < 0 || index >= kNumControlFlags)
        return;
    const uint64_t bit = uint64_t{1} << index;
    m_flags = set ? (m_flags | bit) : (m_flags & ~bit);
}

void CEditorTemplateControl::ReadFromXMLFlags(const pugi::xml_node& flags)
{
    for (pugi::xml_node flag = flags.first_child(); flag; flag = flag.next_sibling())
        SetControlFlag(ControlFlagFromString(flag.name()), true);
}

Artist_Editor2SecondaryGUI::Artist_Editor2SecondaryGUI(MTResContainerType* resources, const char* name)
    : MatrixChainerGUI(resources, name)
{}

Artist_Editor2SecondaryGUI::~Artist_Editor2SecondaryGUI() = default;

CEditorTemplateControl* Artist_Editor2SecondaryGUI::AddDynamicControl(DynamicControlData record, bool loading)
{
    auto* editor = dynamic_cast<Artist_Editor2Alg*>(GetAlgorithm());
    if (editor == nullptr)
        return nullptr;
    if (!loading) {
        editor->MakeMeterParam(record.ParamID, record.ControlType);
        if (sCONTROL_PARAM* param = editor->GetParam(static_cast<size_t>(record.ParamID)))
            param->m_name = record.ControlName;
    }
    auto control = std::make_unique<CEditorTemplateControl>(TemplateNameOf(record.ControlType), record.ParamID);
    control->SetName(record.ControlName);
    control->SetPosition(record.ControlPosition[0], record.ControlPosition[1]);
    record.Control = control.get();
    m_dynamic_controls.push_back(std::move(control));
    editor->RegisterDynamicControl(record, static_cast<int32_t>(m_dynamic_controls.size()) - 1);
    return record.Control;
}

bool Artist_Editor2SecondaryGUI::RemoveDynamicControl(const CEditorTemplateControl* control)
{
    auto it = std::find_if(m_dynamic_controls.begin(), m_dynamic_controls.end(),
                           [control](const auto& c) { return c.get() == control; });
    if (it == m_dynamic_controls.end())
        return false;
    m_dynamic_controls.erase(it);
    return true;
}

CEditorTemplateControl* Artist_Editor2SecondaryGUI::GetControlPtrByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& c : m_dynamic_controls)
        if (std::strcmp(c->GetName().c_str(), name) == 0)
            return c.get();
    return nullptr;
}
