// The JSON-RPC channel to one child: the request and reply record,
// the call helpers, and one method per operation of the current interface.

#include "hosting/MCMorvaAPI3InstanceProxy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/MCFourCC.h"
#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"

using namespace mvMorvaV14_0_83_84;
using json = nlohmann::json;
using Context = MCMorvaAPI3_HostSide_RequestAndResponse;

namespace {

// The host's own failure code, used when the child gave no nonzero code to report.
constexpr int32_t kChannelFailed = -1;

// One shared null value, so that API3Member can return a reference that outlives the call.
const json& NullJson()
{
    static const json null;
    return null;
}

// Never answers 0. A child that ran and returned 7 gives 7; a child that returned 0 but whose
// reply could not be used gives -1, as does a call that never reached the child.
int32_t FailedCode(const Context& c)
{
    const int32_t childCode = c.m_call_params.m_result;
    return (c.m_child_called && childCode != 0) ? childCode : kChannelFailed;
}

// One call: setup adds the parameters and the data slot; after runs once the
// call is back, accepted or not. Nothing escapes.
template <class Setup, class After>
int32_t Run(MCMorvaAPI3InstanceProxy& proxy, const char* method, Utils::MCStMemObj* mem, Setup&& setup, After&& after)
{
    // Stays -1 if building the context or setup throws, because the child has not been called by
    // then.
    int32_t rc = kChannelFailed;
    try {
        // The context holds pointers into itself, so it must be built in place and never moved;
        // the optional allows that while the constructor is chosen at run time.
        std::optional<Context> context;
        if (mem != nullptr)
            context.emplace(method, *mem);
        else
            context.emplace(method);
        Context& c = *context;
        setup(c);
        rc = proxy.CallAPI3(c);
        try {
            // Runs for rejected replies as well, so each after step tests IsReplyOK itself where
            // it matters.
            after(c);
        } catch (const std::exception& e) {
            PrintAPI3Exception(e);
            // An accepted reply with a missing or wrongly typed member ends here. FailedCode then
            // replaces rc, so the caller does not see success for a value it never received. The
            // inner try exists because c must still be alive for this.
            c.RejectReply();
            rc = FailedCode(c);
        }
    } catch (const std::exception& e) {
        // Reached when building the context or setup threw. The context is already destroyed, so a
        // caller's memory object has been swapped back.
        PrintAPI3Exception(e);
    }
    return rc;
}

// Reads from an accepted reply only.
template <class Read>
auto IfAccepted(Read&& read)
{
    // Holds read by reference: the returned lambda must be used within the same full expression
    // that created read, as the calls to Run below do.
    return [&read](Context& c) {
        if (c.IsReplyOK())
            read(c.GetResult());
    };
}

// After an accepted reply, the member key of the result read as T goes to
// *out when out is given.
template <class T, class Out>
auto ReadInto(const char* key, Out* out)
{
    // Captures by value, unlike IfAccepted, so the result may outlive this call as long as key and
    // out do.
    return [key, out](Context& c) {
        if (!c.IsReplyOK())
            return;
        // Read before out is tested, so a missing or wrongly typed member fails the call even when
        // the caller passed null. A missing member arrives as JSON null, which get<T> refuses for
        // numbers and bools.
        const T value = API3Member(c.GetResult(), key).template get<T>();
        if (out != nullptr)
            *out = value;
    };
}

// After an accepted reply, the pointer the child left in the data slot goes
// to *out when out is given.
auto DataPtrInto(uint64_t* out)
{
    // Stores the pointer value itself as a number; nothing is read through it.
    return [out](Context& c) {
        if (c.IsReplyOK() && out != nullptr)
            *out = reinterpret_cast<uint64_t>(c.m_call_params.m_data_ptr);
    };
}

const auto kNoSetup = [](Context&) {};
const auto kNoRead = [](Context&) {};
// GetError throws when the error has no message string, and Run then answers with FailedCode
// instead of the child's own result.
const auto kReadErrorIfRejected = [](Context& c) {
    if (!c.IsReplyOK())
        c.GetError();
};

template <class Setup>
int32_t Send(MCMorvaAPI3InstanceProxy& proxy, const char* method, Utils::MCStMemObj* mem, Setup&& setup)
{
    return Run(proxy, method, mem, std::forward<Setup>(setup), kNoRead);
}

void CopyText(const json& value, MCFixedStringBase& out)
{
    // Throws for anything but a string. This comes before Clear, so the caller's text survives a
    // bad reply.
    const auto& s = value.get_ref<const std::string&>();
    out.Clear();
    out.Assign(s.c_str(), s.size());
}

// get_ref raises no standard message; keep the library's conversion message.
std::string ReadString(const json& value) { return value.get<std::string>(); }

// Calls the child's direct function once the child has handed it over
// (while direct calls are enabled); until then goes through the channel.
int32_t CallDirectOrRun(MCMorvaAPI3InstanceProxy& proxy, const char* method, bool enabled,
                        MCMorvaAPI3InstanceProxy::DirectFunction& direct)
{
    // The direct function returns nothing, so this road answers 0 without a JSON reply to judge.
    if (enabled && direct != nullptr) {
        direct(proxy.GetInstanceHandle());
        return 0;
    }
    // The first call takes the channel and stores the function the child left in the call
    // parameters; if that is null, the next call takes the channel again. While enabled is false
    // the stored pointer is kept but not used.
    return Run(proxy, method, nullptr, kNoSetup, [&direct](Context& c) {
        direct = reinterpret_cast<MCMorvaAPI3InstanceProxy::DirectFunction>(c.m_call_params.m_direct_function);
    });
}

// A call whose data slot is the 8-byte rectangle of the named GUI.
int32_t SendGuiRect(MCMorvaAPI3InstanceProxy& proxy, const char* method, void* rect, const char* guiName)
{
    // The caller's rectangle must span the 8 bytes announced here. The same helper serves reading
    // and writing; the method name alone tells the child which is meant.
    return Send(proxy, method, nullptr, [&](Context& c) {
        c.SetOptionalParamString("gui_name", guiName);
        c.SetDataSlot(rect, 8);
    });
}

// The data slot carries the default to the child and its value back.
template <class T>
T GetValueThroughSlot(MCMorvaAPI3InstanceProxy& proxy, const char* method, const char* key, T defaultValue)
{
    // The result code is dropped, so a failed call cannot be told from a child that kept the
    // default. With a null key, for example, nothing is sent and defaultValue comes back.
    T value = defaultValue;
    Send(proxy, method, nullptr, [&](Context& c) {
        c.SetParamString("key", key);
        c.SetDataSlot(&value, sizeof value);
    });
    return value;
}

}  // namespace

