#pragma once
// DynamicChainerBaseAlg: the algorithm of every chainer. It computes no audio;
// it keeps the slots that hold the chain's children (in its CSlotRack, which
// tells the views when a slot goes), discovers the child components, creates
// and releases the children and describes the chain to the process code.
// Abstract: the derived chainers supply the slot objects, the coefficient
// bank and the framework's control-change operation.
//
// Threads: everything runs on the main thread unless marked. Locks, always
// taken in this order when nested: slot lock, law lock, rack-view lock (the
// framework's process mutex inside the slot lock); nothing is taken inside the
// pending-release lock. All four are re-entrant for their holder. Idle work
// only tries the rack-view lock.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chainer/CSlotRack.h"
#include "framework/MCFixedString.h"
#include "framework/MCHostSelectors.h"
#include "framework/MCResultCodes.h"
#include "framework/MURect.h"
#include "hosting/MIChainerCallbackHost.h"
#include "loading/CChainerElementType.h"
#include "loading/CElementInstance.h"
#include "platform/morvalib/MCPluginScanner.h"
#include "platform/morvalib/MCPluginUniqueID.h"
#include "platform/morvalib/cALGORITHM.h"
#include "slots/ChunkDataStruct.h"
#include "slots/cPluginSlot.h"

class MCCallbackNativeDynamicChainerCommon;
class MISlotPluginIcon;

// One display record of the slot rack, record k for slot k.
struct MCSlotsContainerItemData {
    enum : uint16_t {
        kResourceFailure = 0x001,
        kLoadFailure = 0x002,
        kDisabled = 0x004,
        kBypassed = 0x008,
        kSecondState = 0x010,
        kHoldsPlugin = 0x100,
        kSelected = 0x400,
    };
    mvMorvaV14_0_83_84::MCFixedString<127> fText;
    mvMorvaV14_0_83_84::MCFixedString<127> fLatencyText;
    uint16_t fFlags = 0;
    uint32_t fMainInputs = 0;
    uint32_t fOutputs = 0;  // the rack shows one meter per output
    uint32_t fSideChainInputs = 0;
    uint32_t fHotPlugin = 0;  // 0 to 11
    double fMeters[8] = {};
    uint8_t fClips[8] = {};
    MISlotPluginIcon* fIcon = nullptr;  // the GUI's, not owned
    uint8_t fSpare[2] = {};
};

// The slot rack's data as the chainer drives it; the GUI's rack implements it.
class MISlotsContainerData {
public:
    // The rack rebuilds itself on its next pass.
    virtual void MarkChanged() = 0;
    // 65535 for none; moves the selected mark. Negative for a position
    // beyond the records.
    virtual int32_t SetSelectedSlot(uint16_t index) = 0;
    virtual std::vector<MCSlotsContainerItemData>& GetItems() = 0;

protected:
    ~MISlotsContainerData() = default;
};

// The GUI's slot rack control (not owned by the chainer).
class MISlotsContainer {
public:
    // Null when the rack keeps no data.
    virtual MISlotsContainerData* GetContainerData() = 0;

protected:
    ~MISlotsContainer() = default;
};

// The chainer window's side of the embedded child view, implemented by the
// window above; the chainer finds it on its "Primary" GUI. Main thread.
class MIChainerViewerWindow {
public:
    virtual void PlacePluginViewer(const mvMorvaV14_0_83_84::MURect<short>& rect) = 0;
    virtual void HidePluginViewer() = 0;
    virtual void SetSlotsContainerShown(bool shown) = 0;

protected:
    ~MIChainerViewerWindow() = default;
};

// Makes the matrix chainer's window; registered by the window's own folder.
using ChainerGUIFactory = mvMorvaV14_0_83_84::CStandardGUI_X* (*)(mvMorvaV14_0_83_84::MTResContainerType* resources,
                                                                  const char* name);
void SetMatrixChainerGUIFactory(ChainerGUIFactory factory) noexcept;
ChainerGUIFactory GetMatrixChainerGUIFactory() noexcept;

// Status texts of a slot.
namespace ChainerStatusText {
inline constexpr const char* kUnsupportedRate = "could not be loaded due to unsupported sample rate";
inline constexpr const char* kNoDSPMemory = "doesn't fit in DSP memory";
inline constexpr const char* kInsufficientMemory = "could not be loaded due to insufficient memory";
inline constexpr const char* kCPUOverload = "could not be loaded due to KRT CPU overload";
inline constexpr const char* kNoComponent = "No component is available with ";
}  // namespace ChainerStatusText

// What the window hooks are told about one floating window.
struct ChainerWindowRecord {
    uint64_t fWindowHandle = 0;
    mvMorvaV14_0_83_84::MURect<short> fRect;
    int16_t fX = 0;
    int16_t fY = 0;
    int64_t fContext = -1;  // the child element, or -1
    uint8_t fShowing = 0;
    uint8_t fAlwaysOnTop = 0;
    uint8_t fSideChain = 0;
    uint8_t fFlag = 0;
    uint16_t fWindowId = 65535;
    int32_t fValue = -1;
    uint8_t fFlags[5] = {};
    uint8_t fActive = 0;
    double fScale = 1.0;
    mvMorvaV14_0_83_84::MCFixedString<255> fTitle;
    FloatingWindowInfo fInfo;  // the slot's requested record
};

