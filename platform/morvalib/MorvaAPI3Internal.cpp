// The framework's JSON-RPC handlers, one per method that MP_PluginAPI3 serves, and the helpers they share.

#include "platform/morvalib/MorvaAPI3Internal.h"

#include <cmath>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "framework/MCFourCC.h"
#include "platform/morvalib/CPresetsManager.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/RM.h"
#include "platform/morvalib/cALGORITHM.h"

namespace mvMorvaV14_0_83_84::MorvaAPI3Internal {

namespace {

using Request = MCMorvaAPI3_PluginSide_RequestAndResponse;
using json = nlohmann::json;

// Serves the plug-in API's calls: a handler takes the request record, reads its JSON arguments,
// acts on the algorithm or its GUI, and answers through the JSON result, the caller's data slot or
// the side memory object. WithAlg, WithControl and WithGui run a handler's lambda only once the
// object it needs is found; failing that, the error is already on the record and its code is
// returned. Required arguments are read before that lookup, so a missing one throws a JSON error
// before anything is changed, and no handler catches it. A return of 0 means success.
constexpr const char* kPrimary = "Primary";

// Puts the error on the record and returns the code read back from it, so a handler can fail in a
// single return statement.
int32_t Fail(Request& r, int32_t code, const std::string& text)
{
    r.SetError(code, text.c_str());
    return r.GetResultCode();
}

// Needs neither parameters nor an instance, so the answer is the same whatever else the request
// holds.
int32_t NotSupported(Request& r)
{
    return Fail(r, kNotOffered, std::string(r.GetMethodName().c_str()) + " is not supported by this plug-in");
}

// A null return means the error is already set; the caller has only to return the record's result
// code.
cALGORITHM* Alg(Request& r)
{
    cALGORITHM* a = r.GetAlgorithm();
    if (a == nullptr)
        r.SetError(kAPI3NoAlgorithm, "the call names no plug-in instance");
    return a;
}

// body(algorithm) when the record names an instance with one; otherwise the
// error is set and its code returned.
template <class Body>
int32_t WithAlg(Request& r, Body&& body)
{
    cALGORITHM* a = Alg(r);
    return a == nullptr ? r.GetResultCode() : body(*a);
}

// "params" when the request has it, else an empty object (for methods whose
// arguments all have defaults). Wrong shapes still throw the JSON library's errors.
json OptionalParams(const Request& r)
{
    const json& q = r.GetRequest();
    const auto it = q.find("params");
    // Returned by value, so handlers keep it in a local that outlives the lambda using it by
    // reference.
    return it == q.end() ? json::object() : *it;
}

// Without "gui_name" the lookup uses "Primary". A "gui_name" that is not a string throws instead
// of falling back to that default.
CStandardGUI_X* Gui(Request& r, cALGORITHM& a, const json& params)
{
    const std::string name = params.value("gui_name", std::string(kPrimary));
    CStandardGUI_X* gui = a.GetGUIPtr(name.c_str());
    if (gui == nullptr)
        r.SetError(kAPI3NoGUI, ("no GUI named " + name).c_str());
    return gui;
}

// The record's data slot when it holds at least size bytes.
void* DataSlot(Request& r, size_t size)
{
    API3CallParams* call = r.GetCallParams();
    // A larger slot is accepted and only its first bytes are used. The check must come before any
    // copy, as the pointer carries no type or length of its own.
    if (call->m_data_ptr == nullptr || call->m_data_size < size) {
        r.SetError(kAPI3BadData, "the call's data buffer is missing or too small");
        return nullptr;
    }
    return call->m_data_ptr;
}

// body(GUI) for the algorithm's GUI named by the parameters; otherwise the
// error (no algorithm, no such GUI) is set and its code returned.
template <class Body>
int32_t WithGui(Request& r, const json& params, Body&& body)
{
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        // The algorithm is looked up first, so a call with neither an algorithm nor a valid GUI
        // name reports the missing algorithm.
        CStandardGUI_X* gui = Gui(r, a, params);
        return gui == nullptr ? r.GetResultCode() : body(*gui);
    });
}

// With 12 controls, indexes 0 to 11 pass while 12 and -1 fail; with no controls every index fails.
// The sign is tested before the cast to unsigned.
int32_t CheckControl(Request& r, cALGORITHM& a, int64_t index)
{
    if (index < 0 || static_cast<uint64_t>(index) >= a.GetNumParams())
        return Fail(r, cALGORITHM::kParamOutOfRange, "control index out of range");
    return 0;
}