void PrintAPI3Exception(const std::exception& e) noexcept
{
    // The library's exceptions derive from std::exception; the cast recovers their id for the log
    // line.
    if (const auto* je = dynamic_cast<const json::exception*>(&e))
        std::printf("json::exception %s; exception id: %d\n", je->what(), je->id);
    else
        std::printf("std::exception: %s\n", e.what());
    std::fflush(stdout);
}

const json& API3Member(const json& value, const char* key)
{
    // A null value has null members, so a lookup on an absent part gives null instead of throwing.
    if (value.is_null())
        return NullJson();
    if (!value.is_object())
        return value.at(key);  // the library's type error for a value without members
    auto it = value.find(key);
    // A missing member is reported as null and leaves the reply unchanged. Whoever reads it as a
    // concrete type gets the error there.
    return it == value.end() ? NullJson() : *it;
}

// --- MCMorvaAPI3_HostSide_RequestAndResponse ---

Context::MCMorvaAPI3_HostSide_RequestAndResponse(const char* method)
    : m_method(method), m_caller_mem_obj(&m_call_params.m_mem_obj)
{
    // Here the memory object is the context's own, so the destructor has nothing to swap back.
    BuildRequest();
}

Context::MCMorvaAPI3_HostSide_RequestAndResponse(const char* method, MCStMemObj& callerMemObj)
    : m_method(method), m_caller_mem_obj(&callerMemObj)
{
    BuildRequest();
    // Lends the caller's memory to the call without copying it. It must come last: if BuildRequest
    // threw, the destructor would not run, and an earlier swap would never be undone.
    std::swap(m_call_params.m_mem_obj, *m_caller_mem_obj);
}

Context::~MCMorvaAPI3_HostSide_RequestAndResponse()
{
    // Returns to the caller whatever the child left in the memory object, on failed calls too.
    // Until then the caller's object holds the context's own one, so an after step must not read
    // data from it.
    if (m_caller_mem_obj != &m_call_params.m_mem_obj)
        std::swap(m_call_params.m_mem_obj, *m_caller_mem_obj);
}

void Context::BuildRequest()
{
    m_request = json::object();
    m_request["method"] = m_method.c_str();
    m_request["jsonrpc"] = "2.0";
    // The context's address serves as id, which differs between any two contexts alive at the same
    // time.
    m_request["id"] = static_cast<int64_t>(reinterpret_cast<intptr_t>(this));
    m_request["params"] = json::object();
    // Taken while the request text is still empty. CallAPI3 fills it later, so this relies on the
    // buffer keeping its address, and the context must stay where it was built.
    m_call_params.m_request_c_str = m_request_text.c_str();
    m_call_params.m_reply_c_str = m_reply_text.Buffer();
    // The capacity leaves out the byte for the closing NUL; ParseReply counts on that byte being
    // there.
    m_call_params.m_reply_capacity = static_cast<uint32_t>(m_reply_text.Capacity());
}

// In this family a key set twice keeps its last value.
void Context::SetParamInt(const char* key, int32_t value) { m_request["params"][key] = value; }
void Context::SetParamInt64(const char* key, int64_t value) { m_request["params"][key] = value; }
void Context::SetParamUInt(const char* key, uint64_t value) { m_request["params"][key] = value; }
void Context::SetParamBool(const char* key, bool value) { m_request["params"][key] = value; }
void Context::SetParamDouble(const char* key, double value) { m_request["params"][key] = value; }

void Context::SetParamString(const char* key, const char* text)
{
    // Null is noted rather than thrown. CallAPI3 sees the flag and refuses the whole call, so the
    // child never gets a request that lacks a required text.
    if (text == nullptr) {
        m_bad_argument = true;
        return;
    }
    m_request["params"][key] = text;
}

void Context::SetOptionalParamString(const char* key, const char* text)
{
    // Null just leaves the key out and the call still goes ahead, unlike SetParamString.
    if (text != nullptr)
        m_request["params"][key] = text;
}

// The code crosses as its text form; GetActiveSetupType turns such text back into a code.
void Context::SetParamCodeText(const char* key, uint32_t code) { m_request["params"][key] = FourCCToText(code); }

void Context::SetDataSlot(void* data, uint32_t size) noexcept
{
    // Only the address crosses, outside the JSON: the child works on the caller's memory directly,
    // so it must stay valid until the call returns.
    m_call_params.m_data_ptr = data;
    m_call_params.m_data_size = size;
}

void Context::ParseReply()
{
    // The buffer holds capacity + 1 bytes: a reply of the full capacity ends
    // with its NUL in the last byte.
    const char* text = m_reply_text.c_str();
    // strnlen answers capacity + 1 when it finds no NUL. Such a buffer is not taken as a reply,
    // and neither is an empty one; both fall through to the memory object.
    const size_t length = strnlen(text, m_reply_text.Capacity() + 1);
    if (length > 0 && length <= m_reply_text.Capacity()) {
        m_reply = ParseBoundedJson(std::string_view(text, length));
        return;
    }
    // A reply that is not in the fixed buffer is looked for in the memory object. When the caller
    // lent one, that is the object read here.
    const auto* bytes = reinterpret_cast<const char*>(m_call_params.m_mem_obj.Data());
    // A null pointer counts as zero bytes, so no length is ever paired with it.
    const size_t size = bytes != nullptr ? static_cast<size_t>(m_call_params.m_mem_obj.Size()) : 0;
    m_reply = ParseBoundedJson(std::string_view(bytes, size));
}

bool Context::IsReplyOK() const noexcept
{
    // All four must hold. A child that returns 0 but sends an error member is not accepted, even
    // when a result stands beside it.
    return m_call_params.m_result == 0 && m_reply.is_object() && m_reply.contains("result") &&
           !m_reply.contains("error");
}

// Without a result member the whole reply is returned, so callers test IsReplyOK first.
const json& Context::GetResult() const noexcept
{
    if (m_reply.is_object()) {
        auto it = m_reply.find("result");
        if (it != m_reply.end())
            return *it;
    }
    return m_reply;
}