class DynamicChainerBaseAlg : public mvMorvaV14_0_83_84::cALGORITHM, public MIChainerCallbackHost {
public:
    using MorvaComponentInfo = mvMorvaV14_0_83_84::MorvaComponentInfo;
    using MCPluginUniqueID = mvMorvaV14_0_83_84::MCPluginUniqueID;
    using MCFixedStringBase = mvMorvaV14_0_83_84::MCFixedStringBase;
    using MCStMemObj = mvMorvaV14_0_83_84::Utils::MCStMemObj;
    using ThreadMutex = mvMorvaV14_0_83_84::mvThread::ThreadMutexInited;
    using ExecCallBackType = mvMorvaV14_0_83_84::ExecCallBackType;
    using Rect = mvMorvaV14_0_83_84::MURect<short>;
    using TypeList = std::vector<CChainerElementType*>;
    using ElementList = std::vector<std::unique_ptr<CElementInstance>>;

    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    static constexpr uint16_t kNoSlotId = 65535;
    static constexpr uint32_t kInfoSelectorTypes = 6;
    static constexpr int32_t kInfoNoSize = mvMorvaV14_0_83_84::kInfoNoSize;
    static constexpr int32_t kReplyDoesNotFit = mvMorvaV14_0_83_84::kReplyDoesNotFit;
    static constexpr int64_t kHostValuePresetLoadSource = mvMorvaV14_0_83_84::HostSelector::kHostValuePresetLoadSource;

    // resources: the instance's attached algorithm resources (not owned).
    DynamicChainerBaseAlg(const MorvaComponentInfo& info, mvMorvaV14_0_83_84::MTResContainerType* resources);
    // Releases what is still waiting in the release list; the framework has
    // released the slots' children before (ReleaseChildInstances).
    ~DynamicChainerBaseAlg() override;

    // A plain chainer has no ports of its own to place: nothing to do.
    int32_t SetChainerInputsOffset(int32_t offset, uint32_t port) override;
    int32_t SetChainerOutputsOffset(int32_t offset, uint32_t port) override;
    int32_t SetChainerSideChainOffset(int32_t offset, uint32_t port) override;

    // --- slot list ---
    virtual uint64_t GetNumSlots() const { return m_rack.Size(); }
    virtual uint32_t GetLastSlotIndex() const { return static_cast<uint32_t>(GetNumSlots() - 1); }
    virtual bool IsValidSlotIndex(uint32_t index) const { return index != kNoSlot && index < GetNumSlots(); }
    virtual cPluginSlot* GetSlot(const uint32_t& index) const;
    virtual uint32_t SlotIdToIndex(uint16_t id) const { return id == kNoSlotId ? kNoSlot : id; }
    virtual uint32_t SlotIndexToId(uint32_t kind, uint32_t index) const;
    virtual cPluginSlot* GetSlotById(const uint16_t& id) const;
    virtual cPluginSlot* FindSlotByPlugin(const CElementInstance* element) const;
    virtual uint32_t GetSlotIndexOfPlugin(const CElementInstance* element) const;
    virtual uint32_t GetSlotIndexByWindow(uint64_t window) const;
    virtual uint32_t CountUsedSlots() const;
    virtual uint32_t CountInstantiatedSlots() const;
    virtual uint64_t CountActiveChildren() const { return CountInstantiatedSlots(); }
    virtual bool IsRackFull() const { return CountUsedSlots() == GetNumSlots(); }
    virtual bool IsSlotPluginActive(uint32_t index) const;
    // The used slots of first..last move to its start in their order, the
    // free ones after them (by SwapSlots). -1 for a bound of -1 or a first
    // that names no slot; 0 otherwise (also for first above last).
    virtual uint32_t CompactSlots(uint32_t first, uint32_t last);
    virtual uint32_t GetNumNonSideChainInputs() const { return GetNumInputs() - GetNumSideChainInputs(); }
    virtual uint32_t GetChainerMainInputsCount() const { return GetNumNonSideChainInputs(); }
    virtual uint32_t GetChainerNumInputs() const { return GetNumInputs(); }
    virtual uint32_t GetChainerNumOutputs() const { return GetNumOutputs(); }
    virtual uint64_t DeleteAllSlots();
    virtual void DeletePendingSlots();
    // index: the slot that changed, kNoSlot for all.
    virtual void UpdateAfterSlotChange(uint32_t index);
    struct SlotPluginEntry {
        int32_t fSlotIndex = -1;
        CChainerElementType* fType = nullptr;
        const ChunkDataStruct* fChunk = nullptr;
    };
    virtual void SetSlotPluginsFromList(const std::vector<SlotPluginEntry>& list);
    // Views that keep slots or their positions: told before a slot leaves
    // the rack and after slots moved (not owned; each takes itself out
    // before it goes). Main thread.
    void AddSlotRackView(MISlotRackView* view) { m_rack.AddView(view); }
    void RemoveSlotRackView(const MISlotRackView* view) noexcept { m_rack.RemoveView(view); }
    bool IsLinkGroupsEnabled() override { return m_link_groups_enabled != 0; }

