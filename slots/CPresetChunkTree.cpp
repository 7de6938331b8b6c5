// The rewrite of a child's preset chunk with the slot's control overrides and
// setup override, before the slot writes the chunk into its XML. The slot's
// own stored chunk is never changed; only the copy being written is.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "framework/MCFourCC.h"
#include "platform/morvalib/PugiXML.h"
#include "slots/cPluginSlot.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

// Parses a preset chunk into a small tree, puts the slot's overrides into the tree's first data
// entry and writes the tree out as new XML. RewritePresetChunk drives the steps in that order,
// with ReadPreset and WritePreset as the two halves of the round trip. The caller's chunk is
// replaced only after the new XML has been written, so an earlier exit leaves it as it was.
// Elements the tree has no field for are carried along as copied nodes.
constexpr int32_t kNoSetup = 1000;  // a "Setup" text that is none of the three

struct PresetDataEntryTree {
    // 0 is SETUP_A, 1 is SETUP_B and -1 is CURRENT; with another value WritePreset leaves the
    // "Setup" attribute out.
    int32_t setup = -1;
    std::string setupName;
    std::vector<int32_t> states;
    bool hasStates = false;
    std::vector<std::pair<int, double>> realWorld;  // (type, value): 0 value, 1 "*"
    pugi::xml_document controls;                    // "Controls" copied, or written from overrides
    bool hasControls = false;
    pugi::xml_document others;  // the entry's own XML and "PluginSpecific", in order
};

struct PresetTree {
    std::string name;
    mv::MCFourCC genericType{mv::MCFourCC::kUnknown};
    std::string group, pluginName, pluginVersion, infoString, activeSetup;
    std::string message;
    // Held by pointer because an entry contains pugi documents, which cannot be copied.
    std::vector<std::unique_ptr<PresetDataEntryTree>> data;
};

// A missing attribute arrives as empty text and gives -1, so such an entry is written back with
// "CURRENT" spelled out.
int32_t SetupFromText(const char* text)
{
    const std::string s = text;
    if (s == "SETUP_A")
        return 0;
    if (s == "SETUP_B")
        return 1;
    if (s == "CURRENT" || s.empty())
        return -1;
    return kNoSetup;
}

// Needs no checks for missing elements or attributes: pugixml answers them with null handles whose
// text is empty, and the fields then stay empty.
void ReadPreset(const pugi::xml_node& preset, const std::string& generic, PresetTree& tree)
{
    tree.name = preset.attribute("Name").value();
    // Only a text of exactly four characters becomes a code. Any other length gives the unknown
    // type, for which WritePreset writes no "GenericType".
    tree.genericType = generic.size() == 4 ? mv::MCFourCC(generic.c_str()) : mv::MCFourCC(mv::MCFourCC::kUnknown);
    if (pugi::xml_node h = preset.child("PresetHeader")) {
        tree.group = h.child("Group").text().get();
        tree.pluginName = h.child("PluginName").text().get();
        tree.pluginVersion = h.child("PluginVersion").text().get();
        tree.infoString = h.child("InfoString").text().get();
        tree.activeSetup = h.child("ActiveSetup").text().get();
    }
    tree.message = preset.child("MessageToShell").text().get();
    for (pugi::xml_node d : preset.children("PresetData")) {
        auto entry = std::make_unique<PresetDataEntryTree>();
        entry->setup = SetupFromText(d.attribute("Setup").value());
        entry->setupName = d.attribute("SetupName").value();
        for (pugi::xml_node c : d.children()) {
            // Comments and loose text between the elements are dropped here and do not reach the
            // rewritten chunk.
            if (c.type() != pugi::node_element)
                continue;
            const std::string n = c.name();
            const std::string type = c.attribute("Type").value();
            if (n == "Parameters" && type == "States") {
                mv::PugiXML::ReadFromXML_Int_Vector(c, entry->states);
                entry->hasStates = true;
            } else if (n == "Parameters" && type == "RealWorld") {
                std::string text = c.text().get();
                size_t pos = 0;
                // Splits the text at white space. For "1.5 * 2" the list becomes (0, 1.5), (1, 0),
                // (0, 2); the 0 beside a star is only a filler. A token that is no number is read
                // by strtod as 0.
                while (pos < text.size()) {
                    const size_t start = text.find_first_not_of(" \t\r\n", pos);
                    if (start == std::string::npos)
                        break;
                    const size_t end = text.find_first_of(" \t\r\n", start);
                    const std::string token = text.substr(start, end == std::string::npos ? end : end - start);
                    if (token == "*")
                        entry->realWorld.emplace_back(1, 0.0);
                    else
                        entry->realWorld.emplace_back(0, std::strtod(token.c_str(), nullptr));
                    pos = end == std::string::npos ? text.size() : end;
                }
            } else if (n == "Controls") {
                entry->controls.append_copy(c);
                entry->hasControls = true;
            } else {
                // Also takes "Parameters" with a different "Type" or none. These nodes keep their
                // order among themselves but are written after the states, real-world values and
                // controls.
                entry->others.append_copy(c);
            }
        }
        tree.data.push_back(std::move(entry));
    }
}

std::string RealWorldText(const std::vector<std::pair<int, double>>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].first == 0) {
            char number[64];
            // Twenty significant digits are more than the 17 a double needs to read back as the
            // same value, and the longest such text fits well within the buffer.
            std::snprintf(number, sizeof(number), "%.20g", values[i].second);
            text += number;
        } else if (values[i].first == 1) {
            text += '*';
        }
        // A line feed after the tenth item, then after every ninth.
        const size_t n = i + 1;
        // Line feeds follow items 10, 19, 28 and so on. Each other item, the last one included, is
        // followed by a space, which the reader skips.
        text += (n == 10 || (n > 10 && (n - 10) % 9 == 0)) ? '\n' : ' ';
    }
    return text;
}

