// Chunk framing.
//
// A chunk is one XML document, UTF-8 text without a declaration and without
// any NUL byte (so that a chunk can itself travel as the text of an element,
// as a child's chunk does inside its parent's state):
//
//   <MorvaAlgChunk version="1" chunk_type="0" specific="0" active_setup="0" num_params="N">
//     <setup index="0">
//       <param_states>s0,s1,...</param_states>   states of setup A, "%.17g", ","-separated
//       <alg_state>...</alg_state>               what the algorithm's writer put there
//     </setup>
//     <setup index="1">...</setup>               the same for setup B
//   </MorvaAlgChunk>
//
// Both XML back-ends write and read this same text; the algorithm's choice
// (GetChunkXMLBackEnd) decides which writer and reader of the algorithm are
// called. Texts inside keep every byte but NUL (CR, "]]>", control
// characters and bytes that are not UTF-8 included). A reader checks the
// whole frame before anything changes: both setups, their states and their
// state elements must be present. Extra states are ignored, missing ones
// leave their controls as they were.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "framework/CXMLElement.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/cALGORITHM.h"

namespace mvMorvaV14_0_83_84 {

namespace {

constexpr const char* kSetupElement = "setup";
constexpr const char* kStatesElement = "param_states";
constexpr const char* kStateElement = "alg_state";

std::string StatesText(const std::vector<double>& states)
{
    std::string text;
    char number[40];
    for (size_t i = 0; i < states.size(); ++i) {
        if (i > 0)
            text += ',';
        std::snprintf(number, sizeof number, "%.17g", states[i]);
        text += number;
    }
    return text;
}

// Strict: decimal numbers separated by "," (spaces allowed around them).
bool ParseStates(const char* text, std::vector<double>& out)
{
    out.clear();
    const char* p = text;
    while (*p == ' ')
        ++p;
    if (*p == '\0')
        return true;
    for (;;) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p || !std::isfinite(v))
            return false;
        out.push_back(v);
        p = end;
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            return true;
        if (*p != ',')
            return false;
        ++p;
    }
}

bool ParseSetupIndex(const char* text, uint32_t& setup)
{
    if (text == nullptr)
        return false;
    if (std::strcmp(text, "0") == 0)
        setup = kSetupA;
    else if (std::strcmp(text, "1") == 0)
        setup = kSetupB;
    else
        return false;
    return true;
}

size_t WithoutTrailingNuls(const char* data, size_t size)
{
    while (size > 0 && data[size - 1] == '\0')
        --size;
    return size;
}

}  // namespace

std::vector<double> cALGORITHM::CollectParamStates(uint32_t setup) const
{
    std::vector<double> states;
    states.reserve(m_params.size());
    for (const auto& p : m_params)
        states.push_back(p.m_setups[setup].m_state);
    return states;
}

void cALGORITHM::ApplyLoadedParamStates(const std::vector<double> (&states)[kNumSetups])
{
    std::vector<int32_t> keep;
    if (m_preset_loads > 0) {
        MCPresetLoad load;
        load.m_flags.assign(m_params.size(), 0);
        load.m_values = states[m_active_setup];
        FillPresetLoadFlags(load);
        keep.swap(load.m_flags);
    }
    for (uint32_t s = 0; s < kNumSetups; ++s) {
        const size_t n = std::min(states[s].size(), m_params.size());
        for (size_t i = 0; i < n; ++i)
            if (i >= keep.size() || keep[i] != 1)
                m_params[i].SetStateAt(s, states[s][i]);
    }
}

int32_t cALGORITHM::LoadFromPreset(const Preset::CPresetInfo& info, const Utils::MCStConstMemObj& chunk)
{
    struct Depth {
        uint32_t& n;
        explicit Depth(uint32_t& count) : n(count) { ++n; }
        ~Depth() { --n; }
    };
    int32_t rc = 0;
    {
        const Depth depth(m_preset_loads);
        rc = SetChunk(0, chunk);
    }
    return rc != 0 ? rc : PostLoadFromPreset(info, false);
}