const json& Context::GetError()
{
    if (m_reply.is_object()) {
        auto it = m_reply.find("error");
        if (it != m_reply.end()) {
            // Throws when the message is missing or not a string, before the error text is
            // touched.
            const std::string message = ReadString(API3Member(*it, "message"));
            m_error_text.Assign(message.c_str(), message.size());
            return *it;
        }
    }
    return m_reply;
}

// --- the channel ---

int32_t MCMorvaAPI3InstanceProxy::CallAPI3(Context& c)
{
    // Cleared first, so a context used a second time does not report the child's code from the
    // call before.
    c.m_child_called = false;
    try {
        c.m_call_params.m_instance = GetInstanceHandle();
        // Set by SetParamString for a null text. The call fails with -1 and the child is not
        // reached.
        if (c.m_bad_argument) {
            c.RejectReply();
            return kChannelFailed;
        }
        // dump throws on text that is not valid UTF-8. The handler below then answers -1, because
        // the child has not been called.
        const std::string text = c.m_request.dump();
        if (text.size() > c.m_request_text.Capacity()) {
            // Cut, it would be another request; it is not sent.
            std::printf("json-rpc request of %zu bytes for \"%s\" exceeds %zu: not sent\n", text.size(),
                        c.m_method.c_str(), c.m_request_text.Capacity());
            std::fflush(stdout);
            c.RejectReply();
            return kChannelFailed;
        }
        c.m_request_text.Assign(text.c_str(), text.size());
        CallPluginAPI3(&c.m_call_params);
        // Set only after the child returned: if it threw, m_result is not taken for its answer and
        // FailedCode gives -1. It stands before ParseReply so that an unreadable reply still
        // reports the child's nonzero code.
        c.m_child_called = true;
        c.ParseReply();
        // The child's own result, whatever the reply says; whether the reply can be read is a
        // separate question for IsReplyOK.
        return c.m_call_params.m_result;
    } catch (const std::exception& e) {
        PrintAPI3Exception(e);
    } catch (...) {
        // The child may throw types that do not derive from std::exception; they have no text to
        // print.
        std::printf("std::exception: unknown\n");
        std::fflush(stdout);
    }
    // Whatever part of a reply exists is rejected, so the after step that Run still calls does not
    // read from it.
    c.RejectReply();
    return FailedCode(c);
}

int32_t MCMorvaAPI3InstanceProxy::CallMethod(const char* method) { return Send(*this, method, nullptr, kNoSetup); }

int32_t MCMorvaAPI3InstanceProxy::CallMethodWithMemObj(const char* method, MCStMemObj& data)
{
    // The child works on data itself: it is swapped into the call and back, so afterwards data
    // holds what the child left in it.
    return Send(*this, method, &data, kNoSetup);
}

int32_t MCMorvaAPI3InstanceProxy::CallMethodWithUInt(const char* method, const char* key, uint32_t value)
{
    return Send(*this, method, nullptr, [&](Context& c) { c.SetParamUInt(key, value); });
}

int32_t MCMorvaAPI3InstanceProxy::CallMethodWithBool(const char* method, const char* key, bool value)
{
    return Send(*this, method, nullptr, [&](Context& c) { c.SetParamBool(key, value); });
}

int32_t MCMorvaAPI3InstanceProxy::LoadAPI3FunctionNames()
{
    // The list and the roads change only after an accepted reply; otherwise the previous ones stay
    // in force.
    return Run(*this, "GetAllMorvaAPI3FunctionNames", nullptr, kNoSetup, IfAccepted([this](const json& result) {
        const json& names = API3Member(result, "func-names");
        std::vector<MCFixedString<63>> list;
        // Matches how many steps the loop below takes: the elements of an array or object, none
        // for null, one for a single plain value.
        list.reserve(names.is_array() || names.is_object() ? names.size() : (names.is_null() ? 0 : 1));
        for (const auto& name : names) {
            // A name that is not a string throws here, while only the local list has changed.
            const std::string text = ReadString(name);
            list.emplace_back();
            list.back().Assign(text.c_str(), text.size());
        }
        // IsAPI3FunctionSupported searches by halving, so the list must be sorted with the same
        // order it compares by.
        std::sort(list.begin(), list.end(),
                  [](const MCFixedStringBase& a, const MCFixedStringBase& b) { return a < b; });
        // The new list goes in complete and in one step.
        m_api3_function_names.swap(list);
        // Built from the same macro list as the roads, in its order, so name i belongs to road i.
        static constexpr const char* kRoutedNames[] = {
#define MC_API3_ROAD_NAME_(method) #method,
            MC_API3_ROUTED_METHODS(MC_API3_ROAD_NAME_)
#undef MC_API3_ROAD_NAME_
        };
        // Must follow the swap: the question is answered from the member list, which would
        // otherwise still be the old one.
        for (size_t i = 0; i < m_api3_roads.size(); ++i)
            m_api3_roads.set(i, IsAPI3FunctionSupported(kRoutedNames[i]));
    }));
}

bool MCMorvaAPI3InstanceProxy::IsAPI3FunctionSupported(const char* method) const noexcept
{
    if (method == nullptr)
        return false;
    // Finds the first entry not less than method. With CopySetup and CreateGUI in the list,
    // CreateA lands on CreateGUI.
    auto it = std::lower_bound(m_api3_function_names.begin(), m_api3_function_names.end(), method,
                               [](const MCFixedStringBase& entry, const char* name) { return entry < name; });
    // That entry is not less than method, so if it is not greater either, the two are equal.
    // CreateGUI is greater than CreateA, so the answer there is false.
    return it != m_api3_function_names.end() && !(*it > method);
}

// --- methods ---

int32_t MCMorvaAPI3InstanceProxy::CallProcessSideAlloc() { return CallMethod("CallProcessSideAlloc"); }
// The text handed to CallMethod is the name the child receives, so renaming a C++ method must not
// change it.
int32_t MCMorvaAPI3InstanceProxy::CopySetup() { return CallMethod("CopySetup"); }
int32_t MCMorvaAPI3InstanceProxy::CreateAdditionalGUIs() { return CallMethod("CreateAdditionalGUIs"); }
int32_t MCMorvaAPI3InstanceProxy::CreateGUI() { return CallMethod("CreateGUI"); }
int32_t MCMorvaAPI3InstanceProxy::DisposeAdditionalGUIs() { return CallMethod("DisposeAdditionalGUIs"); }
int32_t MCMorvaAPI3InstanceProxy::DisposeGUI() { return CallMethod("DisposeGUI"); }

