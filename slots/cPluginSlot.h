/*
 * Keeps the state of one rack place and answers questions about it whether or not an element is
 * installed. Channel counts, component code and vendor come from the element while there is one,
 * and otherwise from the slot's maps and stored chunk. SetElement joins the two sides: it sets the
 * back pointers, resizes the maps and assigns the meters. Chunks come from the element through
 * GetPresetChunk or UpdatePresetChunkFromElement and go back through RestorePresetChunk. Window
 * changes are written to record 1, compared with record 0 through WindowRecords, and put in force
 * by CommitFloatingWindowState.
 */
#pragma once
// One place of the chainer's rack: the element in it (not owned), the
// child's stored chunk, status and names, channel maps, artist inputs, the
// two floating-window records, quick keys, private data and roles; and the
// slot's XML in both back-ends. The chainer owns its slots and calls them on
// its main thread; installing and removing elements runs under its slot lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "framework/MCFixedString.h"
#include "framework/MURect.h"
#include "loading/CElementInstance.h"
#include "platform/morvalib/MorvaComponentInfo.h"
#include "slots/CSlotPrivateData.h"
#include "slots/ChunkDataStruct.h"

// A declaration is enough here because the slot's constructor and destructor are defined in the
// .cpp, where the unique_ptr to this type needs its full definition.
class MCPageTableForPluginProxy;

// One state of a slot's floating window. A new or reset record is not showing and has width 0; a
// size of 0 by 0 is read by IsRectChanged as no size requested.
struct FloatingWindowInfo {
    uint8_t fShowing = 0;
    uint8_t fAlwaysOnTop = 0;
    uint8_t fDocked = 0;
    uint8_t fFourthFlag = 0;
    int32_t fMode = 0;  // 1 floating, 0 docked
    // Signed, since a window on a screen to the left of or above the primary one has negative
    // coordinates. The size below is unsigned.
    int16_t fX = 0;
    int16_t fY = 0;
    uint16_t fWidth = 0;
    uint16_t fHeight = 0;
    double fScale = 1.0;
    // 0 means that there is no window yet; IsHandlePending relies on this.
    uint64_t fWindowHandle = 0;
    mvMorvaV14_0_83_84::MCFixedString<63> fScreen{"Primary"};
    uint8_t fTrailingFlag = 0;

    // The screen is not compared.
    bool operator==(const FloatingWindowInfo& other) const noexcept;
    bool operator!=(const FloatingWindowInfo& other) const noexcept { return !(*this == other); }
    // Keeps the height and the window handle.
    void Reset() noexcept;
};

// The chainer's window refresh compares the record in force (0) with the
// one requested (1).
struct SlotWindowRecordPair {
    // These refer to the slot's own records. The pair must not outlive the slot, and it shows
    // later changes, so after a commit its pending and changed tests turn false.
    const FloatingWindowInfo& r0;
    const FloatingWindowInfo& r1;
    bool IsClosePending() const noexcept { return r0.fShowing && !r1.fShowing; }
    bool IsOpenPending() const noexcept { return r1.fShowing && !r0.fShowing; }
    bool IsOpenInBoth() const noexcept { return r0.fShowing && r1.fShowing; }
    // Covers the step from floating to docked only; going from mode 0 to 1 is not reported by this
    // test.
    bool IsDockPending() const noexcept { return r0.fMode == 1 && r1.fMode == 0; }
    // Reports a first handle, from 0 to something else. Replacing one handle by another does not
    // count.
    bool IsHandlePending() const noexcept { return r0.fWindowHandle == 0 && r1.fWindowHandle != 0; }
    bool IsRectChanged() const noexcept
    {
        // A request of 0 by 0 is no change. Against a record of 640 by 400, a request of 640 by 0
        // does count, since just one side is zero.
        return (r1.fWidth != r0.fWidth || r1.fHeight != r0.fHeight) && !(r1.fWidth == 0 && r1.fHeight == 0);
    }
    // An exact comparison is enough because a commit copies the value bit by bit.
    bool IsScaleChanged() const noexcept { return r0.fScale != r1.fScale; }
};

// One control under a quick key, with a value for each of the 1001 states. An object takes about 9
// KB, so copying a key with many controls is costly.
struct QuickKeyControl {
    static constexpr int kStates = 1001;  // states 0 to 1000

    QuickKeyControl();

