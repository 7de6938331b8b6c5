// A small well-behaved module for the shell's tests: four controls, two
// meters, a chunk, a GUI that draws four bytes, JSON-RPC echo, alerts and a
// popup, and host-callback calls from init and idle. No algorithm base.

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/MCHostSelectors.h"
#include "platform/morvalib/MPExports.h"
#include "platform/morvalib/PluginViewManager.h"

// Answers the shell's calls from one TestState per instance, which creation allocates and hangs on
// the instance and deletion frees. Init stores the host callback and refcon there, and the later
// sample-rate and idle calls go back to the host through them. Values set as controls come back
// through the control state, the chunk and the meters, so a test can follow one number along
// several paths. Exports that read the state need a created instance; those that use the callback
// return 0 before init.
MP_EXPORT_LIST(MP_DECLARE_EXPORT)

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr int kControls = 4;

struct TestState {
    ExecCallBackType callback = nullptr;
    int64_t refcon = 0;
    int32_t hostRate = 0;
    int32_t hostValue100 = 0;
    double controls[kControls] = {};
    uint64_t lastChoice = 0;
};

// The instance's algorithm pointer really holds a TestState, so nothing may use it as a
// cALGORITHM. It is valid only between MP_CreateInstance and MP_DeleteInstance.
TestState* State(PluginInstance& p) { return reinterpret_cast<TestState*>(p.m_algorithm); }

}  // namespace