    // --- discovery and the catalogue (process-wide, shared by every instance) ---
    // Holds the discovery lock shared while it lives; never nested.
    class CatalogueReadLock {
    public:
        CatalogueReadLock();
        ~CatalogueReadLock();
        CatalogueReadLock(const CatalogueReadLock&) = delete;
        CatalogueReadLock& operator=(const CatalogueReadLock&) = delete;
    };
    virtual int32_t DiscoverChildComponents();
    virtual CChainerElementType* CreatePluginTypeForComponent(const MorvaComponentInfo& info,
                                                              ExecCallBackType hostCallback, int64_t refcon);
    virtual void OnDiscoveryProgress(size_t /*progress*/, const char* /*path*/) {}
    virtual bool AcceptPluginType(CChainerElementType* /*type*/) { return true; }
    // The catalogue itself: read it under the shared discovery lock.
    virtual TypeList& GetChildPluginsTypeList();
    virtual CChainerElementType* FindPluginType(const MCPluginUniqueID& identity);
    virtual CChainerElementType* FindPluginTypeOfInfo(const MorvaComponentInfo& info);
    // position: left alone.
    virtual CChainerElementType* FindListedPluginType(const MCPluginUniqueID& identity, uint32_t* position);
    // A listed type of the identity's codes, vendor and class id whose name
    // is `name`, whatever its identity text: a rack state keeps a child's
    // name, and a component whose identity text is another is found by it.
    CChainerElementType* FindListedPluginTypeByName(const MCPluginUniqueID& identity, const char* name);
    virtual void ObtainModuleComponentDetails(CChainerElementType* type);
    virtual void RemoveDuplicateComponents(mvMorvaV14_0_83_84::MCMorvaComponentInfoList& list);
    // Selector 6: the table of known child types (u32 12, u32 n, n x {sub-type,
    // algorithm type, relation}); kInfoNoSize, kReplyDoesNotFit.
    virtual int32_t GetInfoStruct(uint32_t selector, void* buffer, int32_t* size);
    virtual int32_t GetPluginCategoryNames(MCStMemObj& names);
    virtual int32_t GetPluginsOfCategory(uint32_t selector, const MCStMemObj& category, MCStMemObj& out);
    virtual void OnListPluginsOfCategory(uint32_t, const MCStMemObj&, MCStMemObj&) {}
    virtual bool IsPluginTypeListed(CChainerElementType* /*type*/, uint32_t /*selector*/) { return true; }
    virtual mvMorvaV14_0_83_84::MCFixedString<127> GetSlotIOSuffix(CChainerElementType* /*type*/,
                                                                   const MCFixedStringBase& /*name*/)
    {
        return {};
    }
    static bool IsArtistComponentCode(uint32_t code) { return code == 0x61727469u; }

    // --- type selection and child creation ---
    virtual CChainerElementType* SelectComponentForChannels(const MorvaComponentInfo& info, uint32_t algType,
                                                            uint32_t relation, uint32_t inputs, uint32_t outputs,
                                                            MCFixedStringBase& status);
    virtual CChainerElementType* SelectTypeForComponent(const MorvaComponentInfo& info, uint32_t algType,
                                                        uint32_t relation, uint32_t inputs, uint32_t outputs,
                                                        MCFixedStringBase& status);
    virtual CChainerElementType* SelectTypeForChannels(CChainerElementType* type, uint32_t inputs, uint32_t outputs,
                                                       MCFixedStringBase& status);
    virtual CChainerElementType* SelectTypeForInstance(CElementInstance* instance, uint32_t inputs, uint32_t outputs,
                                                       MCFixedStringBase& status);
    virtual CChainerElementType* SelectMonoType(CChainerElementType* type, MCFixedStringBase& status);
    virtual CChainerElementType* SelectStereoType(CChainerElementType* type, MCFixedStringBase& status);
    virtual CChainerElementType* SelectMonoTypeForInstance(CElementInstance* instance, MCFixedStringBase& status);
    virtual CChainerElementType* SelectStereoTypeForInstance(CElementInstance* instance, MCFixedStringBase& status);
    virtual CChainerElementType* SelectTypeOfInfoForChannels(const MorvaComponentInfo& info, uint32_t inputs,
                                                             uint32_t outputs, MCFixedStringBase& status);
    // The caller owns the result (null on failure; the slot's status says why).
    virtual CElementInstance* CreateChildInSlot(CChainerElementType* type, uint32_t index);
    virtual void InstantiateSlotChild(uint32_t index, CChainerElementType* type);
    virtual void LoadPluginTypeIntoSlot(uint32_t index, CChainerElementType* type, const ChunkDataStruct* chunk,
                                        uint8_t keepDisabled);
    virtual int32_t ReuseSlotChild(uint32_t index, const MCPluginUniqueID& identity, const ChunkDataStruct* chunk);
    virtual std::unique_ptr<CElementInstance> TakePendingChildById(const MCPluginUniqueID& identity);
    virtual void ReplaceChildPlugin(uint32_t index, int32_t menuValue);
    // The caller owns the result.
    virtual MCCallBackCommon* CreateChildCallback(int64_t context);
    virtual bool LoadsInitialPreset() { return false; }

    // --- process code, broadcasts, idle ---
    // The caller owns the chain; null when nothing can be sent.
    virtual BUFFER_HEADER* PrepareProcessBuffers(uint8_t withoutChildren);
    virtual BUFFER_HEADER* SendProcessBuffers(uint8_t withoutChildren);
    virtual void UpdateProcessBuffers();
    virtual uint32_t QueryAlgInfoByIndex(uint32_t index, MCFixedStringBase& text);
    virtual void ForwardHostInfoToChildren();
    virtual void ApplyActiveSetupToChildren();
    virtual uint64_t CopyChildrenSetup();
    virtual uint64_t RefreshAllChildren();
    virtual bool IsRackBypassed() { return GetBypass(); }
    virtual bool IsRackBypassedForChildren() { return GetBypass(); }
    void CopySetup() override;
    int32_t DoIdle(int16_t argument) override;
    int32_t CallProcessSideAlloc() override;

    // --- sample rate, load failures, placement ---
    virtual uint32_t GetSlotSampleRate(uint32_t /*index*/) { return GetSampleRate(); }
    virtual void SetUnsupportedRateStatus(uint32_t index);
    virtual void ClearUnsupportedRateStatus(uint32_t index);
    virtual void FillSlotRackRecords();
    int32_t Locate(mvMorvaV14_0_83_84::MPAPI_1::LocateInfo* info, int32_t* a, int32_t* b) override;
    virtual int32_t ReportRuntimeDetails();