    // Stays at 0 and 1000 when AddQuickKey falls back to the base range; with an explicit range
    // both become -1.
    double fRangePair[2] = {0.0, 1000.0};
    double fBaseMin = 0.0;
    double fBaseMax = 0.0;
    // AddQuickKey does not touch these two, so a control added that way keeps the full 0 to 1000.
    double fEffectiveMin = 0.0;
    double fEffectiveMax = 1000.0;
    uint32_t fControlID = 0;
    mvMorvaV14_0_83_84::MCFixedString<63> fControlName;
    // Has no initialiser here; the constructor fills it with the state numbers.
    double fCurve[kStates];
    // Interpolate does not mark the states it fills, so these stay 0 for a control made by
    // AddQuickKey.
    uint8_t fSet[kStates] = {};

    // Each state strictly between a and b gets the one before it plus the step.
    void Interpolate(int a, int b) noexcept;
};

// The preset form of a quick-key control. Its -1 defaults for the limits are the same value that
// AddQuickKey reads as no range given.
struct QuickKeyControlInfo {
    uint32_t fControlID = 0;
    double fMin = -1.0;
    double fMax = -1.0;
    double fBaseMin = 0.0;
    double fBaseMax = 1000.0;
    double fEffectiveMin = 0.0;
    double fEffectiveMax = 1000.0;
    mvMorvaV14_0_83_84::MCFixedString<63> fControlName;
    std::vector<double> fValues;
    std::vector<uint32_t> fStates;
    // One flag per optional part. Without them a missing value could not be told from one that
    // equals the default, such as a base maximum of 1000.
    uint8_t fHasMin = 0, fHasMax = 0, fHasBaseMin = 0, fHasBaseMax = 0, fHasEffectiveMin = 0, fHasEffectiveMax = 0,
            fHasControlName = 0, fHasControlRanges = 0, fHasValues = 0, fHasStates = 0;
};

struct QuickKeyInfo {
    int32_t fNumber = -1;
    std::vector<QuickKeyControlInfo> fControls;
    uint8_t fPresent = 1;
};

// Where one input of the slot gets its signal. Two entries are equal only when source and channel
// both match, so {-1, 0} differs from the default {-1, -1}, though GetFirstFreeArtistInput takes
// both as free.
struct ArtistInput {
    int32_t fSource = -1;  // slot index, -10 main inputs, -11 side-chain inputs, -1 none
    int32_t fChannel = -1;
    friend bool operator==(const ArtistInput&, const ArtistInput&) = default;
};

// In both fields 0xFFFFFFFF stands for none; the slot's getters return it as -1.
struct SlotChannelEntry {
    uint32_t fChannel = 0xFFFFFFFFu;
    uint32_t fMeterIndex = 0xFFFFFFFFu;
};

// Kept per slot in a map with an integer key and dropped by Reset, whatever parts it is told to
// keep.
struct ControlOverride {
    mvMorvaV14_0_83_84::MCFixedString<127> fName;
    uint32_t fValues[4] = {0, 0, 0, 0};
};

// The private-data objects of a record are shared with the slot they came
// from or go to; the receiving slot takes them over.
using SlotPrivateDataMap = std::map<CSlotPrivateData::Key, std::shared_ptr<CSlotPrivateData>>;

// A slot's state as plain data, independent of a live slot and of either XML back-end.
// CopyToPresetInfo and ReadDataFromXMLToPresetInfo take one to fill, the static window writers
// read from one, and ApplyPresetInfo brings one to a slot.
struct SlotPresetInfo {
    int32_t fSlotIndex = -1;
    ChunkDataStruct fChunk;
    std::vector<ArtistInput> fArtistInputs;
    SlotPrivateDataMap fPrivateData;
    std::vector<QuickKeyInfo> fQuickKeys;
    // Docked is 1 by default here, unlike in FloatingWindowInfo, where it starts at 0.
    uint8_t fDocked = 1, fAlwaysOnTop = 0, fIsShowing = 0;
    int16_t fPosX = 0, fPosY = 0;
    mvMorvaV14_0_83_84::MURect<short> fSlotRect;
    mvMorvaV14_0_83_84::MURect<short> fFrameRect;
    std::vector<int32_t> fAutomationList;
    int32_t fSlotFlags = 0;
    uint8_t fRecallSafe = 0;
    // Test the flag before using a part: a position of 0, 0 may be real or just the default.
    uint8_t fHasWindow = 0, fHasDocked = 0, fHasPosX = 0, fHasPosY = 0, fHasAlwaysOnTop = 0, fHasIsShowing = 0,
            fHasChunk = 0, fHasSlotRect = 0, fHasHiddenUtility = 0, fHasArtistInputs = 0, fHasFrameRect = 0,
            fHasPrivateData = 0, fHasQuickKeys = 0, fHasAutomationList = 0, fHasSlotFlags = 0, fHasRecallSafe = 0;
};