int32_t cALGORITHM::WriteChunkText(uint32_t chunkType, bool specific, std::string& out)
{
    try {
        return m_chunk_back_end == EChunkXMLBackEnd::kDOM ? WriteChunkDOM(chunkType, specific, out)
                                                          : WriteChunkPugi(chunkType, specific, out);
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "chunk text not written: " << e.what());
        return kChunkNoMemory;
    }
}

int32_t cALGORITHM::WriteChunkDOM(uint32_t chunkType, bool specific, std::string& out)
{
    XML::CXMLElement root(kChunkRootName);
    root.SetAttribute("version", kChunkFormatVersion);
    root.SetAttribute("chunk_type", chunkType);
    root.SetAttribute("specific", specific);
    root.SetAttribute("active_setup", m_active_setup);
    root.SetAttribute("num_params", m_params.size());
    for (uint32_t s = 0; s < kNumSetups; ++s) {
        XML::CXMLElement* setup = root.AddChild(kSetupElement);
        setup->SetAttribute("index", s);
        setup->AddChild(XML::CXMLElement(kStatesElement, StatesText(CollectParamStates(s)).c_str()));
        const int32_t r = WriteAlgStateToXML(setup->AddChild(kStateElement));
        if (r != 0)
            return r;
    }
    const int r = root.ToText(out, false);
    if (r == XML::CXMLElement::kOutOfMemory)
        return kChunkNoMemory;
    return r == XML::CXMLElement::kOk ? 0 : kChunkWriteFailed;
}

int32_t cALGORITHM::WriteChunkPugi(uint32_t chunkType, bool specific, std::string& out)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kChunkRootName);
    root.append_attribute("version") = kChunkFormatVersion;
    root.append_attribute("chunk_type") = chunkType;
    root.append_attribute("specific") = specific ? 1 : 0;
    root.append_attribute("active_setup") = m_active_setup;
    root.append_attribute("num_params") = static_cast<unsigned long long>(m_params.size());
    for (uint32_t s = 0; s < kNumSetups; ++s) {
        pugi::xml_node setup = root.append_child(kSetupElement);
        setup.append_attribute("index") = s;
        setup.append_child(kStatesElement).text().set(StatesText(CollectParamStates(s)).c_str());
        const int32_t r = WriteAlgStateToXMLNode(setup.append_child(kStateElement));
        if (r != 0)
            return r;
    }
    const int32_t r = PugiXML::write_xml_to_string(doc, out, "", pugi::format_raw | pugi::format_no_declaration);
    if (r == PugiXML::kXMLOutOfMemory)
        return kChunkNoMemory;
    return r == PugiXML::kXMLOk ? 0 : kChunkWriteFailed;
}

int32_t cALGORITHM::ReadChunkDOM(const char* data, size_t size)
{
    XML::CXMLElement root;
    if (root.Parse(data, size) != XML::CXMLElement::kOk)
        return kChunkNotXML;
    uint32_t active = 0;
    if (!root.IsName(kChunkRootName) || root.GetAttribute("version") == nullptr ||
        std::strcmp(root.GetAttribute("version"), "1") != 0 ||
        !ParseSetupIndex(root.GetAttribute("active_setup"), active))
        return kChunkBadFormat;
    const XML::CXMLElement* states[kNumSetups] = {};
    const XML::CXMLElement* algStates[kNumSetups] = {};
    std::vector<double> values[kNumSetups];
    for (const auto& child : root.Children()) {
        uint32_t s = 0;
        if (!child->IsName(kSetupElement) || !ParseSetupIndex(child->GetAttribute("index"), s) || states[s] != nullptr)
            continue;
        states[s] = child->FindChild(kStatesElement);
        algStates[s] = child->FindChild(kStateElement);
        if (states[s] == nullptr || algStates[s] == nullptr || !ParseStates(states[s]->GetText(), values[s]))
            return kChunkBadFormat;
    }
    if (states[kSetupA] == nullptr || states[kSetupB] == nullptr)
        return kChunkBadFormat;

    // A preset loads into the setup the user is in; a state restore brings
    // back the setup that was active when it was saved.
    if (m_preset_loads == 0)
        m_active_setup = active;
    ApplyLoadedParamStates(values);
    int32_t result = 0;
    for (uint32_t s = 0; s < kNumSetups; ++s) {
        const int32_t r = ReadAlgStateFromXML(algStates[s], &root, s);
        if (result == 0)
            result = r;
    }
    return result;
}