    // --- release of children ---
    virtual void AddPendingChild(std::unique_ptr<CElementInstance> element);
    virtual bool KeepPendingChild(CElementInstance* /*element*/) { return false; }
    virtual void QueuePendingChildrenForRelease();
    virtual void OnPendingChildrenQueued() {}
    // Main thread only; elsewhere it logs and does nothing.
    virtual void ReleasePendingElements();
    virtual int32_t ReleaseElementInstance(CElementInstance* element);
    virtual uint64_t ReleaseAllChildren();
    size_t GetNumPendingChildren() const noexcept { return m_pending_children.size(); }
    size_t GetNumChildrenToRelease()
    {
        m_pending_release_lock.obtain();
        const size_t n = m_release_list.size();
        m_pending_release_lock.release();
        return n;
    }

    // --- hooks of the slot code ---
    virtual void OnSlotChanged(uint32_t /*index*/) {}
    virtual void NotifyHostSelector43() {}
    virtual int32_t OnSlotReleasing(uint32_t /*index*/) { return 0; }
    virtual int32_t OnSlotCleared(uint32_t /*index*/) { return 0; }
    // Window hooks: a derived chainer that hosts windows implements them and
    // answers with OnFloatingWindowCreated / OnFloatingWindowClosed. Here
    // floating windows are only recorded in the slots.
    virtual void NotifyWindowEvent(int32_t /*code*/, int32_t, int32_t, int32_t, int32_t, int32_t /*mode*/, int64_t,
                                   int64_t, const ChainerWindowRecord* /*record*/)
    {}
    virtual void NotifyWindowRecord(int32_t /*code*/, const ChainerWindowRecord& /*record*/) {}
    virtual void UpdateFloatingWindowRects(Rect* rect);
    virtual MISlotsContainer* GetSlotsContainer() const { return m_slots_container; }
    virtual void SetIdleRefreshEnabled(bool enabled) { m_idle_refresh_enabled = enabled ? 1 : 0; }
    virtual bool IsIdleRefreshEnabled() const { return m_idle_refresh_enabled != 0; }
    virtual void SetSlotsRefreshPending(bool pending) { m_slots_refresh_pending = pending ? 1 : 0; }
    virtual bool IsSlotsRefreshPending() const { return m_slots_refresh_pending != 0; }
    void SetChainerLabel(const char* label) { m_chainer_label = label ? label : ""; }
    uint32_t GetPresetLoadSource() const noexcept { return m_preset_load_source; }
    uint32_t GetExternalBufferIndex() const noexcept { return m_external_buffer_index; }

    // --- locks ---
    ThreadMutex& GetSlotLock() noexcept { return m_slot_lock; }
    ThreadMutex& GetLawLock() noexcept { return m_law_lock; }
    ThreadMutex& GetRackViewLock() noexcept { return m_rack_view_lock; }
    ThreadMutex& GetPendingReleaseLock() noexcept { return m_pending_release_lock; }

    // --- MIChainerCallbackHost: what the children's callback objects ask ---
    mvMorvaV14_0_83_84::cALGORITHM* GetChainerAlgorithm() override { return this; }
    mvMorvaV14_0_83_84::MCNativeProcessFunc* GetNativeProcessFunctionSet() override { return nullptr; }
    bool IsChildCallbackHandlingEnabled() override { return true; }
    void HandleChildNotifyHost16(int32_t, double) override {}
    void HandleChildNotifyHost17(int32_t) override {}
    void HandleChildNotifyHost18(int32_t) override {}
    bool HandleChildNotifyHost36(MCCallBackCommon*, int32_t, int32_t) override { return false; }
    void HandleChildNotifyHost43(int32_t) override {}
    int32_t HandleChildNotifyHost79(int32_t, int32_t, int64_t) override { return kNotOffered; }
    void HandleChildNotifyHost107(int64_t) override {}
    void HandleChildPassEventToHost(int32_t, mvMorvaV14_0_83_84::PluginViewManager::MCEventData*, int64_t) override {}
    void HandleChildOpenGUIWindow(const char*, void*, CElementInstance*) override {}
    void HandleChildCloseGUIWindow(const char*, CElementInstance*) override {}
    void HandleChildNotifyHost97(int64_t, int64_t, CElementInstance*) override {}
    void HandleChildSetGUIWindowTitle(const char*, const char*, CElementInstance*) override {}
    bool IsPluginGUIDocked(CElementInstance* element) override;
    int32_t HandleChildHostCall(int64_t id, int64_t argument, CElementInstance* element, int32_t* answer) override;
    int32_t CallHostSelector37(bool value, int64_t unused) override;
    void RefreshFloatingWindows(int64_t, int64_t, MCCallBackCommon*) override;
    void ForwardToDelegate(int64_t) override {}
    // GetSlotSampleRate of the slot that holds the element; 0 for none.
    uint32_t GetElementSampleRate(CElementInstance* element) override
    {
        const uint32_t index = GetSlotIndexOfPlugin(element);
        return index < GetNumSlots() ? GetSlotSampleRate(index) : 0;
    }

