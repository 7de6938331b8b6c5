// The component details' XML forms for both back-ends, their field readers
// and writers, and probing them from a temporary instance of the child.

#include "loading/MCComponentDetails.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/CXMLElement.h"
#include "framework/MCFourCC.h"
#include "hosting/MCPluginInstanceProxy.h"
#include "hosting/MCPluginLoader.h"
#include "loading/MCComponentDetailsCache.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MeterManager.h"
#include "platform/morvalib/PugiXML.h"

namespace mv = mvMorvaV14_0_83_84;
namespace PX = mvMorvaV14_0_83_84::PugiXML;
using mv::XML::CXMLElement;

namespace {

// DOM <-> pugixml through the compact text form, which keeps every text.
bool DomToPugi(const CXMLElement* element, pugi::xml_document& doc)
{
    std::string text;
    // A null element is a failure like any other, and the readers that call this then leave their
    // current values alone.
    if (!element || element->ToText(text) != CXMLElement::kOk)
        return false;
    return PX::read_xml_from_string(doc, text, PX::kParseExact) == PX::kXMLOk;
}

// Appends the children (and attributes) of a pugixml node to a DOM element.
void PugiChildrenToDom(const pugi::xml_node& node, CXMLElement* element)
{
    if (!element)
        return;
    // The node is written as raw text and parsed into a scratch element. Raw format adds no
    // indentation, so no extra white space turns up as text.
    std::string text;
    if (PX::write_xml_to_string(node, text, "", pugi::format_raw) != PX::kXMLOk)
        return;
    CXMLElement parsed;
    if (parsed.Parse(text) != CXMLElement::kOk)
        return;
    // Only the contents move over: the node's own name is dropped and the target keeps the name
    // its caller gave it.
    for (const auto& [name, value] : parsed.Attributes())
        element->SetAttribute(name.c_str(), value.c_str());
    // Text is carried over for a leaf only; when there are child elements, the loop below copies
    // those instead.
    if (parsed.GetNumChildren() == 0 && parsed.GetTextLength() > 0)
        element->SetText(parsed.GetText());
    for (size_t i = 0; i < parsed.GetNumChildren(); ++i)
        element->AddChild(CXMLElement(*parsed.GetChild(i)));
}

void AppendInt(pugi::xml_node parent, const char* name, int64_t value)
{
    // The 64-bit parameter lets an unsigned 32-bit field keep its value: 4294967295 is written as
    // such and not as -1, and ReadIntNode narrows it back to the same bits.
    parent.append_child(name).text().set(static_cast<long long>(value));
}
void AppendBool(pugi::xml_node parent, const char* name, bool value) { parent.append_child(name).text().set(value); }
void AppendText(pugi::xml_node parent, const char* name, const char* text)
{
    pugi::xml_node n = parent.append_child(name);
    // Empty text still leaves an empty element behind. That matters on reading, where a present
    // but empty element clears a text field and a missing one keeps the old text.
    if (text && *text)
        n.text().set(text);
}

// A field of a record: the framework's integer text (XML spaces around, an
// optional '+', nothing else), read without building a DOM element for it.
template <typename T>
void ReadIntNode(const pugi::xml_node& n, T& value)
{
    // A missing element arrives as a null node, so the callers can pass lookup results straight in
    // without testing them.
    if (!n)
        return;
    std::string_view s = n.text().get();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    // std::from_chars does not accept a leading plus sign, so it is removed by hand.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed and fit 64 bits. " +42 " gives 42, while "42x", blank text
    // or a number too large for 64 bits leaves the value as it was. The cast then narrows without
    // a check, so 4294967297 read into a 32-bit field becomes 1.
    if (!s.empty() && ec == std::errc() && end == s.data() + s.size())
        value = static_cast<T>(v);
}

// Integer children of records: missing or unreadable keep the current value.
template <typename T>
void ReadIntField(const pugi::xml_node& parent, const char* name, T& value)
{
    ReadIntNode(parent.child(name), value);
}

// Index of name in names, or N.
template <size_t N>
size_t NameIndex(const std::string_view (&names)[N], const char* name)
{
    const std::string_view text(name);
    for (size_t i = 0; i < N; ++i)
        if (names[i] == text)
            return i;
    // N is one past the last valid index, so callers can test i < N or let a switch fall to its
    // default.
    return N;
}

// node.child(name) for every name at once, in one walk over the children
// instead of one walk per name: the first child of each name counts.
template <size_t N>
std::array<pugi::xml_node, N> FirstChildren(const pugi::xml_node& node, const std::string_view (&names)[N])
{
    // Entries start as null nodes, and a name that is not met stays null, which the readers treat
    // as a missing field.
    std::array<pugi::xml_node, N> found{};
    size_t left = N;
    // The walk ends as soon as each name has been found, so trailing children cost nothing. Text
    // and comment nodes have an empty name and match no entry.
    for (pugi::xml_node c = node.first_child(); c && left > 0; c = c.next_sibling()) {
        const size_t i = NameIndex(names, c.name());
        // The test on found keeps the first of several equal names, as child(name) would, and
        // keeps left from being counted down twice for one name.
        if (i < N && !found[i]) {
            found[i] = c;
            --left;
        }
    }
    return found;
}

std::string Utf16Text(const char16_t* text, size_t units)
{
    // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair four for its two
    // units, so four bytes per unit are enough for the longest path. Callers must not pass more
    // units than kPathUnits.
    char buf[4 * mv::MorvaComponentInfo::kPathUnits];
    mv::Utf16ToUtf8(text, units, buf, sizeof buf);
    return buf;
}

void WriteExternBuff(pugi::xml_node parent, const mv::ProcessMemory::SExternBuffDesc& b)
{
    // Each buffer becomes its own element directly under the request, with no list element around
    // them; ReadDSPReq walks these siblings by name.
    pugi::xml_node n = parent.append_child("sEXT_BUFF");
    AppendText(n, "MemSpace", mv::FourCCToText(b.MemSpace.Code()).c_str());
    AppendInt(n, "Count", b.Count);
    AppendInt(n, "Flags", b.Flags);
    AppendInt(n, "Offset", b.Offset);
    AppendInt(n, "refCon", b.refCon);
    AppendInt(n, "localOfs", b.localOfs);
    AppendInt(n, "lNumAccessesPerSample", b.lNumAccessesPerSample);
    AppendInt(n, "lNumWaitStates", b.lNumWaitStates);
    AppendInt(n, "memAlign", b.memAlign);
}

mv::ProcessMemory::SExternBuffDesc ReadExternBuff(const pugi::xml_node& n)
{
    mv::ProcessMemory::SExternBuffDesc b;
    if (pugi::xml_node m = n.child("MemSpace")) {
        const char* t = m.text().get();
        uint32_t code = 0;
        size_t len = std::strlen(t);
        // One to four bytes are packed with the first in the highest place and zeros behind: "AB"
        // becomes 0x41420000. Empty or longer text leaves MemSpace at its start value. The
        // unsigned cast in the loop keeps bytes from 0x80 up from spreading their sign over the
        // code.
        if (len >= 1 && len <= 4) {
            for (size_t i = 0; i < 4; ++i)
                code = (code << 8) | (i < len ? static_cast<unsigned char>(t[i]) : 0u);
            b.MemSpace = mv::MCFourCC(code);
        }
    }
    ReadIntField(n, "Count", b.Count);
    ReadIntField(n, "Flags", b.Flags);
    ReadIntField(n, "Offset", b.Offset);
    ReadIntField(n, "refCon", b.refCon);
    ReadIntField(n, "localOfs", b.localOfs);
    ReadIntField(n, "lNumAccessesPerSample", b.lNumAccessesPerSample);
    ReadIntField(n, "lNumWaitStates", b.lNumWaitStates);
    ReadIntField(n, "memAlign", b.memAlign);
    return b;
}

void WriteDSPReq(pugi::xml_node parent, const mv::ProcessMemory::SDSPReqRes& r)
{
    pugi::xml_node n = parent.append_child("DSPResourcesReq");
    AppendInt(n, "DSPReqResStructVersion", r.DSPReqResStructVersion);
    AppendInt(n, "DSPReqResFlags", r.DSPReqResFlags);
    AppendInt(n, "internalX", r.internalX);
    AppendInt(n, "internalY", r.internalY);
    AppendInt(n, "internalP", r.internalP);
    AppendInt(n, "MaxSampleRate", r.MaxSampleRate);
    AppendInt(n, "NumInputs", r.NumInputs);
    AppendInt(n, "NumSideChainInputs", r.NumSideChainInputs);
    AppendInt(n, "NumOutputs", r.NumOutputs);
    AppendInt(n, "FirstSideChainChannel", r.FirstSideChainChannel);
    // The count and the loop below both use NumExternBuffers rather than the raw field, so the
    // number written agrees with the elements that follow.
    AppendInt(n, "externalBuffersNum", r.NumExternBuffers());
    for (uint32_t i = 0; i < r.NumExternBuffers(); ++i)
        WriteExternBuff(n, r.externalBuffers[i]);
    AppendInt(n, "cycleCount", r.cycleCount);
    AppendInt(n, "resID", r.resID);
    pugi::xml_node spec = n.append_child("procSpec");
    // Family and model are stored as names, not numbers. The model name is resolved within its
    // family on reading, so both are needed.
    AppendText(spec, "family", ProcessorFamilyName(r.procSpec.family));
    AppendText(spec, "specific", ProcessorModelName(r.procSpec));
    AppendInt(n, "idleCodeResID", r.idleCodeResID);
    AppendInt(n, "idleInternalP", r.idleInternalP);
}

// ReadDSPReq addresses these names by position, so a name inserted in the middle shifts the
// indexes after it and both places must change together. The extern buffers are missing here
// because they repeat, and FirstChildren keeps one node per name.
constexpr std::string_view kDSPReqFields[] = {"DSPReqResStructVersion",
                                              "DSPReqResFlags",
                                              "internalX",
                                              "internalY",
                                              "internalP",
                                              "MaxSampleRate",
                                              "NumInputs",
                                              "NumSideChainInputs",
                                              "NumOutputs",
                                              "FirstSideChainChannel",
                                              "cycleCount",
                                              "resID",
                                              "procSpec",
                                              "idleCodeResID",
                                              "idleInternalP"};

// Plain fields are overwritten, but extern buffers are appended to those the record already holds,
// so a record should be fresh before it is read into. Buffers that no longer fit end the loop and
// are dropped.
void ReadDSPReq(const pugi::xml_node& n, mv::ProcessMemory::SDSPReqRes& r)
{
    const auto f = FirstChildren(n, kDSPReqFields);
    ReadIntNode(f[0], r.DSPReqResStructVersion);
    ReadIntNode(f[1], r.DSPReqResFlags);
    ReadIntNode(f[2], r.internalX);
    ReadIntNode(f[3], r.internalY);
    ReadIntNode(f[4], r.internalP);
    ReadIntNode(f[5], r.MaxSampleRate);
    ReadIntNode(f[6], r.NumInputs);
    ReadIntNode(f[7], r.NumSideChainInputs);
    ReadIntNode(f[8], r.NumOutputs);
    ReadIntNode(f[9], r.FirstSideChainChannel);
    // "externalBuffersNum" only sizes a growable list; the inline list needs no room made.
    for (pugi::xml_node b = n.child("sEXT_BUFF"); b; b = b.next_sibling("sEXT_BUFF"))
        if (!r.AppendExternBuffer(ReadExternBuff(b)))
            break;
    ReadIntNode(f[10], r.cycleCount);
    ReadIntNode(f[11], r.resID);
    // The family has to be read before the model, because ProcessorModelFromName looks the name up
    // within that family. If the family element is missing, the record's current family is used.
    if (pugi::xml_node spec = f[12]) {
        if (pugi::xml_node fam = spec.child("family"))
            r.procSpec.family = ProcessorFamilyFromName(fam.text().get());
        if (pugi::xml_node sp = spec.child("specific"))
            r.procSpec.specific = ProcessorModelFromName(r.procSpec.family, sp.text().get());
    }
    ReadIntNode(f[13], r.idleCodeResID);
    ReadIntNode(f[14], r.idleInternalP);
}

void WriteMeter(pugi::xml_node parent, const MCComponentDetails::MeterInfo& m)
{
    // The members block and trailing are not written, so a meter read back from XML has their
    // start values.
    pugi::xml_node n = parent.append_child("MeterInfo");
    AppendInt(n, "MeterRef", m.MeterRef);
    AppendInt(n, "MeterType", m.MeterType);
    AppendInt(n, "MeterOrientation", m.MeterOrientation);
    AppendInt(n, "HasClip", m.HasClip);
    AppendInt(n, "DisplayInControlSurface", m.DisplayInControlSurface);
    AppendInt(n, "OrderInControlSurface", m.OrderInControlSurface);
}

MCComponentDetails::MeterInfo ReadMeter(const pugi::xml_node& n)
{
    MCComponentDetails::MeterInfo m;
    ReadIntField(n, "MeterRef", m.MeterRef);
    ReadIntField(n, "MeterType", m.MeterType);
    ReadIntField(n, "MeterOrientation", m.MeterOrientation);
    ReadIntField(n, "HasClip", m.HasClip);
    ReadIntField(n, "DisplayInControlSurface", m.DisplayInControlSurface);
    ReadIntField(n, "OrderInControlSurface", m.OrderInControlSurface);
    return m;
}

}  // namespace