extern "C" {

int32_t MP_CreateInstance(PluginInstance& p)
{
    // A component code of "FAIL" makes creation fail on request, before anything is allocated. The
    // code -77 differs from the -78 below, so a test can tell the two apart.
    if (p.m_component_info.m_component_code == MCFourCC("FAIL"))
        return -77;
    // What the shell must have prepared.
    char path[1024];
    p.m_component_info.GetFilePath(path, sizeof path);
    // Requires the manufacturer code, a resource source whose module path equals the component's
    // own file path, and an algorithm pointer that is still null.
    if (p.m_component_info.m_manufacturer_code != MCFourCC("Morv") || p.m_resource_source == nullptr ||
        std::strcmp(p.m_resource_source->m_module_path, path) != 0 || p.m_algorithm != nullptr)
        return -78;
    p.m_algorithm = reinterpret_cast<cALGORITHM*>(new TestState);
    return 0;
}

int32_t MP_DeleteInstance(PluginInstance& p)
{
    delete State(p);
    // Creation refuses an instance whose pointer is not null, so this reset lets the same instance
    // be created again.
    p.m_algorithm = nullptr;
    return 0;
}

int32_t MP_InitAlgToHardware(PluginInstance& p, ExecCallBackType callback, int64_t refcon, int)
{
    TestState* s = State(p);
    s->callback = callback;
    s->refcon = refcon;
    // The host writes its answer through the address passed as the last integer. The result codes
    // are ignored here: an unanswered query leaves the field at 0.
    callback(HostSelector::kGetSampleRate, refcon, 0, 0, reinterpret_cast<intptr_t>(&s->hostRate));
    callback(HostSelector::kGetHostValue100, refcon, 0, 0, reinterpret_cast<intptr_t>(&s->hostValue100));
    return 0;
}

int32_t MP_ChangeSampleRate(PluginInstance& p, int)
{
    TestState* s = State(p);
    // Asks the host again instead of using the rate argument, and hands the host's result back as
    // its own.
    return s->callback
               ? s->callback(HostSelector::kGetSampleRate, s->refcon, 0, 0, reinterpret_cast<intptr_t>(&s->hostRate))
               : 0;
}

int32_t MP_DoIdleAlg(PluginInstance& p)
{
    TestState* s = State(p);
    // Three different arguments, so a swapped or dropped one can be noticed on the host side.
    return s->callback ? s->callback(HostSelector::kNotifyHost35, s->refcon, 1, 2, 3) : 0;
}

// Echoes the request with the rate the host answered; {"big":true} asks for
// a reply longer than any reply buffer.
int32_t MP_PluginAPI3(API3CallParams* call)
{
    const TestState* s = State(*call->m_instance);
    std::string request = call->m_request_c_str ? call->m_request_c_str : "";
    std::string reply = request == "{\"big\":true}"
                            ? std::string(100000, 'x')
                            : "{\"echo\":" + request + ",\"rate\":" + std::to_string(s->hostRate) + "}";
    // Strictly less, to leave room for the terminator: a capacity of 16 takes a reply of at most
    // 15 characters.
    if (reply.size() < call->m_reply_capacity) {
        std::memcpy(call->m_reply_c_str, reply.c_str(), reply.size() + 1);
    } else {
        // An empty string in the buffer goes with the full text in the memory object, so the long
        // reply is handed over whole rather than cut.
        call->m_reply_c_str[0] = '\0';
        call->m_mem_obj.AssignText(reply.c_str());
    }
    return 0;
}

int32_t MP_TextCommand(PluginInstance& p, const char* text)
{
    const std::string command = text ? text : "";
    if (command.rfind("alert ", 0) == 0) {
        PluginViewManager::MCGetUserTextCreateOpts options;
        options.fTitle = "Test module";
        // Drops the six characters of "alert ", so "alert hello" shows "hello".
        options.fMessage = command.substr(6).c_str();
        PluginViewManager::AlertBox(options);
    } else if (command == "popup") {
        PluginViewManager::MCPopupMenu* menu = nullptr;
        PluginViewManager::CreatePopupMenu(&menu);
        // Label and user data carry the same number: the second item reads "item 20" and holds 20.
        for (uint64_t value : {10u, 20u, 30u}) {
            PluginViewManager::MCMenuItemInfo item;
            item.m_text << "item " << static_cast<unsigned>(value);
            item.SetUserData(value);
            PluginViewManager::AddMenuItem(menu, item);
        }
        // Kept so that MP_TextCommandWithReply can report it afterwards as "chosen=" and the
        // number; it is 0 until a popup has run.
        State(p)->lastChoice = PluginViewManager::ActivatePopup(menu);
        PluginViewManager::DisposeMenu(menu);
    }
    return 0;
}

int32_t MP_TextCommandWithReply(PluginInstance& p, const char*, Utils::MCStMemObj* reply)
{
    const std::string text = "chosen=" + std::to_string(State(p)->lastChoice);
    reply->AssignText(text.c_str());
    return 0;
}

int32_t MP_SetControllerValue(PluginInstance& p, unsigned control, double value)
{
    // The index is unsigned, so a negative number converted to it is huge and is refused here as
    // well. MP_GetControlState takes a signed index and must test both ends.
    if (control >= kControls)
        return -19;
    State(p)->controls[control] = value;
    return 0;
}

int32_t MP_GetControlState(PluginInstance& p, int control, double& state)
{
    if (control < 0 || control >= kControls)
        return -19;
    state = State(p)->controls[control];
    return 0;
}

int32_t MP_TranslateController(PluginInstance&, unsigned, double state, char* out, int length)
{
    std::snprintf(out, static_cast<size_t>(length), "%.2f dB", state);
    return 0;
}

int32_t MP_GetParamValueString(PluginInstance&, int parameter, MCFixedStringBase& text)
{
    // The assignment replaces what the text held and the next line appends, so parameter 3 gives
    // "value 3".
    text = "value ";
    text << parameter;
    return 0;
}

int32_t MP_GetChunk(PluginInstance& p, unsigned type, Utils::MCStMemObj& out, bool)
{
    if (type != MCFourCC("XPst"))
        return -1;
    // The chunk is the raw array of four doubles, 32 bytes with no header, so changing kControls
    // changes its size and older chunks are refused.
    return out.Assign(State(p)->controls, sizeof State(p)->controls) ? 0 : -1;
}

int32_t MP_SetChunk(PluginInstance& p, unsigned type, const Utils::MCStConstMemObj& in)
{
    // The exact size is checked before the copy, so a short or long chunk leaves the controls as
    // they were.
    if (type != MCFourCC("XPst") || in.Size() != sizeof State(p)->controls)
        return -1;
    std::memcpy(State(p)->controls, in.Data(), sizeof State(p)->controls);
    return 0;
}

int32_t MP_GetPluginInfo_uint32_t(PluginInstance&, unsigned key, unsigned& value, int64_t)
{
    if (key != MCFourCC("Metr"))
        return -1;
    // Must agree with the limit in MP_MetersGetValue, which accepts meters 0 and 1.
    value = 2;
    return 0;
}

// Meter m shows control m; it clips above 1.
int32_t MP_MetersGetValue(PluginInstance& p, unsigned meter, double* value, int* clip)
{
    if (meter >= 2)
        return -1;
    *value = State(p)->controls[meter];
    *clip = *value > 1.0 ? 1 : 0;
    return 0;
}

int32_t MP_CreateGUI(PluginInstance&) { return 0; }
int32_t MP_InitGUI(PluginInstance&, bool) { return 0; }
int32_t MP_DisposeGUI(PluginInstance&) { return 0; }
int32_t MP_GetDrawInstructions(PluginInstance&, Utils::MCStMemObj& out) { return out.Assign("DRAW", 4) ? 0 : -1; }

// Not of the product's interface: counted by "exports", not "missing".
int32_t MP_GetChildChunk(PluginInstance&) { return 0; }
__attribute__((visibility("default"))) int32_t MP_TestOnlyExtra() { return 0; }

}  // extern "C"
