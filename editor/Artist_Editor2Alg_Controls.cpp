// The editor's own product controls, the law shown in the link-law graph,
// the graph's edits written back into that law, and the naming of template
// parameters. Main thread; no chainer lock is taken here.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2SecondaryGUI.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr const char* kNoControlAlertText =
    "No control assigned to edit graph.\nPlease assign control using right-click menu.";
// Markers and curve points live in a square of this side on both axes, while laws store state
// numbers. A state s of n states sits at s * 1000 / (n - 1), and an edit is turned back with the
// inverse.
constexpr double kGraphSide = 1000.0;
// Stands in when the law table reports 0 states for a target. The spread is then 1000, equal to
// the graph's side, so target values and graph heights are the same numbers.
constexpr double kStatelessTargetStates = 1001.0;

// Text beyond the 63 characters that fit the buffer is cut, not overrun.
std::string Fixed(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A divisor of the spread over n states: one state has no spread, and its
// only point sits at 0 whatever the divisor.
double Spread(double n) noexcept { return n > 1.0 ? n - 1.0 : 1.0; }

// The name of a preset stored for one state of a preset law: the child's
// own preset name in its chunk, or "Get Current Preset" while nothing is
// stored or the chunk does not name its preset.
DrawLinkLawGraph::Name StoredPresetName(const ChunkDataStruct& chunk)
{
    constexpr const char* kNothingStored = "Get Current Preset";
    // An empty chunk is an ordinary case, a state that has no preset yet, so it is settled before
    // any parsing.
    if (chunk.fChunk.IsEmpty())
        return DrawLinkLawGraph::Name(kNothingStored);
    pugi::xml_document doc;
    if (PugiXML::read_xml_from_mem_obj(doc, chunk.fChunk) != PugiXML::kXMLOk)
        return DrawLinkLawGraph::Name(kNothingStored);
    // pugixml returns null nodes and a null attribute for whatever is missing, so the chain needs
    // no check at each step; only the final attribute is tested.
    const pugi::xml_attribute name = doc.child("PresetChunkXMLTree").child("Preset").attribute("Name");
    return DrawLinkLawGraph::Name(name ? name.value() : kNothingStored);
}

}  // namespace

// --- helpers over the parameter table ---

namespace {

// States run from 0 to this count minus 1, which is why the callers divide by the count minus 1. A
// toggle has its own number of states; other scales share the fixed continuous range.
double NumStates(const sCONTROL_PARAM& p) noexcept
{
    return p.GetScale() == MCParam_Base::EScale::kToggle ? static_cast<double>(p.GetScaleToggle())
                                                         : MCParam_Base::kContinuousMaxState + 1.0;
}

}  // namespace

// --- control changes ---

Artist_Editor2Alg::BUFFER_HEADER* Artist_Editor2Alg::ControlChangedSelf(size_t index)
{
    sCONTROL_PARAM* p = GetParam(index);
    if (p == nullptr)
        return ArtistChainerBaseAlg::ControlChangedSelf(index);
    // Set ahead of the switch because several cases return early without reaching the base class.
    p->m_setups[GetActiveSetup()].m_changed = true;
    switch (static_cast<int32_t>(index)) {
    case kGraphModeControl: {
        const double mode = GetParamRealWorld(index);
        // Mode 2 is refused while the graph has no source, that is, while control 5 still holds
        // the default 30. The control goes back to the last accepted mode, and the alert is only
        // flagged here; ControlGraphChanged shows it.
        if (static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl)) == kDefaultGraphControl && mode == 2.0) {
            p->SetRealWorldValueAt(GetActiveSetup(), PreviousViewMode);
            NoControlAlertPending = true;
            return nullptr;
        }
        // Recorded only for an accepted mode, so a later refusal has a valid mode to return to:
        // going from 1 to 2 without a source ends at 1 again.
        PreviousViewMode = mode;
        if (Artist_Editor2SecondaryGUI* window = GetSecondaryGUI())
            window->UpdateViewPanels();
        return nullptr;
    }
    case kRackScrollXControl:
    case kRackScrollYControl:
        // The horizontal scroll moves the content the opposite way, hence the sign; the vertical
        // one is taken as it is. Both are cut to whole 16-bit values, so a scroll of 120.7 gives
        // an origin of -120. Either control refreshes both coordinates.
        EditorOrigin[0] = TruncatedToShort(-GetParamRealWorld(kRackScrollXControl));
        EditorOrigin[1] = TruncatedToShort(GetParamRealWorld(kRackScrollYControl));
        if (Artist_Editor2SecondaryGUI* window = GetSecondaryGUI())
            window->MoveSlotRackView(EditorOrigin[0], EditorOrigin[1]);
        return nullptr;
    case kEditorScrollXControl:
        // The window offsets its dynamic controls by GetEditorScrollX when it draws.
        return nullptr;
    case kScanModeControl:
        // The scan mode is the editor's own: it drives no law.
        SetScanMode(GetParamRealWorld(index) >= 1.0 ? 1u : 0u);
        return nullptr;
    default: break;
    }
    // Controls without a case here, template parameters among them, go on to the chainer.
    return ArtistChainerBaseAlg::ControlChangedSelf(index);
}

