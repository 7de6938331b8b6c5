// The older child's proxy: its instance, JSON-RPC transport, the operations routed to the older
// exports or the channel, resources, windows, events, process side, information and texts.

#include "hosting/MCPluginInstanceProxy_MPAPI_1.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/cALGORITHM.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// An older export of the table, or null without a table.
#define OLDER_FN(name) (m_table != nullptr ? m_table->name : nullptr)
// The export's name travels along as text for the log. A null entry reaches CallOlder as a null fn
// and comes back as kNotOffered, so callers check the export themselves only where its absence
// needs other handling.
#define OLDER_CALL(name, ...) CallOlder(OLDER_FN(name), #name, __VA_ARGS__)

// The parameter takes an array of exactly four characters plus the NUL, so a code of any other
// length does not compile. It must stay constexpr: the key table in GetPluginValue_int32_t is
// built from it at compile time.
constexpr uint32_t Code(const char (&c)[5]) { return MCFourCC(c).Code(); }

// GetPluginInfo_int32_t caps the answers to these three codes; the values of other codes pass
// through as the child gave them.
bool IsStemCode(uint32_t code) { return code == Code("istm") || code == Code("ostm") || code == Code("sstm"); }

// A point handed to the child as the extra argument: y in the high 16 bits.
int64_t PointArgument(int16_t x, int16_t y)
{
    // Both halves go through uint16_t first, or the sign of a negative x would spread over y. For
    // x = -1 and y = 2 the argument is 0x0002FFFF. The 32-bit result is unsigned, so the widened
    // value is never negative.
    return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

// Copies only: the block remains the child's, and WithBlock hands it back afterwards. Append adds
// to the destination, otherwise its contents are replaced.
void AppendBlock(Utils::MCStMemObj& destination, const MPAPI_1MemBlock& block, bool append)
{
    const void* data = block.m_data;
    // A null pointer counts as empty whatever size the child wrote beside it.
    const uint64_t size = data != nullptr ? block.m_size : 0;
    const bool ok = append ? destination.Append(data, size) : destination.Assign(data, size);
    (void)ok;  // out of memory: the destination stays as it was
}

}  // namespace

MCPluginInstanceProxy_MPAPI_1::MCPluginInstanceProxy_MPAPI_1() { SetDirectCallsEnabled(false); }

MCPluginInstanceProxy_MPAPI_1::~MCPluginInstanceProxy_MPAPI_1() = default;

// The barrier between the child and the host. An exception from the export is logged under its
// name and turned into kChildThrew; otherwise the child's own code is returned unchanged.
// Arguments go by value, so a record the child has to fill is passed by its address.
template <class F, class... A>
int32_t MCPluginInstanceProxy_MPAPI_1::CallOlder(F* fn, const char* name, A... args) noexcept
{
    if (fn == nullptr)
        return kNotOffered;
    try {
        return fn(args...);
    } catch (...) {
        LogChildException(name);
        return kChildThrew;
    }
}

void MCPluginInstanceProxy_MPAPI_1::FreeBlock(MPAPI_1MemBlock& block) noexcept
{
    // Only a block the child handed over goes back, and only once.
    if (block.m_data == nullptr)
        return;
    CallOlder(OLDER_FN(MP_MPAPI_1_FreeMemObject), "MP_MPAPI_1_FreeMemObject", &block);
    // Clearing the block is what makes a second call do nothing, even when the child has no export
    // to take the block back.
    block = MPAPI_1MemBlock{};
}

// Runs the body on an empty block, copies what came into the destination and hands the block back
// on each path where the child left data in it. With whateverResult the bytes are taken even
// beside an error code; a null destination drops them.
template <class Body>
int32_t MCPluginInstanceProxy_MPAPI_1::WithBlock(const char* name, Body&& body, MCStMemObj* destination, bool append,
                                                 bool whateverResult)
{
    MPAPI_1MemBlock block;
    int32_t rc;
    // The bodies call the export directly and not through CallOlder, so a child's exception has to
    // be caught here. A block it filled before throwing is still freed below.
    try {
        rc = body(block);
    } catch (...) {
        LogChildException(name);
        rc = kChildThrew;
    }
    // Leaves before the copy, so the destination keeps its contents even with whateverResult set
    // and append false.
    if (rc == kNotOffered && block.m_data == nullptr)
        return rc;
    if (block.m_data != nullptr && block.m_size > kMaxBlockSize) {
        // More than any child hands over: its size is not to be trusted.
        FreeBlock(block);
        // The destination has not been touched, and the oversized block has already gone back.
        return kBadArgument;
    }
    if (destination != nullptr && (rc == 0 || whateverResult))
        AppendBlock(*destination, block, append);
    // Must follow the copy: the memory is the child's again after this, and the block is cleared.
    FreeBlock(block);
    return rc;
}

// Gives WithBlock an export call that fills a block. The export is checked first, so a child
// without it leaves the destination as it was. The caller's lambda receives fn with its own type
// and states just the order of the arguments.
template <class F, class Call>
int32_t MCPluginInstanceProxy_MPAPI_1::OlderBlock(F* fn, const char* name, MCStMemObj& destination, bool append,
                                                  Call&& call, bool whateverResult)
{
    if (fn == nullptr)
        return kNotOffered;
    return WithBlock(
        name, [&](MPAPI_1MemBlock& block) { return call(fn, block); }, &destination, append, whateverResult);
}

// Turns the host's event into an older record, lets send pass it to the child and, for comesBack,
// writes the record back over the same event. A missing export is reported ahead of a null event.
template <class F, class Send>
int32_t MCPluginInstanceProxy_MPAPI_1::SendEvent(F* fn, MCEventData* event, bool comesBack, Send&& send)
{
    if (fn == nullptr)
        return kNotOffered;
    if (event == nullptr)
        return kBadArgument;
    MPAPI_1EventRecord record;
    // m_host_value_103 steers the conversion in both directions, so the same value has to serve
    // here and on the way back. InitAlgToHardware asks the host for it.
    EventDataToMPAPI_1(*event, record, m_host_value_103);
    const int32_t rc = send(fn, record);
    // Done whatever rc is, so what the child changed before reporting an error reaches the event
    // too.
    if (comesBack)
        MPAPI_1EventToEventDataVersioned(record, *event, m_host_value_103);
    return rc;
}

// --- the table and the instance ---

int32_t MCPluginInstanceProxy_MPAPI_1::SetMPAPI_1FuncPtrs(MCMPAPI_1FuncPtrs* table)
{
    // Stored before the check, so passing null also detaches the proxy: OLDER_FN then gives null
    // and the calls answer kNotOffered.
    m_table = table;
    if (table == nullptr || table->GetNativeDLLRef() == nullptr)
        return kShellNotLoaded;
    m_state |= kStateLoaded;
    return 0;
}

// The export takes no instance handle, so the categories can be asked for before CreateInstance.
int32_t MCPluginInstanceProxy_MPAPI_1::GetShellPluginCategories(uint32_t subCode, MCStMemObj& categories)
{
    return OlderBlock(OLDER_FN(MP_MPAPI_1_GetPluginCategories), "MP_MPAPI_1_GetPluginCategories", categories, false,
                      [&](auto* fn, MPAPI_1MemBlock& b) { return fn(subCode, &b); });
}