// body(algorithm) when it has a control of that index; otherwise the error
// is set and its code returned.
template <class Body>
int32_t WithControl(Request& r, int64_t index, Body&& body)
{
    // The body can pass the index straight to GetParam, because the range check has run against
    // the same algorithm just before.
    return WithAlg(
        r, [&](cALGORITHM& a) -> int32_t { return CheckControl(r, a, index) != 0 ? r.GetResultCode() : body(a); });
}

// Any code other than 0, positive or negative, becomes an error that carries that code and the
// method's name.
int32_t CheckResult(Request& r, int32_t code)
{
    if (code != 0)
        return Fail(r, code, std::string(r.GetMethodName().c_str()) + " returned error");
    return 0;
}

int32_t WriteXml(Request& r, const pugi::xml_document& doc)
{
    // Raw format with an empty indent writes no line breaks or padding, and the XML declaration is
    // left out. The text goes to the side memory object, not into the JSON result.
    return CheckResult(r, PugiXML::write_xml_to_mem_obj(doc, r.GetCallParams()->m_mem_obj, "",
                                                        pugi::format_raw | pugi::format_no_declaration));
}

// The caller's data slot holds the default on entry and the value on return.
template <class T>
int32_t GetPluginValueThroughSlot(Request& r, T (cALGORITHM::*get)(const char*, T) const)
{
    const std::string key = r.GetParams().at("key").get<std::string>();
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        void* slot = DataSlot(r, sizeof(T));
        if (slot == nullptr)
            return r.GetResultCode();
        T value{};
        // Copied through a local because the slot is an untyped pointer whose alignment is not
        // known here.
        std::memcpy(&value, slot, sizeof value);
        // The getter receives the caller's own bytes as its default argument, so the slot must be
        // filled before the call, even if only with zero.
        value = (a.*get)(key.c_str(), value);
        std::memcpy(slot, &value, sizeof value);
        return 0;
    });
}

// T is deduced from the setter, and the JSON conversion follows it: the bool setter needs a JSON
// boolean and throws on a number, while the double setter also takes an integer.
template <class T>
int32_t SetPluginValue(Request& r, int32_t (cALGORITHM::*set)(const char*, T))
{
    const json& p = r.GetParams();
    const std::string key = p.at("key").get<std::string>();
    const T value = p.at("value").get<T>();
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t { return CheckResult(r, (a.*set)(key.c_str(), value)); });
}

std::string PluginName(const cALGORITHM& a) { return std::string(a.GetAlgName().c_str()); }

}  // namespace

int32_t ControlRealWorldToState(Request& r)
{
    const json& p = r.GetParams();
    const int64_t index = JsonInteger<int64_t>(p.at("control_index"));
    // The value arrives under the key "readworld", and the lookup needs exactly that spelling.
    const double real = p.at("readworld").get<double>();
    return WithControl(r, index, [&](cALGORITHM& a) -> int32_t {
        // The cast cannot lose a sign here, as WithControl has already turned away negative
        // indexes.
        r.GetResult()["state"] = a.RealWorldToState(static_cast<size_t>(index), real);
        return 0;
    });
}

int32_t DoLiveResize(Request& r) { return NotSupported(r); }

// The GUI name is read only so that a wrongly typed one throws; no GUI is looked up, so an unknown
// name still gets the answer false. An instance is required all the same.
int32_t FileDragOver(Request& r)
{
    (void)OptionalParams(r).value("gui_name", std::string(kPrimary));
    return WithAlg(r, [&](cALGORITHM&) -> int32_t {
        r.GetResult()["file_drag_accepted"] = false;  // this plug-in takes no files
        return 0;
    });
}

// Consistent with FileDragOver, which refuses the drag that would come before a drop.
int32_t FileDrop(Request& r) { return NotSupported(r); }