// With the editor on, the graph, the hidden-slot count and the remembered view mode are brought in
// line with the current parameters before the chainer builds its buffers. With it off, this is the
// chainer's own method.
Artist_Editor2Alg::BUFFER_HEADER* Artist_Editor2Alg::GetUpdateAllBufs(int64_t a, int64_t b, int64_t c)
{
    if (EditorEnabled) {
        const double value = GetParamRealWorld(kGraphSourceControl);
        auto source = static_cast<int32_t>(value);
        // Zero, negative, default and out-of-table sources all mean that nothing is in edit. Slot
        // and control name are reset with the source, so that a former law is not found again by
        // its name.
        if (source <= 0 || source == kDefaultGraphControl || static_cast<size_t>(source) >= GetNumParams()) {
            CurrentSlotInEdit = 0;
            CurrentControlInEdit = kNoControl;
            source = kDefaultGraphControl;
        }
        // A copy, because ShowLawInGraph can set CurrentControlInEdit to "NO CONTROL" while it
        // still needs the target's name for the title and the axes. Passing the member itself
        // would lose that name halfway.
        MCFixedString<127> target(CurrentControlInEdit);
        ShowLawInGraph(source, CurrentSlotInEdit, target);
        // -1 means not counted yet; the first update fills it in and later ones keep it.
        if (HiddenSlotCount == -1)
            HiddenSlotCount = CountHiddenSlots();
        // No visible slot is left in the rack, so the outputs are wired through first and the
        // routing is then built from that wiring.
        if (static_cast<int32_t>(GetNumSlots()) == CountHiddenSlots()) {
            WireOutputsThrough();
            BuildIORouting();
        }
        // Taken from the control itself, so that a refused mode change after a state was loaded
        // returns to the loaded mode.
        PreviousViewMode = GetParamRealWorld(kGraphModeControl);
    }
    return ArtistChainerBaseAlg::GetUpdateAllBufs(a, b, c);
}

// Only the graph parameter writes the vertices into a law. A pending alert is shown whichever
// parameter the call is for, and the changed mark of the active setup is cleared last, once the
// change has been dealt with.
int32_t Artist_Editor2Alg::ControlGraphChanged(size_t param)
{
    if (param == static_cast<size_t>(kCurveResetControl))
        ApplyGraphEnvelope();
    if (NoControlAlertPending) {
        // Cleared before the box opens, so a further call arriving while it is up would not open a
        // second one.
        NoControlAlertPending = false;
        PluginViewManager::MCGetUserTextCreateOpts alert;
        alert.fTitle = kNoControlAlertTitle;
        alert.fMessage = kNoControlAlertText;
        PluginViewManager::AlertBox(alert);
    }
    ClearParamChanged(param, GetActiveSetup());
    return 0;
}

// --- the law in the graph ---

namespace {

// Null when the parameter has no graph data or data of another class; the callers test for it.
DrawLinkLawGraph* GraphOf(cALGORITHM& alg)
{
    return dynamic_cast<DrawLinkLawGraph*>(alg.GetParamGraphData(Artist_Editor2Alg::kCurveResetControl));
}

}  // namespace

// The target is the control name already in edit, so a caller that wants the link law of another
// control has to change that name first. A preset law needs no name: it is found by slot and
// source.
void Artist_Editor2Alg::ShowControlInGraph(int32_t source, int32_t slot)
{
    MCFixedString<127> target(CurrentControlInEdit);
    ShowLawInGraph(source, slot, target);
}

