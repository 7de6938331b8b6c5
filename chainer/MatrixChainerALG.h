#pragma once
// MatrixChainerALG: the chainer with a routing matrix. Every port of the
// chainer (main inputs, then side-chain inputs; outputs) is a port record of
// the framework that carries the channel at which the chainer numbered it,
// or the offset at which a host chainer placed it.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chainer/DynamicChainerBaseAlg.h"
#include "platform/morvalib/MCStPath.h"

// The class of a sample rate for the per-rate tables: 0 up to 44100, 1 up to
// 48000, 2 up to 88200, 3 up to 96000, 4 up to 176000, 5 up to 192000, 7 above.
int SampleRateClassIndex(double rate) noexcept;

// VST3 element types live above the chainer: the module that links them
// registers how to make one (RegisterVST3Elements). Main thread.
using VST3PluginTypeFactory = CChainerElementType* (*)(const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                                                       mvMorvaV14_0_83_84::ExecCallBackType hostCallback,
                                                       int64_t refcon);
// Returns the previous factory.
VST3PluginTypeFactory SetVST3PluginTypeFactory(VST3PluginTypeFactory factory) noexcept;

class MatrixChainerALG : public DynamicChainerBaseAlg {
public:
    // The port counts come from the component's channel layout.
    MatrixChainerALG(const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                     mvMorvaV14_0_83_84::MTResContainerType* resources);
    ~MatrixChainerALG() override;

    // 0, or -1 (nothing changes) for a port index at or above the port count.
    int32_t SetChainerInputsOffset(int32_t offset, uint32_t port) override;
    int32_t SetChainerOutputsOffset(int32_t offset, uint32_t port) override;
    int32_t SetChainerSideChainOffset(int32_t offset, uint32_t port) override;

    // The framework's input count holds the main inputs only; the side-chain
    // inputs come after them.
    uint32_t GetChainerMainInputsCount() const override { return GetNumInputs(); }
    // Input port i gets channel i, the outputs continue the count; every
    // port's second word becomes 16.
    virtual void UpdateIOPorts();

    // Headless: the "Open" dialog takes the next answer of the dialog queue.
    // True and the path when a file was chosen.
    virtual bool BrowseForFile(mvMorvaV14_0_83_84::FM::MCStPath& path);
    // 0 when a file was chosen, kDialogCancelled (-2) otherwise; the path is
    // dropped.
    virtual int32_t AskForFile();

    static constexpr uint32_t kFixedSlotCount = 88;
    static constexpr uint32_t kMatrixSize = 40;

    // A family child becomes the family's own element type; other kinds
    // (VST3) have no type in this build.
    CChainerElementType* CreatePluginTypeForComponent(const MorvaComponentInfo& info, ExecCallBackType hostCallback,
                                                      int64_t refcon) override;
    // The registered matrix chainer window when there is one, else the framework's GUI.
    mvMorvaV14_0_83_84::CStandardGUI_X* CreateGUI(mvMorvaV14_0_83_84::MTResContainerType* guiResources,
                                                  const char* name) override;
    virtual cPluginSlot* GetSlotIfValid(uint32_t index) const
    {
        return index < GetNumSlots() ? GetSlot(index) : nullptr;
    }

    // The channel space: chainer inputs, chainer outputs, then the matrix buses.
    virtual uint32_t GetMatrixSize() const { return m_matrix_size; }
    virtual int32_t GetRateFactor() const { return m_rate_factor; }
    uint32_t GetChannelSpaceSize() const { return GetChainerNumInputs() + GetChainerNumOutputs() + GetMatrixSize(); }
    // The bus count the process code is told: the matrix size, or more when
    // the last process records name channels past it (a utility element's
    // record counts its nominal channels from 0).
    uint32_t GetProcessBusCount() const;
    // The largest channel space the chainer describes; a record naming more
    // is left out of it (and refused by the process code).
    static constexpr uint32_t kMaxChannelSpace = 1024;
    // How many times the slot's element runs at half the chainer's rate; 0
    // here (the artist chainer's up/down sampling sets it).
    virtual uint32_t GetSlotRateShift(uint32_t /*index*/) { return 0; }
    // Bus length, inputs, outputs, bus count, 0 and the bus offsets into
    // coefficients 1 .. M + 5; with build, also a buffer of them (sent by the
    // caller).
    virtual BUFFER_HEADER* SendRoutingCoefficients(bool build);
    virtual int32_t ApplyRackBypassToAllChildren();
    // A routing value from outside: -1 .. space size - 1 is kept, anything
    // else becomes -1 (not routed).
    int32_t ClampRoutingValue(int64_t value) const;