// ---- framework-side helpers ----

namespace mvMorvaV14_0_83_84 {

void CProcessCodeManager::ReadFromXML(const XML::CXMLElement* element)
{
    // Goes through a temporary document to reach the pugixml overload; if the conversion fails,
    // the stored text stays as it was.
    pugi::xml_document doc;
    if (DomToPugi(element, doc))
        ReadFromXML(doc.document_element());
}

void CProcessCodeManager::ReadFromXML(const pugi::xml_node& node)
{
    // The XML is kept as text rather than as a tree, so this object does not depend on the
    // lifetime of the document it came from. A null node or a failed write keeps the previous
    // text.
    std::string text;
    if (node && PX::write_xml_to_string(node, text, "", pugi::format_raw) == PX::kXMLOk)
        m_xml = std::move(text);
}

XML::CXMLElement* CProcessCodeManager::WriteToXML(XML::CXMLElement* element)
{
    // The stored text is parsed anew for each write. With no stored text or a failed parse the
    // element is returned unchanged.
    pugi::xml_document doc;
    if (element && !m_xml.empty() && PX::read_xml_from_string(doc, m_xml, PX::kParseExact) == PX::kXMLOk)
        PugiChildrenToDom(doc.document_element(), element);
    return element;
}

pugi::xml_node CProcessCodeManager::WriteToXML(pugi::xml_node node)
{
    pugi::xml_document doc;
    if (!node || m_xml.empty() || PX::read_xml_from_string(doc, m_xml, PX::kParseExact) != PX::kXMLOk)
        return node;
    // Attributes and children are copied across documents, but the stored root's name is not: the
    // result carries the name of the caller's node. Details read back from such a file therefore
    // hold this text under the name processCodeManager.
    pugi::xml_node root = doc.document_element();
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute())
        node.append_copy(a);
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        node.append_copy(c);
    return node;
}