// The algorithm's controls as XML: one "Parameter" per control.
int32_t GetAlgXML(Request& r)
{
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("Algorithm");
        // The temporary string lives until the end of the statement, and pugixml copies the text
        // into the document.
        root.append_attribute("Name") = PluginName(a).c_str();
        // The cast selects one pugixml overload whatever integer type size_t is on the platform.
        root.append_attribute("NumParams") = static_cast<unsigned long long>(a.GetNumParams());
        for (size_t i = 0; i < a.GetNumParams(); ++i) {
            const sCONTROL_PARAM* param = a.GetParam(i);
            pugi::xml_node node = root.append_child("Parameter");
            // This is the same index that the control handlers take as "control_index" or
            // "param_index".
            node.append_attribute("Index") = static_cast<unsigned long long>(i);
            node.append_attribute("Name") = param->m_name.c_str();
            node.append_attribute("Min") = param->GetMinRealWorld();
            node.append_attribute("Max") = param->GetMaxRealWorld();
            node.append_attribute("Default") = param->m_default_real;
            // GetNextToggleState uses the same count as the length of its cycle, and treats a
            // value below 1 as a control that is not a toggle.
            node.append_attribute("NumStates") = param->GetScaleToggle();
        }
        return WriteXml(r, doc);
    });
}

int32_t GetAutomationControlByNameHack(Request& r) { return NotSupported(r); }

int32_t GetAutomationControlIndexByName(Request& r)
{
    const std::string name = r.GetParams().at("control_name").get<std::string>();
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        const int32_t index = a.FindParamByName(name.c_str());
        // A negative index is how the search reports no match; 0 is a valid control.
        if (index < 0)
            return Fail(r, cALGORITHM::kBadArgument, "no control named " + name);
        r.GetResult()["control_index"] = index;
        return 0;
    });
}

int32_t GetAutomationControlResetState(Request& r)
{
    const int64_t index = JsonInteger<int64_t>(r.GetParams().at("control_index"));
    return WithControl(r, index, [&](cALGORITHM& a) -> int32_t {
        const sCONTROL_PARAM* p = a.GetParam(static_cast<size_t>(index));
        // The default is kept in real-world units, so it goes through the control's own conversion
        // to become a state.
        r.GetResult()["reset_state"] = p->RealWorldToState(p->m_default_real);
        return 0;
    });
}

int32_t GetAutomationRefCons(Request& r)
{
    const int64_t index = JsonInteger<int64_t>(r.GetParams().at("control_index"));
    return WithControl(r, index, [&](cALGORITHM& a) -> int32_t {
        const sCONTROL_PARAM* p = a.GetParam(static_cast<size_t>(index));
        r.GetResult()["refCon1"] = p->m_ref_con1;
        r.GetResult()["refCon2"] = p->m_ref_con2;
        return 0;
    });
}

// Resource "ControlMapping", id 1000 + index, of the algorithm's resources.
int32_t GetControlMappingResource(Request& r)
{
    const int64_t index = JsonInteger<int64_t>(r.GetParams().at("param_index"));
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        // Resource ids are 16-bit: index 64535 gives id 65535, the last one possible, and 64536
        // would wrap to 0 and fetch an unrelated id. The index is not compared with the number of
        // controls, so one without a resource is reported by the lookup below.
        if (index < 0 || index > 65535 - 1000)
            return Fail(r, cALGORITHM::kBadArgument, "resource index out of range");
        const RM::MCStRes res(a.GetResContainer(), MCResKey("ControlMapping", static_cast<uint16_t>(1000 + index)));
        int32_t code = res.GetErrorCode();
        // The copy is tried only when the lookup succeeded, so the code reported belongs to the
        // step that failed first.
        if (code == 0)
            code = res.CopyResourceToMCStMemObj(r.GetCallParams()->m_mem_obj);
        return CheckResult(r, code);
    });
}

// The presets manager's current preset and the active setup's name.
int32_t GetCurrentPresetInfoHack(Request& r)
{
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        Preset::CPresetsManager* presets = a.GetPresetsManager();
        if (presets == nullptr)
            return Fail(r, cALGORITHM::kBadArgument, "no presets manager");
        r.GetResult()["preset_name"] = presets->GetCurrentPresetInfo().GetName().c_str();
        r.GetResult()["setup_name"] = a.GetSetupName(a.GetActiveSetup()).c_str();
        return 0;
    });
}

// The flags are 0 for any algorithm, yet the instance is still required, so a call without one
// fails instead of answering 0.
int32_t GetDAEFlags(Request& r)
{
    return WithAlg(r, [&](cALGORITHM&) -> int32_t {
        r.GetResult()["dae_flags"] = 0;
        return 0;
    });
}

int32_t GetGuiControlPtrByNameHack(Request& r) { return NotSupported(r); }