MCPluginInstanceProxy::PluginInstance* MCPluginInstanceProxy_MPAPI_1::GetInstanceHandle()
{
    // The older handle is an integer, and it is only recast here: the pointer is a token to pass
    // around, not something to read through.
    return reinterpret_cast<PluginInstance*>(static_cast<uintptr_t>(m_handle));
}

// Needs the handle, so CreateInstance calls it after the creating export. An error already held
// ends it at once, and the loaded bit is then not set.
int32_t MCPluginInstanceProxy_MPAPI_1::LoadPlugin()
{
    if (GetErrorCode() != 0 || m_table == nullptr || m_table->GetNativeDLLRef() == nullptr || m_handle == 0)
        return GetErrorCode();
    // Stays 0 when the child does not export the call; the resource source is then null and the
    // loading still goes through.
    uint64_t reference = 0;
    if (OLDER_FN(MP_MPAPI_1_GetPluginDLLRef) != nullptr) {
        if (Store(OLDER_CALL(MP_MPAPI_1_GetPluginDLLRef, m_handle, &reference)) != 0)
            return GetErrorCode();
    }
    CopyRequestedInfoToRecord();
    m_instance.m_resource_source = reinterpret_cast<MTNativeDLLRefType*>(static_cast<uintptr_t>(reference));
    m_state |= kStateLoaded;
    return GetErrorCode();
}

// Only takes back the loaded bit; no export is called. An error held from before leaves the bit
// set.
int32_t MCPluginInstanceProxy_MPAPI_1::UnloadPlugin()
{
    if ((m_state & kStateLoaded) != 0 && GetErrorCode() == 0)
        m_state &= ~kStateLoaded;
    return GetErrorCode();
}

// Prepares the handle, calls the export, completes the loading and only then marks the instance
// created. A second call on a created instance returns the held code without reaching the child.
int32_t MCPluginInstanceProxy_MPAPI_1::CreateInstance()
{
    if ((m_state & kStateInstanceCreated) != 0)
        return GetErrorCode();
    CopyRequestedInfoToRecord();
    m_handle = 0;
    // m_handle works in both directions. With the flag of value 2 it carries the address of the
    // encoded id into the export, and after the call it is used as the instance's handle. The text
    // sits in a member, so its address is still good when this method has returned.
    if ((m_requested_info.m_flags & 2u) != 0) {
        m_requested_info.m_id.Encode(m_guid_text, sizeof m_guid_text);
        m_handle = reinterpret_cast<uintptr_t>(m_guid_text);
    }
    // A component that names no creation value of its own is created afresh.
    const uint32_t flag = m_requested_info.m_creation_value == 0 ? 1 : 0;
    Store(OLDER_CALL(MP_MPAPI_1_CreateInstance, m_requested_info.m_type_code, m_requested_info.m_component_code, flag,
                     &m_handle));
    if (GetErrorCode() != 0)
        m_handle = 0;  // whatever a failed creation wrote is no instance
    // LoadPlugin looks at the held error first, so a failed creation passes through it unchanged
    // and the created bit below stays clear.
    Store(LoadPlugin());
    if (GetErrorCode() == 0) {
        m_state |= kStateInstanceCreated;
        // Comes last, and only for an instance that came up without an error. The routed methods
        // choose their road through UsesAPI3, which rests on this list.
        LoadAPI3FunctionNames();
    }
    return GetErrorCode();
}

// The handle and both bits are cleared whatever the child answered, so no instance is deleted
// twice and CreateInstance can run again. DisposeGUI belongs before this call: the GUI bit is not
// touched here, and DisposeGUI passes m_handle, which is 0 afterwards.
int32_t MCPluginInstanceProxy_MPAPI_1::DeleteInstance()
{
    if ((m_state & kStateInstanceCreated) != 0) {
        Store(OLDER_CALL(MP_MPAPI_1_DeleteInstance, m_handle));
        m_handle = 0;
        m_state &= ~(kStateInstanceCreated | kStateProcessingReady);
    }
    return GetErrorCode();
}

// The proxy is marked first and the child told second. The export is optional: it is checked so
// that a child without it does not store kNotOffered as an error.
void MCPluginInstanceProxy_MPAPI_1::SetProcessingReady()
{
    MCPluginInstanceProxy::SetProcessingReady();
    if (OLDER_FN(MP_MPAPI_1_InitComplete) != nullptr)
        Store(OLDER_CALL(MP_MPAPI_1_InitComplete, m_handle));
}

// Takes three values from the host, then starts the child with the proxy's dispatcher as its
// callback. It returns the child's code without storing it.
int32_t MCPluginInstanceProxy_MPAPI_1::InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t sampleRate)
{
    if (callback != nullptr) {
        // The host writes each answer through the pointer given as the last argument. They are
        // used later: 100 for automation records, 103 for event records and 105 for touch records.
        // Without a callback they keep the values they had.
        callback(100, refcon, 0, 0, reinterpret_cast<intptr_t>(&m_host_value_100));
        callback(103, refcon, 0, 0, reinterpret_cast<intptr_t>(&m_host_value_103));
        callback(105, refcon, 0, 0, reinterpret_cast<intptr_t>(&m_host_value_105));
    }
    // Set before the export runs, so a child that calls back during its own initialisation already
    // finds the host behind m_callback.
    m_callback.SetHostCallback(callback, refcon);
    // The child does not get the host's callback but the dispatcher, with the address of
    // m_callback as its reference. The proxy must therefore stay at its address for as long as the
    // child may call back.
    return OLDER_CALL(MP_MPAPI_1_InitAlgToHardware, m_handle, &DispatchMPAPI_1Selector,
                      static_cast<int64_t>(reinterpret_cast<intptr_t>(&m_callback)), sampleRate);
}

// --- JSON-RPC transport ---

int32_t MCPluginInstanceProxy_MPAPI_1::CallPluginAPI3(API3CallParams* params)
{
    if (params == nullptr)
        return kBadArgument;
    // The child writes m_result itself. Only after a throw is it set here, because the child may
    // not have got that far.
    if (OLDER_FN(MP_PluginAPI3) != nullptr) {
        if (OLDER_CALL(MP_PluginAPI3, params) == kChildThrew)
            params->m_result = kChildThrew;
        return params->m_result;
    }
    params->m_result = kNotOffered;
    if (params->m_reply_c_str == nullptr || params->m_reply_capacity == 0)
        return kNotOffered;
    // Written before the parsing, so the caller finds a terminated, empty reply if anything below
    // throws. A null request takes that path, since parsing an empty text throws.
    params->m_reply_c_str[0] = '\0';
    try {
        // The reply starts as a copy of the request, so the id and the other members come back
        // beside the error. {"id":7} becomes an object with id 7 and the error.
        nlohmann::json reply = nlohmann::json::parse(params->m_request_c_str ? params->m_request_c_str : "");
        // Setting a member by name throws on an array, a number or a string, so such a request is
        // answered with an object that holds the error alone.
        if (!reply.is_object())
            reply = nlohmann::json::object();
        reply["error"] = {{"code", kNotOffered}, {"message", "MorvaAPI3 is not supported"}};
        const std::string text = reply.dump();
        // One byte is kept for the NUL: with a capacity of 16 at most 15 bytes are copied. The
        // capacity is known not to be 0 here, so the subtraction cannot wrap. A longer reply is
        // cut, not refused.
        const size_t n = std::min<size_t>(text.size(), params->m_reply_capacity - 1);
        std::memcpy(params->m_reply_c_str, text.data(), n);
        params->m_reply_c_str[n] = '\0';
    } catch (const std::exception& e) {
        PrintAPI3Exception(e);
    }
    return kNotOffered;
}