    // --- menus (main thread; a popup answers with the chosen item's user value) ---
    using MCPopupMenu = mvMorvaV14_0_83_84::PluginViewManager::MCPopupMenu;
    using MCMenuItemInfo = mvMorvaV14_0_83_84::PluginViewManager::MCMenuItemInfo;
    static constexpr uint16_t kPluginListCommandID = 5600;
    static constexpr uint32_t kPluginsPerSubMenu = 20;
    // 0, the popup's creation result, or kBadSlot / kBadArgument (no menu
    // shown) for a slot that names none or a GUI that does not exist.
    virtual int32_t ShowSlotPopupMenu(uint32_t index, const char* guiName);
    virtual int32_t ShowPasteMenu(uint32_t index, const char* guiName);
    virtual void BuildSlotContextMenu(uint32_t index, MCPopupMenu* menu);
    virtual void BuildPluginChooserMenu(uint32_t index, bool insert, MCPopupMenu* menu, int32_t listFlag);
    virtual void AddChildPluginMenuItem(CChainerElementType* type, MCPopupMenu* menu, uint32_t index, uint64_t value,
                                        bool insert, uint32_t usedSlots, uint16_t commandId);
    virtual void AddPluginListSubMenu(uint32_t index, MCPopupMenu* menu, const char* title, int32_t listFlag);
    virtual void AddMenuSeparator(MCPopupMenu* menu, uint16_t commandId);
    virtual uint16_t GetFirstPluginCommandID() const { return 5700; }
    // "Next", "Prev", "Setup A" on the "Primary" GUI; others do nothing.
    virtual void HandleMenuCommand(const char* command);
    // A popup's answer to the slot commands; values that name no command
    // (beyond 32 bits among them) do nothing.
    virtual void HandleSlotMenuValue(uint32_t index, uint64_t value);

    // --- child views and floating windows (main thread unless said) ---
    virtual void AttachChildNativeView(uint32_t index);
    virtual void HideAndDetachChildView(uint32_t index);
    virtual int32_t AlignChildViewRect(Rect& rect);
    virtual void GetSlotGUIRect(Rect& out, uint32_t index);
    virtual void RefreshGUIView(const char* guiName);
    virtual int32_t SetPluginViewerRectOffsets(const std::vector<Rect>& offsets);
    virtual int32_t SelectPluginViewerRectOffset(uint32_t index);
    virtual int32_t SetChainerWindowRect(const Rect& rect);
    Rect GetRequestedChainerWindowRect() const noexcept { return m_requested_chainer_window_rect; }
    Rect GetAppliedChainerWindowRect() const noexcept { return m_applied_chainer_window_rect; }
    int32_t OnGUICreated(mvMorvaV14_0_83_84::CStandardGUI_X* gui) override;
    virtual void ShowSlotGUI(uint32_t index, bool show);
    virtual void CloseOtherSlotGUIs(uint32_t keep);
    virtual void EmbedSlotGUI(uint32_t index);
    virtual void OpenSlotGUIInWindow(uint32_t index);
    virtual void SetSlotGUIEmbedded(bool embedded, uint32_t index);
    virtual bool IsSlotGUIDocked(uint32_t index, bool& forced);
    virtual bool IsSlotGUIForcedDocked(uint32_t /*index*/, bool& /*forced*/) { return false; }
    virtual uint32_t FindFirstShowingDockedSlot() const;
    virtual uint32_t FindFirstShownEmbeddedSlot() const;
    // The record a floating-window request for the slot carries.
    virtual ChainerWindowRecord MakeFloatingWindowRecord(uint32_t index, uint8_t showing);
    virtual void RequestFloatingWindow(const ChainerWindowRecord& record);
    // False for a slot without a child.
    virtual bool ShowFloatingWindow(uint32_t index, uint8_t showing);
    // The window host's answers; any thread. A window id that names no
    // window this chainer asked for changes nothing.
    virtual void OnFloatingWindowCreated(const ChainerWindowRecord& record);
    virtual void OnFloatingWindowClosed(const ChainerWindowRecord& record);
    virtual void CreateFloatingWindowGUI(uint32_t index);
    virtual int32_t OpenFloatingWindow(uint32_t index);
    virtual int32_t UpdateFloatingWindowRect(uint32_t index);
    virtual int32_t UpdateFloatingWindowState(uint32_t index, int32_t value, bool flag);
    virtual int32_t UpdateFloatingWindowInfo(uint32_t index);
    // Main thread only; elsewhere they log and change nothing.
    virtual int32_t DestroyFloatingWindow(uint32_t index, bool byId);
    virtual int32_t DestroyFloatingWindowSystem(const ChainerWindowRecord& record);
    virtual void RequestWindowUpdate(int32_t value);
    virtual void NotifyAdditionalGUIs();
    virtual int32_t CallHostSelector56(intptr_t a, intptr_t b);
    virtual void UpdateSlotsContainerState();
    void SetLinkGroupsEnabled(bool enabled) override;
    // Hooks: nothing here.
    virtual void PlaceEditorSlotView(uint32_t /*index*/) {}
    virtual void OnChainerWindowRectChanged() {}
    virtual void GetEditorViewRect(Rect& /*rect*/) {}
    virtual void OnGUIViewRefreshed() {}
    virtual void OnSlotGUIDockingChanged(bool /*docked*/, uint32_t /*index*/) {}
    virtual void OnFloatingWindowInfoSent(const ChainerWindowRecord& /*record*/, uint32_t /*index*/) {}
    virtual void OnOtherSlotGUIsClosed(uint32_t /*keep*/, bool /*closedAny*/) {}
    virtual int32_t GetChildViewAlignmentMode() const { return 0; }
    // True when the slot's child view lives in the chainer window, not in a floating one.
    virtual bool IsSlotChildViewEmbedded(uint32_t index) const;
    // The child-view area of the chainer window (top, left, bottom, right).
    Rect GetCurrentPluginViewerRectOffset() const noexcept;
    Rect GetChainerViewRect() const noexcept { return m_chainer_view_rect; }
    // The slot whose embedded view waits for the window's native view; -1 for none.
    int32_t GetPendingNativeViewSlot() const noexcept { return m_native_view_slot; }
    // Window hooks: nothing here.
    virtual void OnRightClickOutsideRack(int16_t /*x*/, int16_t /*y*/) {}
    virtual int32_t OnWindowKeyDown(const mvMorvaV14_0_83_84::PluginViewManager::MCEventData& /*event*/) { return 0; }
    // In the "Primary" GUI: true shows the child view in place of the slot rack, false the rack.
    virtual void ShowPluginViewer(bool show);

