#pragma once
// Everything the chainer keeps about a child component without an instance of
// it: identity, DSP resources, algorithm type, process-code manager,
// categories, behaviour flags, meters, relation and preferred refresh rate.
// Filled by probing a temporary instance or from the component-details cache;
// reads and writes itself in both XML back-ends. Not locked: its owner (the
// plug-in type) uses it on the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "framework/CXMLable.h"
#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "loading/PlugInCategory.h"
#include "loading/ProcessorDescriptor.h"
#include "platform/morvalib/ExecCallBack.h"
#include "platform/morvalib/MorvaComponentInfo.h"

namespace mvMorvaV14_0_83_84 {
class MCPluginLoader;
namespace XML {
class CXMLElement;
}

// The process-code manager of a component, kept as the XML it was read from
// (its entries are the framework's business); equal when the XML is.
class CProcessCodeManager : public CXMLable {
public:
    void ReadFromXML(const XML::CXMLElement* element) override;
    void ReadFromXML(const pugi::xml_node& node) override;
    XML::CXMLElement* WriteToXML(XML::CXMLElement* element) override;
    pugi::xml_node WriteToXML(pugi::xml_node node) override;

    bool IsEmpty() const noexcept { return m_xml.empty(); }
    bool operator==(const CProcessCodeManager& other) const noexcept { return m_xml == other.m_xml; }

private:
    std::string m_xml;  // the manager's element as compact XML text, empty for none
};

// The component info as the "MorvaComponentInfo" element's children.
void Write_MorvaComponentInfo_ToXML(pugi::xml_node node, const MorvaComponentInfo& info);
void Read_MorvaComponentInfo_FromXML(const pugi::xml_node& node, MorvaComponentInfo& info);
void Write_MorvaComponentInfo_ToXML(XML::CXMLElement* element, const MorvaComponentInfo& info);
void Read_MorvaComponentInfo_FromXML(const XML::CXMLElement* element, MorvaComponentInfo& info);

// Short text naming a component in trace lines: "<name> (<type>/<sub-type>)".
MCFixedString<63> CreateDescriptForTraceScan(const MorvaComponentInfo& info);

}  // namespace mvMorvaV14_0_83_84

class MCPluginInstanceProxy;

class MCComponentDetails : public mvMorvaV14_0_83_84::CXMLable {
public:
    using MorvaComponentInfo = mvMorvaV14_0_83_84::MorvaComponentInfo;
    using MCFourCC = mvMorvaV14_0_83_84::MCFourCC;
    using SDSPReqRes = mvMorvaV14_0_83_84::ProcessMemory::SDSPReqRes;
    using ExecCallBackType = mvMorvaV14_0_83_84::ExecCallBackType;

    // A child may claim any number of meters; more than this are not asked for.
    static constexpr uint32_t kMaxMeters = 1024;
    // The probe's answer for a child whose request claims channel counts out
    // of range (SDSPReqRes::HasChannelCountsInRange).
    static constexpr int32_t kChannelCountsOutOfRange = -1;
    // ... and for one whose request claims more memory words than the
    // process side serves (SDSPReqRes::HasMemoryWordsInRange).
    static constexpr int32_t kMemoryWordsOutOfRange = -1;

    // One meter of the child, as kept in the details.
    struct MeterInfo {
        uint32_t MeterRef = 0xFFFFFFFFu;
        int32_t MeterType = 5;
        int32_t MeterOrientation = 0;
        int32_t HasClip = 0;
        int32_t DisplayInControlSurface = 0;
        uint32_t OrderInControlSurface = 0;
        uint8_t block[64] = {};  // kept zero
        uint32_t trailing = 0;

        bool operator==(const MeterInfo& other) const noexcept;
    };

    MCComponentDetails() = default;
    MCComponentDetails(const MCComponentDetails&) = default;
    MCComponentDetails& operator=(const MCComponentDetails&) = default;
    ~MCComponentDetails() override = default;

