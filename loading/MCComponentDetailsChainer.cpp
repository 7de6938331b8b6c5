// The chainer's component details: latencies and memory per
// sample rate and the highest rate, in XML and from the child.

#include "loading/MCComponentDetailsChainer.h"

#include <cstdint>
#include <cstring>

#include "framework/CXMLElement.h"
#include "hosting/MCPluginInstanceProxy.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/PugiXML.h"

namespace mv = mvMorvaV14_0_83_84;
namespace PX = mvMorvaV14_0_83_84::PugiXML;

// Keeps latency and memory need per sample rate in two maps, plus one highest rate, and moves them
// between the object, XML and the child. Both writers and both readers let the base class handle
// the common details first and go on only if IsDetailsOK() holds afterwards. Reading merges: an
// entry for a rate already present is overwritten, the others stay. The CXMLElement reader
// reparses its element with pugixml, so that both readers share the same three helpers.
// QueryVariantDetails asks for the highest rate only while it is 0, so a rate read from XML
// beforehand spares that question.
int32_t MCComponentDetailsChainer::GetLatency(int32_t sampleRate) const
{
    // A lookup with operator[] would leave a zero entry for an unknown rate, which the writers
    // would then put into the XML.
    auto found = m_latencies.find(sampleRate);
    return found == m_latencies.end() ? 0 : found->second;
}

void MCComponentDetailsChainer::WriteChainerElements(pugi::xml_node node) const
{
    // An unknown rate is written as 0, which ReadMaxSampleRate takes back as unknown.
    node.append_child("MaxSampleRate").append_attribute("SampleRate").set_value(m_max_sample_rate);
    pugi::xml_node latencies = node.append_child("Latencies");
    for (const auto& [rate, latency] : m_latencies) {
        pugi::xml_node n = latencies.append_child("Latency");
        n.append_attribute("SampleRate").set_value(rate);
        n.append_attribute("Latency").set_value(latency);
    }
    pugi::xml_node memory = node.append_child("PluginMemory");
    for (const auto& [rate, need] : m_plugin_memory) {
        pugi::xml_node n = memory.append_child("Memory");
        n.append_attribute("SampleRate").set_value(rate);
        n.append_attribute("Memory").set_value(need);
    }
}

pugi::xml_node MCComponentDetailsChainer::WriteToXML(pugi::xml_node node)
{
    MCComponentDetails::WriteToXML(node);
    if (node && IsDetailsOK())
        WriteChainerElements(node);
    return node;
}

// Element and attribute names must match those in WriteChainerElements, because one set of read
// helpers serves both forms.
mv::XML::CXMLElement* MCComponentDetailsChainer::WriteToXML(mv::XML::CXMLElement* element)
{
    MCComponentDetails::WriteToXML(element);
    if (!element || !IsDetailsOK())
        return element;
    auto* max = element->AddChild("MaxSampleRate");
    max->SetAttribute("SampleRate", m_max_sample_rate);
    auto* latencies = element->AddChild("Latencies");
    for (const auto& [rate, latency] : m_latencies) {
        auto* n = latencies->AddChild("Latency");
        n->SetAttribute("SampleRate", rate);
        n->SetAttribute("Latency", latency);
    }
    auto* memory = element->AddChild("PluginMemory");
    for (const auto& [rate, need] : m_plugin_memory) {
        auto* n = memory->AddChild("Memory");
        n->SetAttribute("SampleRate", rate);
        n->SetAttribute("Memory", need);
    }
    return element;
}

// A latency below 0 reads as 0, as when the child answers one.
void MCComponentDetailsChainer::ReadLatencies(const pugi::xml_node& latencies)
{
    for (pugi::xml_node n = latencies.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) {
            const int32_t latency = n.attribute("Latency").as_int(0);
            // Of two elements with the same rate the later wins, and one without a SampleRate
            // lands under key 0.
            m_latencies[n.attribute("SampleRate").as_int(0)] = latency < 0 ? 0 : latency;
        }
}

