#pragma once
// Artist_Editor2Alg: the artist chainer with its editor, between the artist
// chainer and the product. The editor defines the product's own controls
// (dynamic controls on template parameters), connects them to the children
// through the law tables and keeps them in the rack state. Its window and
// its discovery of older-interface children run only with the editor
// enabled, a construction-time setting that is off by default.
// Main thread unless marked.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "artist/ArtistChainerBaseAlg.h"
#include "editor/Artist2EditorViewHost.h"
#include "editor/DrawLinkLawGraph.h"
#include "framework/MCAutomationControl.h"
#include "platform/morvalib/MCStPath.h"

class Artist_Editor2SecondaryGUI;
class CEditorTemplateControl;
class CArtist2SlotsContainer;
class CArtist2Graph;

// A real value held in a signed 16-bit integer, truncated toward zero; 0 for NaN.
inline int16_t TruncatedToShort(double v) noexcept
{
    if (!(v == v))
        return 0;
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// One product control defined in the editor; copied by value. The record owns
// neither its GUI control (the secondary window's) nor its automation control
// (the editor's automation list).

struct DynamicControlData {
    int32_t ParamID = -1;
    uint32_t ControlType = 1;  // 0 toggle, 1 text knob, 2 rotation knob, 100 meter
    float ControlPosition[2] = {0.0f, 0.0f};
    mvMorvaV14_0_83_84::MCFixedString<63> ControlName;
    CEditorTemplateControl* Control = nullptr;
    mvMorvaV14_0_83_84::MCAutomationControl* AutomationControl = nullptr;
};

// One line of the window's wiring view: from a product control to the slot
// its law drives.
struct ConnectionLine {
    static constexpr float kNoTarget = -100.0f;
    uint32_t slot = 0;
    float start[2] = {0.0f, 0.0f};              // centre of the source control
    float target[2] = {0.0f, 0.0f};             // where on the child's view the law was made
    float end[2] = {0.0f, 0.0f};                // centre of the slot's block plus the editor origin
    CEditorTemplateControl* control = nullptr;  // the window's; not owned
    mvMorvaV14_0_83_84::MCRGBAColor colour{0, 255, 255, 255};
};

class Artist_Editor2Alg : public ArtistChainerBaseAlg, public Artist2GraphEditor {
public:
    static constexpr const char* kTemplateParamPrefix = "PARAM_TEMPLATE_CONTROL";
    static constexpr size_t kTemplatePrefixLength = 22;
    static constexpr int32_t kFirstTemplateParam = 31;
    static constexpr int32_t kLastTemplateParam = 270;
    static constexpr uint32_t kToggleControl = 0;
    static constexpr uint32_t kMeterControl = 100;
    static constexpr double kNoResetValue = -1000.0;
    static constexpr const char* kNoControl = "NO CONTROL";
    // Product controls the editor reads and drives.
    static constexpr int32_t kGraphModeControl = 4;
    static constexpr int32_t kGraphSourceControl = 5;
    static constexpr int32_t kEditorScrollXControl = 23;
    static constexpr int32_t kCurveResetControl = 25;
    static constexpr int32_t kScanModeControl = 26;
    static constexpr int32_t kDefaultGraphControl = 30;
    static constexpr int32_t kBypassTarget = -99;
    static constexpr const char* kBypassTargetName = "Slot Bypass";
    static constexpr const char* kWindowTitlePrefix = "ZaduriRudodo2";
    static constexpr uint16_t kSecondaryGUIXMLId = 1002;
    // Law menu entries: base id plus the law's index in its table plus 1.
    static constexpr int32_t kMenuEditLinkLaw = 100;
    static constexpr int32_t kMenuCopyLinkLaw = 1100;
    static constexpr int32_t kMenuPasteLinkLaw = 2100;
    static constexpr int32_t kMenuDeleteLinkLaw = 3100;
    static constexpr int32_t kMenuLinkByRealValue = 4100;
    static constexpr int32_t kMenuLinkByStateValue = 5100;
    static constexpr int32_t kMenuEditPresetLaw = 6100;
    static constexpr int32_t kMenuDeletePresetLaw = 7100;
    static constexpr int32_t kMenuReadTargetOnPresetLoad = 8100;
    static constexpr int32_t kNoDynamicControl = -3515;

    Artist_Editor2Alg(const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                      mvMorvaV14_0_83_84::MTResContainerType* resources, bool editorEnabled = false);
    ~Artist_Editor2Alg() override;

    bool IsEditorEnabled() const noexcept { return EditorEnabled; }

    // --- dynamic controls and template parameters ---
    virtual int32_t FindFreeTemplateParam();
    virtual bool IsTemplateParam(int32_t param) const;
    virtual void RegisterDynamicControl(DynamicControlData& record, int32_t automationIndex);
    virtual void MakeMeterParam(int32_t param, uint32_t controlType);
    virtual int32_t GetEditorScrollX();
    virtual void MakeToggleDisplayFunction(int32_t param);
    // An empty list gives "Off", "On".
    virtual void SetToggleValues(int32_t param, const std::vector<std::string>& names);
    virtual void DeleteDynamicControl(CEditorTemplateControl* control);
    const std::vector<DynamicControlData>& GetDynamicControls() const noexcept { return DynamicControls; }
    size_t GetNumAutomationControls() const noexcept { return m_automation_controls.size(); }
    bool IsMeterParam(int32_t param) const { return m_meter_params.count(param) != 0; }
    // The graph of the editor shows the law of this source in this slot.
    virtual void ShowControlInGraph(int32_t source, int32_t slot);

    // --- editor state (both back-ends write and read the same content) ---
    int32_t WriteAlgStateToXMLNode(pugi::xml_node state) override;
    int32_t ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node root, uint32_t setup) override;
    int32_t WriteAlgStateToXML(mvMorvaV14_0_83_84::XML::CXMLElement* state) override;
    int32_t ReadAlgStateFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* state,
                                const mvMorvaV14_0_83_84::XML::CXMLElement* root, uint32_t setup) override;
    virtual int32_t ReadEditorState(pugi::xml_node state, bool legacyNumbers, uint32_t setup);
    virtual int32_t WriteEditorState(pugi::xml_node state);

    const mvMorvaV14_0_83_84::MCFixedStringBase& GetCurrentControlInEdit() const noexcept
    {
        return CurrentControlInEdit;
    }
    int32_t GetCurrentSlotInEdit() const noexcept { return CurrentSlotInEdit; }
    int32_t GetHighestTemplateParam() const noexcept { return HighestTemplateParam; }
    void SetEditorOrigin(float x, float y) noexcept
    {
        EditorOrigin[0] = x;
        EditorOrigin[1] = y;
    }

    // --- control changes and the law in the graph ---
    static constexpr int32_t kSensitivitySource = 16;
    static constexpr int32_t kSensitivityLedControl = 15;
    static constexpr int32_t kRackScrollXControl = 8;
    static constexpr int32_t kRackScrollYControl = 9;
    static constexpr const char* kNoControlAlertTitle = "No control assigned";
    enum class EAxis { kX, kY, kOther };
    // A vertex of the graph parameter's markers, in the 0..1000 square.
    struct GraphVertex {
        double x = 0.0;
        double y = 0.0;
        bool locked = false;
        bool deletable = true;
    };
    BUFFER_HEADER* ControlChangedSelf(size_t index) override;
    // With the editor on, the graph shows its law again first.
    BUFFER_HEADER* GetUpdateAllBufs(int64_t a, int64_t b, int64_t c) override;
    // The graph parameter was edited in the window.
    int32_t ControlGraphChanged(size_t param);
    virtual void ShowLawInGraph(int32_t source, int32_t slot, mvMorvaV14_0_83_84::MCFixedString<127>& target);
    virtual void UpdateGraphTitle(int32_t source, int32_t slot, const char* target);
    virtual void UpdateGraphAxes(int32_t source, int32_t slot, const char* target);
    virtual void BuildAxisLabels(std::vector<DrawLinkLawGraph::Label>& labels, EAxis axis);
    virtual void SetGraphMarkers(const std::vector<std::pair<double, double>>& points);
    virtual void ApplyGraphEnvelope();
    virtual void BuildPointLabels(MCArtistChainerLinkLaw& law);
    virtual void RescaleTargetRealValues(MCArtistChainerLinkLaw& law, double low, double high);
    // The graph's vertices as the user left them; ControlGraphChanged of the
    // graph parameter writes them into the law.
    std::vector<GraphVertex>& GetGraphVertices() noexcept { return GraphVertices; }
    double GetTargetRangeMin() const noexcept { return TargetRangeMin; }
    double GetTargetRangeMax() const noexcept { return TargetRangeMax; }
    void GetLawPoint(double source, double target, double& x, double& y) override;
    void StorePresetLawState(uint32_t state) override { StorePresetLawState(static_cast<int32_t>(state)); }
    void SetSourceRangeMin(double value) override;
    void SetSourceRangeMax(double value) override;
    void SetTargetRangeMin(double value) override;
    void SetTargetRangeMax(double value) override;
    bool IsGraphSourceToggle() const override;
    std::vector<Vertex> GetVertices() const override;
    void VerticesEdited(const std::vector<Vertex>& vertices) override;
    virtual void NameTemplateParam(int32_t param, const char* name);
    virtual void ResetTemplateParamName(int32_t param);
    virtual int32_t SetGUISize(const char* name, uint16_t width, uint16_t height);
    std::pair<uint16_t, uint16_t> GetSecondaryGUISize() const noexcept
    {
        return {SecondaryGUISize[0], SecondaryGUISize[1]};
    }
    void UpdateUpDownShifts() override;
    // --- end of control changes and the law in the graph ---

    // --- set-up, window and discovery ---
    // "Artist_Editor2SecondaryGUI" makes the editor's window; other names go
    // to the chainer. The caller takes the GUI.
    mvMorvaV14_0_83_84::CStandardGUI_X* CreateGUI(mvMorvaV14_0_83_84::MTResContainerType* guiResources,
                                                  const char* name) override;
    virtual void CreateSecondaryGUI();
    virtual int32_t OpenSecondaryGUI();
    // The editor's window while the GUI map holds it; null once it is gone,
    // and then no record keeps a control of it.
    virtual Artist_Editor2SecondaryGUI* GetSecondaryGUI();
    void BuildIORouting() override;
    int32_t DiscoverChildComponents() override;
    virtual void BuildAvailableTypes(uint32_t mode);
    const std::vector<CChainerElementType*>& GetAvailableTypes() const noexcept { return AvailableTypes; }
    uint32_t GetScanMode() const noexcept { return ScanMode; }
    int32_t GetUpDownSamplingState() const noexcept { return UpDownSamplingState; }
    // Takes the slot out with its laws; the removed slot and its child are released.
    int32_t RemoveChildPlugin(uint32_t index) override;
    // The editor's slot-layout adjustments and its update after a wiring
    // change (the slot commands below).
    virtual void WireFirstSlot();
    virtual void WireOutputsThrough();
    virtual void SortSlotsByInputs();
    virtual int32_t CountHiddenSlots();

    // --- scan mode, slot commands and wiring ---
    static constexpr int32_t kDelayRateCommandBase = 1000;
    static constexpr int32_t kDelayRateRows = 7;
    static constexpr const char* kBypassSlotKey = "Bypass";
    static constexpr const char* kDelaySlotKey = "Delay";
    // The mode already set changes nothing.
    virtual void SetScanMode(uint32_t mode);
    void ShowSlotGUI(uint32_t index, bool show) override;
    // From the secondary window: a new slot before the hidden utility slots,
    // filled by the chooser; 0, or the chooser's result with no slot left behind.
    int32_t ShowPasteMenu(uint32_t index, const char* guiName) override;
    int32_t AddChildPlugin(uint32_t index, const MCPluginUniqueID& identity, const ChunkDataStruct* chunk) override;
    int32_t AddChildPluginOfType(uint32_t index, CChainerElementType* type) override;
    void HandleSlotMenuCommand(uint32_t index, uint32_t command) override;
    // A child of the type in place of the slot's; refused with the alert when
    // the channel counts differ, and a missing type changes nothing. 0.
    virtual int32_t ReplaceSlotPlugin(uint32_t index, CChainerElementType* type);
    // The delay value for one rate row of the delay utility in the slot,
    // typed into a text box.
    virtual void OpenDelayValueEntry(uint32_t index, int32_t row);
    struct DelayValueEntry {
        uint32_t slot = 0;
        int32_t row = 0;
    };
    struct TextBoxResult {
        bool final = true;
        int32_t kind = 3;  // 3 and 4: a text was entered
        std::string text;
    };
    // The text box's completion: takes the result and the entry when final.
    static void ApplyDelayValueEntry(std::unique_ptr<TextBoxResult>& result, Artist_Editor2Alg* alg,
                                     std::unique_ptr<DelayValueEntry>& entry);
    // The rate name of a row of the delay-rate menu; null beyond the rows.
    virtual const char* GetDelayRateName(int32_t row) const;
    int32_t GetMarkedBypassSlot() const noexcept { return MarkedBypassSlot; }
    int32_t GetMarkedDelaySlot() const noexcept { return MarkedDelaySlot; }
    // --- end of scan mode, slot commands and wiring ---

    // --- law commands ---
    virtual void BuildLinkLawMenu(const CEditorTemplateControl* control,
                                  mvMorvaV14_0_83_84::PluginViewManager::MCPopupMenu* menu);
    // Runs a choice of the law menu: the entry id names the law by its index.
    virtual void HandleLinkLawMenuChoice(int32_t id);
    virtual int32_t CreateLinkLaw(int32_t source, int32_t targetControl, float x, float y, int32_t slot);
    virtual int32_t CreatePresetLaw(int32_t source, int32_t slot);
    virtual void CopyLinkLaw(int32_t slot, const char* name);
    virtual void PasteLinkLawCurve(int32_t slot, const char* name);
    virtual void DeleteLinkLaw(int32_t slot, const char* name);
    virtual void SetLinkMode(int32_t slot, const char* name, int32_t mode);
    virtual void ToggleReadTargetOnPresetLoad(int32_t slot, const char* name);
    virtual void DeletePresetLaw(int32_t source, int32_t slot);
    virtual int32_t AddMeterLaw(int32_t control, int32_t slot, int32_t meter, int32_t childMeter, const char* name);
    virtual void RemoveMeterLawsOfControl(const CEditorTemplateControl* control);
    virtual int32_t FindDynamicControlByParam(int32_t param, DynamicControlData& out) const;
    // The child control under a point of the window in the selected slot's view; -1 for none.
    virtual int32_t GetChildControlAtPoint(float x, float y);
    // Stores the slot's current chunk as the preset of one state of the preset law in the graph.
    virtual void StorePresetLawState(int32_t state);
    // The point of the law in edit for a source and a target value; (0, 0) without one.
    virtual std::pair<double, double> GetLawPoint(double sourceReal, double targetReal);
    void ResetLawCurveInEdit() override;
    virtual std::vector<std::pair<double, double>> GetLawPoints(const MCArtistChainerLinkLaw& law) const;
    virtual void AttachLawsToControls();
    const MCArtistChainerLinkLaw* GetCopiedLinkLaw() const noexcept { return CopiedLinkLaw; }

    // --- slot menus and pin connections ---
    static constexpr int32_t kChainerOutputsTarget = 9002;
    static constexpr int32_t kNoFreeSummerInput = -4005;
    static constexpr uint64_t kInternalUtilityBase = 5900;
    // 0, or kNoFreeSummerInput (with the alert) when a summer has no free input.
    virtual int32_t ConnectPins(int32_t source, int32_t channel, int32_t target, int32_t index, bool pairing);
    virtual int32_t ConnectSlotPins(int32_t source, int32_t channel, int32_t target, int32_t index, bool pairing);
    // slot kChainerOutputsTarget: the summer of the output given as third argument.
    virtual void DisconnectSlotInput(int32_t slot, int32_t input, int32_t output);
    virtual int32_t InsertSlotIntoConnections(int32_t existing, int32_t added, bool before);
    // False when the output's summer has no such input.
    virtual bool GetSummerInput(uint32_t output, uint32_t input, ArtistInput& out);
    void BuildSlotContextMenu(uint32_t index, MCPopupMenu* menu) override;
    void BuildPluginChooserMenu(uint32_t index, bool insert, MCPopupMenu* menu, int32_t listFlag) override;
    virtual void BuildDelaySampleRateMenu(MCPopupMenu* menu);
    // After the wiring changed: the slot order, the routing and the window.
    virtual void UpdateAfterWiringChange();

    // --- menu commands ---
    void HandleMenuCommand(const char* command) override;
    virtual int32_t ConvertPresetLayout();

    // --- generated GUI and parameter files ---
    static constexpr const char* kGeneratedGuiSuffix = "_Generated_Gui";
    static constexpr const char* kGeneratedParamSuffix = "_Generated_Param";
    // The generate menu over the editor's window and the file it chose; 0
    // when a file was written, or nothing was chosen (the menu or the
    // dialog closed); a file error otherwise. Needs the editor's window.
    virtual int32_t GenerateFiles();
    // The save dialog: on confirmation the chosen path replaces out (a chosen
    // folder receives the default name made safe for a file name).
    virtual void ChooseGeneratedFile(const char* defaultName, mvMorvaV14_0_83_84::FM::MCStPath& out);
    virtual int32_t WriteGeneratedParamXML(const mvMorvaV14_0_83_84::FM::MCStPath& path);
    virtual int32_t WriteGeneratedGuiXML(const mvMorvaV14_0_83_84::FM::MCStPath& path);

    // --- the editor's window: its custom controls, views and lines ---
    using GraphDrawFactory = mvMorvaV14_0_83_84::MCGraphDataBase* (*)(mvMorvaV14_0_83_84::RM::MCResContainer*);
    static constexpr int32_t kViewModeControl = 4;
    static constexpr int32_t kPairingControl = 27;
    static constexpr mvMorvaV14_0_83_84::MCRGBAColor kMeterLineColour{0, 255, 0, 255};
    static constexpr mvMorvaV14_0_83_84::MCRGBAColor kLawLineColour{0, 255, 255, 255};
    // "SlotsContainer": the editor's slot rack, which becomes the chainer's
    // rack view; "ArtistGraph": the link-law graph; none for other classes.
    std::unique_ptr<mvMorvaV14_0_83_84::CDrawable> CreateCustomControl(mvMorvaV14_0_83_84::CStandardGUI_X* parent,
                                                                       const char* type) override;
    void PlaceEditorSlotView(uint32_t index) override;
    // Sets "DrawLinkLawGraph"; an entry already there is replaced.
    virtual void RegisterGraphDrawCallbacks(std::map<std::string, GraphDrawFactory>& callbacks);
    virtual void SetDynamicControlName(CEditorTemplateControl* control);
    virtual void SetDynamicControlPosition(CEditorTemplateControl* control, float x, float y);
    // The reset-value dialog; a cancel changes nothing.
    virtual void AskResetValue(int32_t param);
    virtual void SetViewMode(int32_t mode);
    virtual void ApplySlotRackScroll();
    // The artist chainer's, then the dynamic controls and their window controls go.
    void RebuildSlotMap() override;
    virtual void RebuildConnectionLines(std::vector<ConnectionLine>& lines);
    // source: the index of the window's control the line started from.
    virtual int32_t CreateSensitivityLaw(int32_t source, int32_t childControl, float x, float y, bool create);
    virtual void RemoveSensitivityLaw(bool whole);
    // A meter of the slot's child chosen from a menu becomes a meter law of
    // the source parameter; 0, or the child's error.
    virtual int32_t ChooseMeterForControl(int32_t source, int32_t param, int32_t slot);
    // The slots and wiring as the editor's slot rack asks for them; lives as
    // long as the editor.
    Artist2WiringEditor* GetWiringEditor();
    CArtist2SlotsContainer* GetEditorSlotsView() const noexcept { return EditorSlotsView; }
    // The window that held the rack is going: nothing keeps the rack.
    void ForgetSlotRack(const CArtist2SlotsContainer* rack);
    // Every slot view is marked to rebuild its blocks at its next drawing
    // (after the slots changed); the rack itself has them drop their blocks
    // before a slot goes.
    void MarkSlotViewsForUpdate();
    mvMorvaV14_0_83_84::MCPoint2D<float> GetEditorOrigin() const noexcept
    {
        return mvMorvaV14_0_83_84::MCPoint2D<float>(EditorOrigin[0], EditorOrigin[1]);
    }

