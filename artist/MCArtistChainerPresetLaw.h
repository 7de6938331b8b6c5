#pragma once
// Preset laws: a stepped control of the chainer chooses a whole preset of the
// child in one slot; chunk i is loaded for source state i. Applying preset
// laws is followed by the link-law table's full pass, once.
//
// Threads: as the link-law table's.

#include <cstdint>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "slots/ChunkDataStruct.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

class ArtistChainerBaseAlg;

class MCArtistChainerPresetLaw {
public:
    static constexpr const char* kXMLName = "preset_law";
    static constexpr const char* kStateXMLName = "control_state";
    static constexpr size_t kMaxChunks = 65535;

    MCArtistChainerPresetLaw() = default;
    virtual ~MCArtistChainerPresetLaw() = default;
    // Not const: a chunk writes itself through a non-const writer.
    virtual void WriteToXML(mvMorvaV14_0_83_84::XML::CXMLElement* parent);
    virtual void WriteToXML(pugi::xml_node parent);
    virtual void ReadFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element);
    virtual void ReadFromXML(const pugi::xml_node& node);
    virtual void Clear();

    int32_t src_param = 0;
    int32_t trg_slot_id = -1;
    uint64_t m_user_value = 0;  // the editor's; never stored
    std::vector<ChunkDataStruct> m_chunks;
};

class MCArtistChainerPresetsTable {
public:
    using Law = MCArtistChainerPresetLaw;
    using CodeList = std::vector<uint32_t>;

    MCArtistChainerPresetsTable() = default;
    virtual ~MCArtistChainerPresetsTable() = default;
    MCArtistChainerPresetsTable(const MCArtistChainerPresetsTable&) = delete;
    MCArtistChainerPresetsTable& operator=(const MCArtistChainerPresetsTable&) = delete;

    virtual void ApplyAllLaws(const CodeList* codes);
    virtual void ApplyLawsOfControl(int32_t source);
    virtual void WriteToXML(mvMorvaV14_0_83_84::XML::CXMLElement* parent);
    virtual void WriteToXML(pugi::xml_node parent);
    virtual void ReadFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* group);
    virtual void ReadFromXML(const pugi::xml_node& group);
    virtual int32_t SetAlgorithm(ArtistChainerBaseAlg* algorithm);
    virtual Law* FindLawBySlotAndSourceParam(int32_t slot, int32_t source);
    virtual Law* GetLaw(size_t index);
    virtual int32_t CreateLaw(int32_t source, int32_t slot, uint64_t userValue);
    virtual void RemoveAllLaws();
    virtual void RemoveLawBySlotAndSourceParam(int32_t slot, int32_t source);
    virtual void ResetStatesOfSourceParam(int32_t source, int32_t numStates);
    // As the link-law table's: an old slot past the map's end becomes -1.
    virtual void RemapSlotIds(const std::vector<int32_t>& map);
    virtual void ResetLawStates(Law& law, int32_t numStates);
    virtual const char* GetXMLElementName() const { return "preset_laws_table"; }

    size_t GetNumLaws() const noexcept { return m_laws.size(); }

private:
    template <typename Element>
    void ReadGroup(const Element& group);
    // The link-law table's full pass, once after preset laws were applied.
    void RunLinkLawFullPass();

    bool m_clear_before_read = true;
    ArtistChainerBaseAlg* m_algorithm = nullptr;  // not owned
    std::vector<std::unique_ptr<Law>> m_laws;
};
