#pragma once
// ArtistChainerBaseAlg: the matrix chainer whose own controls drive the
// children's controls through link laws, whose meters follow the children's
// meters through meter laws and whose stepped controls load children's
// presets through preset laws. The three law tables are members; each is
// given this algorithm right after construction.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "artist/MCArtistChainerLinkLaw.h"
#include "artist/MCArtistChainerMeterLaw.h"
#include "artist/MCArtistChainerPresetLaw.h"
#include "chainer/MatrixChainerALG.h"

class ArtistChainerBaseAlg : public MatrixChainerALG {
public:
    static constexpr int32_t kLawLockBusy = -6;

    ArtistChainerBaseAlg(const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                         mvMorvaV14_0_83_84::MTResContainerType* resources);
    ~ArtistChainerBaseAlg() override;

    virtual MCArtistChainerLinkLawTable& GetLinkLawTable() { return m_link_laws; }
    virtual MCArtistChainerMeterTable& GetMeterTable() { return m_meter_laws; }
    virtual MCArtistChainerPresetsTable& GetPresetsTable() { return m_preset_laws; }

    // Loads the chunk of the source control's state into the law's child;
    // with fullPass, then the link-law table's full pass.
    virtual void ApplyPresetLaw(MCArtistChainerPresetLaw& law, bool fullPass);
    // The linear value of one chainer meter; 0.0 without a law or a child.
    virtual double GetMeterLawValue(const MCArtistChainerMeterLaw* law);
    // Any thread. Only tries the law lock: kLawLockBusy (out untouched) when
    // another thread holds it; 0 otherwise, out set when the meter has a law.
    virtual int32_t ReadMeterByID(int32_t id, int32_t ignored, double& out);
    // Main thread, after the meter table was read: a framework meter for
    // every law id below kMaxLawMeters, numbered by its id.
    void RegisterLawMeters();
    static constexpr int32_t kMaxLawMeters = 256;

    // --- construction and discovery ---
    // The component types the scan accepts: the chainer's own, then 'raPI'
    // and 'nsPI' where they differ from it, each once.
    const std::vector<uint32_t>& GetScanComponentTypes() const noexcept { return m_scan_types; }
    int32_t DiscoverChildComponents() override;
    // Only on a native host, and once; 0.
    virtual int32_t InitNativeProcessing();
    int32_t GetRateFactor() const override;
    uint32_t GetSlotSampleRate(uint32_t index) override;
    virtual int32_t GetOversamplingSteps() const;
    // The largest number of rate halvings up/down sampling may apply (0 off).
    void SetUpDownStepLimit(int32_t limit) noexcept { m_up_down_step_limit = limit; }
    void SetRateFactorLimit(int32_t limit) noexcept { m_rate_factor = limit; }
    // 10: not visited by the last up/down evaluation.
    static constexpr int32_t kNoRateLevel = 10;
    virtual int32_t GetSlotRateLevel(uint32_t index) const;
    virtual void SetSlotRateLevel(uint32_t index, int32_t level);
    virtual bool IsSlotEffectivelyBypassed(uint32_t index);
    virtual bool HasBypassControl(uint32_t index);
    virtual bool IsDelayUtilitySlot(uint32_t index);

    // --- control path ---
    // Controls 0 to 3 reset meter peaks; higher ones run their preset laws,
    // then their link laws. No chainer lock is taken.
    BUFFER_HEADER* ControlChangedSelf(size_t index) override;
    // out: the child's menu value (the first 8 bytes of its reply, 0 past a
    // shorter reply); untouched when no law, slot or child serves the control.
    virtual int32_t GetControlMenuItems(uint64_t& out, int32_t control);
    virtual int32_t SetControlMenuSelection(int32_t control, int32_t selection);
    // The product's hook for menu events; nothing here.
    virtual int32_t HandleAlgEvent(int32_t /*control*/, int32_t /*selection*/) { return 0; }
    void ApplyRackBypassToChild(int64_t index, CElementInstance* child) override;
    void NotifyHostSelector43() override;
    int32_t GetLatency() const noexcept { return m_latency; }