void Write_MorvaComponentInfo_ToXML(pugi::xml_node node, const MorvaComponentInfo& info)
{
    if (!node)
        return;
    // One more than the encoded length, for the terminating zero.
    char id[MC16BytesID::kTextLength + 1];
    info.m_id.Encode(id, sizeof id);
    AppendInt(node, "Kind", info.m_kind);
    AppendText(node, "FilePath", Utf16Text(info.m_file_path, MorvaComponentInfo::kPathUnits).c_str());
    PX::WriteToXML_MCFourCC(node, "ManufacturerCode", info.m_manufacturer_code);
    PX::WriteToXML_MCFourCC(node, "TypeCode", info.m_type_code);
    PX::WriteToXML_MCFourCC(node, "ComponentCode", info.m_component_code);
    AppendInt(node, "Flags", info.m_flags);
    AppendInt(node, "Version", info.m_version);
    AppendText(node, "PluginName", Utf16Text(info.m_plugin_name, MorvaComponentInfo::kTextUnits).c_str());
    AppendText(node, "PluginID", Utf16Text(info.m_plugin_id, MorvaComponentInfo::kTextUnits).c_str());
    AppendText(node, "ManufacturerName", Utf16Text(info.m_manufacturer_name, MorvaComponentInfo::kTextUnits).c_str());
    AppendText(node, "Category", Utf16Text(info.m_category, MorvaComponentInfo::kTextUnits).c_str());
    AppendInt(node, "NumInputs", info.m_proc_code_desc.m_num_inputs);
    AppendInt(node, "NumOutputs", info.m_proc_code_desc.m_num_outputs);
    AppendInt(node, "NumSideChainInputs", info.m_proc_code_desc.m_num_side_chain_inputs);
    AppendInt(node, "ProcCodeFlags", info.m_proc_code_desc.m_flags);
    AppendText(node, "ID", id);
}