// Finds the law for the source, slot and target name, makes it the law in edit, and converts its
// points to graph coordinates before title, axes, curve and labels are rebuilt. Later edits find
// their law through the slot and name stored here. The target argument is also an output: for the
// sensitivity source it receives the meter law's control name.
void Artist_Editor2Alg::ShowLawInGraph(int32_t source, int32_t slot, MCFixedString<127>& target)
{
    sCONTROL_PARAM* graphSource = GetParam(kGraphSourceControl);
    const auto setSource = [&](int32_t s) {
        if (graphSource != nullptr)
            graphSource->SetRealWorldValueAt(GetActiveSetup(), s);
    };
    // The source falls back to the default first and is set again only when a law is found, so a
    // failed search leaves the graph without a source.
    setSource(kDefaultGraphControl);
    if (source == kSensitivitySource) {
        // The sensitivity law is kept under parameter 15 although the graph's source is 16. It
        // brings its own slot and control name, so the slot and target passed in are not used to
        // find it.
        if (MCArtistChainerMeterLaw* meter = m_meter_laws.FindMeterLawBySourceParam(kSensitivityLedControl)) {
            target = meter->trg_cntrl_name.c_str();
            CurrentControlInEdit = target.c_str();
            CurrentSlotInEdit = meter->trg_slot_id;
            const sCONTROL_PARAM* p = GetParam(kSensitivitySource);
            const double n = p != nullptr ? NumStates(*p) : 1.0;
            std::vector<std::pair<double, double>> points = GetLawPoints(*meter);
            // Only x is scaled from source states; y goes into the graph as the law stores it.
            for (auto& [x, y] : points)
                x = x * kGraphSide / Spread(n);
            SetGraphMarkers(points);
            setSource(kSensitivitySource);
        }
    } else {
        MCArtistChainerLinkLaw* link = m_link_laws.FindLawBySlotAndControlName(slot, target.c_str());
        MCArtistChainerPresetLaw* preset = m_preset_laws.FindLawBySlotAndSourceParam(slot, source);
        if (link != nullptr) {
            CurrentSlotInEdit = slot;
            CurrentControlInEdit = target.c_str();
            setSource(source);
            // A target count of 0 means the target has no discrete states; the substitute of 1001
            // makes the vertical scale 1 to 1.
            const double m0 = m_link_laws.GetTargetNumStates(*link);
            const double m = m0 == 0.0 ? kStatelessTargetStates : m0;
            const sCONTROL_PARAM* p = source >= 0 ? GetParam(static_cast<size_t>(source)) : nullptr;
            const double n = p != nullptr ? NumStates(*p) : 1.0;
            std::vector<std::pair<double, double>> points = GetLawPoints(*link);
            for (auto& [x, y] : points) {
                // With a source of 3 states, the states 0, 1 and 2 land at 0, 500 and 1000. Spread
                // keeps the division valid for a single state.
                x = x * kGraphSide / Spread(n);
                y = y * kGraphSide / Spread(m);
            }
            SetGraphMarkers(points);
        }
        // Tested after the link law, so when a slot has both, the preset law decides what is in
        // edit: the control becomes "NO CONTROL" while the local target keeps its name for the
        // calls below.
        if (preset != nullptr) {
            CurrentSlotInEdit = slot;
            CurrentControlInEdit = kNoControl;
            setSource(source);
        }
    }
    // The slot in edit is passed, not the argument, because the sensitivity law may have replaced
    // it.
    UpdateGraphTitle(source, CurrentSlotInEdit, target.c_str());
    UpdateGraphAxes(source, CurrentSlotInEdit, target.c_str());
    // The curve is drawn from the vertices at once, not only after an edit.
    if (DrawLinkLawGraph* graph = GraphOf(*this)) {
        graph->fCurvePoints.clear();
        for (const GraphVertex& v : GraphVertices)
            graph->fCurvePoints.emplace_back(v.x, v.y);
        MCArtistChainerLinkLaw* link = source == kSensitivitySource
                                           ? nullptr
                                           : m_link_laws.FindLawBySlotAndControlName(slot, target.c_str());
        // A law linked by real values keeps its values until the user edits it.
        if (link != nullptr && link->link_by_realworld != MCArtistChainerLinkLaw::kModeRealCurve)
            BuildPointLabels(*link);
        else
            graph->fPointLabels.clear();
    }
}

// Looks the laws up again from slot and target, so it can run on its own. For a link law the title
// reads like "Drive - Child (Slot 2): Gain", where the first part is the product control's name,
// empty when the parameter has no dynamic control.
void Artist_Editor2Alg::UpdateGraphTitle(int32_t source, int32_t slot, const char* target)
{
    DrawLinkLawGraph* graph = GraphOf(*this);
    if (graph == nullptr)
        return;
    // A negative slot must be caught before the cast, which would turn it into a very large index.
    cPluginSlot* s = slot >= 0 ? GetSlotIfValid(static_cast<uint32_t>(slot)) : nullptr;
    const MCFixedString<63> child = s != nullptr && s->HasElement() ? s->GetElement()->GetName() : MCFixedString<63>();
    if (source == kSensitivitySource) {
        graph->SetTitle(
            MCFixedString<63>(("Sensitivity Led - " + std::string(child.c_str()) + ": " + target).c_str()).c_str());
        return;
    }
    const MCFixedString<63> childPart((std::string(child.c_str()) + " (Slot " + std::to_string(slot) + ")").c_str());
    if (const MCArtistChainerLinkLaw* link = m_link_laws.FindLawBySlotAndControlName(slot, target)) {
        DynamicControlData d;
        const std::string name = FindDynamicControlByParam(link->src_param, d) == 0 ? d.ControlName.c_str() : "";
        graph->SetTitle(
            MCFixedString<63>((name + " - " + childPart.c_str() + ": " + link->trg_cntrl_name.c_str()).c_str())
                .c_str());
        // A law with link mode 1 is displayed without editing; the other modes leave the curve
        // editable.
        graph->fMode =
            link->link_by_realworld == 1 ? DrawLinkLawGraph::kLinkCurveReadOnly : DrawLinkLawGraph::kLinkCurve;
    }
    // Comes after the link law on purpose: when both exist, the preset law's title and mode
    // replace those set above.
    if (m_preset_laws.FindLawBySlotAndSourceParam(slot, source) != nullptr) {
        graph->SetTitle(childPart.c_str());
        graph->fMode = DrawLinkLawGraph::kPresetStates;
    }
}