// Index 0 is the view itself; there are no other limit rectangles.
int32_t GetGuiLimitRectByIndex(Request& r)
{
    const json& p = r.GetParams();
    const int64_t index = JsonInteger<int64_t>(p.at("limit_rect_index"));
    return WithGui(r, p, [&](CStandardGUI_X& gui) -> int32_t {
        // Tested once the GUI is found, so a wrong GUI name is reported ahead of a wrong index.
        if (index != 0)
            return Fail(r, cALGORITHM::kBadArgument, "no limit rectangle of that index");
        MURect<short> rect;
        (void)gui.GetViewRect(&rect);
        json& result = r.GetResult();
        // The shorts are widened to double, so the JSON carries floating-point numbers: a width of
        // 640 is written as 640.0.
        result["x"] = static_cast<double>(rect.left);
        result["y"] = static_cast<double>(rect.top);
        result["w"] = static_cast<double>(rect.Width());
        result["h"] = static_cast<double>(rect.Height());
        return 0;
    });
}

int32_t GetMIDIControlID(Request& r)
{
    const int64_t index = JsonInteger<int64_t>(r.GetParams().at("control_index"));
    return WithControl(r, index, [&](cALGORITHM& a) -> int32_t {
        r.GetResult()["midi_control_id"] = a.GetParam(static_cast<size_t>(index))->m_midi_control_id;
        return 0;
    });
}

int32_t GetMIDIEventControls(Request& r) { return NotSupported(r); }

// Only computes the following state; the control itself is left unchanged, and the caller has to
// apply the answer.
int32_t GetNextToggleState(Request& r)
{
    const json& p = r.GetParams();
    const int64_t index = JsonInteger<int64_t>(p.at("param_index"));
    const int64_t current = JsonInteger<int64_t>(p.at("current_toggle_state"));
    return WithControl(r, index, [&](cALGORITHM& a) -> int32_t {
        const int32_t n = a.GetParam(static_cast<size_t>(index))->GetScaleToggle();
        // Must come before the remainder below, which would divide by zero for a control with no
        // states.
        if (n < 1)
            return Fail(r, cALGORITHM::kBadArgument, "control is not a toggle");
        if (current < 0 || current >= n)
            return Fail(r, cALGORITHM::kBadArgument, "toggle state out of range");
        // Wraps at the end: with 3 states, 0 gives 1, 1 gives 2 and 2 gives 0. With a single state
        // the answer is 0 again.
        r.GetResult()["next_toggle_state"] = (current + 1) % n;
        return 0;
    });
}

// The component's category text.
int32_t GetPlugInCategories(Request& r)
{
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        // Zero-filled, so the text is empty and terminated even if nothing is written to it.
        char category[256] = {};
        a.GetCD().GetCategory(category, sizeof category);
        return CheckResult(r, r.GetCallParams()->m_mem_obj.AssignText(category) ? 0 : cALGORITHM::kBadArgument);
    });
}

int32_t GetPluginValue_c_str(Request& r)
{
    const std::string key = r.GetParams().at("key").get<std::string>();
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        MCFixedString<2047> value;
        if (a.GetPluginValue_c_str(key.c_str(), value) != 0)
            return Fail(r, cALGORITHM::kBadArgument, "no text value for key " + key);
        // Built from pointer and length, so the text is not cut at a NUL inside it.
        r.GetResult()["value"] = std::string(value.c_str(), value.Length());
        return 0;
    });
}

// The slot must hold at least 8 bytes here, and 4 for the float form below.
int32_t GetPluginValue_double(Request& r) { return GetPluginValueThroughSlot(r, &cALGORITHM::GetPluginValue_double); }

int32_t GetPluginValue_float(Request& r) { return GetPluginValueThroughSlot(r, &cALGORITHM::GetPluginValue_float); }

// The list has one entry, the algorithm's own subtype as four-character text.
int32_t GetPresetCompatibleSubComps(Request& r)
{
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        r.GetResult()["sub_comps"] = json::array({FourCCToText(a.GetAlgSubType().Code())});
        return 0;
    });
}

int32_t GetPressedToolbarButtonHack(Request& r) { return NotSupported(r); }

// The answer is a single element without children: the channel counts are read from the algorithm,
// and the number of process codes is written as 0.
int32_t GetProcessCodeManagerXML(Request& r)
{
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("ProcessCodeManager");
        root.append_attribute("NumInputs") = a.GetNumInputs();
        root.append_attribute("NumOutputs") = a.GetNumOutputs();
        root.append_attribute("NumSideChainInputs") = a.GetNumSideChainInputs();
        root.append_attribute("NumProcessCodes") = 0;
        return WriteXml(r, doc);
    });
}