namespace {
// The positions are the indexes used in Read_MorvaComponentInfo_FromXML. The order of elements in
// the file does not matter, but this table and those indexes must stay in step.
constexpr std::string_view kComponentInfoFields[] = {
    "Kind",          "FilePath", "ManufacturerCode", "TypeCode", "ComponentCode", "Flags",      "Version",
    "PluginName",    "PluginID", "ManufacturerName", "Category", "NumInputs",     "NumOutputs", "NumSideChainInputs",
    "ProcCodeFlags", "ID"};
}  // namespace

void Read_MorvaComponentInfo_FromXML(const pugi::xml_node& node, MorvaComponentInfo& info)
{
    if (!node)
        return;
    const auto f = FirstChildren(node, kComponentInfoFields);
    // The current code is the starting value and is replaced only when the reader reports success,
    // so a missing or unreadable code keeps the old one.
    auto code = [](const pugi::xml_node& n, uint32_t& value) {
        MCFourCC c(value);
        if (PX::ReadFromXML_MCFourCC(n, c))
            value = c.Code();
    };
    // The last argument is the room in the target array in UTF-16 units, not bytes. A missing
    // element is skipped, so the field keeps its old text.
    auto text16 = [](const pugi::xml_node& n, char16_t* out, size_t units) {
        if (n)
            Utf8ToUtf16(n.text().get(), out, units);
    };
    ReadIntNode(f[0], info.m_kind);
    text16(f[1], info.m_file_path, MorvaComponentInfo::kPathUnits);
    code(f[2], info.m_manufacturer_code);
    code(f[3], info.m_type_code);
    code(f[4], info.m_component_code);
    ReadIntNode(f[5], info.m_flags);
    ReadIntNode(f[6], info.m_version);
    text16(f[7], info.m_plugin_name, MorvaComponentInfo::kTextUnits);
    text16(f[8], info.m_plugin_id, MorvaComponentInfo::kTextUnits);
    text16(f[9], info.m_manufacturer_name, MorvaComponentInfo::kTextUnits);
    text16(f[10], info.m_category, MorvaComponentInfo::kTextUnits);
    ReadIntNode(f[11], info.m_proc_code_desc.m_num_inputs);
    ReadIntNode(f[12], info.m_proc_code_desc.m_num_outputs);
    ReadIntNode(f[13], info.m_proc_code_desc.m_num_side_chain_inputs);
    ReadIntNode(f[14], info.m_proc_code_desc.m_flags);
    if (f[15])
        info.m_id.Decode(f[15].text().get());
}

void Write_MorvaComponentInfo_ToXML(XML::CXMLElement* element, const MorvaComponentInfo& info)
{
    // The fields are built under a scratch root and then moved onto the element, so both back-ends
    // share one list of fields. The scratch root's name does not reach the element.
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("MorvaComponentInfo");
    Write_MorvaComponentInfo_ToXML(root, info);
    PugiChildrenToDom(root, element);
}

void Read_MorvaComponentInfo_FromXML(const XML::CXMLElement* element, MorvaComponentInfo& info)
{
    // When the conversion fails, info is left untouched and the caller gets no sign of it.
    pugi::xml_document doc;
    if (DomToPugi(element, doc))
        Read_MorvaComponentInfo_FromXML(doc.document_element(), info);
}

MCFixedString<63> CreateDescriptForTraceScan(const MorvaComponentInfo& info)
{
    char name[256];
    info.GetPluginName(name, sizeof name);
    // The result has the form "Reverb (abcd/efgh)": the plug-in name, then the type code and the
    // component code.
    MCFixedString<63> out;
    out << name << " (" << mv::FourCCToText(info.m_type_code).c_str() << "/"
        << mv::FourCCToText(info.m_component_code).c_str() << ")";
    return out;
}

}  // namespace mvMorvaV14_0_83_84

// ---- MCComponentDetails ----

bool MCComponentDetails::MeterInfo::operator==(const MeterInfo& o) const noexcept
{
    // The block member takes no part in the comparison.
    return MeterRef == o.MeterRef && MeterType == o.MeterType && MeterOrientation == o.MeterOrientation &&
           HasClip == o.HasClip && DisplayInControlSurface == o.DisplayInControlSurface &&
           OrderInControlSurface == o.OrderInControlSurface && trailing == o.trailing;
}