// Also serves as the element's view of its place: SetElement passes this object to the element,
// which can then read channels and side-chain state through the MIElementSlot overrides. Those
// answers have to be right before the element is notified of a change.
class cPluginSlot : public MIElementSlot {
public:
    using MCFixedStringBase = mvMorvaV14_0_83_84::MCFixedStringBase;
    using MorvaComponentInfo = mvMorvaV14_0_83_84::MorvaComponentInfo;
    using CXMLElement = mvMorvaV14_0_83_84::XML::CXMLElement;
    using Rect = mvMorvaV14_0_83_84::MURect<short>;

    // The status text of a slot whose child's module is missing; such a slot
    // writes "plugin_disabled" false.
    static constexpr const char* kMissingPluginText = "The plug-in file is missing or not available.";

    cPluginSlot();
    // A plain copy would leave two slots holding one element; CopyFrom moves the element instead.
    cPluginSlot(const cPluginSlot&) = delete;
    cPluginSlot& operator=(const cPluginSlot&) = delete;
    // Never destroys the element.
    virtual ~cPluginSlot();

    virtual CXMLElement* WriteToXML(CXMLElement* parent, bool withChunk, bool withRect, bool withWindow,
                                    bool withQuickKeys);
    virtual pugi::xml_node WriteToPugiXML(pugi::xml_node parent, bool withChunk, bool withRect, bool withWindow,
                                          bool withQuickKeys);
    virtual int32_t CopyToPresetInfo(SlotPresetInfo& info, bool withChunk, bool withRect, bool withWindow,
                                     bool withQuickKeys);
    virtual CElementInstance* GetElement() const { return m_element; }
    // The previous element goes back to the caller, who releases it.
    virtual CElementInstance* SetElement(CElementInstance* element);
    // The other slot keeps its element: the element changes hands, it is
    // never referred to by two slots.
    virtual cPluginSlot& CopyFrom(cPluginSlot& other);
    virtual bool HasElement() const { return m_element != nullptr; }
    virtual bool IsSummingSlot() const;
    virtual bool IsFree() const;
    virtual bool IsOccupiedAndVisible() const;
    virtual bool IsElementGlobalBypass() const;
    // This flag and the ignore-latency flag live in the stored chunk, so storing another chunk in
    // an empty slot replaces them too.
    virtual void SetDisabled(uint8_t v) { m_chunk.fDisabled = v; }
    virtual void SetIgnoreLatency(uint8_t v) { m_chunk.fIgnoreLatency = v; }
    virtual uint8_t IsDisabled() const { return m_chunk.fDisabled; }
    virtual bool HasStatusText() const { return !m_status_text.IsEmpty(); }
    virtual uint8_t IsIgnoreLatency() const { return m_chunk.fIgnoreLatency; }
    virtual bool HasPluginName() const;
    virtual bool IsMonoToStereoElement() const;
    virtual bool IsMonoInElement() const;
    virtual bool IsStereoElement() const;
    virtual int32_t GetElementInputsStem() const;
    virtual int32_t GetElementOutputsStem() const;
    virtual int32_t GetElementSideChainInputsStem() const;
    // keep: a set bit keeps a part (0 chunk, 1 records, 2 status, 3 window
    // record 1, 4 quick-key contents).
    virtual CElementInstance* Reset(uint32_t keep, int32_t unused);
    virtual void ClearPresetChunk();
    virtual int32_t RestorePresetChunk(uint8_t bypass, uint8_t keepRoles);
    virtual void UpdatePresetChunkFromElement();
    virtual bool HaveRolesChanged() const;
    virtual void StoreFloatingWindowPosition();
    virtual void SetComponentInfo(MorvaComponentInfo* info);
    virtual void SetInputChannel(uint32_t index, uint32_t channel);
    virtual void SetInputChannels(const uint32_t* channels);
    virtual void ClearInputChannels();
    virtual void SetOutputChannel(uint32_t index, uint32_t channel);
    virtual void SetOutputChannels(const uint32_t* channels);
    virtual void ClearOutputChannels();
    virtual const std::vector<SlotChannelEntry>& GetInputChannelList() const { return m_inputs; }
    virtual const std::vector<SlotChannelEntry>& GetOutputChannelList() const { return m_outputs; }
    int32_t GetOutputChannel(uint32_t index) const override;
    virtual uint32_t ResizeOutputChannels(uint32_t count);
    virtual uint32_t GetNumOutputChannels() const;
    int32_t GetInputChannel(uint32_t index) const override;
    virtual uint32_t ResizeInputChannels(uint32_t count);
    virtual uint32_t GetNumInputChannels() const;
    // SetElement takes this from the new element and leaves it alone on removal, so an emptied
    // slot still divides its inputs as before.
    virtual uint32_t GetReservedInputCount() const { return m_side_chain_input_count; }
    // With 3 inputs of which 1 is reserved this gives 2. The difference is unsigned, so callers
    // that index the map limit it to the map's size.
    virtual uint32_t GetNumMainInputChannels() const { return GetNumInputChannels() - GetReservedInputCount(); }
    virtual bool IsElementWindowOpen() const;
    // Reads the requested record; the window that is really in force is in record 0.
    virtual uint8_t IsWindowRequestedShowing() const { return m_window[1].fShowing; }
    uint8_t IsSideChainEnabled() const override { return m_chunk.fSideChain; }
    virtual void SetSideChainEnabled(uint8_t enable);
    virtual void RefreshSideChain();
    uint32_t GetSideChainChannelCount() const override { return m_side_chain_channel_count; }
    // Stores the number without telling the element; RefreshSideChain has to follow for it to take
    // effect.
    virtual void SetSideChainChannelCount(uint32_t count) { m_side_chain_channel_count = count; }
    virtual uint8_t GetElementNeedsRefresh() const;
    virtual void SetElementNeedsRefresh(uint8_t v);
    virtual std::vector<ArtistInput>& GetArtistInputs() { return m_artist_inputs; }
    virtual int32_t GetHighestArtistInputSource() const;
    virtual int32_t GetFirstFreeArtistInput() const;
    virtual void SetArtistInput(int32_t source, int32_t channel, uint32_t index);
    virtual void ClearArtistInput(uint32_t index);
    virtual uint32_t RemapArtistInputSources(const std::vector<uint32_t>& table);
    virtual void BuildArtistInputs(uint32_t mainInputs, uint32_t sideChainInputs,
                                   std::vector<const cPluginSlot*>&& slots);
    virtual int32_t GetRefreshMode() const;
    virtual int32_t GetInputMeterIndex(uint32_t index) const;
    virtual void SetInputMeterIndex(uint32_t index, uint32_t value);
    virtual int32_t GetOutputMeterIndex(uint32_t index) const;
    virtual void SetOutputMeterIndex(uint32_t index, uint32_t value);
    virtual int32_t ReadFromPugiXML(const pugi::xml_node& node, bool readRect);
    virtual int32_t ReadFromXML(const CXMLElement* element, bool readRect);
    virtual int32_t ApplyPresetInfo(SlotPresetInfo& info);
    virtual int32_t UpdatePageTable(int32_t a, void* b);
    virtual bool ReservedSlotOp() const { return false; }
    virtual int32_t ResetElementProcessMemory();