protected:
    // Alerts show over the secondary window and are skipped without it.
    void ShowEditorAlert(const char* title, const char* message);
    void RefreshSecondaryGUI();
    // The window's controls are gone: the records and laws let go of them.
    void ForgetWindowControls();
    int32_t ChangeSampleRateSelf() override;
    // The GUI control of a product control, looked up by its name in the window.
    CEditorTemplateControl* FindControlOfParam(int32_t param);
    bool IsToggleParam(int32_t param) const;
    void ResetGraphToDefault();
    void ReadDynamicControl(pugi::xml_node node, bool legacyNumbers);
    bool IsSummingSlot(const cPluginSlot& slot) const;
    cPluginSlot* SummerOfOutput(uint32_t output) const;
    void WriteDynamicControl(pugi::xml_node parent, const DynamicControlData& record);

    std::vector<DynamicControlData> DynamicControls;
    MCArtistChainerLinkLaw* CopiedLinkLaw = nullptr;  // in the link-law table; not owned
    mvMorvaV14_0_83_84::MCFixedString<127> CurrentControlInEdit{kNoControl};
    float EditorOrigin[2] = {0.0f, 0.0f};
    int32_t CurrentSlotInEdit = 0;
    int32_t HighestTemplateParam = 30;
    double PreviousViewMode = 0.0;
    bool NoControlAlertPending = false;
    int32_t MarkedBypassSlot = -1;
    int32_t MarkedDelaySlot = -1;
    Artist_Editor2SecondaryGUI* SecondaryGUI = nullptr;  // owned by the GUI map
    CArtist2SlotsContainer* EditorSlotsView = nullptr;
    // Every slot view made by CreateCustomControl that still exists (not owned).
    std::vector<CArtist2SlotsContainer*> m_slot_views;
    double TargetRangeMin = 0.0;
    double TargetRangeMax = 0.0;
    std::vector<CChainerElementType*> AvailableTypes;  // not owned
    uint32_t ScanMode = 0;
    uint8_t CountedInOlderDiscovery = 0;
    int32_t HiddenSlotCount = -1;
    int32_t UpDownSamplingState = 1;
    uint16_t SecondaryGUISize[2] = {0, 0};
    std::vector<GraphVertex> GraphVertices;  // the graph parameter's markers
    bool EditorEnabled = false;

private:
    int32_t DiscoverOlderInterfaceChildren();
    void LeaveOlderInterfaceDiscovery();

    // The automation controls of the dynamic controls, by automation index.
    std::vector<std::unique_ptr<mvMorvaV14_0_83_84::MCAutomationControl>> m_automation_controls;
    // The host may keep the title it was given: it lives with the instance.
    mvMorvaV14_0_83_84::MCFixedString<255> m_window_title;
    std::unique_ptr<Artist2WiringEditor> m_wiring_editor;
    // Template parameters made meters: parameter index to meter index.
    std::map<int32_t, uint32_t> m_meter_params;
};