int32_t GetViewRect(Request& r)
{
    const json p = OptionalParams(r);
    return WithGui(r, p, [&](CStandardGUI_X& gui) -> int32_t {
        // The slot is checked before the view is asked, so a call without room for the rectangle
        // never reaches the GUI.
        void* slot = DataSlot(r, sizeof(MURect<short>));
        if (slot == nullptr)
            return r.GetResultCode();
        MURect<short> rect;
        const int32_t code = gui.GetViewRect(&rect);
        // Written only on success; after a failure the caller's bytes are as they were.
        if (code == 0)
            std::memcpy(slot, &rect, sizeof rect);
        return CheckResult(r, code);
    });
}

int32_t InsideWhichControl(Request& r)
{
    const json& p = r.GetParams();
    const int64_t x = JsonInteger<int64_t>(p.at("x"));
    const int64_t y = JsonInteger<int64_t>(p.at("y"));
    return WithGui(r, p, [&](CStandardGUI_X& gui) -> int32_t {
        // Has to come before the narrowing casts: x = 40000 would become -25536 as a 16-bit value
        // and test a different point.
        if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX)
            return Fail(r, cALGORITHM::kBadArgument, "point out of range");
        r.GetResult()["control_index"] = gui.InsideWhichControl(static_cast<int16_t>(x), static_cast<int16_t>(y));
        return 0;
    });
}

// The answer is fixed, but the GUI must exist: a wrong "gui_name" gives an error, not false.
int32_t IsLiveResizeRectValid(Request& r)
{
    const json p = OptionalParams(r);
    return WithGui(r, p, [&](CStandardGUI_X&) -> int32_t {
        r.GetResult()["valid"] = false;  // the view is not resizable
        return 0;
    });
}

int32_t IsSupportContentScale(Request& r)
{
    const json p = OptionalParams(r);
    return WithGui(r, p, [&](CStandardGUI_X&) -> int32_t {
        r.GetResult()["support_content_scale"] = false;
        return 0;
    });
}

// The coordinates have no effect on the answer, though leaving one out still throws.
int32_t IsToolbarControlUnderPoint(Request& r)
{
    const json& p = r.GetParams();
    (void)JsonInteger<int64_t>(p.at("x"));
    (void)JsonInteger<int64_t>(p.at("y"));
    return WithGui(r, p, [&](CStandardGUI_X&) -> int32_t {
        r.GetResult()["toolbar_under_point"] = false;  // no toolbar
        return 0;
    });
}

int32_t LoadControlsFromPresetHack(Request& r) { return NotSupported(r); }

int32_t LoadFactoryPresetByIndex(Request& r)
{
    // A negative index wraps out of range.
    const uint64_t index = static_cast<uint64_t>(JsonInteger<int64_t>(r.GetParams().at("preset_index")));
    // The bound is left to the algorithm, whose non-zero code becomes the error; here -1 arrives
    // as 18446744073709551615.
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t { return CheckResult(r, a.LoadFactoryPresetByIndex(index)); });
}

int32_t LoadFactoryPresetByName(Request& r)
{
    const std::string name = r.GetParams().at("preset_name").get<std::string>();
    return WithAlg(r,
                   [&](cALGORITHM& a) -> int32_t { return CheckResult(r, a.LoadFactoryPresetByName(name.c_str())); });
}

// Announces one control, and unlike the form for all parameters it passes a failure on to the
// caller.
int32_t NotifyAutomation(Request& r)
{
    const int64_t index = JsonInteger<int64_t>(r.GetParams().at("param_index"));
    return WithControl(r, index, [&](cALGORITHM& a) -> int32_t {
        return CheckResult(r, a.NotifyAutomation(static_cast<size_t>(index)));
    });
}

int32_t NotifyAutomationAllParams(Request& r)
{
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        // The codes are dropped, so one control that fails neither stops the others nor changes
        // the result of 0. An algorithm without controls also succeeds.
        for (size_t i = 0; i < a.GetNumParams(); ++i)
            (void)a.NotifyAutomation(i);
        return 0;
    });
}