// Fills the labels of both axes, and for a preset law the state boxes. For a law linked by a
// real-value curve it also sets TargetRangeMin and TargetRangeMax, which BuildPointLabels and the
// range setters depend on. Without a source the old labels stay.
void Artist_Editor2Alg::UpdateGraphAxes(int32_t source, int32_t slot, const char* target)
{
    DrawLinkLawGraph* graph = GraphOf(*this);
    if (graph == nullptr || source == kDefaultGraphControl)
        return;
    BuildAxisLabels(graph->fXLabels, EAxis::kX);
    // Slot bypass belongs to the slot and not to the child, so there is no child control to look
    // up and the two labels are fixed.
    const bool bypass = std::strcmp(target, kBypassTargetName) == 0;
    CElementInstance* child = nullptr;
    int32_t c = -1;
    if (!bypass && slot >= 0)
        if (cPluginSlot* s = GetSlotIfValid(static_cast<uint32_t>(slot)); s != nullptr && s->HasElement()) {
            child = s->GetElement();
            int32_t index = -1;
            // The child is asked for the index of the control with this name; the name's address
            // travels in the integer argument. A result other than 0 leaves c at -1, which means
            // no such control.
            if (child->GetPluginInfoInt32ByCode(MCFourCC("IfrN"), index,
                                                static_cast<int64_t>(reinterpret_cast<intptr_t>(target))) == 0)
                c = index;
        }
    // A reference to the graph's own labels, so every assignment to y below changes the graph
    // directly.
    std::vector<DrawLinkLawGraph::Label>& y = graph->fYLabels;
    MCArtistChainerLinkLaw* link = m_link_laws.FindLawBySlotAndControlName(slot, target);
    if (bypass) {
        y.assign(2, {});
        y[0].text = "Not Bypassed";
        y[1].text = "Bypassed";
    } else if (link == nullptr || link->link_by_realworld != MCArtistChainerLinkLaw::kModeRealCurve) {
        // Without a child control to translate values, the vertical axis borrows the source's
        // labels.
        if (c < 0 || child == nullptr) {
            y = graph->fXLabels;
        } else {
            const int32_t n = link != nullptr ? m_link_laws.GetTargetNumStates(*link) : 0;
            std::vector<double> values;
            // A target with states gets one label per state, from 0 to n - 1. The sensitivity
            // source and targets without states get eleven labels, at 0, 100 and so on up to 1000.
            if (source != kSensitivitySource && n > 0)
                for (int32_t v = 0; v < n; ++v)
                    values.push_back(v);
            else
                for (int v = 0; v <= 1000; v += 100)
                    values.push_back(v);
            y.clear();
            for (double v : values) {
                char text[32] = {0};
                // The child writes its display text for the value into a zeroed buffer, and the
                // last byte is set to 0 again so that the text ends even if the child filled all
                // 32 bytes.
                child->TranslateController(static_cast<uint32_t>(c), v, text, static_cast<int32_t>(sizeof text));
                text[sizeof text - 1] = 0;
                DrawLinkLawGraph::Label label;
                label.text = text;
                y.push_back(label);
            }
        }
    } else {
        // A real-value law without values gets a first range from the horizontal axis: labels
        // running from "0.00" to "10.00" give 0 and 10. The two ends are stored in the law as its
        // first values and its scale, so the next call takes the branch below.
        if (link->trg_real_values.empty()) {
            y = graph->fXLabels;
            TargetRangeMin = y.empty() ? 0.0 : std::strtod(y.front().text.c_str(), nullptr);
            TargetRangeMax = y.empty() ? 0.0 : std::strtod(y.back().text.c_str(), nullptr);
            link->trg_real_values.push_back(TargetRangeMin);
            link->trg_real_values.push_back(TargetRangeMax);
            link->trg_real_scale.push_back(TargetRangeMin);
            link->trg_real_scale.push_back(TargetRangeMax);
        } else if (link->trg_real_scale.size() >= 2) {
            // The law's stored scale overrides the members, which may still hold the range of the
            // law shown before.
            TargetRangeMin = link->trg_real_scale[0];
            TargetRangeMax = link->trg_real_scale[1];
        }
        // Has to follow the range assignments above, since the vertical labels are computed from
        // those two members.
        BuildAxisLabels(y, EAxis::kY);
    }
    graph->LayoutAxisLabels();
    if (const MCArtistChainerPresetLaw* preset = m_preset_laws.FindLawBySlotAndSourceParam(slot, source)) {
        // One box per stored chunk, in the order of the states, so a box's index is the state
        // whose preset it names.
        graph->fStateBoxes.clear();
        for (const ChunkDataStruct& chunk : preset->m_chunks) {
            DrawLinkLawGraph::StateBox box;
            box.name = StoredPresetName(chunk);
            graph->fStateBoxes.push_back(box);
        }
        graph->LayoutStateBoxes();
    }
}