    // --- slot window synchronisation (periodic pass, main thread) ---
    // kWindowsPending when a window was closed or a slot brought in line.
    virtual int32_t UpdateSlotWindows();
    // 0, kCannotForceMeters, or the hooks' result.
    virtual int32_t HandleMeterRegister();
    virtual int32_t OnMeterRegistrationChanged(bool /*registered*/) { return 0; }
    virtual int32_t OnForcedMeterReadingChanged(bool /*forced*/) { return 0; }
    bool IsMeterRegistered() const noexcept { return m_meter_registered != 0; }

    // --- text commands, slot actions, rack state, child presets ---
    // Main thread, all of them. Slot indexes that name no slot of the list
    // are refused with kBadSlot and change nothing.
    using MCFourCC = mvMorvaV14_0_83_84::MCFourCC;
    static constexpr int32_t kBadSlot = -1;
    static constexpr int32_t kDefaultIdentity = mvMorvaV14_0_83_84::kDefaultIdentity;
    static constexpr int32_t kCommandOutOfRange = -19;
    // A command document or child preset file that YAML cannot read.
    static constexpr int32_t kYAMLError = mvMorvaV14_0_83_84::kYAMLError;
    static constexpr uint32_t kFirstPluginID = 100;
    static constexpr uint32_t kFirstInternalPlugin = 5900;
    static constexpr const char* kClipboardFileName = "Preset-Clipboard.yps";
    static constexpr const char* kInternalClipboardFileName = "InternalPresetClipboard.yps";
    // Bits of m_rack_options read here.
    static constexpr uint32_t kRackOptionPasting = 0x001;
    static constexpr uint32_t kRackOptionUndoDelete = 0x004;
    static constexpr uint32_t kRackOptionUndoEnable = 0x010;
    static constexpr uint32_t kRackOptionUndoPasteLoad = 0x040;
    static constexpr uint32_t kRackOptionUndoReplace = 0x080;
    static constexpr uint32_t kRackOptionUndoPasteChunk = 0x200;
    // ClearSlot keep bits: stored chunk and private data, 16-byte records,
    // status text, requested window record, quick-key contents.
    static constexpr uint32_t kKeepChunk = 0x01;
    static constexpr uint32_t kKeepRecords = 0x02;
    static constexpr uint32_t kKeepStatus = 0x04;
    static constexpr uint32_t kKeepWindow = 0x08;
    static constexpr uint32_t kKeepQuickKeys = 0x10;

    // Text commands: a YAML (or JSON) mapping keyed by "command". Never throws.
    int32_t HandleTextCommand(const YAML::Node& command) override;

    // Slot actions.
    // 0, kDefaultIdentity for a default identity; a plug-in without a type leaves the slot as it was.
    virtual int32_t AddChildPlugin(uint32_t index, const MCPluginUniqueID& identity, const ChunkDataStruct* chunk);
    virtual int32_t AddChildPluginOfType(uint32_t index, CChainerElementType* type);
    virtual void InsertElementAt(uint32_t index, CChainerElementType* type);
    virtual int32_t InsertAfterFirstChildPlugin(uint32_t index, uint32_t command);
    virtual int32_t InsertAfterFirstInternalPlugin(uint32_t index, uint32_t command);
    // keep: the kKeep* bits; the child goes to the pending list.
    virtual int32_t ClearSlot(uint32_t index, uint32_t keep);
    virtual int32_t RemoveChildPlugin(uint32_t index);
    int32_t RemoveChildPluginById(uint16_t id) { return RemoveChildPlugin(SlotIdToIndex(id)); }
    // to: the position before which the slot is placed (GetNumSlots for the end).
    virtual int32_t MoveChildPlugin(uint32_t from, uint32_t to);
    int32_t MoveChildPluginById(uint16_t from, uint16_t to)
    {
        return MoveChildPlugin(SlotIdToIndex(from), SlotIdToIndex(to));
    }
    virtual void MoveSlotUp(uint32_t index);
    virtual void MoveSlotDown(uint32_t index);
    virtual int32_t SwapSlots(uint32_t a, uint32_t b);
    virtual int32_t OnSlotsSwapped(uint32_t /*a*/, uint32_t /*b*/) { return 0; }
    virtual int32_t SwapSlotsAndUpdate(uint32_t a, uint32_t b);
    // -1 when no free slot lies in first..last.
    virtual int32_t MakeRoomAtSlot(uint32_t first, uint32_t last);
    virtual int32_t EnableChildPlugin(uint32_t index);
    virtual int32_t DisableChildPlugin(uint32_t index);
    virtual int32_t ToggleChildPluginEnabled(uint32_t index, uint8_t flag);
    int32_t ToggleChildPluginEnabledById(uint16_t id, uint8_t flag)
    {
        return ToggleChildPluginEnabled(SlotIdToIndex(id), flag);
    }
    virtual int32_t DoEnableChildPlugin(uint32_t index);
    virtual int32_t DoDisableChildPlugin(uint32_t index);
    virtual void HideChildPlugin(uint32_t index);
    using cALGORITHM::SetBypass;
    virtual void SetBypass(uint32_t index, bool bypass);
    virtual void ToggleBypass(uint32_t index);
    void ToggleBypassById(uint16_t id) { ToggleBypass(SlotIdToIndex(id)); }
    virtual void ToggleBypassWithUndo(uint32_t index);
    virtual void ApplyRackBypassToChild(int64_t unused, CElementInstance* element);
    virtual void SelectSlot(uint32_t index, bool open);
    void SelectSlotById(uint16_t id, bool open) { SelectSlot(SlotIdToIndex(id), open); }
    // mode 1: select, hide the GUI; 2: select, show it; other: deselect, hide.
    virtual void SelectSlotWithMode(uint32_t index, int32_t mode);
    virtual void SetSlotSelected(uint32_t index, bool select);
    virtual void OnSelectedSlotChanged(uint32_t /*index*/) {}
    virtual void MarkSelectedSlot(uint32_t index);
    // The first slot whose child carries the selection mark (its third flag); kNoSlot for none.
    virtual uint32_t GetSelectedSlotIndex() const;
    virtual bool HasSelectedSlot() const { return GetSelectedSlotIndex() != kNoSlot; }
    virtual void HandleSlotMenuCommand(uint32_t index, uint32_t command);
    virtual void SetUndoStepName(const mvMorvaV14_0_83_84::MCFixedString<63>& name, int32_t code);
    virtual void AddUndoEvent(const mvMorvaV14_0_83_84::MCFixedString<63>& name);