// The chunk the host would store, into the side memory object.
int32_t PreparePresetChunkHack(Request& r)
{
    const json p = OptionalParams(r);
    // Both options default to false and may be omitted. "is_midi" is read only for its type and
    // does not affect the chunk.
    const bool specific = p.value("get_specific_chunk", false);
    (void)p.value("is_midi", false);
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        return CheckResult(r, a.GetChunk(0, r.GetCallParams()->m_mem_obj, specific));
    });
}

int32_t SelectControl(Request& r)
{
    // A negative index wraps out of range.
    const uint64_t index = static_cast<uint64_t>(JsonInteger<int64_t>(r.GetParams().at("control_index")));
    // An empty object is passed in place of the request's parameters, so this acts on the primary
    // GUI even when the call has a "gui_name".
    return WithGui(r, json::object(), [&](CStandardGUI_X& gui) -> int32_t {
        // Protects the cast to 32 bits: 4294967296 would become 0 and select the first control.
        // Smaller indexes that have no control are left for the GUI to judge.
        if (index > UINT32_MAX)
            return Fail(r, cALGORITHM::kParamOutOfRange, "control index out of range");
        return CheckResult(r, gui.SelectControl(static_cast<uint32_t>(index)));
    });
}

// Takes no argument and only switches the flag on; calling it again changes nothing.
int32_t SetCanControlDAWMixer(Request& r)
{
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        a.GetHostState().m_can_control_daw_mixer = true;
        return 0;
    });
}

// The buffers of the change go back through the data slot (the caller sends them).
int32_t SetControllerValueBuf(Request& r)
{
    const json& p = r.GetParams();
    // A negative index wraps out of range.
    const uint64_t index = static_cast<uint64_t>(JsonInteger<int64_t>(p.at("control_index")));
    const double value = p.at("new_value").get<double>();
    // Indexes above the signed maximum are mapped to -1, which WithControl rejects, so the cast to
    // 32 bits inside the body sees only indexes of existing controls.
    return WithControl(r, static_cast<int64_t>(index > INT64_MAX ? -1 : index), [&](cALGORITHM& a) -> int32_t {
        if (!std::isfinite(value))
            return Fail(r, cALGORITHM::kBadArgument, "value is not a number");
        // The slot is checked before the value is set; otherwise the control could change while
        // the buffers had no way back to the caller.
        void* slot = DataSlot(r, sizeof(uint64_t));
        if (slot == nullptr)
            return r.GetResultCode();
        // The pointer travels as a 64-bit integer, so the slot takes 8 bytes whatever the pointer
        // size.
        const uint64_t chain =
            reinterpret_cast<uintptr_t>(a.SetControllerValueBuf(static_cast<uint32_t>(index), value));
        std::memcpy(slot, &chain, sizeof chain);
        return 0;
    });
}

// The host names the current preset, and with it the active setup.
int32_t SetCurrentPresetInfoHack(Request& r)
{
    const std::string name = r.GetParams().at("preset_name").get<std::string>();
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        Preset::CPresetsManager* presets = a.GetPresetsManager();
        if (presets == nullptr)
            return Fail(r, cALGORITHM::kBadArgument, "no presets manager");
        // Works on a copy and replaces only the name, so the remaining fields reach
        // UpdatePluginSetup as they were. Nothing takes effect until that call.
        Preset::CPresetInfo info = presets->GetCurrentPresetInfo();
        info.SetName(MCFixedString<127>(name.c_str()));
        return CheckResult(r, presets->UpdatePluginSetup(&a, info));
    });
}

// Stores the id on the control, where GetMIDIControlID reads it back.
int32_t SetMIDIControlID(Request& r)
{
    const json& p = r.GetParams();
    const int64_t index = JsonInteger<int64_t>(p.at("control_index"));
    const int32_t id = JsonInteger<int32_t>(p.at("midi_control_id"));
    return WithControl(r, index, [&](cALGORITHM& a) -> int32_t {
        a.GetParam(static_cast<size_t>(index))->m_midi_control_id = id;
        return 0;
    });
}

int32_t SetNoiseRatio(Request& r)
{
    const double ratio = r.GetParams().at("noise_ratio").get<double>();
    // No range is tested here; a ratio the algorithm turns down comes back as its error code.
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t { return CheckResult(r, a.SetNoiseRatio(ratio)); });
}

// Only records the mode in the host state; nothing is recalculated by this call.
int32_t SetOfflineMode(Request& r)
{
    const bool mode = r.GetParams().at("mode").get<bool>();
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        a.GetHostState().m_offline = mode;
        return 0;
    });
}