// The horizontal labels come from the graph parameter's scale and not from the source's, so the
// two must be kept on the same scale, as SetSourceRangeMin and SetSourceRangeMax do. A missing
// graph parameter or the axis kOther gives eleven empty labels.
void Artist_Editor2Alg::BuildAxisLabels(std::vector<DrawLinkLawGraph::Label>& labels, EAxis axis)
{
    labels.clear();
    const auto add = [&labels](const std::string& text) {
        DrawLinkLawGraph::Label label;
        label.text = text.c_str();
        labels.push_back(label);
    };
    const sCONTROL_PARAM* p = GetParam(kCurveResetControl);
    if (axis == EAxis::kX && p != nullptr) {
        if (p->GetScale() != MCParam_Base::EScale::kToggle) {
            // Integer division gives the step between labels: 1001 states give 100, so the eleven
            // labels stand for the states 0, 100 and so on up to 1000.
            const int32_t q = static_cast<int32_t>(NumStates(*p)) / 10;
            for (int32_t i = 0; i <= 10; ++i)
                add(Fixed(p->StateToRealWorld(static_cast<double>(i * q)), 2));
        } else {
            for (int32_t v = 0; v < p->GetScaleToggle(); ++v)
                add(Fixed(p->StateToRealWorld(v), 0));
        }
    } else if (axis == EAxis::kY) {
        // Ten steps from the low end, then the high end added as it is, so the last label shows
        // the exact limit. A range of 0 to 5 gives 0.00, 0.50 and so on to 4.50, then 5.00.
        for (int i = 0; i < 10; ++i)
            add(Fixed(TargetRangeMin + i * (TargetRangeMax - TargetRangeMin) / 10.0, 2));
        add(Fixed(TargetRangeMax, 2));
    } else {
        for (int i = 0; i < 11; ++i)
            add("");
    }
}

// Takes points in graph coordinates. On a toggle source every vertex is locked and cannot be
// deleted, because each one belongs to a state; on other sources this holds for the two ends only.
void Artist_Editor2Alg::SetGraphMarkers(const std::vector<std::pair<double, double>>& points)
{
    GraphVertices.clear();
    // A curve needs two ends. With fewer points the vertices stay empty, which also keeps front
    // and back below valid.
    if (points.size() <= 1)
        return;
    const bool toggle = IsToggleParam(kCurveResetControl);
    for (const auto& [x, y] : points)
        GraphVertices.push_back({x, y, toggle, !toggle});
    for (GraphVertex* v : {&GraphVertices.front(), &GraphVertices.back()}) {
        v->locked = true;
        v->deletable = false;
    }
}