// --- routed both ways ---

// Every routed method: JSON-RPC when the child listed it (decided when its
// method list was taken), otherwise the older road.
#define OLDER_ROUTE_(ret, method, params, args, olderRoad) \
    ret MCPluginInstanceProxy_MPAPI_1::method params       \
    {                                                      \
        if (UsesAPI3(API3Road::method))                    \
            return MCMorvaAPI3InstanceProxy::method args;  \
        return olderRoad;                                  \
    }

// The export's arguments after the child's instance handle.
#define OLDER_HANDLE_AND(...) m_handle __VA_OPT__(, ) __VA_ARGS__
// exportArgs comes with its own parentheses, which turn OLDER_HANDLE_AND into a macro call: (a, b)
// gives m_handle, a, b. An empty () gives m_handle alone, because __VA_OPT__ then drops the comma.
#define OLDER_EXPORT_ROAD(exportName, exportArgs) \
    CallOlder(OLDER_FN(exportName), #exportName, OLDER_HANDLE_AND exportArgs)

#define OLDER_COUNTERPART_(ret, method, params, args, exportName, exportArgs) \
    OLDER_ROUTE_(ret, method, params, args, OLDER_EXPORT_ROAD(exportName, exportArgs))
// Each row becomes a whole method. A routed method whose older road is one plain export call needs
// a row in the table, not a body of its own.
MPAPI_1_API3_COUNTERPARTS(OLDER_COUNTERPART_)
#undef OLDER_COUNTERPART_

#define OLDER_FORWARD_(ret, operation, params, exportName, exportArgs) \
    ret MCPluginInstanceProxy_MPAPI_1::operation params { return OLDER_EXPORT_ROAD(exportName, exportArgs); }
MPAPI_1_EXPORT_FORWARDS(OLDER_FORWARD_)
#undef OLDER_FORWARD_

// The methods whose older road hands over a block (block in the export's
// arguments), added to the destination or put in its place:
//   X(method, params, args, exportName, exportArgs, destination, append)
#define OLDER_BLOCK_COUNTERPARTS(X)                                                                                   \
    X(GetChunk, (uint32_t chunkType, MCStMemObj & chunk, bool specific), (chunkType, chunk, specific),                \
      MP_MPAPI_1_GetChunk, (chunkType, &block, specific), chunk, false)                                               \
    X(GetDrawInstructionsForControl, (int32_t control, MCStMemObj & buffer, const char* guiName),                     \
      (control, buffer, guiName), MP_MPAPI_1_GetDrawInstructionsForControl, (control, &block), buffer, true)          \
    X(GetGraphDataAsGraphicStream, (MCStMemObj & stream), (stream), MP_MPAPI_1_GetGraphDataAsGraphicStream, (&block), \
      stream, true)                                                                                                   \
    X(GetGraphDataAsGraphicStreamForControl, (int32_t control, MCStMemObj & stream), (control, stream),               \
      MP_MPAPI_1_GetGraphDataAsGraphicStreamForControl, (control, &block), stream, true)

#define OLDER_BLOCK_COUNTERPART_(method, params, args, exportName, exportArgs, destination, append) \
    OLDER_ROUTE_(int32_t, method, params, args,                                                     \
                 OlderBlock(OLDER_FN(exportName), #exportName, destination, append,                 \
                            [&](auto* fn, MPAPI_1MemBlock& block) { return fn(OLDER_HANDLE_AND exportArgs); }))
OLDER_BLOCK_COUNTERPARTS(OLDER_BLOCK_COUNTERPART_)
#undef OLDER_BLOCK_COUNTERPART_

// The methods the older interface serves by an information code, or not at
// all: X(method, params, args, olderRoad).
#define OLDER_OTHER_COUNTERPARTS(X)                                                                                    \
    X(GetProcessCodeManagerXML, (MCStMemObj & xml), (xml), ReadResource(Code("pcmX"), 0, xml))                         \
    X(GetPlugInCategories, (MCStMemObj & categories), (categories), ReadResource(Code("pcat"), 0, categories))         \
    X(GetAlgXML, (MCStMemObj & xml), (xml), ReadResource(Code("AlgR"), 0, xml))                                        \
    X(GetControlMappingResource, (int32_t param, MCStMemObj & resource), (param, resource),                            \
      ReadResource(Code("XPGT"), static_cast<int64_t>(param), resource))                                               \
    X(SetSideChainNum, (uint32_t count), (count), SetPluginInfo_uint32_t(Code("side"), count, 0))                      \
    X(SelectControl, (uint32_t control), (control), SetPluginInfo_uint32_t(Code("sctr"), control, 0))                  \
    X(GetGuiLimitRectByIndex, (const char* guiName, int32_t index, double* rect), (guiName, index, rect), kNotOffered) \
    X(IsControlSelected, (const char* guiName, const char* controlName, bool* selected),                               \
      (guiName, controlName, selected), kNotOffered)                                                                   \
    X(SetPluginValue_double, (const char* key, double value), (key, value), kNotOffered)                               \
    X(InsideWhichControl, (const char* guiName, int16_t x, int16_t y, int32_t* control), (guiName, x, y, control),     \
      control == nullptr ? kBadArgument : GetPluginInfo_int32_t(Code("upnt"), *control, PointArgument(x, y)))          \
    X(IsToolbarControlUnderPoint, (const char* guiName, int16_t x, int16_t y, bool* under), (guiName, x, y, under),    \
      under == nullptr ? kBadArgument : GetPluginInfo_bool(Code("tupt"), *under, PointArgument(x, y)))

// The methods that answer 0 without calling the child while it is not ready
// for them: X(method, notReady, exportName).
#define OLDER_GUARDED_COUNTERPARTS(X)                                          \
    X(DoIdleAlg, (m_state & kStateInstanceCreated) == 0, MP_MPAPI_1_DoIdleAlg) \
    X(MetersReadFromDSP, !IsProcessingReady(), MP_MPAPI_1_MetersReadFromDSP)

#define OLDER_GUARDED_COUNTERPART_(method, notReady, exportName) \
    int32_t MCPluginInstanceProxy_MPAPI_1::method()              \
    {                                                            \
        if (notReady)                                            \
            return 0;                                            \
        if (UsesAPI3(API3Road::method))                          \
            return MCMorvaAPI3InstanceProxy::method();           \
        return OLDER_EXPORT_ROAD(exportName, ());                \
    }
OLDER_GUARDED_COUNTERPARTS(OLDER_GUARDED_COUNTERPART_)
#undef OLDER_GUARDED_COUNTERPART_

#define OLDER_OTHER_COUNTERPART_(method, params, args, olderRoad) OLDER_ROUTE_(int32_t, method, params, args, olderRoad)
OLDER_OTHER_COUNTERPARTS(OLDER_OTHER_COUNTERPART_)
#undef OLDER_OTHER_COUNTERPART_

int32_t MCPluginInstanceProxy_MPAPI_1::CreateGUI()
{
    // Needs an instance and no GUI yet. Otherwise the held code is returned and the child is not
    // called, so a second creation cannot leave two GUIs behind one bit.
    if ((m_state & kStateInstanceCreated) == 0 || (m_state & kStateGUICreated) != 0)
        return GetErrorCode();
    Store(kNotOffered);
    const int32_t rc = UsesAPI3(API3Road::CreateGUI) ? MCMorvaAPI3InstanceProxy::CreateGUI()
                                                     : OLDER_CALL(MP_MPAPI_1_CreateGUI, m_handle);
    // Marked created only when it was: a failed creation is not disposed.
    if (Store(rc) == 0)
        m_state |= kStateGUICreated;
    else
        m_state &= ~kStateGUICreated;
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy_MPAPI_1::DisposeGUI()
{
    // Without a created GUI there is nothing to dispose, so a repeated call does not reach the
    // child.
    if ((m_state & kStateGUICreated) == 0)
        return GetErrorCode();
    Store(kNotOffered);
    if (UsesAPI3(API3Road::DisposeGUI)) {
        Store(MCMorvaAPI3InstanceProxy::DisposeGUI());
    } else {
        // Leaves with the GUI bit still set, because no disposal was attempted.
        if (OLDER_FN(MP_MPAPI_1_DisposeGUI) == nullptr)
            return kNotOffered;
        Store(OLDER_CALL(MP_MPAPI_1_DisposeGUI, m_handle));
    }
    // Cleared once a disposal was attempted, whatever it answered: a failed one is not tried
    // again, and CreateGUI may run anew.
    m_state &= ~kStateGUICreated;
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetActiveSetupType(MCFourCC* setup)
{
    if (UsesAPI3(API3Road::GetActiveSetupType))
        return MCMorvaAPI3InstanceProxy::GetActiveSetupType(setup);
    // The export writes a plain number, so it goes into a local first. The caller's setup changes
    // only on success, and a null setup just drops the answer.
    uint32_t type = 0;
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_GetActiveSetupType, m_handle, &type);
    if (rc == 0 && setup != nullptr)
        *setup = MCFourCC(type);
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::ControlRealWorldToState(int32_t control, double realWorld, double* state)
{
    if (UsesAPI3(API3Road::ControlRealWorldToState))
        return MCMorvaAPI3InstanceProxy::ControlRealWorldToState(control, realWorld, state);
    // The older interface has no export for this, so the question goes as the key of a text value.
    // Control 3 gives GUI:control:realworld_to_state:3: followed by the real-world value in
    // decimal.
    MCFixedString<127> message("GUI:control:realworld_to_state");
    message << ":";
    if (control < 0)
        message << "-";
    // The sign was written above, so only the magnitude follows. Widening to 64 bits before
    // negating lets the lowest int32_t come out as 2147483648, where a plain -control would
    // overflow. For -5 the digits are 5.
    message.AppendUnsignedInBase(
        control < 0 ? 0ULL - static_cast<uint64_t>(static_cast<int64_t>(control)) : static_cast<uint64_t>(control), 10);
    message << ":";
    message.AppendDouble(realWorld, 10, false);
    // -1.0 stands for no answer. It is written to state as well, and a child that answers exactly
    // -1.0 is reported as kNotOffered.
    const double answer = GetPluginValue_double(message.c_str(), -1.0);
    if (state != nullptr)
        *state = answer;
    return answer == -1.0 ? kNotOffered : 0;
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetDrawInstructions(MCStMemObj& buffer, const char* guiName)
{
    if (UsesAPI3(API3Road::GetDrawInstructions)) {
        // On the JSON-RPC road the idle work runs first, and its failure ends the call before the
        // buffer is touched. DoIdleAlg answers 0 when there is no instance, so that case goes on
        // to the request.
        if (const int32_t rc = DoIdleAlg(); rc != 0)
            return rc;
        return MCMorvaAPI3InstanceProxy::GetDrawInstructions(buffer, guiName);
    }
    // The older export knows no GUI names, so guiName is dropped. The instructions are added after
    // what the buffer already holds.
    return OlderBlock(OLDER_FN(MP_MPAPI_1_GetDrawInstructions), "MP_MPAPI_1_GetDrawInstructions", buffer, true,
                      [&](auto* fn, MPAPI_1MemBlock& b) { return fn(m_handle, &b); });
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetViewRect(void* rect, const char* guiName)
{
    if (UsesAPI3(API3Road::GetViewRect))
        return MCMorvaAPI3InstanceProxy::GetViewRect(rect, guiName);
    // On this road the caller's rect receives four int16_t, 8 bytes, and must have room for them.
    int16_t values[4] = {};
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_GetViewRect, m_handle, values);
    // Any result except kNotOffered copies the values, errors included. What the child did not
    // write is then 0.
    if (rc != kNotOffered && rect != nullptr)
        std::memcpy(rect, values, sizeof values);
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::InitGUI(bool noImages)
{
    Store(kNotOffered);
    if (UsesAPI3(API3Road::InitGUI))
        return Store(MCMorvaAPI3InstanceProxy::InitGUI(noImages));
    // noImages has no place in the older export and is dropped; the child decides for itself.
    return Store(OLDER_CALL(MP_MPAPI_1_InitGUI, m_handle));
}

int32_t MCPluginInstanceProxy_MPAPI_1::ProcessMidi(void* midiEvent)
{
    if (UsesAPI3(API3Road::ProcessMidi))
        return MCMorvaAPI3InstanceProxy::ProcessMidi(midiEvent);
    // Checked ahead of the event, so a child without the export answers kNotOffered even for a
    // null event, in the same order as SendEvent.
    if (OLDER_FN(MP_MPAPI_1_ProcessMidi) == nullptr)
        return kNotOffered;
    if (midiEvent == nullptr)
        return kBadArgument;
    MPAPI_1MidiRecord record;
    // midiEvent has to point to an mvMIDI::MorvaMidiEvent; the void pointer carries no type to
    // check. The converted record lives on the stack, so the child's pointer to it is good for
    // this call only.
    MidiEventToMPAPI_1(*static_cast<const mvMIDI::MorvaMidiEvent*>(midiEvent), record);
    return OLDER_CALL(MP_MPAPI_1_ProcessMidi, m_handle, &record);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ReadMetersReceive()
{
    // The export comes before the readiness: a child without it answers kNotOffered at any time,
    // one with it answers 0 until processing is ready.
    if (OLDER_FN(MP_MPAPI_1_ReadMetersReceive) == nullptr)
        return kNotOffered;
    if (!IsProcessingReady())
        return 0;
    return OLDER_CALL(MP_MPAPI_1_ReadMetersReceive, m_handle);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetChunk(uint32_t chunkType, MCStMemObj& chunk)
{
    if (UsesAPI3(API3Road::SetChunk))
        return MCMorvaAPI3InstanceProxy::SetChunk(chunkType, chunk);
    // The block only borrows the chunk's memory. It is the host's and not the child's, so it must
    // not go through FreeBlock.
    MPAPI_1MemBlock block{chunk.Data(), chunk.Size()};
    return OLDER_CALL(MP_MPAPI_1_SetChunk, m_handle, chunkType, &block);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetPluginValue_bool(const char* key, bool value)
{
    if (!UsesAPI3(API3Road::SetPluginValue_bool))
        return kNotOffered;
    const int32_t rc = MCMorvaAPI3InstanceProxy::SetPluginValue_bool(key, value);
    // This key is also sent by its information code. The outcome of that second call is ignored:
    // the caller gets the result of the JSON-RPC call.
    if (key != nullptr && std::strcmp(key, "ResizeInProgress") == 0)
        SetPluginInfo_bool(Code("rsip"), value, 0);
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::TranslateController(int32_t control, double state, MCFixedStringBase& text)
{
    if (UsesAPI3(API3Road::TranslateController))
        return MCMorvaAPI3InstanceProxy::TranslateController(control, state, text);
    if (OLDER_FN(MP_MPAPI_1_TranslateController) == nullptr)
        return kNotOffered;
    char buffer[256] = {};
    // The child is told 255 of the 256 bytes, and the last one is set to NUL afterwards. That NUL
    // keeps strnlen inside the buffer even when the text's capacity is larger than 255.
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_TranslateController, m_handle, control, state, buffer, 255);
    buffer[255] = '\0';
    text.Clear();
    // The text is replaced even when the child reports an error, and is empty if the child wrote
    // nothing. A text of capacity 31 receives at most the first 31 bytes.
    text.Assign(buffer, strnlen(buffer, text.Capacity()));
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::LoadFactoryPresetByName(const char* name)
{
    if (UsesAPI3(API3Road::LoadFactoryPresetByName))
        return MCMorvaAPI3InstanceProxy::LoadFactoryPresetByName(name);
    // The request is sent even though the answer below is kNotOffered, so a caller must not read
    // that code as nothing having happened.
    SetPluginInfo_c_str(Code("lfps"), name, 0);
    return kNotOffered;  // the older interface tells no outcome of a load by name
}

// The older road for the methods served by an information code, such as AlgR for GetAlgXML. extra
// is 0 except for XPGT, where it carries the parameter. The last argument takes the block even
// beside an error code, while the code itself is still returned.
int32_t MCPluginInstanceProxy_MPAPI_1::ReadResource(uint32_t code, int64_t extra, MCStMemObj& destination)
{
    return OlderBlock(
        OLDER_FN(MP_MPAPI_1_GetPluginInfo_MCStMemObj), "MP_MPAPI_1_GetPluginInfo_MCStMemObj", destination, false,
        [&](auto* fn, MPAPI_1MemBlock& b) { return fn(m_handle, code, &b, extra); }, true);
}

// --- resources, windows and events ---

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginResource(MCFourCC type, uint16_t id, MCStMemObj& destination)
{
    // The export takes a signed id; the 16 bits are unchanged, so 40000 travels as -25536.
    return OlderBlock(
        OLDER_FN(MP_MPAPI_1_GetResource), "MP_MPAPI_1_GetResource", destination, false,
        [&](auto* fn, MPAPI_1MemBlock& b) { return fn(m_handle, type.Code(), static_cast<int16_t>(id), &b); });
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPageTableXML(MCStMemObj& destination)
{
    return OlderBlock(OLDER_FN(MP_MPAPI_1_GetPageTableResource), "MP_MPAPI_1_GetPageTableResource", destination, false,
                      [&](auto* fn, MPAPI_1MemBlock& b) { return fn(m_handle, &b); });
}

// The common end of the activation methods: each fills a record and sends it here, and the child's
// result becomes the held error code.
int32_t MCPluginInstanceProxy_MPAPI_1::SendWindow(MPAPI_1WindowRecord& record)
{
    return Store(OLDER_CALL(MP_MPAPI_1_ActivateWindow, m_handle, &record));
}

int32_t MCPluginInstanceProxy_MPAPI_1::ActivatePrimaryWindowAt(void* view, int32_t position)
{
    MPAPI_1WindowRecord record;
    void* window = nullptr;
    // Reads one pointer from the start of the view without needing its type. A null view leaves
    // the window null, and the activation is sent all the same.
    if (view != nullptr)
        std::memcpy(&window, view, sizeof window);  // the view's first member
    FillMPAPI_1ViewRecord(window, record);
    // The position holds top in its high and left in its low 16 bits, both signed: 0x0064FFF6 is
    // top 100 and left -10.
    const uint32_t p = static_cast<uint32_t>(position);
    // These four assignments must follow FillMPAPI_1ViewRecord, since they replace whatever
    // rectangle it put into the record.
    record.m_top = static_cast<int16_t>(static_cast<uint16_t>(p >> 16));
    record.m_left = static_cast<int16_t>(static_cast<uint16_t>(p & 0xFFFFu));
    record.m_bottom = 0;
    record.m_right = 0;
    return SendWindow(record);
}

// The argument is the address of a view whose first member is the window, not the window itself.
// Position 0 puts it at top 0 and left 0.
int32_t MCPluginInstanceProxy_MPAPI_1::ActivatePrimaryWindow(intptr_t hostArgument)
{
    return ActivatePrimaryWindowAt(reinterpret_cast<void*>(hostArgument), 0);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ActivateWindow(const SMPAPI_1WindowDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return kBadArgument;
    MPAPI_1WindowRecord record;
    // A native window wins over a reference. Only without one is the reference followed, and then
    // the calling thread's id goes along, so the thread that makes this call matters.
    if (descriptor->m_native_window != nullptr) {
        record.m_window = descriptor->m_native_window;
    } else {
        if (descriptor->m_window_ref != nullptr)
            record.m_window = *descriptor->m_window_ref;
        record.m_thread_id = static_cast<uint32_t>(::syscall(SYS_gettid));
    }
    // The bounds take the window from the record, so it has to be chosen before this.
    ViewBoundsToMPAPI_1({record.m_window, descriptor->m_x, descriptor->m_y, descriptor->m_width, descriptor->m_height},
                        record);
    // The length is that of the record's array, so the descriptor's flags must hold at least as
    // many bytes.
    std::memcpy(record.m_flags, descriptor->m_flags, sizeof record.m_flags);
    return SendWindow(record);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ActivateWindow(const SPluginWindowRecord& window)
{
    // Only the window is known here; the position, size and flags keep the descriptor's defaults.
    SMPAPI_1WindowDescriptor descriptor;
    descriptor.m_native_window = window.m_native_window;
    return ActivateWindow(&descriptor);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ActivateNativeWindow(const SMPAPI_1NativeViewBounds& bounds)
{
    MPAPI_1WindowRecord record;
    ViewBoundsToMPAPI_1(bounds, record);
    return SendWindow(record);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ActivateNativeWindow(void* nativeWindow)
{
    SMPAPI_1NativeViewBounds bounds;
    bounds.m_window = nativeWindow;
    return ActivateNativeWindow(bounds);
}

int32_t MCPluginInstanceProxy_MPAPI_1::DeactivateWindow()
{
    // Without a created GUI the child is not called. Deactivating leaves the GUI bit set, so
    // DisposeGUI is still needed later.
    if ((m_state & kStateGUICreated) == 0)
        return GetErrorCode();
    return Store(OLDER_CALL(MP_MPAPI_1_DeactivateWindow, m_handle));
}

// The events go as older records, the mouse-down record comes back (the child
// may change it): X(operation, params, exportName, argsAfterRecord, comesBack).
#define OLDER_EVENTS(X)                                                                         \
    X(DoMouseDown, (MCEventData * event), MP_MPAPI_1_DoMouseDown, (), true)                     \
    X(DoMouseMove, (MCEventData * event), MP_MPAPI_1_DoMouseMove, (), false)                    \
    X(DoMouseUp, (MCEventData * event), MP_MPAPI_1_DoMouseUp, (), false)                        \
    X(DoMouseWheel, (MCEventData * event), MP_MPAPI_1_DoMouseWheel, (), false)                  \
    X(DoKeyDown, (MCEventData * event, bool& handled), MP_MPAPI_1_DoKeyDown, (&handled), false) \
    X(DoKeyUp, (MCEventData * event, bool& handled), MP_MPAPI_1_DoKeyUp, (&handled), false)

// Works like OLDER_HANDLE_AND: (&handled) gives &record, &handled, and an empty () gives &record
// alone.
#define OLDER_RECORD_AND(...) &record __VA_OPT__(, ) __VA_ARGS__
// SendEvent makes the record and checks fn and the event; the lambda only adds the handle and the
// extra arguments. The child writes handled directly, so it keeps the caller's value whenever the
// child is not reached.
#define OLDER_EVENT_(operation, params, exportName, argsAfterRecord, comesBack)                              \
    int32_t MCPluginInstanceProxy_MPAPI_1::operation params                                                  \
    {                                                                                                        \
        return SendEvent(OLDER_FN(exportName), event, comesBack, [&](auto* fn, MPAPI_1EventRecord& record) { \
            return CallOlder(fn, #exportName, m_handle, OLDER_RECORD_AND argsAfterRecord);                   \
        });                                                                                                  \
    }
OLDER_EVENTS(OLDER_EVENT_)
#undef OLDER_EVENT_

int32_t MCPluginInstanceProxy_MPAPI_1::DoTouch(MCStMemObj& touches, bool& handled)
{
    if (OLDER_FN(MP_MPAPI_1_DoTouch) == nullptr)
        return kNotOffered;
    // Holds the converted records and has to outlive the call, since the child receives a bare
    // pointer into it and no count.
    Utils::MCStMemObj list;
    if (!MemObjToMPAPI_1Records(touches, list, m_host_value_105))
        return kBadArgument;
    return OLDER_CALL(MP_MPAPI_1_DoTouch, m_handle, static_cast<const void*>(list.Data()), &handled);
}

// --- process side ---

int32_t MCPluginInstanceProxy_MPAPI_1::UpdateAlgBuf(BUFFER_HEADER** buffers)
{
    // The export that takes buffers is preferred. UpdateAlg gets the handle alone, so the buffers
    // are dropped there. A child with neither has nothing to update, which counts as success and
    // not as kNotOffered.
    if (OLDER_FN(MP_MPAPI_1_UpdateAlgBuf) != nullptr)
        return OLDER_CALL(MP_MPAPI_1_UpdateAlgBuf, m_handle, buffers);
    if (OLDER_FN(MP_MPAPI_1_UpdateAlg) != nullptr)
        return OLDER_CALL(MP_MPAPI_1_UpdateAlg, m_handle);
    return 0;
}

// The older interface takes the value alone.
int32_t MCPluginInstanceProxy_MPAPI_1::UpdatePar(uint32_t /*param*/, int32_t value, BUFFER_HEADER** /*buffers*/)
{
    return OLDER_CALL(MP_MPAPI_1_UpdatePar, m_handle, value);
}

// Routed to InitAlg, so a reset goes through the algorithm's initialisation and returns its
// result.
int32_t MCPluginInstanceProxy_MPAPI_1::ResetAudioBuffers() { return InitAlg(); }

int32_t MCPluginInstanceProxy_MPAPI_1::MetersGetInfo(uint32_t meter, MorvaMeterInfo& info)
{
    MPAPI_1MeterInfoRecord record;
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_MetersGetInfo, m_handle, meter, &record);
    // Nothing else writes to info, so after a failure it is as the caller left it.
    if (rc == 0)
        CopyMPAPI_1Name(record, info);
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::ReadMetersSend(BUFFER_HEADER** /*buffers*/)
{
    if (!IsProcessingReady())
        return 0;
    // The export wants a place for a size, but callers of this method are not told it.
    uint64_t size = 0;
    if (OLDER_FN(MP_MPAPI_1_ReadMetersSend) != nullptr)
        return OLDER_CALL(MP_MPAPI_1_ReadMetersSend, m_handle, &size);
    // The fallback goes straight to the older export. It does not pass through the
    // MetersReadFromDSP method, which could choose the JSON-RPC road.
    return OLDER_CALL(MP_MPAPI_1_MetersReadFromDSP, m_handle);
}

// --- plug-in information by code ---

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginInfo_MCFixedString(uint32_t key, MCFixedStringBase& value,
                                                                   int64_t extra)
{
    if (OLDER_FN(MP_MPAPI_1_GetPluginInfo_MCFixedString) == nullptr)
        return kNotOffered;
    // The export is told no size, so this length must not be reduced. The zero fill makes the text
    // empty when the child writes nothing.
    char buffer[2048] = {};
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_GetPluginInfo_MCFixedString, m_handle, key, buffer, extra);
    // A child that filled the buffer left no NUL: its text ends inside it.
    buffer[sizeof buffer - 1] = '\0';
    value.Clear();
    // Assigned whatever rc is, and cut at the value's capacity.
    value.Assign(buffer, strnlen(buffer, value.Capacity()));
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginInfo_int32_t(uint32_t key, int32_t& value, int64_t extra)
{
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_GetPluginInfo_int32_t, m_handle, key, &value, extra);
    // Applies to the stem codes alone: an inpu answer is not capped. GetPluginValue_int32_t asks
    // through this method too, so its inputs:stem and outputs:stem keys get the same limit.
    if (IsStemCode(key) && value > kMaxStemCount)
        value = kStemCountCap;
    return rc;
}

// Sizes the array by the child's own count and returns the size it really has. A failed query
// counts as 0, and the upper limit keeps a wild count from becoming a huge allocation.
int32_t MCPluginInstanceProxy_MPAPI_1::AttachExternalBuffers(std::vector<MPAPI_1ExternalBuffer>& array)
{
    uint32_t count = 0;
    if (OLDER_CALL(MP_MPAPI_1_GetNumExternalBuffers, m_handle, &count) != 0)
        count = 0;
    array.resize(static_cast<size_t>(std::min<uint64_t>(count, kMaxMPAPI_1ExternalBuffers)));
    return static_cast<int32_t>(array.size());
}

// Lends the child an array for the time of one call. count and buffers refer to fields of the
// record that call sends, so setting them here is what shows the array to the child.
template <class Call, class Finish>
int32_t MCPluginInstanceProxy_MPAPI_1::WithExternalBuffers(uint64_t& count, MPAPI_1ExternalBuffer*& buffers,
                                                           Call&& call, Finish&& finish)
{
    std::vector<MPAPI_1ExternalBuffer> array;
    if (AttachExternalBuffers(array) != 0) {
        count = array.size();
        buffers = array.data();
    }
    // The child may rewrite both fields. With 4 entries lent, a count of 9 is cut to 4 and a count
    // of 2 stays. A pointer other than the lent one is replaced by null, so finish does not read
    // through it.
    const int32_t rc = call();
    // The array is ours: the child cannot make it longer.
    if (buffers == array.data())
        count = std::min<uint64_t>(count, array.size());
    else
        buffers = nullptr;
    // Has to run before the return, because the record still points into the array, which ends
    // with this method. It runs after a failed call too.
    finish();
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginInfo_struct(uint32_t key, void* value, int64_t extra)
{
    auto* fn = OLDER_FN(MP_MPAPI_1_GetPluginInfo_struct);
    const auto call = [&](void* record) {
        return CallOlder(fn, "MP_MPAPI_1_GetPluginInfo_struct", m_handle, key, record, extra);
    };
    const bool known =
        key == Code("MInf") || key == Code("PmRq") || key == Code("caui") || key == Code("adrg") || key == Code("reqR");
    // The order of the checks decides the answer: an unknown code comes first, then a missing
    // export, then a null value.
    if (!known)
        return kUnknownInfoCode;
    if (fn == nullptr)
        return kNotOffered;
    if (value == nullptr)
        return kBadArgument;
    try {
        if (key == Code("MInf")) {
            MPAPI_1MeterInfoRecord record;
            const int32_t rc = call(&record);
            if (rc == 0)
                CopyMPAPI_1Name(record, *static_cast<MorvaMeterInfo*>(value));
            return rc;
        }
        if (key == Code("PmRq")) {
            MPAPI_1PmRqRecord record;
            return WithExternalBuffers(
                record.m_num_buffers, record.m_buffers, [&] { return call(&record); },
                [&] { MPAPI_1InfoToHost(record, *static_cast<ProcessMemory::SProcessMemoryInfo*>(value)); });
        }
        // This record goes both ways: the host's info is sent, and the child's version is written
        // back whatever rc is. Both conversions use m_host_value_100 and must agree on it.
        if (key == Code("caui")) {
            auto& info = *static_cast<ControllerAutomationInfoVer11*>(value);
            MPAPI_1AutomationInfoRecord record;
            AutomationInfoToMPAPI_1(info, record, m_host_value_100);
            const int32_t rc = call(&record);
            MPAPI_1ToAutomationInfo(record, info, m_host_value_100);
            return rc;
        }
        // Passed on without conversion, so value must already have the layout the child expects.
        if (key == Code("adrg"))
            return call(value);
        // Only reqR is left at this point, as any code outside the known list was refused above. A
        // new code has to be added to that list and handled before this line.
        auto& request = *static_cast<ProcessMemory::SDSPReqRes*>(value);
        MPAPI_1DSPReqResRecord record;
        DSPReqResToMPAPI_1(request, record);
        return WithExternalBuffers(
            record.externalBuffersNum, record.externalBuffers, [&] { return call(&record); },
            [&] { MPAPI_1ToDSPReqRes(record, request); });
    } catch (const std::exception& e) {
        // CallOlder has already dealt with what the child throws, so an exception here comes from
        // preparing or converting the records.
        MORVA_LOG(error, "DSP request records not made: " << e.what());
        return kBadArgument;  // no memory for the records
    }
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetPluginInfo_struct(uint32_t key, void* value, int64_t extra)
{
    const bool passed =
        key == Code("prvt") || key == Code("prss") || key == Code("tcda") || key == Code("tfms") || key == Code("musp");
    if (!passed && key != Code("exbf"))
        return kUnknownInfoCode;
    // These five go through untouched, a null value and the caller's extra included. Only exbf is
    // converted below.
    if (passed)
        return OLDER_CALL(MP_MPAPI_1_SetPluginInfo_struct, m_handle, key, value, extra);
    if (OLDER_FN(MP_MPAPI_1_SetPluginInfo_struct) == nullptr)
        return kNotOffered;
    if (value == nullptr)
        return kBadArgument;
    // For exbf, value points to a whole vector of descriptions, not to a single one.
    const auto& descriptions = *static_cast<const std::vector<ProcessMemory::SExternBuffDesc>*>(value);
    try {
        std::vector<MPAPI_1ExternalBuffer> array(descriptions.size());
        for (size_t i = 0; i < descriptions.size(); ++i)
            CopyExternalBufferDesc(descriptions[i], array[i]);
        // extra now carries the number of records, 3 for three descriptions, and the caller's own
        // extra is not used. The array ends with this call, so the child can rely on the pointer
        // only until it returns.
        return OLDER_CALL(MP_MPAPI_1_SetPluginInfo_struct, m_handle, key, static_cast<void*>(array.data()),
                          static_cast<int64_t>(array.size()));
    } catch (const std::exception& e) {
        MORVA_LOG(error, "external buffer records not made: " << e.what());
        return kBadArgument;
    }
}

// --- text ---

int32_t MCPluginInstanceProxy_MPAPI_1::SetControllerValueFromText(int32_t control, const char* text, uint32_t* changed)
{
    if (OLDER_FN(MP_MPAPI_1_SetControllerValueFromText) == nullptr)
        return kNotOffered;
    // The child gets a writable copy, not the caller's text. At most 255 bytes are copied into the
    // zeroed buffer, so the last byte remains NUL; a null text goes as an empty one.
    char buffer[256] = {};
    if (text != nullptr)
        std::memcpy(buffer, text, strnlen(text, 255));
    uint8_t flag = 0;
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_SetControllerValueFromText, m_handle, control, buffer, &flag);
    // Any nonzero flag is reported as 1. It is written after a failure as well, and is 0 if the
    // child left the flag alone.
    if (changed != nullptr)
        *changed = flag != 0 ? 1 : 0;
    return rc;
}

// Shared by both text commands: TextCommandWithReplyText has its own empty reply replaced,
// TextCommandWithReply adds to the caller's. An error from the child leaves the reply as it was.
int32_t MCPluginInstanceProxy_MPAPI_1::SendTextCommand(const char* command, MCStMemObj& reply, bool append)
{
    return OlderBlock(OLDER_FN(MP_MPAPI_1_TextCommandWithReply), "MP_MPAPI_1_TextCommandWithReply", reply, append,
                      [&](auto* fn, MPAPI_1MemBlock& b) { return fn(m_handle, command, &b); });
}

int32_t MCPluginInstanceProxy_MPAPI_1::TextCommandWithReplyText(const char* command, MCFixedStringBase& text)
{
    Utils::MCStMemObj reply;
    const int32_t rc = SendTextCommand(command, reply, false);
    if (rc == 0 && reply.Data() != nullptr) {
        const char* bytes = reinterpret_cast<const char*>(reply.Data());
        // Up to the block's size or its first NUL, cut at the text's room.
        const size_t n = std::min<size_t>(strnlen(bytes, reply.Size()), text.Capacity() - text.Length());
        // The block need not end in a NUL, so the bytes are copied into a string that supplies
        // one. With a capacity of 127 and 100 characters already there, at most 27 are added.
        std::string tail(bytes, n);
        text << tail.c_str();
    }
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::TextCommandWithReply(const char* command, MCStMemObj& reply)
{
    return SendTextCommand(command, reply, true);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginValueBinary(const char*, void*, size_t) { return kNotOffered; }

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginValueStr(const char* key, MCFixedStringBase& text)
{
    if (OLDER_FN(MP_MPAPI_1_GetPluginValueStr) == nullptr)
        return kNotOffered;
    // The child writes straight into the text's own buffer, which leaves the stored length behind.
    // It has to be set again below before the text is used.
    const int32_t rc =
        OLDER_CALL(MP_MPAPI_1_GetPluginValueStr, m_handle, key, text.Buffer(), static_cast<uint32_t>(text.Capacity()));
    // A text that filled the whole buffer has no NUL: it is cut at the capacity.
    const void* nul = std::memchr(text.Buffer(), '\0', text.Capacity());
    text.SetLength(nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text.Buffer())
                                  : text.Capacity());
    return rc;
}

// True only for a result of 0 with a text that is not empty, so a missing export, an error and an
// empty answer all lead the callers to their default. The child is told 1023 bytes and the last
// one is kept for the NUL.
bool MCPluginInstanceProxy_MPAPI_1::ReadValueText(const char* key, char (&buffer)[1024])
{
    std::memset(buffer, 0, sizeof buffer);
    if (OLDER_CALL(MP_MPAPI_1_GetPluginValueStr, m_handle, key, buffer, 1023u) != 0)
        return false;
    buffer[1023] = '\0';
    return buffer[0] != '\0';
}

// The values read as text and converted: X(type, operation, conversion of text).
#define OLDER_TEXT_VALUES(X)                                                                     \
    X(float, GetPluginValue_float, std::strtof(text, nullptr))                                   \
    X(double, GetPluginValue_double, std::strtod(text, nullptr))                                 \
    X(uint32_t, GetPluginValue_uint32_t, static_cast<uint32_t>(std::strtoul(text, nullptr, 10))) \
    X(int64_t, GetPluginValue_int64_t, static_cast<int64_t>(std::strtoll(text, nullptr, 10)))    \
    X(uint64_t, GetPluginValue_uint64_t, static_cast<uint64_t>(std::strtoull(text, nullptr, 10)))

// The conversion in a row names the local text, so the rows depend on that variable's name. The
// default is used only when no text came: 12abc reads as 12, and abc as 0. strtof and strtod
// expect the decimal point of the current C locale.
#define OLDER_TEXT_VALUE_(type, operation, conversion)                                \
    type MCPluginInstanceProxy_MPAPI_1::operation(const char* key, type defaultValue) \
    {                                                                                 \
        char text[1024];                                                              \
        return ReadValueText(key, text) ? conversion : defaultValue;                  \
    }
OLDER_TEXT_VALUES(OLDER_TEXT_VALUE_)
#undef OLDER_TEXT_VALUE_

bool MCPluginInstanceProxy_MPAPI_1::GetPluginValue_bool(const char* key, bool defaultValue)
{
    char text[1024];
    if (!ReadValueText(key, text))
        return defaultValue;
    // Case does not matter, so TRUE and Yes count as true. Any other answer, such as on or 2,
    // gives the default and not false.
    if (strcasecmp(text, "1") == 0 || strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0)
        return true;
    if (strcasecmp(text, "0") == 0 || strcasecmp(text, "false") == 0 || strcasecmp(text, "no") == 0)
        return false;
    return defaultValue;
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginValue_int32_t(const char* key, int32_t defaultValue)
{
    // These keys are asked by information code instead of as text: inputs:num becomes inpu. A key
    // not in the table goes the text way below.
    static constexpr struct {
        const char* key;
        uint32_t code;
    } kKeyCodes[] = {
        {"inputs:num", Code("inpu")},     {"sidechain_inputs:num", Code("nsci")},
        {"inputs:stem", Code("istm")},    {"outputs:stem", Code("ostm")},
        {"coefs:num", Code("gncf")},      {"coefs:offset", Code("cOfs")},
        {"samplerate:max", Code("maxr")}, {"channels:num:max", Code("mnch")},
        {"tail:length", Code("tail")},    {"through_delay", Code("dlay")},
    };
    // strcmp needs a real string, so a null key skips the table.
    if (key != nullptr) {
        for (const auto& k : kKeyCodes) {
            if (std::strcmp(key, k.key) == 0) {
                int32_t value = defaultValue;
                // A key found in the table is not tried again as text: if its code fails, the
                // default is the answer. Returning the default explicitly drops anything the child
                // wrote into value before failing.
                return GetPluginInfo_int32_t(k.code, value, 0) == 0 ? value : defaultValue;
            }
        }
    }
    char text[1024];
    return ReadValueText(key, text) ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : defaultValue;
}

// --- this class's own ---

int32_t MCPluginInstanceProxy_MPAPI_1::ForceDoIdle()
{
    if (OLDER_FN(MP_MPAPI_1_ForceDoIdle) == nullptr)
        return kNotOffered;
    // The child is called only while a GUI exists, and its result is stored. Otherwise the code
    // held from before is returned.
    if ((m_state & kStateGUICreated) != 0)
        Store(OLDER_CALL(MP_MPAPI_1_ForceDoIdle, m_handle));
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy_MPAPI_1::DoIdle()
{
    if (OLDER_FN(MP_MPAPI_1_DoIdle) == nullptr)
        return kNotOffered;
    // An instance that is not there yet is no error here. Unlike ForceDoIdle, this needs no GUI
    // and leaves the held error code alone.
    if ((m_state & kStateInstanceCreated) == 0)
        return 0;
    return OLDER_CALL(MP_MPAPI_1_DoIdle, m_handle);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ReleaseTextures()
{
    // Returns before Store, so a child without this export does not change the held error code.
    if (OLDER_FN(MP_MPAPI_1_ReleaseTextures) == nullptr)
        return kNotOffered;
    return Store(OLDER_CALL(MP_MPAPI_1_ReleaseTextures, m_handle));
}