int32_t MCMorvaAPI3InstanceProxy::DoIdleAlg()
{
    // Goes through the channel until the child has handed over its idle function, and calls that
    // function from then on.
    return CallDirectOrRun(*this, "DoIdleAlg", m_direct_calls_enabled, m_direct_idle_function);
}

int32_t MCMorvaAPI3InstanceProxy::FileDragOver(void* dragRecord, bool* accepted, const char* guiName)
{
    // Set before the call, so every failure reads as a drag that was not accepted.
    if (accepted != nullptr)
        *accepted = false;
    return Run(
        *this, "FileDragOver", nullptr,
        [&](Context& c) {
            c.SetOptionalParamString("gui_name", guiName);
            // dragRecord must span 232 bytes, here and in FileDrop.
            c.SetDataSlot(dragRecord, 232);
        },
        ReadInto<bool>("file_drag_accepted", accepted));
}

int32_t MCMorvaAPI3InstanceProxy::FileDrop(void* dragRecord, const char* guiName)
{
    return Send(*this, "FileDrop", nullptr, [&](Context& c) {
        c.SetOptionalParamString("gui_name", guiName);
        c.SetDataSlot(dragRecord, 232);
    });
}

int32_t MCMorvaAPI3InstanceProxy::GetActiveSetupType(MCFourCC* setup)
{
    return Run(*this, "GetActiveSetupType", nullptr, kNoSetup, IfAccepted([&](const json& r) {
        const std::string text = ReadString(API3Member(r, "active_setup"));
        // Only a text of exactly four characters is a code; a text of three, for example, gives
        // kUnknown. On a rejected reply *setup stays as it was.
        if (setup != nullptr)
            *setup = text.size() == 4 ? MCFourCC(text.c_str()) : MCFourCC(MCFourCC::kUnknown);
    }));
}

int32_t MCMorvaAPI3InstanceProxy::GetAutomationControlByNameHack(const char* controlName, uint64_t* value)
{
    // The host sets no data slot here. The child puts a pointer there, and its value is what the
    // caller gets.
    return Run(
        *this, "GetAutomationControlByNameHack", nullptr,
        [&](Context& c) { c.SetParamString("control_name", controlName); }, DataPtrInto(value));
}

int32_t MCMorvaAPI3InstanceProxy::GetAutomationControlIndexByName(const char* controlName)
{
    // The result code is dropped; -1 is the only sign that the call failed.
    int32_t index = -1;
    Run(
        *this, "GetAutomationControlIndexByName", nullptr,
        [&](Context& c) { c.SetParamString("control_name", controlName); },
        IfAccepted([&](const json& r) { index = API3Member(r, "control_index").get<int32_t>(); }));
    return index;
}

double MCMorvaAPI3InstanceProxy::GetAutomationControlResetState(int32_t control)
{
    // A failed call gives 0.0, which looks the same as a true reset state of 0.0.
    double state = 0.0;
    Run(
        *this, "GetAutomationControlResetState", nullptr, [&](Context& c) { c.SetParamInt("control_index", control); },
        IfAccepted([&](const json& r) { state = API3Member(r, "reset_state").get<double>(); }));
    return state;
}

int32_t MCMorvaAPI3InstanceProxy::GetAutomationRefCons(int32_t control, int64_t* refCon1, int64_t* refCon2)
{
    return Run(
        *this, "GetAutomationRefCons", nullptr, [&](Context& c) { c.SetParamInt("control_index", control); },
        IfAccepted([&](const json& r) {
            // Both values are read before either is stored, so a reply that lacks one leaves both
            // outputs unchanged.
            const int64_t a = API3Member(r, "refCon1").get<int64_t>();
            const int64_t b = API3Member(r, "refCon2").get<int64_t>();
            if (refCon1 != nullptr)
                *refCon1 = a;
            if (refCon2 != nullptr)
                *refCon2 = b;
        }));
}

int32_t MCMorvaAPI3InstanceProxy::GetChunk(uint32_t chunkType, MCStMemObj& chunk, bool specific)
{
    // The child fills chunk through the memory object; nothing of the chunk is read from the JSON
    // reply.
    return Send(*this, "GetChunk", &chunk, [&](Context& c) {
        c.SetParamCodeText("chunk_type", chunkType);
        c.SetParamBool("is_specific_chunk", specific);
    });
}

int32_t MCMorvaAPI3InstanceProxy::GetChunkSize(size_t* size, bool specific, uint32_t chunkType)
{
    return Run(
        *this, "GetChunkSize", nullptr,
        [&](Context& c) {
            c.SetParamCodeText("chunk_type", chunkType);
            c.SetParamBool("is_specific_chunk", specific);
        },
        ReadInto<uint64_t>("chunk_size", size));
}

int32_t MCMorvaAPI3InstanceProxy::GetControlNameOfLength(int32_t control, int32_t length, char** name)
{
    // A negative length must stop here: cast to size_t for the copy below, it would become a huge
    // count.
    if (name == nullptr || *name == nullptr || length < 0)
        return kChannelFailed;
    return Run(
        *this, "GetControlNameOfLength", nullptr,
        [&](Context& c) {
            c.SetParamInt("control_index", control);
            c.SetParamInt("name_length", length);
        },
        IfAccepted([&](const json& r) {
            // With length 8 the name Gain is followed by four NULs; with length 4 it fills the
            // buffer and no NUL follows.
            const std::string text = ReadString(API3Member(r, "name"));
            // Padded with NULs, not terminated when it fills the buffer.
            std::strncpy(*name, text.c_str(), static_cast<size_t>(length));
        }));
}

uint64_t MCMorvaAPI3InstanceProxy::GetGuiControlPtrByNameHack(const char* controlName, const char* guiName)
{
    // 0 stays for a failed call. A null control name is such a failure, while a null guiName only
    // leaves that key out.
    uint64_t value = 0;
    Run(
        *this, "GetGuiControlPtrByNameHack", nullptr,
        [&](Context& c) {
            c.SetParamString("control_name", controlName);
            c.SetOptionalParamString("gui_name", guiName);
        },
        DataPtrInto(&value));
    return value;
}