// The way back from ShowLawInGraph: the vertices become state values in the law in edit, found
// through the source control, the slot and the control name. Without such a law the edit goes
// nowhere, and curve and labels stay as they were.
void Artist_Editor2Alg::ApplyGraphEnvelope()
{
    std::vector<std::pair<double, double>> envelope;
    for (const GraphVertex& v : GraphVertices)
        envelope.emplace_back(v.x, v.y);
    const auto source = static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl));
    MCArtistChainerLinkLaw* law = nullptr;
    // Two copies are needed: the envelope stays in graph coordinates for drawing, while these
    // points are converted for the law.
    std::vector<std::pair<double, double>> points = envelope;
    if (source == kSensitivitySource) {
        law = m_meter_laws.FindMeterLawBySourceParam(kSensitivityLedControl);
    } else {
        law = m_link_laws.FindLawBySlotAndControlName(CurrentSlotInEdit, CurrentControlInEdit.c_str());
        if (law != nullptr) {
            const sCONTROL_PARAM* p = law->src_param >= 0 ? GetParam(static_cast<size_t>(law->src_param)) : nullptr;
            const double n = p != nullptr ? NumStates(*p) : 1.0;
            const double m0 = m_link_laws.GetTargetNumStates(*law);
            const double m = m0 == 0.0 ? kStatelessTargetStates : m0;
            for (auto& [x, y] : points) {
                // With 3 source states a vertex at x 500 becomes state 1; with the substitute of
                // 1001 target states a y of 250 stays 250.
                x = x / kGraphSide * (n - 1.0);
                y = y / kGraphSide * (m - 1.0);
            }
            // The source states of a toggle are fixed, so the law's own values replace the
            // converted ones and no rounding through graph coordinates can shift them. This must
            // happen before the arrays are cleared below.
            if (IsToggleParam(kCurveResetControl))
                for (size_t i = 0; i < points.size() && i < law->src_state_values.size(); ++i)
                    points[i].first = law->src_state_values[i];
        }
    }
    if (law == nullptr)
        return;
    {
        // The two arrays are read as pairs. Under the law lock no other holder of it can find them
        // empty or of different lengths; the lock ends before the graph is touched.
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        law->src_state_values.clear();
        law->trg_state_values.clear();
        for (const auto& [x, y] : points) {
            law->src_state_values.push_back(x);
            law->trg_state_values.push_back(y);
        }
    }
    if (DrawLinkLawGraph* graph = GraphOf(*this))
        graph->fCurvePoints = envelope;
    // Restores the locks on the ends and on toggle points, whatever flags the edited vertices
    // carried. It clears GraphVertices, which is why the separate envelope is passed.
    SetGraphMarkers(envelope);
    // Last, because the labels pair the new curve points with the law's new values.
    BuildPointLabels(*law);
}

// Writes one "(x,y)" label per curve point. For a real-curve law it also recomputes the law's real
// values from its state values and the current target range, so it does more than draw: calling it
// just to show such a law would overwrite the stored values.
void Artist_Editor2Alg::BuildPointLabels(MCArtistChainerLinkLaw& law)
{
    DrawLinkLawGraph* graph = GraphOf(*this);
    if (graph == nullptr)
        return;
    CElementInstance* child = nullptr;
    int32_t c = -1;
    if (law.trg_slot_id >= 0)
        if (cPluginSlot* s = GetSlotIfValid(static_cast<uint32_t>(law.trg_slot_id)); s != nullptr && s->HasElement()) {
            child = s->GetElement();
            int32_t index = -1;
            if (child->GetPluginInfoInt32ByCode(
                    MCFourCC("IfrN"), index,
                    static_cast<int64_t>(reinterpret_cast<intptr_t>(law.trg_cntrl_name.c_str()))) == 0)
                c = index;
        }
    const bool real = law.link_by_realworld == MCArtistChainerLinkLaw::kModeRealCurve;
    graph->fPointLabels.clear();
    if (real) {
        law.trg_real_values.clear();
        law.src_real_values.clear();
    }
    const sCONTROL_PARAM* g = GetParam(kCurveResetControl);
    for (size_t i = 0; i < graph->fCurvePoints.size(); ++i) {
        // Curve points and law values may differ in number; a missing value counts as 0.
        const double src = i < law.src_state_values.size() ? law.src_state_values[i] : 0.0;
        const double trg = i < law.trg_state_values.size() ? law.trg_state_values[i] : 0.0;
        MCFixedString<127> xText;
        TranslateParam(kCurveResetControl, src, xText);
        std::string yText;
        if (real) {
            // Graph height to real value: 250 in a range of -10 to 10 gives 0.25 * 20 - 10 = -5.
            const double r = trg / kGraphSide * (TargetRangeMax - TargetRangeMin) + TargetRangeMin;
            law.trg_real_values.push_back(r);
            law.src_real_values.push_back(g != nullptr ? g->StateToRealWorld(src) : 0.0);
            yText = Fixed(r, 2);
        } else if (law.IsBypassLaw()) {
            // Bypass has two states, so the middle of the step decides the text.
            yText = trg > 0.5 ? "Bp" : "No Bp";
        } else if (child != nullptr && c >= 0) {
            char text[32] = {0};
            child->TranslateController(static_cast<uint32_t>(c), trg, text, static_cast<int32_t>(sizeof text));
            text[sizeof text - 1] = 0;
            yText = text;
        }
        graph->fPointLabels.emplace_back(("(" + std::string(xText.c_str()) + "," + yText + ")").c_str());
    }
}

// --- the range boxes of the graph ---

void Artist_Editor2Alg::RescaleTargetRealValues(MCArtistChainerLinkLaw& law, double low, double high)
{
    // Without real values nothing is changed, the stored scale included.
    if (law.trg_real_values.empty())
        return;
    // The old range maps linearly onto the new one: the ends follow the ends
    // and every inner value keeps its place in the range, so the curve keeps
    // its shape.
    const double oldLow = TargetRangeMin, oldHigh = TargetRangeMax;
    // The old range is read from the members, so callers must store the new limit only after this
    // call. Going from 0..10 to 0..20 moves a value of 5 to 10. An old range of zero width has no
    // proportions, and all values go to the new low end.
    const double d = oldHigh - oldLow;
    law.trg_real_scale = {low, high};
    for (double& y : law.trg_real_values)
        y = d != 0.0 ? low + (y - oldLow) / d * (high - low) : low;
}

