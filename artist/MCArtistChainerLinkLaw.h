#pragma once
// Link laws: one control of the chainer drives one control (or the bypass) of
// the child in one slot through a breakpoint curve, and back. The link-law
// table owns its laws and runs them; the evaluation needs the table's
// chainer, so the operations on one law are the table's.
//
// Threads: main thread, or the thread that sets a control; callers hold the
// chainer's law lock. The table takes no lock of its own.

#include <cstdint>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "framework/MCFixedString.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

class ArtistChainerBaseAlg;
class cPluginSlot;
class CElementInstance;

// Lookups in a breakpoint curve; both read min(|x|, |y|) points and give the
// value itself back when there are none.
// x non-decreasing; v clamped to the ends. A first x above the last gives y[0].
double InterpolateRisingBreakpoints(double v, const std::vector<double>& x, const std::vector<double>& y);
// x rising or falling; outside the ends the y of the end on that side.
double InterpolateBreakpoints(double v, const std::vector<double>& x, const std::vector<double>& y);

class MCArtistChainerLinkLaw {
public:
    enum : int32_t { kNoParam = -1, kBypassParam = -99 };
    enum : int32_t { kModeState = 0, kModeRealWorld = 1, kModeRealCurve = 2 };
    static constexpr float kNoPosition = -100.0f;
    static constexpr const char* kBypassName = "Slot Bypass";
    static constexpr const char* kXMLName = "link_law";

    MCArtistChainerLinkLaw() = default;
    virtual ~MCArtistChainerLinkLaw() = default;
    virtual void WriteToXML(mvMorvaV14_0_83_84::XML::CXMLElement* parent) const;
    virtual void WriteToXML(pugi::xml_node parent) const;
    virtual void ReadFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element);
    virtual void ReadFromXML(const pugi::xml_node& node);
    virtual void Clear();

    bool IsBypassLaw() const noexcept { return trg_lead_param == kBypassParam; }

    int32_t src_param = 0;
    uint64_t m_user_value = 0;  // the editor's; never stored
    int32_t trg_slot_id = -1;
    int32_t trg_lead_param = kNoParam;
    mvMorvaV14_0_83_84::MCFixedString<63> trg_cntrl_name;
    float m_position_x = kNoPosition;
    float m_position_y = kNoPosition;
    std::vector<double> src_state_values;
    std::vector<double> trg_state_values;
    std::vector<double> trg_real_values;
    std::vector<double> src_real_values;
    std::vector<double> trg_real_scale;
    int32_t link_by_realworld = kModeState;
    bool m_skip_in_full_pass = false;
    bool read_target_on_preset_load = false;
    bool target_read_only = false;
    // False while trg_real_values holds no true conversion of
    // trg_state_values (the child could not convert): the writer then keeps
    // the states. Not stored.
    bool m_trg_real_values_converted = true;
};

class MCArtistChainerLinkLawTable {
public:
    using Law = MCArtistChainerLinkLaw;
    using CodeList = std::vector<uint32_t>;
    using Report = std::vector<mvMorvaV14_0_83_84::MCFixedString<255>>;

    static constexpr int32_t kNoTarget = -4003;
    static constexpr int32_t kNoLawTookPoint = -4004;
    static constexpr int32_t kSlotOutOfRack = -19;
    // Default points asked for at most, whatever a child claims.
    static constexpr int32_t kMaxDefaultPoints = 65535;

    MCArtistChainerLinkLawTable() = default;
    virtual ~MCArtistChainerLinkLawTable() = default;
    MCArtistChainerLinkLawTable(const MCArtistChainerLinkLawTable&) = delete;
    MCArtistChainerLinkLawTable& operator=(const MCArtistChainerLinkLawTable&) = delete;

    // --- passes ---
    // codes: only laws whose slot's component code is listed; null for all.
    virtual void ApplyAllLaws(const CodeList* codes);
    virtual int32_t RepairTargetControlNames(Report& report);
    virtual void ApplyLawsOfControl(int32_t source);
    virtual void ApplyLawsOfControlToSlot(int32_t slot, int32_t source);
    virtual int32_t ReadTargetsOfSlot(int32_t slot);

    // --- one law ---
    virtual void UpdateTargetFromSource(Law& law);
    virtual int32_t UpdateSourceFromTarget(Law& law);
    virtual void UpdateSlotBypassFromSource(Law& law);
    virtual int32_t SetTargetStateByIndex(double state, size_t index);
    virtual int32_t SetTargetFromSourceRealValueByIndex(size_t index);