void WritePreset(const PresetTree& tree, pugi::xml_node parent)
{
    pugi::xml_node preset = parent.append_child("Preset");
    preset.append_attribute("Name") = tree.name.c_str();
    if (tree.genericType.Code() != mv::MCFourCC::kUnknown) {
        preset.append_attribute("GenericType") = mv::FourCCToText(tree.genericType.Code()).c_str();
    }
    pugi::xml_node header = preset.append_child("PresetHeader");
    const std::pair<const char*, const std::string*> items[] = {{"Group", &tree.group},
                                                                {"PluginName", &tree.pluginName},
                                                                {"PluginVersion", &tree.pluginVersion},
                                                                {"InfoString", &tree.infoString},
                                                                {"ActiveSetup", &tree.activeSetup}};
    // An empty header item gets no element, so clearing a field of the tree removes it from the
    // output.
    for (const auto& [name, text] : items)
        if (!text->empty())
            header.append_child(name).text() = text->c_str();
    preset.append_child("MessageToShell").text() = tree.message.c_str();
    for (const auto& entry : tree.data) {
        pugi::xml_node d = preset.append_child("PresetData");
        // The fallback value of SetupFromText matches none of these branches, so an unrecognised
        // setup text is not written back.
        if (entry->setup == 0)
            d.append_attribute("Setup") = "SETUP_A";
        else if (entry->setup == 1)
            d.append_attribute("Setup") = "SETUP_B";
        else if (entry->setup == -1)
            d.append_attribute("Setup") = "CURRENT";
        if (!entry->setupName.empty())
            d.append_attribute("SetupName") = entry->setupName.c_str();
        if (entry->hasStates && !entry->states.empty()) {
            pugi::xml_node p = mv::PugiXML::WriteToXML_Int_Vector(d, "Parameters", entry->states);
            p.append_attribute("Type") = "States";
        }
        if (!entry->realWorld.empty()) {
            pugi::xml_node p = d.append_child("Parameters");
            p.append_attribute("Type") = "RealWorld";
            p.text() = RealWorldText(entry->realWorld).c_str();
        }
        if (entry->hasControls)
            for (pugi::xml_node c : entry->controls.children())
                d.append_copy(c);
        for (pugi::xml_node o : entry->others.children())
            d.append_copy(o);
    }
}

}  // namespace

// Returns 0 on each path, so the result does not tell whether the chunk was changed. With no
// override set it leaves at once and the bytes stay exactly as stored.
int32_t cPluginSlot::RewritePresetChunk(ChunkDataStruct& copy) const
{
    if (m_control_overrides.empty() && m_setup_override == -1)
        return 0;
    pugi::xml_document doc;
    if (mv::PugiXML::read_xml_from_mem_obj(doc, copy.fChunk) != 0)
        return 0;
    const pugi::xml_node root = doc.document_element();
    const pugi::xml_node preset = root.child("Preset");
    std::string generic = preset.attribute("GenericType").value();
    if (generic.size() > 127)
        generic.resize(127);
    // Also catches a chunk without a "Preset" element, since the attribute of a null node reads as
    // empty.
    if (generic.empty())
        return 0;
    PresetTree tree;
    ReadPreset(preset, generic, tree);
    if (!tree.data.empty()) {
        PresetDataEntryTree& first = *tree.data.front();
        if (m_setup_override != -1) {
            // The header and the first entry must name the same setup, so both are changed. A
            // value other than 0 or 1 empties the header text, and WritePreset then omits
            // "ActiveSetup".
            tree.activeSetup = m_setup_override == 0 ? "SETUP_A" : m_setup_override == 1 ? "SETUP_B" : "";
            first.setup = m_setup_override;
        }
        // The overrides take the place of the controls read from the chunk; the two are not
        // merged.
        first.controls.reset();
        pugi::xml_node controls = first.controls.append_child("Controls");
        for (const auto& [key, o] : m_control_overrides) {
            pugi::xml_node c = controls.append_child("Control");
            c.append_attribute("Name") = o.fName.c_str();
            c.append_attribute("Flags") = "0,0,0";
            c.append_attribute("Value") = -1;
            // Only the second and third of the seven values come from the override: with 5 and 9
            // there, the list is 0, 5, 9, -1, -1, -1, -1.
            const std::vector<int32_t> values = {
                0, static_cast<int32_t>(o.fValues[1]), static_cast<int32_t>(o.fValues[2]), -1, -1, -1, -1};
            mv::PugiXML::WriteToXML_Int_Vector(c, "Values", values);
        }
        // False when only the setup is overridden, so the empty "Controls" element built above is
        // not written.
        first.hasControls = !m_control_overrides.empty();
    }
    pugi::xml_document out;
    // The root is built anew with this name and version whatever the chunk had, and holds only the
    // one preset.
    pugi::xml_node newRoot = out.append_child("PresetChunkXMLTree");
    newRoot.append_attribute("version") = 2;
    WritePreset(tree, newRoot);
    // Written to a separate object first, so a failed write leaves the chunk in the copy intact.
    mv::Utils::MCStMemObj bytes;
    if (mv::PugiXML::write_xml_to_mem_obj(newRoot, bytes, " ", pugi::format_indent) == 0)
        copy.fChunk = std::move(bytes);
    return 0;
}