    // Rack state in the preset chunk.
    int32_t WriteAlgStateToXML(mvMorvaV14_0_83_84::XML::CXMLElement* state) override;
    int32_t WriteAlgStateToXMLNode(pugi::xml_node state) override;
    int32_t ReadAlgStateFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* state,
                                const mvMorvaV14_0_83_84::XML::CXMLElement* root, uint32_t setup) override;
    int32_t ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node root, uint32_t setup) override;
    virtual int32_t GetChunkWithoutChildData(uint32_t chunkId, MCStMemObj& out);
    virtual int32_t GetChildChunk();
    virtual int32_t GetChildXMLTree(uint32_t index, mvMorvaV14_0_83_84::XML::CXMLElement* root);
    virtual int32_t GetChildXMLDocument(uint32_t index, pugi::xml_document& document);
    virtual void GetChildPluginState(uint32_t index, CChainerElementType* type, ChunkDataStruct& out);
    virtual void SetSlotPluginWithChunk(uint32_t index, CChainerElementType* type, const ChunkDataStruct* chunk,
                                        uint8_t keepDisabled);
    virtual void SetPresetLoadSource(const mvMorvaV14_0_83_84::Preset::CPresetInfo& info);

    // Child preset files and clipboards (file names are plain names in the
    // presets manager's clipboard folder).
    virtual MCPluginUniqueID CopyChildPlugin(uint32_t index, const mvMorvaV14_0_83_84::MCFixedString<255>& fileName);
    MCPluginUniqueID CopyChildPluginById(uint16_t id, const mvMorvaV14_0_83_84::MCFixedString<255>& fileName);
    virtual void CopyChildPluginToClipboard(uint32_t index);
    // 0, the presets manager's or the file layer's error, or kYAMLError.
    virtual int32_t LoadChildPresetYAML(ChunkDataStruct& chunk, MCFourCC& genericType,
                                        const CSlotPrivateDataFactory* factory, SlotPrivateDataMap* privateData,
                                        const mvMorvaV14_0_83_84::MCFixedString<255>& fileName,
                                        pugi::xml_document* slotData);
    virtual void PasteChildPlugin(uint32_t index, const mvMorvaV14_0_83_84::MCFixedString<255>& fileName);
    virtual void PasteChildPluginFromClipboardFile(uint32_t index);
    virtual void PasteChildPluginFromInternalClipboard(uint32_t index);
    void PasteChildPluginFromInternalClipboardById(uint16_t id);
    virtual int32_t PasteChildPluginFromClipboard(uint32_t index);
    // mode 0 insert as a new child, 1 any use, 2 paste onto the slot's child.
    virtual bool CanPasteFromClipboard(int32_t mode, uint32_t index);
    virtual bool AcceptsPastedGenericType(MCFourCC /*genericType*/) { return true; }
    virtual bool AcceptsPastedChunk(uint32_t /*index*/, const ChunkDataStruct& /*chunk*/) { return true; }

protected:
    void BypassChangedSelf() override;

private:
    int32_t HandleTextCommandChecked(const YAML::Node& command);
    int32_t LoadPresetFromCommand(const YAML::Node& input);
    std::string WriteChildPresetYAML(cPluginSlot& slot, const ChunkDataStruct& chunk, MCFourCC genericType);
    // The GUIs learn that the active setup's preset changed.
    void BroadcastPresetModified();
    // The GUIs learn the active setup.
    void BroadcastSetupChanged();
    void SyncSelectedSlot() { m_selected_slot = GetSelectedSlotIndex(); }
    // Before the slots read their elements: every stored chunk and status emptied.
    void ClearStoredRackState();
    // A "slot" element's index; false (skip it) for one that names no slot.
    bool IsStateSlotIndex(int64_t index) const;
    // After: children that no longer match leave, the others are created or get their chunk again.
    void RebuildRackFromStoredChunks();

public:
    // --- end of text commands, slot actions, rack state, child presets ---

