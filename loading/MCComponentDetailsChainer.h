#pragma once
// The component details a chainer keeps per child type: the common details
// plus latency and memory need per sample rate and the highest rate the
// child supports.

#include <cstdint>
#include <map>

#include "loading/MCComponentDetails.h"

class MCComponentDetailsChainer : public MCComponentDetails {
public:
    MCComponentDetailsChainer() = default;
    MCComponentDetailsChainer(const MCComponentDetailsChainer&) = default;
    MCComponentDetailsChainer& operator=(const MCComponentDetailsChainer&) = default;
    ~MCComponentDetailsChainer() override = default;

    void ReadFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    void ReadFromXML(const pugi::xml_node& node) override;
    mvMorvaV14_0_83_84::XML::CXMLElement* WriteToXML(mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    pugi::xml_node WriteToXML(pugi::xml_node node) override;

    static constexpr int32_t kDefaultMaxSampleRate = 44100;

    // Asks the child for "samplerate:max" (unless known) and "through_delay";
    // a rate not above 0 reads as the default, a latency below 0 as 0.
    int32_t QueryVariantDetails(MCPluginInstanceProxy& proxy) override;

    // 0 for a rate without an entry; adds nothing.
    int32_t GetLatency(int32_t sampleRate) const;
    void SetLatency(int32_t sampleRate, int32_t latency) { m_latencies[sampleRate] = latency; }
    // A rate without an entry gets one with 0.
    int32_t GetPluginMemory(int32_t sampleRate) { return m_plugin_memory[sampleRate]; }

    uint32_t GetMaxSampleRate() const noexcept { return m_max_sample_rate; }
    void SetMaxSampleRate(uint32_t rate) noexcept { m_max_sample_rate = rate; }
    const std::map<int32_t, int32_t>& GetLatencies() const noexcept { return m_latencies; }
    const std::map<int32_t, int32_t>& GetPluginMemories() const noexcept { return m_plugin_memory; }

private:
    void WriteChainerElements(pugi::xml_node node) const;
    void ReadLatencies(const pugi::xml_node& latencies);
    void ReadPluginMemory(const pugi::xml_node& memory);
    void ReadMaxSampleRate(const pugi::xml_node& element);

    std::map<int32_t, int32_t> m_latencies;
    std::map<int32_t, int32_t> m_plugin_memory;
    uint32_t m_max_sample_rate = 0;
};