    // --- routing, latency, special slots ---
    virtual bool IsProductAlg() const { return false; }
    static constexpr int32_t kMainInputSource = -10;
    static constexpr int32_t kSideChainSource = -11;
    // The first slot with a child marked "Bypass"; else the last slot; kNoSlot without slots.
    virtual uint32_t GetBypassSlotIndex();
    // The first slot with a child marked "Delay"; kNoSlot for none.
    virtual uint32_t GetDelaySlotIndex();
    // From the end, the first slot whose child's type is "MatrixVUs"; kNoSlot for none.
    virtual uint32_t GetMatrixVUsSlotIndex();
    cPluginSlot* GetBypassSlot() { return GetSlotIfValid(GetBypassSlotIndex()); }
    cPluginSlot* GetDelaySlot() { return GetSlotIfValid(GetDelaySlotIndex()); }
    // Gives every slot's channels a bus channel, then the latency, the host
    // and the process side learn the result.
    virtual void BuildIORouting();
    // The latency of the chain into the slots feeding the outputs; the result
    // is the oversampling steps.
    virtual int32_t UpdateChainLatency();
    // Samples through slot index and everything before it; a routing cycle
    // counts each slot once.
    virtual int32_t GetAccumulatedThroughDelay(uint32_t index);
    // One more than the highest bus channel the last routing gave out.
    uint32_t GetMatrixSize() const override { return m_used_bus_channels; }
    uint32_t GetSilentInputChannel() const noexcept { return GetChainerNumInputs() + GetChainerNumOutputs(); }
    uint32_t GetDiscardChannel() const noexcept { return GetSilentInputChannel() + 1; }
    mvMorvaV14_0_83_84::MCFixedString<127> GetSlotIOSuffix(CChainerElementType* type,
                                                           const MCFixedStringBase& name) override;
    virtual mvMorvaV14_0_83_84::MCFixedString<31> GetLayoutNameSuffix();
    // Every slot's child goes into the element-reuse map; the slot list and
    // the three law tables are emptied.
    virtual void RebuildSlotMap();
    size_t GetNumReusableChildren() const noexcept { return m_reuse_map.size(); }

    // --- menus by slot id (65535: no slot) ---
    int32_t ShowRoutingMenuById(uint16_t id) { return ShowRoutingMenu(SlotIdToIndex(id)); }
    int32_t ShowSlotPopupMenuById(uint16_t id) { return ShowSlotPopupMenu(SlotIdToIndex(id), "Primary"); }
    int32_t ShowPasteMenuById(uint16_t id) { return ShowPasteMenu(SlotIdToIndex(id), "Primary"); }

    // --- factory presets, flavors, rack state ---
    // Discovery, then the factory preset of the initial flavor.
    int32_t InitChildComponents() override;
    virtual int32_t LoadFactoryPresets();
    // The buffers to send, or null; nothing when the flavor is the current one.
    virtual BUFFER_HEADER* LoadNamedFactoryPreset(const char* flavor);
    virtual mvMorvaV14_0_83_84::MCFixedString<31> GetInitialPresetName() { return "Initial"; }
    virtual mvMorvaV14_0_83_84::MCFixedString<31> GetFullResetPresetName() { return "Full Reset"; }
    virtual int32_t MarkStateChanged() { return 0; }
    const mvMorvaV14_0_83_84::MCFixedStringBase& GetCurrentFlavor() const noexcept { return m_current_flavor; }
    bool IsInitialPresetLoaded() const noexcept { return m_initial_preset_loaded; }
    // 0; kRackStateNoSlots without a "slot" element; kPluginsMissing (with
    // the alert, unless suppressed) when a slot's child is not installed.
    virtual int32_t CreateSlotsFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* state, bool showList);
    virtual int32_t CreateSlotsFromPugi(pugi::xml_node state, bool showList);
    virtual void ReadSlotPluginsFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element);
    virtual void ReadSlotPluginsFromPugi(pugi::xml_node node);
    // A state naming missing children raises its code (an int); SetChunk
    // below turns it into its result, so it never leaves the chainer.
    int32_t ReadAlgStateFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* state,
                                const mvMorvaV14_0_83_84::XML::CXMLElement* root, uint32_t setup) override;
    int32_t ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node root, uint32_t setup) override;
    // Only "CurrentFlavor".
    int32_t WriteAlgStateToXML(mvMorvaV14_0_83_84::XML::CXMLElement* state) override;
    int32_t WriteAlgStateToXMLNode(pugi::xml_node state) override;
    int32_t SetChunk(uint32_t chunkType, const mvMorvaV14_0_83_84::Utils::MCStConstMemObj& in) override;

    // --- up/down sampling ---
    // 0: some slots run at other rates; 1: the whole chain at the chainer's
    // rate; 2: the structure is inconsistent. Writes every slot's rate level.
    virtual int32_t EvaluateUpDownSampling();
    virtual void UpdateUpDownShifts();
    virtual int32_t RefreshUpDownSampling();
    virtual void SetUpDownActive(int32_t state);
    void SetUpDownFactors(int32_t up, int32_t down) noexcept
    {
        m_up_factor = up;
        m_down_factor = down;
    }
    void SetUpDownShifts(int32_t up, int32_t down) noexcept
    {
        m_up_shift = up;
        m_down_shift = down;
    }
    int32_t GetUpShift() const noexcept { return m_up_shift; }
    int32_t GetDownShift() const noexcept { return m_down_shift; }
    // The step limit from the sample rate: a part of the chain may run at
    // half the rate as often as the rate-factor limit allows and the halved
    // rate stays at 44100 Hz or more. Main thread.
    void UpdateUpDownLimits();
    // The step limit, the shifts and the rate levels for the rack as it is,
    // the resamplers and rate changers switched to match; without a part at
    // another rate every level is "not visited". Main thread.
    void ApplyUpDownSampling();
    // Halvings of the rate the slot's element runs at (its negative rate
    // level while some part of the chain runs at a lower rate), else 0.
    uint32_t GetSlotRateShift(uint32_t index) override;
    // Tells each slot's element the rate it runs at now, where that changed.
    void TellSlotsTheirRates();
    std::set<uint32_t>& GetToggledSlots() noexcept { return m_toggled_slots; }