int32_t MCMorvaAPI3InstanceProxy::ControlRealWorldToState(int32_t control, double realWorld, double* state)
{
    // The caller sees -1.0 unless an accepted reply brings a state.
    if (state != nullptr)
        *state = -1.0;
    return Run(
        *this, "ControlRealWorldToState", nullptr,
        [&](Context& c) {
            c.SetParamInt("control_index", control);
            c.SetParamDouble("readworld", realWorld);
        },
        ReadInto<double>("state", state));
}

int32_t MCMorvaAPI3InstanceProxy::GetControlState(int32_t control, double* state)
{
    return Run(
        *this, "GetControlState", nullptr,
        [&](Context& c) {
            c.SetParamInt("control_index", control);
            // The state comes back through the slot, not the JSON, so the reply is looked at only
            // for an error.
            c.SetDataSlot(state, 8);
        },
        kReadErrorIfRejected);
}

int32_t MCMorvaAPI3InstanceProxy::GetCurrentPresetInfoHack(void* presetInfo)
{
    // presetInfo must span the 3960 bytes announced here; SetCurrentPresetInfoHack announces the
    // same size.
    return Send(*this, "GetCurrentPresetInfoHack", nullptr, [&](Context& c) { c.SetDataSlot(presetInfo, 3960); });
}

int32_t MCMorvaAPI3InstanceProxy::GetDrawInstructions(MCStMemObj& buffer, const char* guiName)
{
    return Send(*this, "GetDrawInstructions", &buffer,
                [&](Context& c) { c.SetOptionalParamString("gui_name", guiName); });
}

int32_t MCMorvaAPI3InstanceProxy::GetDrawInstructionsForControl(int32_t control, MCStMemObj& buffer,
                                                                const char* guiName)
{
    return Send(*this, "GetDrawInstructionsForControl", &buffer, [&](Context& c) {
        c.SetOptionalParamString("gui_name", guiName);
        c.SetParamInt("control_index", control);
    });
}

int32_t MCMorvaAPI3InstanceProxy::GetGraphDataAsGraphicStream(MCStMemObj& stream)
{
    return CallMethodWithMemObj("GetGraphDataAsGraphicStream", stream);
}

int32_t MCMorvaAPI3InstanceProxy::GetGraphDataAsGraphicStreamForControl(int32_t control, MCStMemObj& stream)
{
    return Send(*this, "GetGraphDataAsGraphicStreamForControl", &stream,
                [&](Context& c) { c.SetParamInt("control_index", control); });
}

int32_t MCMorvaAPI3InstanceProxy::GetGuiLimitRectByIndex(const char* guiName, int32_t index, double* rect)
{
    return Run(
        *this, "GetGuiLimitRectByIndex", nullptr,
        [&](Context& c) {
            c.SetParamString("gui_name", guiName);
            c.SetParamInt("limit_rect_index", index);
        },
        IfAccepted([&](const json& r) {
            // All four are read before rect is touched, so an incomplete reply leaves it whole.
            const double x = API3Member(r, "x").get<double>();
            const double y = API3Member(r, "y").get<double>();
            const double w = API3Member(r, "w").get<double>();
            const double h = API3Member(r, "h").get<double>();
            if (rect != nullptr) {
                // The order changes from x, y, w, h to top, left, bottom, right. With x 10, y 20,
                // w 100 and h 50 the caller gets 20, 10, 70, 110.
                rect[0] = y;
                rect[1] = x;
                rect[2] = y + h;
                rect[3] = x + w;
            }
        }));
}

int32_t MCMorvaAPI3InstanceProxy::GetMIDIControlID(int32_t control, int32_t* midiControlID)
{
    return Run(
        *this, "GetMIDIControlID", nullptr, [&](Context& c) { c.SetParamInt("control_index", control); },
        ReadInto<int32_t>("midi_control_id", midiControlID));
}

int32_t MCMorvaAPI3InstanceProxy::GetMIDIEventControls(void* midiEvent, MCStMemObj& data, double* newValue)
{
    // Three roads in one call: the 40-byte event in the slot, the control data in the memory
    // object, and the new value in the JSON reply.
    return Run(
        *this, "GetMIDIEventControls", &data, [&](Context& c) { c.SetDataSlot(midiEvent, 40); },
        ReadInto<double>("new_value", newValue));
}

int32_t MCMorvaAPI3InstanceProxy::GetNumChunks(uint32_t* count)
{
    // The child writes the count straight into the caller's 4 bytes, and nothing is preset, so a
    // failed call may leave the old number there.
    return Send(*this, "GetNumChunks", nullptr, [&](Context& c) { c.SetDataSlot(count, 4); });
}

int32_t MCMorvaAPI3InstanceProxy::GetParamState(uint32_t param, double* state)
{
    return Send(*this, "GetParamState", nullptr, [&](Context& c) {
        // The index crosses as a signed number: 4294967295 would arrive as -1.
        c.SetParamInt("param_index", static_cast<int32_t>(param));
        c.SetDataSlot(state, 8);
    });
}

int32_t MCMorvaAPI3InstanceProxy::GetParamValueString(int32_t param, MCFixedStringBase& text)
{
    return Run(
        *this, "GetParamValueString", nullptr, [&](Context& c) { c.SetParamInt("param_index", param); },
        IfAccepted([&](const json& r) { CopyText(API3Member(r, "param_text"), text); }));
}

int32_t MCMorvaAPI3InstanceProxy::GetPluginValue_c_str(const char* key, MCFixedStringBase& value,
                                                       const char* defaultValue)
{
    // Records that a text really arrived. The result code alone would not tell, since a child can
    // return 0 with a reply that is not accepted.
    bool read = false;
    const int32_t rc = Run(
        *this, "GetPluginValue_c_str", nullptr, [&](Context& c) { c.SetParamString("key", key); },
        IfAccepted([&](const json& r) {
            const std::string text = ReadString(API3Member(r, "value"));
            value.Clear();
            value.Assign(text.c_str(), text.size());
            read = true;
        }));
    // An empty text from the child counts as read and stays empty. The default steps in only when
    // nothing was read, and rc still reports what happened. With a null default, value keeps its
    // old text.
    if (!read && defaultValue != nullptr)
        value = defaultValue;
    return rc;
}

float MCMorvaAPI3InstanceProxy::GetPluginValue_float(const char* key, float defaultValue)
{
    // The type of the default sets the slot size: 4 bytes here, 8 for the double version.
    return GetValueThroughSlot(*this, "GetPluginValue_float", key, defaultValue);
}