pugi::xml_node MCComponentDetails::WriteToXML(pugi::xml_node node)
{
    if (!node)
        return node;
    // Identity, module stamp and completeness flag are written in all cases. For incomplete
    // details the output ends after the flag, and ReadDetailsHeader makes the readers stop at the
    // same place.
    mv::Write_MorvaComponentInfo_ToXML(node.append_child("MorvaComponentInfo"), m_component_info);
    AppendInt(node, "ComponentLastCreationTime", m_component_last_creation_time);
    AppendBool(node, "GetDetailsOK", m_get_details_ok);
    if (!m_get_details_ok)
        return node;
    WriteDSPReq(node, m_dsp_req);
    PX::WriteToXML_MCFourCC(node, "AlgType", m_alg_type);
    m_process_code_manager.WriteToXML(node.append_child("processCodeManager"));
    AppendBool(node, "HasPreScan", m_has_pre_scan);
    AppendBool(node, "IsTempoListener", m_is_tempo_listener);
    AppendBool(node, "IsMidiListener", m_is_midi_listener);
    AppendBool(node, "IsMidiBroadcaster", m_is_midi_broadcaster);
    AppendBool(node, "ConstraintAlwaysProcess", m_constraint_always_process);
    AppendBool(node, "IsMidiRealtime", m_is_midi_realtime);
    AppendBool(node, "IsTrackInfoListener", m_is_track_info_listener);
    AppendBool(node, "AAX_ApplyDefaultSettings", m_aax_apply_default_settings);
    // Written only when true. A reader that finds no such element keeps its current value, so
    // reading into fresh details is what makes absence mean the default.
    if (m_is_not_bypassable)
        AppendBool(node, "IsNotBypassable", true);
    AppendInt(node, "Relation", m_relation);
    // The list element is written even when there are no meters, and each meter is one child of
    // it.
    pugi::xml_node meters = node.append_child("MeterInfos");
    for (const MeterInfo& m : m_meter_infos)
        WriteMeter(meters, m);
    AppendInt(node, "SampleRate", m_sample_rate);
    pugi::xml_node cats = node.append_child("Categories");
    for (const auto& c : m_categories)
        AppendInt(cats, "Category", c.Code());
    AppendInt(node, "OptimalRefreshRate", m_optimal_refresh_rate);
    return node;
}

mv::XML::CXMLElement* MCComponentDetails::WriteToXML(mv::XML::CXMLElement* element)
{
    if (!element)
        return element;
    // Built in a scratch document so that the list of elements exists once, in the pugixml
    // overload.
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("ComponentDetails");
    MCComponentDetails::WriteToXML(root);  // this level only: a subclass adds its own
    PugiChildrenToDom(root, element);
    return element;
}

namespace {

// The elements after "GetDetailsOK", in the order they are written.
constexpr std::string_view kDetailsElements[] = {"DSPResourcesReq",
                                                 "AlgType",
                                                 "processCodeManager",
                                                 "HasPreScan",
                                                 "IsTempoListener",
                                                 "IsMidiListener",
                                                 "IsMidiBroadcaster",
                                                 "ConstraintAlwaysProcess",
                                                 "IsMidiRealtime",
                                                 "IsTrackInfoListener",
                                                 "AAX_ApplyDefaultSettings",
                                                 "IsNotBypassable",
                                                 "Relation",
                                                 "MeterInfos",
                                                 "SampleRate",
                                                 "Categories",
                                                 "OptimalRefreshRate"};

}  // namespace

// Returns whether the details are complete; then the rest may be read.
bool MCComponentDetails::ReadDetailsHeader(const pugi::xml_node& node)
{
    // Header fields are found by name, so their order in the file is free, and a missing identity
    // or stamp keeps the current one.
    if (pugi::xml_node n = node.child("MorvaComponentInfo"))
        mv::Read_MorvaComponentInfo_FromXML(n, m_component_info);
    // Read through 64 bits because the stamp is unsigned: 3000000000 is a valid stamp but would
    // not fit a signed 32-bit integer.
    int64_t t = m_component_last_creation_time;
    if (PX::ReadFromXML_Int(node.child("ComponentLastCreationTime"), t))
        m_component_last_creation_time = uint32_t(t);
    // Starts false instead of from the member, so details without this element count as incomplete
    // even if the object was complete before.
    bool ok = false;
    PX::ReadFromXML_Bool(node.child("GetDetailsOK"), ok);
    m_get_details_ok = ok;
    return ok;
}

void MCComponentDetails::ReadDetailsElement(const pugi::xml_node& n)
{
    // A name outside the table yields an index past the last case and is ignored, so unknown
    // elements do no harm to the rest.
    ReadDetailsElement(NameIndex(kDetailsElements, n.name()), n);
}

// index: the element's place in kDetailsElements.
void MCComponentDetails::ReadDetailsElement(size_t index, const pugi::xml_node& n)
{
    // The case numbers are positions in kDetailsElements. Adding, removing or moving a name there
    // means renumbering the cases here.
    switch (index) {
    case 0: ReadDSPReq(n, m_dsp_req); break;
    case 1: PX::ReadFromXML_MCFourCC(n, m_alg_type); break;
    case 2: m_process_code_manager.ReadFromXML(n); break;
    case 3: PX::ReadFromXML_Bool(n, m_has_pre_scan); break;
    case 4: PX::ReadFromXML_Bool(n, m_is_tempo_listener); break;
    case 5: PX::ReadFromXML_Bool(n, m_is_midi_listener); break;
    case 6: PX::ReadFromXML_Bool(n, m_is_midi_broadcaster); break;
    case 7: PX::ReadFromXML_Bool(n, m_constraint_always_process); break;
    case 8: PX::ReadFromXML_Bool(n, m_is_midi_realtime); break;
    case 9: PX::ReadFromXML_Bool(n, m_is_track_info_listener); break;
    case 10: PX::ReadFromXML_Bool(n, m_aax_apply_default_settings); break;
    case 11: PX::ReadFromXML_Bool(n, m_is_not_bypassable); break;
    case 12: {
        // Read as 32 bits and then cut to 16, so 65537 would be kept as 1. An unreadable number
        // leaves the member alone.
        int32_t relation = m_relation;
        if (PX::ReadFromXML_Int(n, relation))
            m_relation = static_cast<uint16_t>(relation);
        break;
    }
    case 13:
        // Meters are added to those already held, and the element names inside the list are not
        // checked; text and comment nodes are skipped.
        for (pugi::xml_node m = n.first_child(); m; m = m.next_sibling())
            if (m.type() == pugi::node_element)
                m_meter_infos.push_back(ReadMeter(m));
        break;
    case 14: PX::ReadFromXML_Int(n, m_sample_rate); break;
    case 15:
        // As with meters, the codes are appended and the list is not cleared first. Each child
        // element adds one entry.
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) {
                int32_t v = 0;
                PX::ReadFromXML_Int(c, v);
                m_categories.push_back({static_cast<uint32_t>(v)});
            }
        break;
    case 16: {
        // The wider temporary lets the full unsigned 32-bit range through before the cast.
        int64_t rr = m_optimal_refresh_rate;
        if (PX::ReadFromXML_Int(n, rr))
            m_optimal_refresh_rate = static_cast<uint32_t>(rr);
        break;
    }
    default: break;
    }
}