int32_t SetSideChainNum(Request& r)
{
    const uint32_t n = JsonInteger<uint32_t>(r.GetParams().at("num_sidechains"));
    // The setter's outcome is not examined, so the call succeeds whenever there is an instance.
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        a.SetNumOfSideChainChannels(n);
        return 0;
    });
}

int32_t SetPluginValue_bool(Request& r) { return SetPluginValue(r, &cALGORITHM::SetPluginValue_bool); }

int32_t SetPluginValue_c_str(Request& r)
{
    const json& p = r.GetParams();
    const std::string key = p.at("key").get<std::string>();
    const std::string value = p.at("value").get<std::string>();
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        return CheckResult(r, a.SetPluginValue_c_str(key.c_str(), value.c_str()));
    });
}

int32_t SetPluginValue_double(Request& r) { return SetPluginValue(r, &cALGORITHM::SetPluginValue_double); }

// The bytes come from the data slot, or from the side memory object when the slot is empty.
int32_t SetPluginValue_generic(Request& r)
{
    const std::string key = r.GetParams().at("key").get<std::string>();
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        API3CallParams* call = r.GetCallParams();
        // The pointer decides, not the size: a non-null slot of size 0 is passed on as zero bytes,
        // and the memory object is then ignored.
        if (call->m_data_ptr != nullptr)
            return CheckResult(r, a.SetPluginValue_generic(key.c_str(), call->m_data_ptr, call->m_data_size));
        return CheckResult(r, a.SetPluginValue_genericMemObj(key.c_str(), call->m_mem_obj));
    });
}

int32_t SetRedisKeyValue(Request& r) { return NotSupported(r); }

int32_t SetViewRect(Request& r)
{
    const json p = OptionalParams(r);
    return WithGui(r, p, [&](CStandardGUI_X& gui) -> int32_t {
        void* slot = DataSlot(r, sizeof(MURect<short>));
        if (slot == nullptr)
            return r.GetResultCode();
        MURect<short> rect;
        // The slot is only read, in the layout that GetViewRect writes, so a rectangle obtained
        // there can be handed back unchanged.
        std::memcpy(&rect, slot, sizeof rect);
        return CheckResult(r, gui.SetViewRect(rect));
    });
}

int32_t SetTrackName(Request& r)
{
    const std::string name = r.GetParams().at("track_name").get<std::string>();
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        // The length is passed along, so the copy does not depend on a terminating NUL.
        a.GetHostState().m_track_name.Assign(name.data(), name.size());
        return 0;
    });
}

int32_t SetTrackVolume(Request& r)
{
    const double volume = r.GetParams().at("track_volume").get<double>();
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        // Stored exactly as received, with no clamping or change of unit.
        a.GetHostState().m_track_volume = volume;
        return 0;
    });
}

int32_t TransportChange(Request& r)
{
    const json& p = r.GetParams();
    // Omitted fields count as false or 0, not as unchanged: a call that sends only "recording"
    // also reports playback as stopped and both loop points as 0. The caller should therefore send
    // the full transport state.
    const bool playing = p.value("playing", false);
    const bool recording = p.value("recording", false);
    const bool cycle = p.value("cycle_active", false);
    const int32_t start = JsonInteger<int32_t>(p, "loop_start_samples", 0);
    const int32_t end = JsonInteger<int32_t>(p, "loop_end_samples", 0);
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        return CheckResult(r, a.TransportChange(playing, recording, cycle, start, end));
    });
}

int32_t UpdateDPIScalingFactor(Request& r)
{
    const json& p = r.GetParams();
    // The key has capital letters, unlike the others, and JSON keys are case-sensitive. The factor
    // is required and is narrowed to float for the GUI.
    const double factor = p.at("ScalingFactor").get<double>();
    return WithGui(r, p, [&](CStandardGUI_X& gui) -> int32_t {
        return CheckResult(r, gui.UpdateDPIScalingFactor(static_cast<float>(factor)));
    });
}

// "monitoring" must be a JSON boolean; 0 or 1 throws before the host state is touched.
int32_t UpdateHostTrackState(Request& r)
{
    const bool monitoring = r.GetParams().at("monitoring").get<bool>();
    return WithAlg(r, [&](cALGORITHM& a) -> int32_t {
        a.GetHostState().m_monitoring = monitoring;
        return 0;
    });
}

}  // namespace mvMorvaV14_0_83_84::MorvaAPI3Internal