    // ---- not virtual ----
    int32_t GetPresetChunk(ChunkDataStruct& out);
    void SetPresetChunk(const ChunkDataStruct& chunk, uint8_t bypass);
    // Answers from the element first and from the stored identity otherwise, as GetVendorName
    // does.
    uint32_t GetComponentCode();
    mvMorvaV14_0_83_84::MCFixedString<63> GetVendorName() const;
    bool GetSlotName(MCFixedStringBase& out) const;
    void SetSlotName(const char* name) { m_slot_name = name; }
    void SetPluginName(const char* name) { m_plugin_name = name; }
    const MCFixedStringBase& GetPluginName() const { return m_plugin_name; }
    void SetStatusText(const char* text) { m_status_text = text; }
    const MCFixedStringBase& GetStatusText() const { return m_status_text; }
    // Changes made through this reference do not reach the element; RestorePresetChunk sends them.
    ChunkDataStruct& GetStoredChunk() { return m_chunk; }
    const ChunkDataStruct& GetStoredChunk() const { return m_chunk; }

    // Window records: 0 = the one in force, anything else = the one requested.
    FloatingWindowInfo& WindowRecord(int32_t which) { return m_window[which == 0 ? 0 : 1]; }
    const FloatingWindowInfo& WindowRecord(int32_t which) const { return m_window[which == 0 ? 0 : 1]; }
    uint8_t IsFloatingWindowShowing(int32_t w) const { return WindowRecord(w).fShowing; }
    void SetFloatingWindowShowing(uint8_t v, int32_t w) { WindowRecord(w).fShowing = v; }
    void SetFloatingWindowAlwaysOnTop(uint8_t v, int32_t w) { WindowRecord(w).fAlwaysOnTop = v; }
    uint8_t IsFloatingWindowDocked(int32_t w) const { return WindowRecord(w).fDocked; }
    // fDocked and fMode are separate: neither setter changes the other, and IsDockPending looks at
    // fMode alone.
    void SetFloatingWindowDocked(uint8_t v, int32_t w) { WindowRecord(w).fDocked = v; }
    int32_t GetFloatingWindowMode(int32_t w) const { return WindowRecord(w).fMode; }
    void SetFloatingWindowMode(int32_t mode, int32_t w) { WindowRecord(w).fMode = mode; }
    uint32_t GetFloatingWindowPosition(int32_t w) const;
    void SetFloatingWindowPosition(uint32_t xy, int32_t w);
    void SetFloatingWindowSize(uint32_t wh, int32_t w);
    double GetFloatingWindowScale(int32_t w) const { return WindowRecord(w).fScale; }
    uint64_t GetFloatingWindowHandle(int32_t w) const { return WindowRecord(w).fWindowHandle; }
    void SetFloatingWindowHandle(uint64_t h, int32_t w) { WindowRecord(w).fWindowHandle = h; }
    void SetFloatingWindowScreen(const char* screen, int32_t w) { WindowRecord(w).fScreen = screen; }
    uint8_t IsFloatingWindowFlagSet(int32_t w) const { return WindowRecord(w).fTrailingFlag; }
    void SetFloatingWindowFlag(uint8_t v, int32_t w) { WindowRecord(w).fTrailingFlag = v; }
    void GetFloatingWindowRecords(FloatingWindowInfo& r0, FloatingWindowInfo& r1) const;
    // Call it after the differences have been acted on. Once the records are equal, a pending
    // open, close or resize can no longer be seen.
    void CommitFloatingWindowState() { m_window[0] = m_window[1]; }
    SlotWindowRecordPair WindowRecords() const { return {m_window[0], m_window[1]}; }
    // Atomic: set by the chainer around window requests, cleared by the host.
    uint8_t ExchangeWindowBusy(uint8_t v) { return m_window_busy.exchange(v); }