// pugixml: each element looked up by name, the first of a name counts.
void MCComponentDetails::ReadFromXML(const pugi::xml_node& node)
{
    // Incomplete details end here with only the header fields taken over.
    if (!node || !ReadDetailsHeader(node))
        return;
    // Elements are applied in table order, whatever their order in the file. Names that were not
    // found are passed over and their members keep their values.
    const auto found = FirstChildren(node, kDetailsElements);
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i])
            ReadDetailsElement(i, found[i]);
}

// DOM: one walk over the children, a later element of a name overwrites.
void MCComponentDetails::ReadFromXML(const mv::XML::CXMLElement* element)
{
    pugi::xml_document doc;
    if (!DomToPugi(element, doc))
        return;
    // The header is looked up by name first, because the completeness flag decides whether the
    // walk takes place at all.
    pugi::xml_node node = doc.document_element();
    if (!ReadDetailsHeader(node))
        return;
    // This walk also meets the header elements, which are not in the table and so are ignored. A
    // repeated element overwrites a plain value, but a second MeterInfos or Categories adds to the
    // list instead.
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            ReadDetailsElement(n);
}

// Component identity, module stamp, categories, refresh rate and HasPreScan take no part, so
// details of two different components can compare equal.
bool MCComponentDetails::IsEqual(const MCComponentDetails& o) const
{
    return m_dsp_req == o.m_dsp_req && m_alg_type == o.m_alg_type &&
           m_process_code_manager == o.m_process_code_manager && m_is_tempo_listener == o.m_is_tempo_listener &&
           m_is_midi_listener == o.m_is_midi_listener && m_is_midi_broadcaster == o.m_is_midi_broadcaster &&
           m_is_midi_realtime == o.m_is_midi_realtime && m_get_details_ok == o.m_get_details_ok &&
           m_is_track_info_listener == o.m_is_track_info_listener && m_is_not_bypassable == o.m_is_not_bypassable &&
           m_relation == o.m_relation && m_meter_infos == o.m_meter_infos && m_sample_rate == o.m_sample_rate &&
           m_constraint_always_process == o.m_constraint_always_process &&
           m_aax_apply_default_settings == o.m_aax_apply_default_settings;
}

// This level has nothing more to ask. CollectFromInstance goes on after 0 or kNotOffered; another
// code from an override ends the probe.
int32_t MCComponentDetails::QueryVariantDetails(MCPluginInstanceProxy&) { return 0; }

void MCComponentDetails::SetDisplayName(const mv::MCFixedStringBase& name)
{
    char16_t converted[mv::MorvaComponentInfo::kTextUnits];
    mv::Utf8ToUtf16(name.c_str(), converted, mv::MorvaComponentInfo::kTextUnits);
    std::memcpy(m_component_info.m_plugin_name, converted, sizeof converted);
}

uint64_t MCComponentDetails::SetFlag(uint32_t bit, bool on)
{
    // The record's flag word has 32 bits; higher bits are never held.
    uint64_t word = m_component_info.m_flags;
    // Masking the bit number keeps the shift within the 64-bit word, where a larger shift would be
    // undefined. Bit 3 gives mask 8, bit 67 wraps round to 3, and bit 40 is set in the wide word
    // but lost in the cast below, so the record does not change.
    uint64_t mask = uint64_t{1} << (bit & 63u);
    word = on ? (word | mask) : (word & ~mask);
    m_component_info.m_flags = static_cast<uint32_t>(word);
    return m_component_info.m_flags;
}

bool MCComponentDetails::HasChannelCountsInRange() const noexcept
{
    // Channel counts are held twice, in the DSP request and in the component record, and both come
    // from the file or the child. Each must be at most kMaxChannels; a count equal to the limit
    // passes.
    const auto& desc = m_component_info.m_proc_code_desc;
    const auto kMax = static_cast<uint32_t>(SDSPReqRes::kMaxChannels);
    return m_dsp_req.HasChannelCountsInRange() && desc.m_num_inputs <= kMax && desc.m_num_outputs <= kMax &&
           desc.m_num_side_chain_inputs <= kMax;
}

uint32_t ModuleLastWriteTimeLow32(const mv::MorvaComponentInfo& info)
{
    char path[4 * mv::MorvaComponentInfo::kPathUnits];
    info.GetFilePath(path, sizeof path);
    int64_t t = 0;
    // Zero stands for a time that could not be read, so the probe goes on without a stamp.
    // StampModuleTime, by contrast, reports that case as -1.
    if (!MCComponentDetailsCache::GetFileLastWriteTime(path, t))
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(t));
}