int32_t cALGORITHM::ReadChunkPugi(const char* data, size_t size)
{
    pugi::xml_document doc;
    if (PugiXML::read_xml_from_buffer(doc, data, size, PugiXML::kParseExact) != PugiXML::kXMLOk)
        return kChunkNotXML;
    pugi::xml_node root = doc.document_element();
    uint32_t active = 0;
    if (std::strcmp(root.name(), kChunkRootName) != 0 || std::strcmp(root.attribute("version").value(), "1") != 0 ||
        !ParseSetupIndex(root.attribute("active_setup").value(), active))
        return kChunkBadFormat;
    pugi::xml_node algStates[kNumSetups];
    bool seen[kNumSetups] = {false, false};
    std::vector<double> values[kNumSetups];
    for (pugi::xml_node child = root.child(kSetupElement); child; child = child.next_sibling(kSetupElement)) {
        uint32_t s = 0;
        if (!ParseSetupIndex(child.attribute("index").value(), s) || seen[s])
            continue;
        seen[s] = true;
        pugi::xml_node states = child.child(kStatesElement);
        algStates[s] = child.child(kStateElement);
        if (!states || !algStates[s] || !ParseStates(states.text().get(), values[s]))
            return kChunkBadFormat;
    }
    if (!seen[kSetupA] || !seen[kSetupB])
        return kChunkBadFormat;

    // A preset loads into the setup the user is in; a state restore brings
    // back the setup that was active when it was saved.
    if (m_preset_loads == 0)
        m_active_setup = active;
    ApplyLoadedParamStates(values);
    int32_t result = 0;
    for (uint32_t s = 0; s < kNumSetups; ++s) {
        const int32_t r = ReadAlgStateFromXMLNode(algStates[s], root, s);
        if (result == 0)
            result = r;
    }
    return result;
}

int32_t cALGORITHM::GetChunk(uint32_t chunkType, Utils::MCStMemObj& out, bool specific)
{
    std::string text;
    const int32_t r = WriteChunkText(chunkType, specific, text);
    if (r != 0)
        return r;
    return out.Assign(text.data(), text.size()) ? 0 : kChunkNoMemory;
}

int32_t cALGORITHM::GetChunkSize(uint32_t chunkType, bool specific, size_t& size)
{
    std::string text;
    const int32_t r = WriteChunkText(chunkType, specific, text);
    if (r != 0)
        return r;
    size = text.size();
    return 0;
}

int32_t cALGORITHM::SetChunk(uint32_t /*chunkType*/, const Utils::MCStConstMemObj& in)
{
    if (in.Data() == nullptr || in.Size() == 0)
        return kChunkNotXML;
    const char* data = reinterpret_cast<const char*>(in.Data());
    const size_t size = WithoutTrailingNuls(data, static_cast<size_t>(in.Size()));
    if (size == 0 || std::memchr(data, '\0', size) != nullptr)
        return kChunkNotXML;
    try {
        const int32_t r =
            m_chunk_back_end == EChunkXMLBackEnd::kDOM ? ReadChunkDOM(data, size) : ReadChunkPugi(data, size);
        if (r != 0)
            MORVA_LOG(warning, "chunk of " << size << " bytes not read (" << r << ")");
        return r;
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "chunk of " << size << " bytes not read: " << e.what());
        return kChunkNoMemory;
    }
}

int32_t cALGORITHM::WriteAlgStateToXML(XML::CXMLElement* /*state*/) { return 0; }

int32_t cALGORITHM::WriteAlgStateToXMLNode(pugi::xml_node /*state*/) { return 0; }

int32_t cALGORITHM::ReadAlgStateFromXML(const XML::CXMLElement* /*state*/, const XML::CXMLElement* /*root*/,
                                        uint32_t /*setup*/)
{
    return 0;
}

int32_t cALGORITHM::ReadAlgStateFromXMLNode(pugi::xml_node /*state*/, pugi::xml_node /*root*/, uint32_t /*setup*/)
{
    return 0;
}

}  // namespace mvMorvaV14_0_83_84