double MCMorvaAPI3InstanceProxy::GetPluginValue_double(const char* key, double defaultValue)
{
    return GetValueThroughSlot(*this, "GetPluginValue_double", key, defaultValue);
}

int32_t MCMorvaAPI3InstanceProxy::GetPresetCompatibleSubComps(std::vector<uint32_t>& codes)
{
    return Run(*this, "GetPresetCompatibleSubComps", nullptr, kNoSetup, IfAccepted([&](const json& r) {
        // Gathered apart first, so an entry that is not a string fails the call without leaving
        // half a list in codes.
        std::vector<uint32_t> received;
        for (const auto& e : API3Member(r, "sub_comps")) {
            const std::string text = ReadString(e);
            // An entry of the wrong length becomes kUnknown and is not skipped, so positions still
            // match the child's list.
            received.push_back(text.size() == 4 ? MCFourCC(text.c_str()).Code() : MCFourCC::kUnknown);
        }
        // Appends: what the caller already had in codes stays, and duplicates are kept.
        codes.insert(codes.end(), received.begin(), received.end());
    }));
}

int32_t MCMorvaAPI3InstanceProxy::GetPressedToolbarButtonHack(uint64_t* value, const char* guiName)
{
    return Run(
        *this, "GetPressedToolbarButtonHack", nullptr,
        [&](Context& c) { c.SetOptionalParamString("gui_name", guiName); }, DataPtrInto(value));
}

int32_t MCMorvaAPI3InstanceProxy::GetViewRect(void* rect, const char* guiName)
{
    return SendGuiRect(*this, "GetViewRect", rect, guiName);
}

int32_t MCMorvaAPI3InstanceProxy::SetViewRect(void* rect, const char* guiName)
{
    return SendGuiRect(*this, "SetViewRect", rect, guiName);
}

int32_t MCMorvaAPI3InstanceProxy::ChangeSampleRate(uint32_t sampleRate)
{
    return CallMethodWithUInt("ChangeSampleRate", "sample_rate", sampleRate);
}

int32_t MCMorvaAPI3InstanceProxy::InitAlg() { return CallMethod("InitAlg"); }
int32_t MCMorvaAPI3InstanceProxy::InitGUI(bool noImages)
{
    return CallMethodWithBool("InitGUI", "no_images", noImages);
}
int32_t MCMorvaAPI3InstanceProxy::InitInstanceData() { return CallMethod("InitInstanceData"); }

int32_t MCMorvaAPI3InstanceProxy::InsideWhichControl(const char* guiName, int16_t x, int16_t y, int32_t* control)
{
    return Run(
        *this, "InsideWhichControl", nullptr,
        [&](Context& c) {
            // Here guiName is required: null means the call is not sent, whereas the methods that
            // use SetOptionalParamString go ahead without it.
            c.SetParamString("gui_name", guiName);
            c.SetParamInt("x", x);
            c.SetParamInt("y", y);
        },
        ReadInto<int32_t>("control_index", control));
}

int32_t MCMorvaAPI3InstanceProxy::IsControlSelected(const char* guiName, const char* controlName, bool* selected)
{
    return Run(
        *this, "IsControlSelected", nullptr,
        [&](Context& c) {
            // Either name being null stops the call, and *selected then keeps its old value.
            c.SetParamString("gui_name", guiName);
            c.SetParamString("control_name", controlName);
        },
        ReadInto<bool>("is_control_selected", selected));
}

int32_t MCMorvaAPI3InstanceProxy::IsSupportContentScale(const char* guiName, bool* supported)
{
    return Run(
        *this, "IsSupportContentScale", nullptr, [&](Context& c) { c.SetOptionalParamString("gui_name", guiName); },
        ReadInto<bool>("support_content_scale", supported));
}

int32_t MCMorvaAPI3InstanceProxy::UpdateDPIScalingFactor(const char* guiName, float factor)
{
    return Send(*this, "UpdateDPIScalingFactor", nullptr, [&](Context& c) {
        c.SetParamDouble("ScalingFactor", static_cast<double>(factor));
        c.SetOptionalParamString("gui_name", guiName);
    });
}

int32_t MCMorvaAPI3InstanceProxy::IsLiveResizeRectValid(const char* guiName, void* rect, bool* valid)
{
    return Run(
        *this, "IsLiveResizeRectValid", nullptr,
        [&](Context& c) {
            c.SetOptionalParamString("gui_name", guiName);
            // The rectangle goes by slot while the verdict comes back in the JSON, so the result
            // code says only whether the question got through.
            c.SetDataSlot(rect, 8);
        },
        ReadInto<bool>("valid", valid));
}

int32_t MCMorvaAPI3InstanceProxy::DoLiveResize(const char* guiName, void* rect)
{
    return SendGuiRect(*this, "DoLiveResize", rect, guiName);
}

int32_t MCMorvaAPI3InstanceProxy::IsToolbarControlUnderPoint(const char* guiName, int16_t x, int16_t y, bool* under)
{
    return Run(
        *this, "IsToolbarControlUnderPoint", nullptr,
        [&](Context& c) {
            c.SetParamString("gui_name", guiName);
            c.SetParamInt("x", x);
            c.SetParamInt("y", y);
        },
        ReadInto<bool>("toolbar_under_point", under));
}

int32_t MCMorvaAPI3InstanceProxy::LoadControlsFromPresetHack(void* presetControls, int32_t setup)
{
    return Send(*this, "LoadControlsFromPresetHack", nullptr, [&](Context& c) {
        c.SetParamInt("setup_num", setup);
        // presetControls must span 504 bytes.
        c.SetDataSlot(presetControls, 504);
    });
}

int32_t MCMorvaAPI3InstanceProxy::MetersReadFromDSP()
{
    // Keeps its own function pointer, so the meters can already run directly while the idle call
    // still uses the channel, or the other way round.
    return CallDirectOrRun(*this, "MetersReadFromDSP", m_direct_calls_enabled, m_direct_meters_function);
}

int32_t MCMorvaAPI3InstanceProxy::MetersResetClip(uint32_t meter)
{
    // Crosses as a signed number, like the index in GetParamState.
    return Send(*this, "MetersResetClip", nullptr,
                [&](Context& c) { c.SetParamInt("meter_id", static_cast<int32_t>(meter)); });
}