protected:
    BUFFER_HEADER* GetUpdateAllBufs(int64_t a, int64_t b, int64_t c) override;
    // Unless a bypass change waits: the laws aimed at 'utSG' children first.
    BUFFER_HEADER* GetInitBufs() override;
    int32_t ChangeSampleRateSelf() override;
    void BypassChangedSelf() override;
    // The host's callback is known from here on: children of a rack read
    // before it (the factory preset of first creation) are made again with it.
    int32_t InitIOStreams() override;

    std::vector<uint32_t> m_scan_types;
    int32_t m_up_down_step_limit = 0;
    mutable std::vector<int32_t> m_rate_levels;  // by slot index; missing entries are kNoRateLevel
    std::vector<uint32_t> m_slot_rates_told;     // by slot index; missing entries: the chainer's rate
    bool m_rate_changers_on = false;             // the last ApplyUpDownSampling found two rates running
    std::set<uint32_t> m_toggled_slots;
    uint8_t m_native_setup_done = 0;
    int32_t m_up_factor = 1;
    int32_t m_down_factor = 1;
    int32_t m_up_shift = 0;
    int32_t m_down_shift = 0;

    MCArtistChainerLinkLawTable m_link_laws;
    MCArtistChainerMeterTable m_meter_laws;
    MCArtistChainerPresetsTable m_preset_laws;
    // Set once the chainer's meters travel through the send and receive path.
    bool m_meters_read_through_send = false;

    int32_t CreateSlotObjects() override;
    // Laws read with a rack state that name a slot it does not hold.
    void DropLawsWithoutTarget();

    bool m_bypass_pending = false;
    mvMorvaV14_0_83_84::MCFixedString<255> m_current_flavor{"Initial"};
    bool m_initial_preset_loaded = false;
    int32_t m_latency = 0;
    uint32_t m_used_bus_channels = kMatrixSize;
    // Owns the children it holds until a slot takes them back.
    std::multimap<MCPluginUniqueID, CElementInstance*> m_reuse_map;

private:
    void InitScanTypes();
    int32_t ReportMissingPlugins(int32_t slots, const std::string& missing, bool showList);
    // Appends the slot (now owned by the list) and gives it its child: the
    // previous rack's when one waits under its identity, else a new one.
    void AttachSlotChild(std::unique_ptr<cPluginSlot> slot);
    // Children (in slots or waiting for reuse) whose callback object has not
    // the host's callback.
    void RecreateChildrenWithoutHost();
    // The known type of a slot's identity; a utility element of the native
    // set also by its component code alone.
    CChainerElementType* FindSlotChildType(const MCPluginUniqueID& identity);
    CElementInstance* MenuLawChild(int32_t control, const MCArtistChainerLinkLaw*& law);
    bool IsActiveResampler(uint32_t index, bool up);
    int32_t VisitRateLevel(int32_t index, int32_t level);
    static constexpr int32_t kUnknownDelay = -1;
    static constexpr int32_t kVisiting = -2;
    int32_t AccumulatedDelay(uint32_t index, std::vector<int32_t>& memo);
};