    // --- XML ---
    virtual void WriteToXML(mvMorvaV14_0_83_84::XML::CXMLElement* parent);
    virtual void WriteToXML(pugi::xml_node parent);
    virtual void ReadFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* group);
    virtual void ReadFromXML(const pugi::xml_node& group);

    virtual void UpdateStateValuesFromRealValues(Law& law);
    virtual void UpdateRealValuesFromStateValues(Law& law);
    virtual int32_t SwapSlotIds(int32_t a, int32_t b);
    // algorithm: the owning chainer (not owned); null: a table of no rack.
    virtual int32_t SetAlgorithm(ArtistChainerBaseAlg* algorithm);
    virtual double GetTargetRealValue(const Law& law);
    virtual double GetTargetRealValueByIndex(size_t index);
    virtual double GetTargetStateValue(const Law& law);

    // --- finding, creating, removing ---
    virtual Law* FindLawBySlotAndControlName(int32_t slot, const char* name);
    virtual Law* FindLawBySlotAndTargetParam(int32_t slot, int32_t leadParam);
    virtual Law* FindLawBySlotAndSourceParam(int32_t slot, int32_t source);
    virtual Law* GetLaw(size_t index);
    virtual Law* FindLawBySourceParam(int32_t source);
    virtual int32_t CreateLaw(int32_t source, int32_t slot, int32_t leadParam, const char* name, bool stepped, float x,
                              float y, uint64_t userValue);
    virtual void RemoveAllLaws();
    virtual void RemoveLawBySlotAndControlName(int32_t slot, const char* name);
    virtual void RemoveLawsOfSlot(int32_t slot);
    virtual void RemoveLawsOfSourceParam(int32_t source);
    // map[old slot] is the new slot; an old slot past the map's end becomes -1.
    virtual void RemapSlotIds(const std::vector<int32_t>& map);
    virtual void ResetPointsOfSourceParam(int32_t source, bool stepped, int32_t numStates);
    virtual void CopyLawCurve(const Law& from, Law& to);
    // numStates < 0: the source control's own number of states.
    virtual void ResetLawPoints(Law& law, bool stepped, int32_t numStates);

    // --- conversions through the child ---
    virtual double TargetRealToState(const Law& law, double real);
    virtual double TargetRealToStateByIndex(double real, size_t index);
    virtual double TargetStateToReal(const Law& law, double state);
    virtual int32_t GetTargetNumStates(const Law& law);
    virtual const char* GetXMLElementName() const { return "link_laws_table"; }
    virtual int32_t GetSourceStateFromTarget(const Law& law, double& out);
    virtual int32_t GetSourceRealFromTarget(const Law& law, double& out);
    virtual int32_t SetPointAtCurrentSource(int32_t slot, double value, const char* name);

    size_t GetNumLaws() const noexcept { return m_laws.size(); }
    ArtistChainerBaseAlg* GetAlgorithm() const noexcept { return m_algorithm; }

protected:
    virtual std::unique_ptr<Law> MakeLaw() const { return std::make_unique<Law>(); }
    // After the laws of a group were read: the marks of the full pass.
    void MarkLawsReadOnPresetLoad(const std::vector<Law*>& reading);
    template <typename Element>
    void ReadGroup(const Element& group);

    bool IsSlotInRack(int32_t slot) const;
    cPluginSlot* SlotOf(const Law& law) const;
    CElementInstance* ElementOf(const Law& law) const;
    // The child's conversions; false (out untouched) when it cannot answer.
    bool ChildRealToState(const Law& law, double real, double& state);
    bool ChildStateToReal(const Law& law, double state, double& real);
    // The child's index of trg_cntrl_name; -1 for none.
    int32_t ChildControlIndex(CElementInstance& element, const char* name);
    void SendToChild(const Law& law, double value);
    // The chainer's controls; 0.0 without a chainer.
    double SourceReal(int32_t source) const;
    double SourceState(int32_t source) const;
    double SourceRealToState(int32_t source, double real) const;
    void SetSourceState(int32_t source, double state, bool notify);
    void SetSourceReal(int32_t source, double real);
    void ReadIntoSourceQuietly(int32_t source, double value, bool real);

    bool m_clear_before_read = true;
    ArtistChainerBaseAlg* m_algorithm = nullptr;  // not owned
    std::vector<std::unique_ptr<Law>> m_laws;
};