    // Slot navigation; indices are unsigned, kNoSlot (-1) for none.
    virtual uint32_t FindNextUsedSlot() const;
    virtual uint32_t FindPrevUsedSlot() const;
    virtual uint32_t FindNextInstantiatedSlot(uint32_t index) const;
    // The backward search also asks for at least one output.
    virtual uint32_t FindPrevInstantiatedSlot(uint32_t index) const;
    // Counted from the first hidden "MorvaSoundBuffSummer" slot (the slot
    // count when there is none); -1 outside the list.
    virtual uint32_t GetSlotIndexRelativeToSummer(int32_t offset) const;
    // Chains the used slots one after another: the first reads the chainer's
    // inputs, the last writes its outputs.
    virtual void UpdateSlotRouting();
    virtual void RemoveAllChildPlugins();
    virtual int32_t MapRoutingIndex(int32_t index) const { return index; }
    virtual int32_t GetRoutingValueOffset() const { return 2; }
    virtual bool IsMatrixOptionSet() const { return false; }
    virtual void OnBeforeSendBuffers() {}
    virtual void OnRackDoubleClick() {}

    // Routing menus (main thread). The popup is shown in the "Primary" GUI;
    // nothing happens while the routing menus are disabled.
    static constexpr uint16_t kFirstRoutingCommandID = 3500;
    static constexpr int32_t kFirstShownNumber = 1;
    void SetRoutingMenusEnabled(bool enabled) noexcept { m_routing_menus_enabled = enabled; }
    virtual bool IsRoutingMenusEnabled() const { return m_routing_menus_enabled; }
    // 0; kBadArgument (no menu) without the "Primary" GUI, kBadSlot for a
    // slot that names none; the popup's creation result otherwise.
    virtual int32_t ShowRoutingMenu(uint32_t index);
    virtual void BuildRoutingMenu(uint32_t index, MCPopupMenu* menu);
    virtual void BuildInputRoutingMenu(uint32_t index, MCPopupMenu* menu, uint32_t input, uint16_t commandId);
    virtual void BuildOutputRoutingMenu(uint32_t index, MCPopupMenu* menu, uint32_t output, uint16_t commandId);
    // False, and nothing changes, for a value below the offset or a slot
    // that names none; a value naming no connector of the slot changes no
    // routing.
    virtual bool ApplyRoutingChoice(uint32_t index, double value);
    virtual double GetParamValue(size_t index) const { return GetParamRealWorld(index); }
    // 2 per metered slot and 4; 0.
    virtual int32_t GetMeterCount(uint32_t& count) const;

    int32_t WriteAlgStateToXML(mvMorvaV14_0_83_84::XML::CXMLElement* state) override;
    int32_t WriteAlgStateToXMLNode(pugi::xml_node state) override;
    int32_t ReadAlgStateFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* state,
                                const mvMorvaV14_0_83_84::XML::CXMLElement* root, uint32_t setup) override;
    int32_t ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node root, uint32_t setup) override;
    virtual void WriteRoutingTableXML(mvMorvaV14_0_83_84::XML::CXMLElement* state);
    virtual void WriteRoutingTablePugi(pugi::xml_node state);

protected:
    BUFFER_HEADER* ControlChangedSelf(size_t index) override;
    int32_t InitIOStreams() override;
    // kFixedSlotCount empty slots.
    int32_t CreateSlotObjects() override;
    // The slots, then one record buffer of kFixedSlotCount records in each
    // of the external buffers 1 and 2.
    int32_t BuildSlotLayout() override;
    BUFFER_HEADER* SwapCoefBuffer(uint8_t build) override;
    // The start-up block, the routing coefficients and the records; the
    // entry drops what these return, so they send their buffers themselves.
    BUFFER_HEADER* GetInitBufs() override;
    BUFFER_HEADER* GetUpdateAllBufs(int64_t a, int64_t b, int64_t c) override;
    BUFFER_HEADER* PrepareProcessBuffers(uint8_t withoutChildren) override;

    int32_t m_metered_slot_count = 0;
    uint32_t m_matrix_size = kMatrixSize;
    uint32_t m_bus_length = 512;
    uint32_t m_bus_length_divisor = 1;
    int32_t m_rate_factor = 1;
    int32_t m_resampling_buffer_index = -1;
    bool m_routing_menus_enabled = false;
    // One past the highest channel any process record names.
    uint32_t m_record_channels = 0;
    // Slots whose record did not fit the channel space, logged once each.
    std::set<std::pair<size_t, std::string>> m_logged_refusals;
};