protected:
    virtual int32_t CreateSlotObjects() = 0;
    // Flips the external buffer index; the caller owns the returned chain.
    virtual BUFFER_HEADER* SwapCoefBuffer(uint8_t build) = 0;

    int32_t BuildSlotLayout() override { return CreateSlotObjects(); }
    int32_t InitChildComponents() override { return DiscoverChildComponents(); }
    void ReleaseChildInstances() override;
    int32_t ChangeSampleRateSelf() override;
    int32_t NoiseRatioChanged() override;
    int32_t ProcessMidiSelf(mvMorvaV14_0_83_84::mvMIDI::MorvaMidiEvent& event) override;
    BUFFER_HEADER* GetInitBufs() override;
    BUFFER_HEADER* GetUpdateAllBufs(int64_t a, int64_t b, int64_t c) override;
    int32_t DoPeriodicTasks(int64_t a, int64_t b, int64_t c) override;
    // The window-rectangle and slot-window passes of the periodic task.
    virtual int32_t ApplyChainerWindowRect(int64_t a, int64_t b, int64_t c);

    void SetSlotsContainer(MISlotsContainer* rack) noexcept { m_slots_container = rack; }
    // The rack's changes, main thread. Each takes the slot lock, then the
    // rack-view lock (a caller that holds the law lock takes the slot lock
    // before it), and tells the views; a slot that leaves is freed here. They
    // leave the slots' own index field to the caller.
    // position: before the slot there, the end for GetNumSlots(); the slot
    // put in, null for none.
    cPluginSlot* InsertSlot(uint32_t position, std::unique_ptr<cPluginSlot> slot);
    // to: the position in the list without the moved slot. 0 or kBadSlot.
    int32_t MoveSlot(uint32_t from, uint32_t to);
    // The old slot is freed. 0, or kBadSlot (the new slot is freed).
    int32_t ReplaceSlot(uint32_t index, std::unique_ptr<cPluginSlot> slot);
    // 0 or kBadSlot.
    int32_t RemoveSlot(uint32_t index);
    // kNoSlot for a slot not in the rack.
    uint32_t IndexOfSlot(const cPluginSlot* slot) const;
    // The slots in order, read-only as a list (their own operations stay open).
    const CSlotRack& Slots() const noexcept { return m_rack; }
    void SetExternalBufferIndex(uint32_t index) noexcept { m_external_buffer_index = index; }

    // True when the record buffer has room for one more child beside those
    // in the slots; a child that does not fit is refused.
    bool HasRecordRoomForChild(const CElementInstance* element);

    uint8_t m_window_update_requested = 0;
    // Guards the slot list (with the rack-view lock) and the slots' elements.
    ThreadMutex m_slot_lock;
    ThreadMutex m_law_lock;
    uint8_t m_link_groups_enabled = 1;
    uint8_t m_discovery_registered = 0;
    std::set<uint32_t> m_scan_component_types;
    std::set<uint32_t> m_listed_component_types;
    uint32_t m_preset_load_source = 0;
    uint8_t m_chooser_option = 1;
    TypeList m_InternalPlugInTypeList;  // owned
    uint32_t m_external_buffer_index = 0;
    mvMorvaV14_0_83_84::MCFixedString<31> m_chainer_label;
    // Guards the slot list (with the slot lock) and the slots' window records.
    ThreadMutex m_rack_view_lock;
    uint8_t m_slots_refresh_pending = 1;
    uint8_t m_idle_refresh_enabled = 1;
    uint8_t m_native_processing_prepared = 0;
    uint8_t m_menu_item_option = 0;
    MISlotsContainer* m_slots_container = nullptr;  // not owned
    Rect m_chainer_view_rect;
    Rect m_applied_chainer_window_rect;
    Rect m_requested_chainer_window_rect;
    uint8_t m_chainer_option = 0;
    uint8_t m_write_child_data = 1;
    uint8_t m_child_gui_resize_supported = 1;
    uint8_t m_rack_mute = 0;
    uint8_t m_meter_registered = 0;
    uint8_t m_meter_registration_forced = 0;
    uint32_t m_chooser_layout = 1;
    std::vector<Rect> m_viewer_rect_offsets;
    int16_t m_current_viewer_offset[4] = {1, 0, 0, 0};
    uint8_t m_keep_state_on_replace = 0;
    ElementList m_pending_children;  // main thread only
    ThreadMutex m_pending_release_lock;
    ElementList m_release_list;  // under the pending-release lock
    uint32_t m_rack_options = 0xEDE;
    int32_t m_native_view_slot = -1;
    uint32_t m_selected_slot = kNoSlot;  // kept by the slot actions

private:
    // The rack's view for the slots container: its records are rebuilt.
    class SlotsContainerView final : public MISlotRackView {
    public:
        explicit SlotsContainerView(DynamicChainerBaseAlg& chainer) noexcept : m_chainer(chainer) {}
        void OnSlotLeaving(const cPluginSlot& slot) override;
        void OnSlotsMoved() override;

    private:
        DynamicChainerBaseAlg& m_chainer;
    };

    // Changed only through its own operations; they take the slot lock and
    // the rack-view lock.
    CSlotRack m_rack{m_slot_lock, m_rack_view_lock};
    SlotsContainerView m_slots_container_view{*this};

    void UnregisterFromDiscovery();
    // Releases and deletes elements that no slot and no record holds any more.
    void DestroyElements(ElementList& elements, bool closeWindows);
    // Leaves elements loaded for good: the process thread never came back
    // from a chain that runs them, so unloading them could pull code from
    // under it.
    static void AbandonElements(ElementList& elements);

public:
    // A child as log lines name it: its component name and module path.
    static std::string DescribeChild(const CElementInstance* element);
};
