// The law elements and their table groups in both back-ends: "link_law" (link
// and meter laws), "preset_law" with its "control_state" chunks, and the
// groups "link_laws_table", "meter_laws_table", "preset_laws_table".

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "artist/ArtistChainerBaseAlg.h"
#include "framework/CXMLElement.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/PugiXML.h"

namespace mv = mvMorvaV14_0_83_84;
namespace DOM = mvMorvaV14_0_83_84::XML;
using DOMElement = mvMorvaV14_0_83_84::XML::CXMLElement;

namespace {

constexpr const char* kSrcState = "src_state_values";
constexpr const char* kTrgState = "trg_state_values";
constexpr const char* kTrgReal = "trg_real_values";
constexpr const char* kSrcReal = "src_real_values";
constexpr const char* kTrgScale = "trg_real_scale";
constexpr const char* kPosition = "trg_cntrl_position";

// A position as the integer it is written as: truncated toward zero.
int32_t PositionToInt(float v)
{
    if (!std::isfinite(v))
        return static_cast<int32_t>(MCArtistChainerLinkLaw::kNoPosition);
    // 2147483520 is the largest float below 2 to the power of 31. The next float no longer fits
    // into 32 bits and casting it would be undefined, so values from here on give the maximum. In
    // between, 12.9 becomes 12 and -12.9 becomes -12.
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A whole decimal integer of 32 bits; false for anything else.
bool ParseInt(const char* text, int32_t& out)
{
    if (text == nullptr)
        return false;
    const char* end = text + std::strlen(text);
    int32_t v = 0;
    auto [at, ec] = std::from_chars(text, end, v);
    // from_chars accepts no leading space or plus sign and stops at the first foreign character,
    // so "12px" fails the end test, and a number beyond 32 bits gives an error code. out is
    // written only on success, which lets callers pass a live field.
    if (ec != std::errc() || at != end || at == text)
        return false;
    out = v;
    return true;
}

// Present and not 0.
bool FlagValue(const char* text)
{
    int32_t v = 0;
    // Text that is not a whole number counts as set: "true" and even an empty value give true,
    // while "0", "00" and an absent attribute give false.
    return text != nullptr && !(ParseInt(text, v) && v == 0);
}

// ---- the two back-ends behind one face ----

struct DOMOut {
    // DOMOut and PugiOut offer the same calls, so that WriteLinkLaw and WriteMeterLaw serve both
    // back-ends. The pointer must not be null; the law writers test the parent before they add the
    // element.
    DOMElement* e;
    void Attr(const char* name, int32_t v) { e->SetAttribute(name, v); }
    void Attr(const char* name, const char* v) { e->SetAttribute(name, v); }
    void Floats(const char* name, const std::vector<double>& v) { DOM::WriteToXML_Float_Vector(e, name, v, 10); }
    void Ints(const char* name, const std::vector<int32_t>& v) { DOM::WriteToXML_Int_Vector(e, name, v); }
};

// A pugi node is a handle, so this copy writes to the same element. append_attribute does not look
// for an existing attribute of that name, so each name should be written once.
struct PugiOut {
    pugi::xml_node e;
    void Attr(const char* name, int32_t v) { e.append_attribute(name).set_value(v); }
    void Attr(const char* name, const char* v) { e.append_attribute(name).set_value(v); }
    void Floats(const char* name, const std::vector<double>& v)
    {
        mv::PugiXML::WriteToXML_Float_Vector(e, name, v, 10);
    }
    void Ints(const char* name, const std::vector<int32_t>& v) { mv::PugiXML::WriteToXML_Int_Vector(e, name, v); }
};

// The mode selects the lists: the source states and one target list in state mode, each list that
// is not empty in real-curve mode, and none in other modes.
template <typename Out>
void WriteLinkLaw(const MCArtistChainerLinkLaw& law, Out out)
{
    out.Attr("src_param", law.src_param);
    out.Attr("trg_slot_id", law.trg_slot_id);
    out.Attr("trg_cntrl_name", law.trg_cntrl_name.c_str());
    out.Attr("link_by_realworld", law.link_by_realworld);
    // The two flags are written only when set, which matches FlagValue reading an absent attribute
    // as false.
    if (law.target_read_only)
        out.Attr("target_read_only", 1);
    if (law.read_target_on_preset_load)
        out.Attr("read_target_on_preset_load", 1);
    out.Attr("trg_lead_param", law.trg_lead_param);
    if (law.link_by_realworld == MCArtistChainerLinkLaw::kModeState) {
        out.Floats(kSrcState, law.src_state_values);
        // Real values that the child did not convert would stand for states
        // they are not: the states are written then.
        if (!law.trg_real_values.empty() && law.m_trg_real_values_converted)
            out.Floats(kTrgReal, law.trg_real_values);
        else
            out.Floats(kTrgState, law.trg_state_values);
    } else if (law.link_by_realworld == MCArtistChainerLinkLaw::kModeRealCurve) {
        const std::pair<const char*, const std::vector<double>*> lists[] = {{kSrcState, &law.src_state_values},
                                                                            {kSrcReal, &law.src_real_values},
                                                                            {kTrgState, &law.trg_state_values},
                                                                            {kTrgReal, &law.trg_real_values},
                                                                            {kTrgScale, &law.trg_real_scale}};
        for (const auto& [name, list] : lists)
            if (!list->empty())
                out.Floats(name, *list);
    }
    out.Ints(kPosition, {PositionToInt(law.m_position_x), PositionToInt(law.m_position_y)});
}

// The real values go out under the state element names, and ReadMeterLawFrom loads them back into
// the real lists, so the two must change together. The position has four numbers here, against two
// for a link law, and the readers check that count.
template <typename Out>
void WriteMeterLaw(const MCArtistChainerMeterLaw& law, Out out)
{
    out.Attr("src_param", law.src_param);
    out.Attr("trg_slot_id", law.trg_slot_id);
    out.Attr("trg_lead_param", law.trg_lead_param);
    out.Attr("left_meter_index", law.left_meter_index);
    out.Attr("right_meter_index", law.right_meter_index);
    out.Attr("trg_cntrl_name", law.trg_cntrl_name.c_str());
    if (!law.src_real_values.empty())
        out.Floats(kSrcState, law.src_real_values);
    if (!law.trg_real_values.empty())
        out.Floats(kTrgState, law.trg_real_values);
    out.Ints(kPosition, {PositionToInt(law.m_position_x), PositionToInt(law.m_position_y),
                         PositionToInt(law.m_position2_x), PositionToInt(law.m_position2_y)});
}

// ---- readers' access to one element ----

const char* AttrOf(const DOMElement* e, const char* name) { return e->GetAttribute(name); }
const char* AttrOf(const pugi::xml_node& n, const char* name)
{
    // value() of an absent pugi attribute is an empty string, so this test is what turns absence
    // into null. ReadIntAttr needs the difference: it passes over an absent attribute and logs an
    // empty one as malformed.
    pugi::xml_attribute a = n.attribute(name);
    return a ? a.value() : nullptr;
}
// The index in its table of the law being read, for the log; -1 outside a
// table's reading. Main thread (state reading).
int64_t sReadingLaw = -1;

const char* NameOf(const DOMElement* e) { return e->GetName().c_str(); }
const char* NameOf(const pugi::xml_node& n) { return n.name(); }
std::string TextOf(const DOMElement* e) { return e->Text(); }
std::string TextOf(const pugi::xml_node& n) { return n.text().get(); }

// outcome completes the sentence and so names both the expected form and the consequence, as in:
// law 3: attribute trg_slot_id "x" is not a whole number; the value stays. Text longer than 64
// characters is cut and ends in dots.
void LogMalformed(const char* what, const char* text, const char* outcome)
{
    std::string shown(text != nullptr ? text : "");
    if (shown.size() > 64)
        shown = shown.substr(0, 64) + "...";
    MORVA_LOG(warning, "law " << sReadingLaw << ": " << what << " \"" << shown.c_str() << "\" is not " << outcome);
}

// A list that does not parse, or that holds NaN or an infinity, is left
// out: the law keeps the list it had.
template <typename Element>
bool ReadFloatsChecked(const Element& e, std::vector<double>& v, bool (*read)(const Element&, std::vector<double>&))
{
    // Parsing goes into a local list, so neither a partial result nor a number that is not finite
    // reaches the law. v is replaced only after the last check.
    std::vector<double> parsed;
    if (!read(e, parsed)) {
        LogMalformed(NameOf(e), TextOf(e).c_str(), "a list of numbers; left out");
        return false;
    }
    for (double x : parsed)
        if (!std::isfinite(x)) {
            LogMalformed(NameOf(e), TextOf(e).c_str(), "a list of finite numbers; left out");
            return false;
        }
    v = std::move(parsed);
    return true;
}

// The parameter is a reference to a const pointer because ReadFloatsChecked deduces Element as the
// pointer type and expects a reader that takes a const reference to it.
bool ReadDOMFloats(const DOMElement* const& e, std::vector<double>& v) { return DOM::ReadFromXML_Float_Vector(e, v); }
bool ReadPugiFloats(const pugi::xml_node& n, std::vector<double>& v)
{
    return mv::PugiXML::ReadFromXML_Float_Vector(n, v);
}
bool ReadFloats(const DOMElement* e, std::vector<double>& v) { return ReadFloatsChecked(e, v, &ReadDOMFloats); }
bool ReadFloats(const pugi::xml_node& n, std::vector<double>& v) { return ReadFloatsChecked(n, v, &ReadPugiFloats); }

// Unlike the float version, this receives the result of a read that has already run on the
// caller's list. It adds the log entry and hands the result on.
template <typename Element>
bool ReadIntsChecked(const Element& e, bool ok)
{
    if (!ok)
        LogMalformed(NameOf(e), TextOf(e).c_str(), "a list of whole numbers; left out");
    return ok;
}
bool ReadInts(const DOMElement* e, std::vector<int32_t>& v)
{
    return ReadIntsChecked(e, DOM::ReadFromXML_Int_Vector(e, v));
}
bool ReadInts(const pugi::xml_node& n, std::vector<int32_t>& v)
{
    return ReadIntsChecked(n, mv::PugiXML::ReadFromXML_Int_Vector(n, v));
}
const DOMElement* FirstChild(const DOMElement* e, const char* name) { return e->FindChild(name); }
pugi::xml_node FirstChild(const pugi::xml_node& n, const char* name) { return n.child(name); }
bool IsNamed(const DOMElement* e, const char* name) { return e != nullptr && e->IsName(name); }
bool IsNamed(const pugi::xml_node& n, const char* name) { return n && std::strcmp(n.name(), name) == 0; }

// An absent attribute leaves the field; a malformed one is logged and
// leaves it too.
void ReadIntAttr(const char* text, const char* name, int32_t& field)
{
    if (text != nullptr && !ParseInt(text, field)) {
        const std::string what = std::string("attribute ") + name;
        LogMalformed(what.c_str(), text, "a whole number; the value stays");
    }
}

template <typename Element>
void ReadMeterLawFrom(MCArtistChainerMeterLaw& law, const Element& e)
{
    ReadIntAttr(AttrOf(e, "src_param"), "src_param", law.src_param);
    ReadIntAttr(AttrOf(e, "trg_slot_id"), "trg_slot_id", law.trg_slot_id);
    if (const char* name = AttrOf(e, "trg_cntrl_name"))
        law.trg_cntrl_name = name;
    ReadIntAttr(AttrOf(e, "trg_lead_param"), "trg_lead_param", law.trg_lead_param);
    // left_prm serves only when left_meter_index is absent, and it goes into the lead parameter.
    // As trg_lead_param was read before, left_prm wins when both are present. The right side has
    // its own field, m_right_param, for this case.
    if (const char* left = AttrOf(e, "left_meter_index"))
        ReadIntAttr(left, "left_meter_index", law.left_meter_index);
    else
        ReadIntAttr(AttrOf(e, "left_prm"), "left_prm", law.trg_lead_param);
    if (const char* right = AttrOf(e, "right_meter_index"))
        ReadIntAttr(right, "right_meter_index", law.right_meter_index);
    else
        ReadIntAttr(AttrOf(e, "right_prm"), "right_prm", law.m_right_param);
    if (auto c = FirstChild(e, kSrcState))
        ReadFloats(c, law.src_real_values);
    if (auto c = FirstChild(e, kTrgState))
        ReadFloats(c, law.trg_real_values);
    std::vector<int32_t> position;
    // The position is taken over as a whole or not at all: a list with any count other than four
    // leaves the four fields as they were.
    if (auto c = FirstChild(e, kPosition); c && ReadInts(c, position) && position.size() == 4) {
        law.m_position_x = static_cast<float>(position[0]);
        law.m_position_y = static_cast<float>(position[1]);
        law.m_position2_x = static_cast<float>(position[2]);
        law.m_position2_y = static_cast<float>(position[3]);
    }
}

// An absent flag sets its field to false even if the law had it on, while an absent or malformed
// mode leaves link_by_realworld unchanged.
void ReadFlags(MCArtistChainerLinkLaw& law, const char* readOnly, const char* readOnLoad, const char* mode)
{
    law.target_read_only = FlagValue(readOnly);
    law.read_target_on_preset_load = FlagValue(readOnLoad);
    ReadIntAttr(mode, "link_by_realworld", law.link_by_realworld);
}

// Without a position element the list is still empty and fails the size test, so the law keeps the
// position it had.
void SetPosition(MCArtistChainerLinkLaw& law, const std::vector<int32_t>& position)
{
    if (position.size() == 2) {
        law.m_position_x = static_cast<float>(position[0]);
        law.m_position_y = static_cast<float>(position[1]);
    }
}

// Ties the five list elements to their fields. Null tells the DOM reader that the name is no list,
// so it tests for the position next. The pugi reader passes only these five names and uses the
// result without a test. A further list therefore needs an entry here as well as in the pugi
// reader's names and in WriteLinkLaw.
std::vector<double>* ListNamed(MCArtistChainerLinkLaw& law, const char* name)
{
    if (std::strcmp(name, kSrcState) == 0)
        return &law.src_state_values;
    if (std::strcmp(name, kTrgState) == 0)
        return &law.trg_state_values;
    if (std::strcmp(name, kTrgReal) == 0)
        return &law.trg_real_values;
    if (std::strcmp(name, kTrgScale) == 0)
        return &law.trg_real_scale;
    if (std::strcmp(name, kSrcReal) == 0)
        return &law.src_real_values;
    return nullptr;
}

}  // namespace

// ---- link law ----

void MCArtistChainerLinkLaw::WriteToXML(DOMElement* parent) const
{
    if (parent != nullptr)
        WriteLinkLaw(*this, DOMOut{parent->AddChild(kXMLName)});
}

void MCArtistChainerLinkLaw::WriteToXML(pugi::xml_node parent) const
{
    if (parent)
        WriteLinkLaw(*this, PugiOut{parent.append_child(kXMLName)});
}

// Absent or malformed numbers keep the value the law already has. The children are walked in
// document order, so of two lists with the same name the last valid one counts.
void MCArtistChainerLinkLaw::ReadFromXML(const DOMElement* e)
{
    if (!IsNamed(e, kXMLName))
        return;
    ReadIntAttr(e->GetAttribute("src_param"), "src_param", src_param);
    ReadIntAttr(e->GetAttribute("trg_slot_id"), "trg_slot_id", trg_slot_id);
    if (const char* name = e->GetAttribute("trg_cntrl_name"))
        trg_cntrl_name = name;
    ReadIntAttr(e->GetAttribute("trg_lead_param"), "trg_lead_param", trg_lead_param);
    ReadFlags(*this, e->GetAttribute("target_read_only"), e->GetAttribute("read_target_on_preset_load"),
              e->GetAttribute("link_by_realworld"));
    std::vector<int32_t> position;
    for (const auto& child : e->Children()) {
        if (std::vector<double>* list = ListNamed(*this, child->GetName().c_str()))
            ReadFloats(child.get(), *list);
        else if (child->IsName(kPosition))
            ReadInts(child.get(), position);
    }
    SetPosition(*this, position);
}

// The three numbers are reset before they are read, so a malformed one ends as 0, unlike in the
// DOM reader. child() finds the first element of a name, so here the first of two equal lists
// counts. The mode is not reset.
void MCArtistChainerLinkLaw::ReadFromXML(const pugi::xml_node& n)
{
    if (!IsNamed(n, kXMLName))
        return;
    // Absent numbers read as 0 and an absent name as empty here.
    src_param = 0;
    trg_slot_id = 0;
    trg_lead_param = 0;
    ReadIntAttr(AttrOf(n, "src_param"), "src_param", src_param);
    ReadIntAttr(AttrOf(n, "trg_slot_id"), "trg_slot_id", trg_slot_id);
    ReadIntAttr(AttrOf(n, "trg_lead_param"), "trg_lead_param", trg_lead_param);
    const char* name = AttrOf(n, "trg_cntrl_name");
    trg_cntrl_name = name != nullptr ? name : "";
    ReadFlags(*this, AttrOf(n, "target_read_only"), AttrOf(n, "read_target_on_preset_load"),
              AttrOf(n, "link_by_realworld"));
    for (const char* list : {kSrcState, kTrgState, kTrgReal, kTrgScale, kSrcReal})
        if (pugi::xml_node c = n.child(list))
            ReadFloats(c, *ListNamed(*this, list));
    std::vector<int32_t> position;
    if (pugi::xml_node c = n.child(kPosition))
        ReadInts(c, position);
    SetPosition(*this, position);
}

// ---- meter law ----

void MCArtistChainerMeterLaw::WriteToXML(DOMElement* parent) const
{
    if (parent != nullptr)
        WriteMeterLaw(*this, DOMOut{parent->AddChild(kXMLName)});
}

void MCArtistChainerMeterLaw::WriteToXML(pugi::xml_node parent) const
{
    if (parent)
        WriteMeterLaw(*this, PugiOut{parent.append_child(kXMLName)});
}

void MCArtistChainerMeterLaw::ReadFromXML(const DOMElement* e)
{
    if (IsNamed(e, kXMLName))
        ReadMeterLawFrom(*this, e);
}

void MCArtistChainerMeterLaw::ReadFromXML(const pugi::xml_node& n)
{
    if (IsNamed(n, kXMLName))
        ReadMeterLawFrom(*this, n);
}

// ---- preset law ----

void MCArtistChainerPresetLaw::WriteToXML(DOMElement* parent)
{
    if (parent == nullptr)
        return;
    DOMElement* e = parent->AddChild(kXMLName);
    e->SetAttribute("src_param", src_param);
    e->SetAttribute("trg_slot_id", trg_slot_id);
    // The chunks are written in list order and the readers append in document order, so their
    // order survives a round trip.
    for (ChunkDataStruct& chunk : m_chunks)
        chunk.WriteToXML(e->AddChild(kStateXMLName));
}

void MCArtistChainerPresetLaw::WriteToXML(pugi::xml_node parent)
{
    if (!parent)
        return;
    pugi::xml_node e = parent.append_child(kXMLName);
    e.append_attribute("src_param").set_value(src_param);
    e.append_attribute("trg_slot_id").set_value(trg_slot_id);
    for (ChunkDataStruct& chunk : m_chunks)
        chunk.WriteToXML(e.append_child(kStateXMLName));
}

// Chunks are added to those the law already holds, so reading into a used law would extend its
// list. The presets table makes a new law for each element.
void MCArtistChainerPresetLaw::ReadFromXML(const DOMElement* e)
{
    if (!IsNamed(e, kXMLName))
        return;
    ReadIntAttr(e->GetAttribute("src_param"), "src_param", src_param);
    ReadIntAttr(e->GetAttribute("trg_slot_id"), "trg_slot_id", trg_slot_id);
    for (const auto& child : e->Children()) {
        if (!child->IsName(kStateXMLName))
            continue;
        // At the limit the reading stops, and later chunks of this element are left out.
        if (m_chunks.size() >= kMaxChunks)
            break;
        m_chunks.emplace_back().ReadFromXML(child.get());
    }
}

void MCArtistChainerPresetLaw::ReadFromXML(const pugi::xml_node& n)
{
    if (!IsNamed(n, kXMLName))
        return;
    ReadIntAttr(AttrOf(n, "src_param"), "src_param", src_param);
    ReadIntAttr(AttrOf(n, "trg_slot_id"), "trg_slot_id", trg_slot_id);
    for (pugi::xml_node child : n.children(kStateXMLName)) {
        if (m_chunks.size() >= kMaxChunks)
            break;
        m_chunks.emplace_back().ReadFromXML(child);
    }
}

// ---- link-law and meter tables ----

void MCArtistChainerLinkLawTable::WriteToXML(DOMElement* parent)
{
    if (parent == nullptr)
        return;
    DOMElement* group = parent->AddChild(GetXMLElementName());
    for (auto& law : m_laws) {
        // WriteLinkLaw may write the target's real values in place of its states, so they are
        // refreshed from the states first. A law with a negative lead parameter is written as it
        // stands.
        if (law->trg_lead_param >= 0)
            UpdateRealValuesFromStateValues(*law);
        law->WriteToXML(group);
    }
}

void MCArtistChainerLinkLawTable::WriteToXML(pugi::xml_node parent)
{
    if (!parent)
        return;
    pugi::xml_node group = parent.append_child(GetXMLElementName());
    for (auto& law : m_laws) {
        if (law->trg_lead_param >= 0)
            UpdateRealValuesFromStateValues(*law);
        law->WriteToXML(group);
    }
}

// Adds to the laws already present unless m_clear_before_read is set. Laws to be read from their
// target on preset load are gathered and passed on in one call after the last law has joined the
// table.
template <typename Element>
void MCArtistChainerLinkLawTable::ReadGroup(const Element& group)
{
    if (m_clear_before_read)
        RemoveAllLaws();
    std::vector<Law*> reading;
    auto readOne = [&](const auto& child) {
        std::unique_ptr<Law> law = MakeLaw();
        // The law is not in the table yet, so the present count is the index it will get. Laws
        // kept from before are part of that count.
        sReadingLaw = static_cast<int64_t>(m_laws.size());
        law->ReadFromXML(child);
        sReadingLaw = -1;
        // In state mode the target may have been written as real values only, so the states have
        // to be derived from them after the read and before the law is used.
        UpdateStateValuesFromRealValues(*law);
        // The raw pointer stays valid after the move below and when the vector grows, because only
        // the unique_ptr moves and not the law it owns.
        if (law->read_target_on_preset_load)
            reading.push_back(law.get());
        m_laws.push_back(std::move(law));
    };
    // The branch has to be chosen at compile time: a pugi node has no arrow access to Children(),
    // and a DOM pointer has no children member to call with a dot.
    if constexpr (std::is_same_v<Element, pugi::xml_node>) {
        for (pugi::xml_node child : group.children(Law::kXMLName))
            readOne(child);
    } else {
        for (const auto& child : group->Children())
            if (child->IsName(Law::kXMLName))
                readOne(child.get());
    }
    MarkLawsReadOnPresetLoad(reading);
}

void MCArtistChainerLinkLawTable::ReadFromXML(const DOMElement* group)
{
    if (group != nullptr)
        ReadGroup(group);
}

void MCArtistChainerLinkLawTable::ReadFromXML(const pugi::xml_node& group)
{
    if (group)
        ReadGroup(group);
}

// ---- presets table ----

void MCArtistChainerPresetsTable::WriteToXML(DOMElement* parent)
{
    if (parent == nullptr)
        return;
    DOMElement* group = parent->AddChild(GetXMLElementName());
    for (auto& law : m_laws)
        law->WriteToXML(group);
}

void MCArtistChainerPresetsTable::WriteToXML(pugi::xml_node parent)
{
    if (!parent)
        return;
    pugi::xml_node group = parent.append_child(GetXMLElementName());
    for (auto& law : m_laws)
        law->WriteToXML(group);
}

// Follows the link-law table, but a preset law is complete once ReadFromXML returns: no values are
// converted and no laws are gathered for preset load. Elements with another name in the group are
// skipped.
template <typename Element>
void MCArtistChainerPresetsTable::ReadGroup(const Element& group)
{
    if (m_clear_before_read)
        RemoveAllLaws();
    auto readOne = [&](const auto& child) {
        auto law = std::make_unique<Law>();
        sReadingLaw = static_cast<int64_t>(m_laws.size());
        law->ReadFromXML(child);
        sReadingLaw = -1;
        m_laws.push_back(std::move(law));
    };
    if constexpr (std::is_same_v<Element, pugi::xml_node>) {
        for (pugi::xml_node child : group.children(Law::kXMLName))
            readOne(child);
    } else {
        for (const auto& child : group->Children())
            if (child->IsName(Law::kXMLName))
                readOne(child.get());
    }
}

void MCArtistChainerPresetsTable::ReadFromXML(const DOMElement* group)
{
    if (group != nullptr)
        ReadGroup(group);
}

// An empty node returns before ReadGroup, so the laws in the table stay even when
// m_clear_before_read is set.
void MCArtistChainerPresetsTable::ReadFromXML(const pugi::xml_node& group)
{
    if (group)
        ReadGroup(group);
}