// Acts only on a real-curve law and only for a limit above the current minimum; the negated
// comparison turns NaN away too. The values are rescaled first, then the member changes, then the
// axis is relabelled from the law's new scale.
void Artist_Editor2Alg::SetTargetRangeMax(double value)
{
    MCArtistChainerLinkLaw* law =
        m_link_laws.FindLawBySlotAndControlName(CurrentSlotInEdit, CurrentControlInEdit.c_str());
    if (law == nullptr || law->link_by_realworld != MCArtistChainerLinkLaw::kModeRealCurve || !(value > TargetRangeMin))
        return;
    RescaleTargetRealValues(*law, TargetRangeMin, value);
    TargetRangeMax = value;
    UpdateGraphAxes(static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl)), CurrentSlotInEdit,
                    CurrentControlInEdit.c_str());
    if (sCONTROL_PARAM* p = GetParam(kCurveResetControl))
        p->m_setups[GetActiveSetup()].m_changed = true;
}

// The counterpart for the low end, with the same order of steps; the new limit must lie below the
// current maximum.
void Artist_Editor2Alg::SetTargetRangeMin(double value)
{
    MCArtistChainerLinkLaw* law =
        m_link_laws.FindLawBySlotAndControlName(CurrentSlotInEdit, CurrentControlInEdit.c_str());
    if (law == nullptr || law->link_by_realworld != MCArtistChainerLinkLaw::kModeRealCurve || !(value < TargetRangeMax))
        return;
    RescaleTargetRealValues(*law, value, TargetRangeMax);
    TargetRangeMin = value;
    UpdateGraphAxes(static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl)), CurrentSlotInEdit,
                    CurrentControlInEdit.c_str());
    if (sCONTROL_PARAM* p = GetParam(kCurveResetControl))
        p->m_setups[GetActiveSetup()].m_changed = true;
}

namespace {

// The parameter takes the new linear scale and keeps its value through it.
void Rescale(sCONTROL_PARAM& p, uint32_t setup, double lo, double hi)
{
    // Read before the scale changes and written back after it, so the parameter keeps its real
    // value and only its state moves. If the scale is not accepted, the value is left alone.
    const double real = p.m_setups[setup].m_real;
    if (p.SetScaleLin(lo, hi, 0.1))
        p.SetRealWorldValueAt(setup, real);
}

}  // namespace

// Changes the scale of the source and of the graph parameter together, since the horizontal axis
// is labelled from the latter. For a toggle, the value is the highest state and so changes the
// number of states.
void Artist_Editor2Alg::SetSourceRangeMax(double value)
{
    const auto s = static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl));
    sCONTROL_PARAM* source = s >= 0 ? GetParam(static_cast<size_t>(s)) : nullptr;
    sCONTROL_PARAM* graph = GetParam(kCurveResetControl);
    if (source == nullptr || graph == nullptr)
        return;
    if (source->GetScale() != MCParam_Base::EScale::kToggle) {
        // The low end is read back from state 0, so only the high end moves.
        const double lo = source->StateToRealWorld(0.0);
        Rescale(*source, GetActiveSetup(), lo, value);
        Rescale(*graph, GetActiveSetup(), lo, value);
    } else if (value > 0.0 && value < 65535.0) {
        // States count from 0, so a highest state of 4 makes 5 states; fractions are dropped, and
        // 3.7 makes 4. The bounds keep the count between 1 and 65535.
        const auto n = static_cast<int32_t>(value + 1.0);
        for (sCONTROL_PARAM* p : {source, graph}) {
            p->SetScaleToggle(n);
            p->ResizeGraph(static_cast<unsigned>(n));
        }
        // Link and preset laws of this source depend on its state count. Both tables get the new
        // count under one hold of the law lock, so no other holder sees them disagree.
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        m_link_laws.ResetPointsOfSourceParam(s, true, n);
        m_preset_laws.ResetStatesOfSourceParam(s, n);
    }
    MCFixedString<127> target(CurrentControlInEdit);
    // The law is shown anew because the horizontal position of its points depends on the number of
    // states.
    ShowLawInGraph(s, CurrentSlotInEdit, target);
    graph->m_setups[GetActiveSetup()].m_changed = true;
    source->m_setups[GetActiveSetup()].m_changed = true;
}