    int32_t ReadMeterValue(uint32_t output, double& value, uint8_t& changed);
    int32_t AssignMeterIndices();
    double GetGUIScalingFactor(int32_t mode);
    void SetApplicationScalingFactor(double factor);

    void AddRole(const char* name);
    // Leaves the roles in the stored chunk, so HaveRolesChanged is true afterwards if that chunk
    // has any.
    void ClearRoles() { m_roles.clear(); }
    const ChunkRoleSet& GetRoles() const { return m_roles; }

    // Private data, keyed by the object's XML element name.
    SlotPrivateDataMap& GetPrivateData() { return m_private_data; }
    const CSlotPrivateDataFactory* GetPrivateDataFactory() const { return m_private_data_factory; }
    // The factory is not owned and has to outlive its use by the slot.
    void SetPrivateDataFactory(const CSlotPrivateDataFactory* factory) { m_private_data_factory = factory; }
    // An empty object under the key, unless one is there; the object.
    CSlotPrivateData* AddPrivateData(const char* key);
    CSlotPrivateData* FindPrivateData(const char* key) const;
    // Pointers obtained from AddPrivateData or FindPrivateData may dangle after this.
    void ClearPrivateDataMap() { m_private_data.clear(); }

    // Quick keys: one vector of controls per key; a new slot has none.
    void SetNumQuickKeys(uint32_t count) { m_quick_keys.resize(count); }
    std::vector<std::vector<QuickKeyControl>>& GetQuickKeys() { return m_quick_keys; }
    void AddQuickKey(uint32_t q, uint32_t controlID, double min, double max, double baseMin, double baseMax,
                     uint8_t highlight, int32_t mode, const char* name);

    // Control overrides and the setup override of the chunk rewrite.
    std::map<int32_t, ControlOverride>& GetControlOverrides() { return m_control_overrides; }
    // The default of -1 is the state before an override has been set; Reset does not bring it
    // back.
    void SetSetupOverride(int32_t v) { m_setup_override = v; }
    int32_t GetSetupOverride() const { return m_setup_override; }
    // Rewrites the chunk copy's bytes when overrides exist; 0.
    int32_t RewritePresetChunk(ChunkDataStruct& copy) const;