int32_t MCComponentDetails::StampModuleTime(int32_t sampleRate)
{
    // Cleared first and set again only at the end, so a failure leaves the details marked
    // incomplete, with the earlier stamp and sample rate still in place.
    m_get_details_ok = false;
    char path[4 * mv::MorvaComponentInfo::kPathUnits];
    m_component_info.GetFilePath(path, sizeof path);
    int64_t t = 0;
    if (!MCComponentDetailsCache::GetFileLastWriteTime(path, t))
        return -1;
    m_component_last_creation_time = static_cast<uint32_t>(static_cast<uint64_t>(t));
    m_sample_rate = sampleRate;
    m_get_details_ok = true;
    return 0;
}

// ---- probing ----

namespace {

// The framework's meter description onto the details' record. Fields that
// the description does not carry keep their start values; a meter the child
// reports counts as shown on control surfaces unless it says otherwise.
template <typename Info>
MCComponentDetails::MeterInfo MeterFromChild(uint32_t index, const Info& info)
{
    MCComponentDetails::MeterInfo m;
    // Decided at compile time by whether the description type has this field. Such a type is
    // copied field by field; for another type the values are derived from its general members.
    if constexpr (requires { info.DisplayInControlSurface; }) {
        m.MeterRef = info.MeterRef;
        m.MeterType = info.MeterType;
        m.MeterOrientation = info.MeterOrientation;
        m.HasClip = info.HasClip;
        m.DisplayInControlSurface = info.DisplayInControlSurface;
        m.OrderInControlSurface = info.OrderInControlSurface;
    } else {
        // The meter's index serves as both its reference and its display order. Only the lowest
        // flag bit tells about clipping: flags 3 give HasClip 1, flags 2 give 0. MeterOrientation
        // is not set here.
        m.MeterRef = index;
        m.MeterType = static_cast<int32_t>(info.m_kind);
        m.HasClip = static_cast<int32_t>(info.m_flags & 1u);
        m.DisplayInControlSurface = 1;
        m.OrderInControlSurface = index;
        m.trailing = info.m_channel;
    }
    return m;
}

}  // namespace

int32_t MCComponentDetails::ProbePlugin(const MorvaComponentInfo& info, mv::MCPluginLoader& loader, int32_t sampleRate,
                                        ExecCallBackType hostCallback, int64_t refcon)
{
    // Stored before anything else, because the stamp and the log lines below take the module path
    // from this member. The loader must already have the module loaded, as ComputeComponentDetails
    // ensures.
    m_component_info = info;
    MCPluginInstanceProxy proxy(&loader);
    proxy.SetComponentInfo(m_component_info);
    return GetDetailsFromPlugin(proxy, sampleRate, hostCallback, refcon);
}

int32_t MCComponentDetails::GetDetailsFromPlugin(MCPluginInstanceProxy& proxy, int32_t sampleRate,
                                                 ExecCallBackType hostCallback, int64_t refcon)
{
    // Stays false until the last step succeeds, so an early return leaves details that WriteToXML
    // writes as a header only.
    m_get_details_ok = false;
    m_component_last_creation_time = ModuleLastWriteTimeLow32(m_component_info);
    m_sample_rate = sampleRate;
    // Each step runs only if the one before returned 0, and the first failing code is the one
    // kept. Deleting the instance is part of the chain: a child that cannot be closed fails the
    // probe even though its answers were collected.
    int32_t r = proxy.CreateInstance();
    if (r == 0)
        r = proxy.InitAlgToHardware(hostCallback, refcon, sampleRate);
    if (r == 0)
        r = CollectFromInstance(proxy);
    if (r == 0)
        r = proxy.DeleteInstance();
    if (r != 0) {
        // After a failure the instance may or may not exist, depending on the step. The result of
        // this second delete is ignored so that the caller sees the original code.
        if (proxy.IsInstanceCreated())
            proxy.DeleteInstance();
        return r;
    }
    m_get_details_ok = true;
    return 0;
}