    void ReadFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    void ReadFromXML(const pugi::xml_node& node) override;
    mvMorvaV14_0_83_84::XML::CXMLElement* WriteToXML(mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    pugi::xml_node WriteToXML(pugi::xml_node node) override;

    virtual bool IsEqual(const MCComponentDetails& other) const;
    // Extra questions of a subclass to the child while the probe's instance
    // exists; nothing here.
    virtual int32_t QueryVariantDetails(MCPluginInstanceProxy& proxy);

    // Fills the details from a temporary instance on a proxy that borrows the
    // loader (whose module is loaded). Main thread.
    int32_t ProbePlugin(const MorvaComponentInfo& info, mvMorvaV14_0_83_84::MCPluginLoader& loader, int32_t sampleRate,
                        ExecCallBackType hostCallback, int64_t refcon);
    int32_t GetDetailsFromPlugin(MCPluginInstanceProxy& proxy, int32_t sampleRate, ExecCallBackType hostCallback,
                                 int64_t refcon);
    // Marks details obtained otherwise as complete.
    int32_t StampModuleTime(int32_t sampleRate);

    MorvaComponentInfo& GetComponentInfo() noexcept { return m_component_info; }
    const MorvaComponentInfo& GetComponentInfo() const noexcept { return m_component_info; }
    MCFourCC GetAlgType() const noexcept { return m_alg_type; }
    uint32_t GetComponentLastCreationTime() const noexcept { return m_component_last_creation_time; }
    uint16_t GetRelation() const noexcept { return m_relation; }
    void SetRelation(uint16_t relation) noexcept { m_relation = relation; }
    bool IsDetailsOK() const noexcept { return m_get_details_ok; }
    SDSPReqRes& GetDSPResourcesReq() noexcept { return m_dsp_req; }
    const SDSPReqRes& GetDSPResourcesReq() const noexcept { return m_dsp_req; }
    const std::vector<mvMorvaV14_0_83_84::PlugInCategory_type>& GetCategoryCodes() const noexcept
    {
        return m_categories;
    }
    void SetCategoryCodes(std::vector<mvMorvaV14_0_83_84::PlugInCategory_type> codes)
    {
        m_categories = std::move(codes);
    }
    const std::vector<MeterInfo>& GetMeterInfos() const noexcept { return m_meter_infos; }
    int32_t GetSampleRate() const noexcept { return m_sample_rate; }
    uint32_t GetOptimalRefreshRate() const noexcept { return m_optimal_refresh_rate; }
    bool HasPreScan() const noexcept { return m_has_pre_scan; }
    bool IsTempoListener() const noexcept { return m_is_tempo_listener; }
    bool IsMidiListener() const noexcept { return m_is_midi_listener; }
    bool IsMidiBroadcaster() const noexcept { return m_is_midi_broadcaster; }
    bool IsMidiRealtime() const noexcept { return m_is_midi_realtime; }
    bool IsTrackInfoListener() const noexcept { return m_is_track_info_listener; }
    bool IsNotBypassable() const noexcept { return m_is_not_bypassable; }
    bool IsAAXApplyDefaultSettings() const noexcept { return m_aax_apply_default_settings; }
    bool IsConstraintAlwaysProcess() const noexcept { return m_constraint_always_process; }

    // The request's channel counts and those of the component info's
    // process-code description are within SDSPReqRes::kMaxChannels.
    bool HasChannelCountsInRange() const noexcept;
    // The request's memory-word counts are within SDSPReqRes::kMaxMemoryWords.
    bool HasMemoryWordsInRange() const noexcept { return m_dsp_req.HasMemoryWordsInRange(); }

    // Into the component info's display name, cut at its capacity.
    void SetDisplayName(const mvMorvaV14_0_83_84::MCFixedStringBase& name);
    // Sets or clears bit (bit & 63) of the component info's flag word; returns the word.
    uint64_t SetFlag(uint32_t bit, bool on);

protected:
    bool ReadDetailsHeader(const pugi::xml_node& node);
    void ReadDetailsElement(const pugi::xml_node& element);
    void ReadDetailsElement(size_t index, const pugi::xml_node& element);
    int32_t CollectFromInstance(MCPluginInstanceProxy& proxy);
    int32_t ReadMeterInfos(MCPluginInstanceProxy& proxy);
    int32_t ReadRelationFromAlgXML(MCPluginInstanceProxy& proxy);

    MorvaComponentInfo m_component_info;
    uint32_t m_component_last_creation_time = 0;
    SDSPReqRes m_dsp_req;
    MCFourCC m_alg_type{MCFourCC::kUnknown};
    mvMorvaV14_0_83_84::CProcessCodeManager m_process_code_manager;
    bool m_has_pre_scan = false;
    std::vector<mvMorvaV14_0_83_84::PlugInCategory_type> m_categories;
    bool m_is_tempo_listener = false;
    bool m_is_midi_listener = false;
    bool m_is_midi_broadcaster = false;
    bool m_is_midi_realtime = false;
    bool m_is_track_info_listener = false;
    bool m_is_not_bypassable = false;
    bool m_get_details_ok = false;
    bool m_aax_apply_default_settings = false;
    bool m_constraint_always_process = false;
    uint32_t m_optimal_refresh_rate = 0;
    uint16_t m_relation = 0;
    std::vector<MeterInfo> m_meter_infos;
    int32_t m_sample_rate = 0;
};

// Low 32 bits of the module file's last-write time in whole seconds; 0 when
// the file cannot be read.
uint32_t ModuleLastWriteTimeLow32(const mvMorvaV14_0_83_84::MorvaComponentInfo& info);