    // Free-standing parts for the chainer's copy and paste.
    static pugi::xml_node WriteFloatingWindowToPugiXML(const cPluginSlot& slot, pugi::xml_node parent);
    static pugi::xml_node WriteQuickKeysToPugiXML(const cPluginSlot& slot, pugi::xml_node parent);
    static void ReadFloatingWindowFromPugiXML(cPluginSlot& slot, const pugi::xml_node& node);

    // Static, as is the overload for the other back-end: a preset can be read into a record before
    // any slot is changed.
    static int32_t ReadDataFromXMLToPresetInfo(const CXMLElement* element, SlotPresetInfo& info, bool readRect,
                                               const CSlotPrivateDataFactory* factory);
    static int32_t ReadDataFromXMLToPresetInfo(const pugi::xml_node& node, SlotPresetInfo& info, bool readRect,
                                               const CSlotPrivateDataFactory* factory);

    Rect fSlotRect;
    Rect fFrameRect;
    int32_t fSlotIndex = -1;
    uint8_t fHiddenUtility = 0;
    uint8_t fNewChild = 0;
    int32_t fRateFactor = 10;
    std::vector<std::array<uint8_t, 16>> fRecords16;

private:
    // Call it after m_element has changed, as the element supplies the counts.
    void ResizeChannelMaps();
    static void WriteWindowPart(const SlotPresetInfo& info, CXMLElement* parent);
    static void WriteWindowPart(const SlotPresetInfo& info, pugi::xml_node parent);
    static void WriteQuickKeyPart(const std::vector<QuickKeyInfo>& keys, CXMLElement* parent);
    static void WriteQuickKeyPart(const std::vector<QuickKeyInfo>& keys, pugi::xml_node parent);
    void FillWindowPart(SlotPresetInfo& info) const;
    void FillQuickKeyPart(std::vector<QuickKeyInfo>& keys) const;
    bool WritesChunk(bool withChunk) const;
    void ChunkForXML(ChunkDataStruct& copy);

    // Holds the child's last known bytes and also settings of the slot itself: the side-chain,
    // disabled and ignore-latency flags. It therefore matters while no element is installed.
    ChunkDataStruct m_chunk;
    mvMorvaV14_0_83_84::MCFixedString<127> m_status_text;
    // The main inputs come first and the reserved side-chain inputs last; the meter assignment
    // depends on this order.
    std::vector<SlotChannelEntry> m_inputs;
    std::vector<SlotChannelEntry> m_outputs;
    // The number of side-chain inputs the element has, not to be confused with
    // m_side_chain_channel_count, which a caller sets and which decides whether the side chain may
    // run.
    uint32_t m_side_chain_input_count = 0;
    std::map<int32_t, ControlOverride> m_control_overrides;
    FloatingWindowInfo m_window[2];
    std::vector<std::vector<QuickKeyControl>> m_quick_keys;
    std::atomic<uint8_t> m_window_busy{0};
    std::unique_ptr<MCPageTableForPluginProxy> m_page_table;  // the slot's own, from construction
    std::unique_ptr<MorvaComponentInfo> m_component_info;
    // ResizeChannelMaps gives it one entry per input, and BuildArtistInputs rebuilds it to the
    // size of the input map.
    std::vector<ArtistInput> m_artist_inputs;
    uint32_t m_side_chain_channel_count = 0;
    mvMorvaV14_0_83_84::MCFixedString<15> m_registration_id;
    // Taken from the element and cleared when it leaves. The name in the stored chunk is a
    // separate one, and HasPluginName looks at that.
    mvMorvaV14_0_83_84::MCFixedString<127> m_plugin_name;
    // The roles in use now; the stored chunk has its own set, and HaveRolesChanged compares the
    // two.
    ChunkRoleSet m_roles;
    SlotPrivateDataMap m_private_data;
    // Set by the constructor to the default factory, as it has no initialiser here.
    const CSlotPrivateDataFactory* m_private_data_factory;
    int32_t m_setup_override = -1;
    // Change it through SetElement, which keeps the back pointer, channel maps and meter indices
    // in step with it.
    CElementInstance* m_element = nullptr;  // not owned
    // Belongs to the place and not to the child, so it survives both SetElement and Reset.
    mvMorvaV14_0_83_84::MCFixedString<127> m_slot_name;
};