int32_t MCMorvaAPI3InstanceProxy::NotifyAutomation(int32_t param)
{
    return Send(*this, "NotifyAutomation", nullptr, [&](Context& c) { c.SetParamInt("param_index", param); });
}

int32_t MCMorvaAPI3InstanceProxy::NotifyAutomationAllParams() { return CallMethod("NotifyAutomationAllParams"); }

int32_t MCMorvaAPI3InstanceProxy::PreparePresetChunkHack(MCStMemObj& chunk, bool specific, bool midi)
{
    return Send(*this, "PreparePresetChunkHack", &chunk, [&](Context& c) {
        c.SetParamBool("get_specific_chunk", specific);
        c.SetParamBool("is_midi", midi);
    });
}

int32_t MCMorvaAPI3InstanceProxy::ProcessFunctionLock(bool lock)
{
    return CallMethodWithBool("ProcessFunctionLock", "lock", lock);
}

int32_t MCMorvaAPI3InstanceProxy::ProcessMidi(void* midiEvent)
{
    // midiEvent must span 40 bytes, the same size GetMIDIEventControls announces.
    return Send(*this, "ProcessMidi", nullptr, [&](Context& c) { c.SetDataSlot(midiEvent, 40); });
}

int32_t MCMorvaAPI3InstanceProxy::ReadMetersReceive() { return CallMethod("ReadMetersReceive"); }

int32_t MCMorvaAPI3InstanceProxy::SetActiveSetupType(uint32_t setup)
{
    return Send(*this, "SetActiveSetupType", nullptr, [&](Context& c) { c.SetParamCodeText("active_setup", setup); });
}

int32_t MCMorvaAPI3InstanceProxy::SetAutomationRefCons(int32_t control, int64_t refCon1, int64_t refCon2)
{
    return Send(*this, "SetAutomationRefCons", nullptr, [&](Context& c) {
        c.SetParamInt("control_index", control);
        // Sent as 64-bit numbers; SetParamInt would cut them to 32 bits.
        c.SetParamInt64("refCon1", refCon1);
        c.SetParamInt64("refCon2", refCon2);
    });
}

int32_t MCMorvaAPI3InstanceProxy::SetBypass(bool bypass) { return CallMethodWithBool("SetBypass", "bypass", bypass); }

int32_t MCMorvaAPI3InstanceProxy::SetChunk(uint32_t chunkType, MCStMemObj& chunk)
{
    // The chunk is lent, not copied, so after the call it holds whatever the child left there.
    return Send(*this, "SetChunk", &chunk, [&](Context& c) { c.SetParamCodeText("chunk_type", chunkType); });
}

int32_t MCMorvaAPI3InstanceProxy::SetMute(bool mute) { return CallMethodWithBool("SetMute", "mute", mute); }
int32_t MCMorvaAPI3InstanceProxy::SetOfflineMode(bool mode)
{
    return CallMethodWithBool("SetOfflineMode", "mode", mode);
}
int32_t MCMorvaAPI3InstanceProxy::SetCanControlDAWMixer() { return CallMethod("SetCanControlDAWMixer"); }

int32_t MCMorvaAPI3InstanceProxy::SetControlHighlightInfo(int32_t control, bool hasPort, bool showAutoColors)
{
    return Send(*this, "SetControlHighlightInfo", nullptr, [&](Context& c) {
        c.SetParamInt("control_index", control);
        c.SetParamBool("has_port", hasPort);
        c.SetParamBool("show_auto_colors", showAutoColors);
    });
}

int32_t MCMorvaAPI3InstanceProxy::SetControllerValue(int32_t control, double value)
{
    return Send(*this, "SetControllerValue", nullptr, [&](Context& c) {
        c.SetParamInt("control_index", control);
        c.SetParamDouble("new_value", value);
    });
}

uint64_t MCMorvaAPI3InstanceProxy::SetControllerValueBuf(uint32_t control, double value)
{
    // Stays 0 if the child writes nothing, and the result code is dropped. The local can serve as
    // the slot because the call is over before this method returns.
    uint64_t slot = 0;
    Send(*this, "SetControllerValueBuf", nullptr, [&](Context& c) {
        c.SetParamUInt("control_index", control);
        c.SetParamDouble("new_value", value);
        c.SetDataSlot(&slot, sizeof slot);
    });
    return slot;
}

int32_t MCMorvaAPI3InstanceProxy::SetCurrentPresetInfoHack(void* presetInfo)
{
    return Send(*this, "SetCurrentPresetInfoHack", nullptr, [&](Context& c) { c.SetDataSlot(presetInfo, 3960); });
}

int32_t MCMorvaAPI3InstanceProxy::SetMIDIControlID(int32_t control, int32_t midiControlID)
{
    return Send(*this, "SetMIDIControlID", nullptr, [&](Context& c) {
        c.SetParamInt("control_index", control);
        c.SetParamInt("midi_control_id", midiControlID);
    });
}

int32_t MCMorvaAPI3InstanceProxy::SetPluginValue_bool(const char* key, bool value)
{
    // Joined to SetPluginValue_bool, 19 characters, which fits the 31. The string must live until
    // Send returns, hence the named local.
    const MCFixedString<31> method("SetPluginValue_", "bool");
    return Send(*this, method.c_str(), nullptr, [&](Context& c) {
        c.SetParamString("key", key);
        c.SetParamBool("value", value);
    });
}

int32_t MCMorvaAPI3InstanceProxy::SetPluginValue_double(const char* key, double value)
{
    const MCFixedString<31> method("SetPluginValue_", "double");
    return Send(*this, method.c_str(), nullptr, [&](Context& c) {
        c.SetParamString("key", key);
        c.SetParamDouble("value", value);
    });
}

int32_t MCMorvaAPI3InstanceProxy::SetPluginValue_c_str(const char* key, const char* value)
{
    return Send(*this, "SetPluginValue_c_str", nullptr, [&](Context& c) {
        // A null key or a null value stops the call, while an empty text is sent as it is.
        c.SetParamString("key", key);
        c.SetParamString("value", value);
    });
}

int32_t MCMorvaAPI3InstanceProxy::SetRedisKeyValue(const char* key, const char* value)
{
    return Send(*this, "SetRedisKeyValue", nullptr, [&](Context& c) {
        c.SetParamString("key", key);
        c.SetParamString("value", value);
    });
}