int32_t MCComponentDetails::CollectFromInstance(MCPluginInstanceProxy& proxy)
{
    // Set before the copy is made, so the child finds it in the request it is given.
    m_dsp_req.procSpec = SProcessorSpec(1, 1);
    // The child writes into a copy, so that a count it leaves out of range
    // never reaches the kept record unclipped.
    SDSPReqRes request = m_dsp_req;
    int32_t r = proxy.GetDSPResourcesReq(&request);
    // Both range checks come before the child's own result code is looked at, so a request out of
    // range is refused under its own code even if the call also failed.
    if (!request.HasChannelCountsInRange()) {
        char path[4 * mv::MorvaComponentInfo::kPathUnits];
        m_component_info.GetFilePath(path, sizeof path);
        MORVA_LOG(warning, "child refused, channel counts out of range (inputs "
                               << request.NumInputs << ", outputs " << request.NumOutputs << ", side-chain "
                               << request.NumSideChainInputs << "): " << path);
        return kChannelCountsOutOfRange;
    }
    if (!request.HasMemoryWordsInRange()) {
        char path[4 * mv::MorvaComponentInfo::kPathUnits];
        m_component_info.GetFilePath(path, sizeof path);
        MORVA_LOG(warning, "child refused, memory words out of range (internalX "
                               << request.internalX << ", internalY " << request.internalY << ", internalP "
                               << request.internalP << "): " << path);
        return kMemoryWordsOutOfRange;
    }
    // The raw count is replaced by what the accessor gives, so the kept record's field agrees with
    // the buffers that WriteDSPReq walks.
    request.externalBuffersNum = request.NumExternBuffers();
    m_dsp_req = request;
    if (r != 0)
        return r;

    mv::MCFixedString<4> algType;
    r = proxy.GetPluginInfo_MCFixedString(MCFourCC("algT"), algType, 0);
    m_alg_type = MCFourCC(algType.c_str());
    if (r != 0)
        return r;

    {
        // The document is parsed in place and its strings lie in this memory, so the memory object
        // must outlive the document. The process code manager keeps its own text and needs neither
        // afterwards.
        mv::Utils::MCStMemObj xml;
        r = proxy.GetProcessCodeManagerXML(xml);
        if (r == 0) {
            pugi::xml_document doc;
            r = PX::read_xml_from_mem_obj_inplace(doc, xml);
            if (r == 0)
                m_process_code_manager.ReadFromXML(doc.document_element());
        }
        // A child without this XML is still accepted; another error, including a parse failure,
        // ends the probe.
        if (r != 0 && r != MCPluginInstanceProxy::kNotOffered)
            return r;
    }

    {
        mv::Utils::MCStMemObj categories;
        // Unlike the XML above, a category query that answers kNotOffered does end the probe.
        r = proxy.GetPlugInCategories(categories);
        if (r != 0)
            return r;
        // Assigned, not appended: a second probe of the same details starts afresh.
        m_categories = mv::PlugInCategory_type::Convert(categories.Data(), categories.Size() / 4);
    }

    // The names asked of the child are the same as the XML element names, so a flag can be
    // followed from child to cache file by one name.
    m_has_pre_scan = proxy.GetPluginValue_bool("HasPreScan", false);
    m_is_tempo_listener = proxy.GetPluginValue_bool("IsTempoListener", false);
    m_is_midi_listener = proxy.GetPluginValue_bool("IsMidiListener", false);
    m_is_midi_broadcaster = proxy.GetPluginValue_bool("IsMidiBroadcaster", false);
    m_is_midi_realtime = proxy.GetPluginValue_bool("IsMidiRealtime", false);
    m_is_track_info_listener = proxy.GetPluginValue_bool("IsTrackInfoListener", false);
    m_constraint_always_process = proxy.GetPluginValue_bool("ConstraintAlwaysProcess", false);
    m_aax_apply_default_settings = proxy.GetPluginValue_bool("AAX_ApplyDefaultSettings", false);

    r = ReadMeterInfos(proxy);
    if (r != 0)
        return r;

    uint32_t refresh = 0;
    // A child that does not answer this query gets a refresh rate of 80.
    if (proxy.GetPluginInfo_uint32_t(MCFourCC("Orrt"), refresh, 0) == 0)
        m_optimal_refresh_rate = refresh;
    else
        m_optimal_refresh_rate = 80;

    r = ReadRelationFromAlgXML(proxy);
    if (r != 0 && r != MCPluginInstanceProxy::kNotOffered)
        return r;
    // Called with the instance still alive and nearly all members filled, so an override can build
    // on them. IsNotBypassable is read only afterwards, and the completeness flag is still false.
    r = QueryVariantDetails(proxy);
    if (r != 0 && r != MCPluginInstanceProxy::kNotOffered)
        return r;

    m_is_not_bypassable = proxy.GetPluginValue_bool("IsNotBypassable", false);
    return 0;
}

int32_t MCComponentDetails::ReadMeterInfos(MCPluginInstanceProxy& proxy)
{
    uint32_t count = 0;
    int32_t r = proxy.GetPluginInfo_uint32_t(MCFourCC("Metr"), count, 0);
    // Cleared so that a second probe does not add the same meters again.
    m_meter_infos.clear();
    // The count comes from the child, so it is capped before it drives the loop; meters beyond
    // kMaxMeters are left out.
    if (count > kMaxMeters)
        count = kMaxMeters;
    for (uint32_t i = 0; i < count; ++i) {
        mv::MorvaMeterInfo info{};
        r = proxy.MetersGetInfo(i, info);
        MeterInfo m = MeterFromChild(i, info);
        // Hidden meters are dropped, so a place in the list need not match the child's index: with
        // the second of three hidden, the list has two entries and the third meter stands at place
        // 1.
        if (m.DisplayInControlSurface != 0) {
            std::memset(m.block, 0, sizeof m.block);
            m_meter_infos.push_back(m);
        }
    }
    return r;
}

int32_t MCComponentDetails::ReadRelationFromAlgXML(MCPluginInstanceProxy& proxy)
{
    // Declared before the document because the in-place parse leaves the document pointing into
    // this memory, and locals are destroyed in reverse order.
    mv::Utils::MCStMemObj xml;
    int32_t r = proxy.GetAlgXML(xml);
    if (r != 0)
        return r;
    // An empty answer is a success that leaves the relation as it was.
    if (xml.IsEmpty())
        return 0;
    pugi::xml_document doc;
    r = PX::read_xml_from_mem_obj_inplace(doc, xml);
    pugi::xml_node root = doc.document_element();
    // With several algorithms the last one that has a Relation element wins. If its ID attribute
    // is missing, the current relation is passed as the default and so stays. After a parse that
    // produced no root, the null nodes make the loop end at once.
    for (pugi::xml_node alg = root.child("cALGORITHM"); alg; alg = alg.next_sibling("cALGORITHM"))
        if (pugi::xml_node relation = alg.child("Relation"))
            m_relation = static_cast<uint16_t>(relation.attribute("ID").as_int(m_relation));
    // This is the parse result, so a parse error still reaches CollectFromInstance after the loop.
    return r;
}