void MCComponentDetailsChainer::ReadPluginMemory(const pugi::xml_node& memory)
{
    for (pugi::xml_node n = memory.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            m_plugin_memory[n.attribute("SampleRate").as_int(0)] = n.attribute("Memory").as_int(0);
}

// Only a rate a child can answer (above 0 as a signed value) is kept; any
// other stays unknown (0).
void MCComponentDetailsChainer::ReadMaxSampleRate(const pugi::xml_node& element)
{
    // Read in 64 bits so that the range check sees the number as written: 96000 is kept, while
    // 4294967295 exceeds INT32_MAX and becomes 0.
    const long long rate = element.attribute("SampleRate").as_llong(0);
    m_max_sample_rate = rate > 0 && rate <= INT32_MAX ? static_cast<uint32_t>(rate) : 0;
}

void MCComponentDetailsChainer::ReadFromXML(const pugi::xml_node& node)
{
    MCComponentDetails::ReadFromXML(node);
    if (!node || !IsDetailsOK())
        return;
    // Every "Latencies" element is merged, but only the first "PluginMemory" and "MaxSampleRate"
    // are read.
    for (pugi::xml_node n = node.child("Latencies"); n; n = n.next_sibling("Latencies"))
        ReadLatencies(n);
    if (pugi::xml_node n = node.child("PluginMemory"))
        ReadPluginMemory(n);
    // Without this element the current rate stays; with an unusable one it drops to 0, so
    // QueryVariantDetails asks the child again.
    if (pugi::xml_node n = node.child("MaxSampleRate"))
        ReadMaxSampleRate(n);
}

void MCComponentDetailsChainer::ReadFromXML(const mv::XML::CXMLElement* element)
{
    MCComponentDetails::ReadFromXML(element);
    if (!element || !IsDetailsOK())
        return;
    std::string text;
    pugi::xml_document doc;
    // If either step fails, the common details read above remain and the chainer's own values are
    // unchanged.
    if (element->ToText(text) != mv::XML::CXMLElement::kOk ||
        PX::read_xml_from_string(doc, text, PX::kParseExact) != PX::kXMLOk)
        return;
    // Children are taken in document order, so a repeated "MaxSampleRate" ends with the last one.
    // Text and comment nodes have an empty name and match nothing.
    for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling()) {
        if (std::strcmp(n.name(), "Latencies") == 0)
            ReadLatencies(n);
        else if (std::strcmp(n.name(), "MaxSampleRate") == 0)
            ReadMaxSampleRate(n);
        else if (std::strcmp(n.name(), "PluginMemory") == 0)
            ReadPluginMemory(n);
    }
}

int32_t MCComponentDetailsChainer::QueryVariantDetails(MCPluginInstanceProxy& proxy)
{
    // The child's answers are signed: a rate that is not above 0 would wrap to
    // some four billion hertz, a latency below 0 would run the chain ahead of
    // its input. Either counts as no answer.
    if (m_max_sample_rate == 0) {
        const int32_t rate = proxy.GetPluginValue_int32_t("samplerate:max", kDefaultMaxSampleRate);
        if (rate <= 0)
            MORVA_LOG(warning,
                      "child's highest sample rate " << rate << " ignored; " << kDefaultMaxSampleRate << " is taken");
        // The value is above 0 from here on, so even a refused answer settles the rate and later
        // calls don't ask again.
        m_max_sample_rate = static_cast<uint32_t>(rate > 0 ? rate : kDefaultMaxSampleRate);
    }
    const int32_t latency = proxy.GetPluginValue_int32_t("through_delay", 0);
    if (latency < 0)
        MORVA_LOG(warning, "child's latency " << latency << " ignored; 0 is taken");
    // Only the entry for the current sample rate is replaced; latencies known for other rates
    // stay.
    m_latencies[GetSampleRate()] = latency < 0 ? 0 : latency;
    return 0;
}