int32_t MCMorvaAPI3InstanceProxy::SetPluginValue_generic(const char* key, const void* data, uint32_t size)
{
    return Send(*this, "SetPluginValue_generic", nullptr, [&](Context& c) {
        c.SetParamString("key", key);
        // The slot type has no const form, so the const is dropped for the crossing; size must
        // cover just the caller's data.
        c.SetDataSlot(const_cast<void*>(data), size);
    });
}

int32_t MCMorvaAPI3InstanceProxy::SetPluginValue_genericMemObj(const char* key, MCStMemObj& data)
{
    // Uses the same method name on the channel as SetPluginValue_generic; the child finds the
    // payload in the memory object instead of the slot.
    return Send(*this, "SetPluginValue_generic", &data, [&](Context& c) { c.SetParamString("key", key); });
}

int32_t MCMorvaAPI3InstanceProxy::SetProcessActive(bool active)
{
    return CallMethodWithBool("SetProcessActive", "active", active);
}

int32_t MCMorvaAPI3InstanceProxy::SetTrackName(const char* name)
{
    // A null name is not sent and gives -1; to blank the name, pass an empty text.
    return Send(*this, "SetTrackName", nullptr, [&](Context& c) { c.SetParamString("track_name", name); });
}

int32_t MCMorvaAPI3InstanceProxy::SetTrackVolume(double volume)
{
    return Send(*this, "SetTrackVolume", nullptr, [&](Context& c) { c.SetParamDouble("track_volume", volume); });
}

int32_t MCMorvaAPI3InstanceProxy::TranslateController(int32_t control, double state, MCFixedStringBase& text)
{
    return Run(
        *this, "TranslateController", nullptr,
        [&](Context& c) {
            c.SetParamInt("control_index", control);
            c.SetParamDouble("state", state);
        },
        IfAccepted([&](const json& r) { CopyText(API3Member(r, "translated"), text); }));
}

int32_t MCMorvaAPI3InstanceProxy::TransportChange(bool playing, bool recording, bool cycleActive, int32_t loopStart,
                                                  int32_t loopEnd)
{
    return Send(*this, "TransportChange", nullptr, [&](Context& c) {
        c.SetParamBool("playing", playing);
        c.SetParamBool("recording", recording);
        c.SetParamBool("cycle_active", cycleActive);
        c.SetParamInt("loop_start_samples", loopStart);
        c.SetParamInt("loop_end_samples", loopEnd);
    });
}

int32_t MCMorvaAPI3InstanceProxy::UpdateAlg() { return CallMethod("UpdateAlg"); }
int32_t MCMorvaAPI3InstanceProxy::UpdateHostTrackState(bool monitoring)
{
    return CallMethodWithBool("UpdateHostTrackState", "monitoring", monitoring);
}
int32_t MCMorvaAPI3InstanceProxy::SetSideChainNum(uint32_t count)
{
    return CallMethodWithUInt("SetSideChainNum", "num_sidechains", count);
}
int32_t MCMorvaAPI3InstanceProxy::SelectControl(uint32_t control)
{
    return CallMethodWithUInt("SelectControl", "control_index", control);
}

int32_t MCMorvaAPI3InstanceProxy::LoadFactoryPresetByIndex(uint64_t index)
{
    // Kept unsigned and 64 bits wide, so no index is cut or turned negative.
    return Send(*this, "LoadFactoryPresetByIndex", nullptr, [&](Context& c) { c.SetParamUInt("preset_index", index); });
}

int32_t MCMorvaAPI3InstanceProxy::GetProcessCodeManagerXML(MCStMemObj& xml)
{
    return CallMethodWithMemObj("GetProcessCodeManagerXML", xml);
}
int32_t MCMorvaAPI3InstanceProxy::GetPlugInCategories(MCStMemObj& categories)
{
    return CallMethodWithMemObj("GetPlugInCategories", categories);
}
int32_t MCMorvaAPI3InstanceProxy::GetAlgXML(MCStMemObj& xml) { return CallMethodWithMemObj("GetAlgXML", xml); }

int32_t MCMorvaAPI3InstanceProxy::GetControlMappingResource(int32_t param, MCStMemObj& resource)
{
    // The JSON says which parameter is meant; the resource itself comes back in the memory object.
    return Send(*this, "GetControlMappingResource", &resource,
                [&](Context& c) { c.SetParamInt("param_index", param); });
}

int32_t MCMorvaAPI3InstanceProxy::LoadFactoryPresetByName(const char* name)
{
    return Send(*this, "LoadFactoryPresetByName", nullptr, [&](Context& c) { c.SetParamString("preset_name", name); });
}

// --- not virtual ---

int32_t MCMorvaAPI3InstanceProxy::GetNextToggleState(uint64_t param, int32_t current, int32_t* next)
{
    return Run(
        *this, "GetNextToggleState", nullptr,
        [&](Context& c) {
            // The parameter index is an unsigned 64-bit number here, while the control version
            // below sends a signed 32-bit one under another key. Both read the answer from the
            // same member.
            c.SetParamUInt("param_index", param);
            c.SetParamInt("current_toggle_state", current);
        },
        ReadInto<int32_t>("next_toggle_state", next));
}

int32_t MCMorvaAPI3InstanceProxy::GetNextToggleStateByControlID(int32_t control, int32_t current, int32_t* next)
{
    return Run(
        *this, "GetNextToggleStateByControlID", nullptr,
        [&](Context& c) {
            c.SetParamInt("control_index", control);
            c.SetParamInt("current_toggle_state", current);
        },
        ReadInto<int32_t>("next_toggle_state", next));
}

int32_t MCMorvaAPI3InstanceProxy::SetNoiseRatio(double ratio)
{
    return Send(*this, "SetNoiseRatio", nullptr, [&](Context& c) { c.SetParamDouble("noise_ratio", ratio); });
}

int32_t MCMorvaAPI3InstanceProxy::TranslateTextToControlState(int32_t control, const char* text, double* state,
                                                              const char* guiName)
{
    return Run(
        *this, "TranslateTextToControlState", nullptr,
        [&](Context& c) {
            c.SetOptionalParamString("gui_name", guiName);
            c.SetParamInt("control_index", control);
            // text is required and null stops the call, while guiName may be null.
            c.SetParamString("text", text);
            // As in GetControlState, the state arrives in the caller's 8 bytes and the reply is
            // read only for an error.
            c.SetDataSlot(state, 8);
        },
        kReadErrorIfRejected);
}