void Artist_Editor2Alg::SetSourceRangeMin(double value)
{
    const auto s = static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl));
    sCONTROL_PARAM* source = s >= 0 ? GetParam(static_cast<size_t>(s)) : nullptr;
    sCONTROL_PARAM* graph = GetParam(kCurveResetControl);
    // The lowest state of a toggle is fixed at 0, so only continuous sources have a low end to
    // move.
    if (source == nullptr || graph == nullptr || source->GetScale() == MCParam_Base::EScale::kToggle)
        return;
    // The high end is read back from the last continuous state before the scale changes.
    const double hi = source->StateToRealWorld(MCParam_Base::kContinuousMaxState);
    Rescale(*source, GetActiveSetup(), value, hi);
    Rescale(*graph, GetActiveSetup(), value, hi);
    UpdateGraphAxes(s, CurrentSlotInEdit, CurrentControlInEdit.c_str());
    graph->m_setups[GetActiveSetup()].m_changed = true;
    source->m_setups[GetActiveSetup()].m_changed = true;
}

void Artist_Editor2Alg::GetLawPoint(double source, double target, double& x, double& y)
{
    const auto [px, py] = GetLawPoint(source, target);
    x = px;
    y = py;
}

// The source shown is the parameter that product control 5 names.
bool Artist_Editor2Alg::IsGraphSourceToggle() const
{
    return IsToggleParam(static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl)));
}

std::vector<Artist2GraphEditor::Vertex> Artist_Editor2Alg::GetVertices() const
{
    std::vector<Vertex> out;
    for (const GraphVertex& v : GraphVertices)
        out.push_back({v.x, v.y, v.locked, v.deletable});
    return out;
}

// The window hands over the whole list, which replaces the old one. It must be in place before
// ControlGraphChanged, which builds the law from it.
void Artist_Editor2Alg::VerticesEdited(const std::vector<Vertex>& vertices)
{
    GraphVertices.clear();
    for (const Vertex& v : vertices)
        GraphVertices.push_back({v.x, v.y, v.locked, v.deletable});
    if (sCONTROL_PARAM* p = GetParam(kCurveResetControl))
        p->m_setups[GetActiveSetup()].m_changed = true;
    ControlGraphChanged(kCurveResetControl);
}

// --- template parameters ---

void Artist_Editor2Alg::NameTemplateParam(int32_t param, const char* name)
{
    sCONTROL_PARAM* p = param >= 0 && name != nullptr ? GetParam(static_cast<size_t>(param)) : nullptr;
    if (p == nullptr)
        return;
    // The label follows every naming, whereas the internal name below changes only while it still
    // has the template prefix.
    p->m_units = name;  // the label
    // A parameter already given a name keeps it. The first naming with "Low Cut" makes the
    // internal name PARAM_LOW_CUT; ResetTemplateParamName brings the prefix back and so allows
    // another.
    if (std::strncmp(p->m_name.c_str(), kTemplateParamPrefix, kTemplatePrefixLength) == 0) {
        std::string full = std::string("PARAM_") + name;
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values, which non-ASCII names can contain.
        for (char& ch : full)
            ch = ch == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        p->m_name = full.c_str();
    }
    p->m_setups[GetActiveSetup()].m_changed = true;
    // Only ever raised here; naming a lower parameter leaves it alone.
    HighestTemplateParam = std::max(HighestTemplateParam, param);
}

void Artist_Editor2Alg::ResetTemplateParamName(int32_t param)
{
    sCONTROL_PARAM* p =
        param >= kFirstTemplateParam && param <= kLastTemplateParam ? GetParam(static_cast<size_t>(param)) : nullptr;
    if (p == nullptr)
        return;
    // Numbers start at 1 with at least two digits: parameter 31 ends in _01, 39 in _09, 40 in _10
    // and 270 in _240. The label in m_units is not reset.
    std::string name = std::string(kTemplateParamPrefix) + "_" + (param < 40 ? "0" : "") + std::to_string(param - 30);
    p->m_name = name.c_str();
}

// --- small overrides ---

int32_t Artist_Editor2Alg::SetGUISize(const char* name, uint16_t width, uint16_t height)
{
    // Only the size of the editor's window is kept; other names are accepted without effect, and
    // the result is 0 either way.
    if (name != nullptr && std::strcmp(name, Artist_Editor2SecondaryGUI::kGUIName) == 0) {
        SecondaryGUISize[0] = width;
        SecondaryGUISize[1] = height;
    }
    return 0;
}

void Artist_Editor2Alg::UpdateUpDownShifts()
{
    // Starts from no shift, so a rate of exactly 50000 keeps none and a former shift does not
    // survive a rate change. A rate of 48000 gives (1, 0) and 96000 gives (0, 1).
    SetUpDownShifts(0, 0);
    const auto rate = static_cast<int64_t>(GetSampleRate());
    if (rate < 50000)
        SetUpDownShifts(1, 0);
    else if (rate > 50000)
        SetUpDownShifts(0, 1);
}
