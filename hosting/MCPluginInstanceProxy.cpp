// Lifecycle, state and the analytics events of a child instance proxy.
#include "hosting/MCPluginInstanceProxy.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/MCFourCC.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MCStPath.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// The framework's four-part version text of major << 16 | minor << 8 | build.
MCFixedString<31> VersionText(uint32_t version)
{
    MCFixedString<31> text;
    text << ((version >> 16) & 0xFFFFu) << '.' << ((version >> 8) & 0xFFu) << '.' << (version & 0xFFu) << ".0";
    return text;
}

MCFixedString<127> Utf8Of(const char16_t* text, size_t units)
{
    char buffer[128] = {};
    Utf16ToUtf8(text, units, buffer, sizeof buffer);
    return MCFixedString<127>(buffer);
}

// The reply of a call the child did not answer: the request with "error"
// added, compact, cut to fit the buffer with its NUL.
void WriteErrorReply(API3CallParams& params, int32_t code, const char* message)
{
    if (params.m_reply_c_str == nullptr || params.m_reply_capacity == 0)
        return;
    // Empties the reply before the parse can throw, so a failure below leaves an empty string
    // rather than whatever the child wrote.
    params.m_reply_c_str[0] = '\0';
    try {
        // A null request is parsed as empty text, which throws, so such a call gets an empty
        // reply. Valid JSON that is not an object, such as an array, is replaced by a new object
        // that carries just the error.
        nlohmann::json reply = nlohmann::json::parse(params.m_request_c_str ? params.m_request_c_str : "");
        if (!reply.is_object())
            reply = nlohmann::json::object();
        // With code -25, a request of {"id":7} comes back as
        // {"error":{"code":-25,"message":"..."},"id":7}; the other request fields stay in place
        // for the caller to match.
        reply["error"] = {{"code", code}, {"message", message}};
        const std::string text = reply.dump();
        // One byte is held back for the NUL: a capacity of 10 keeps at most 9 bytes of text. The
        // zero-capacity return above keeps this subtraction from wrapping.
        const size_t n = std::min<size_t>(text.size(), params.m_reply_capacity - 1);
        std::memcpy(params.m_reply_c_str, text.data(), n);
        params.m_reply_c_str[n] = '\0';
    } catch (const std::exception& e) {
        PrintAPI3Exception(e);
    }
}

}  // namespace

int32_t SControlInfoRecord::GetIndex() const noexcept
{
    int32_t index;
    // The index sits at byte offset 4 of the record. Copying it out avoids an unaligned or aliased
    // read of the byte array.
    std::memcpy(&index, m_bytes + 4, sizeof index);
    return index;
}

MCPluginInstanceProxy::MCPluginInstanceProxy(MCPluginLoader* loader)
    : m_loader(loader != nullptr ? loader : &m_own_loader), m_instance_record(&m_instance)
{
    // A borrowed loader makes LoadPlugin unnecessary, so the resource source that LoadPlugin would
    // set is taken here.
    m_instance.m_resource_source = m_loader->GetNativeDLLRef();
    m_state = kStateLoaded;
}

MCPluginInstanceProxy::MCPluginInstanceProxy(const MorvaComponentInfo& info)
    : m_requested_info(info), m_loader(&m_own_loader), m_instance_record(&m_instance)
{}

MCPluginInstanceProxy::MCPluginInstanceProxy() : m_loader(&m_own_loader), m_instance_record(&m_instance) {}

MCPluginInstanceProxy::~MCPluginInstanceProxy() = default;

// Two copies of the info exist: the requested one, which the owner edits and the getters read, and
// the one in the instance record, which is passed to the child. This brings the second up to date.
void MCPluginInstanceProxy::CopyRequestedInfoToRecord() { m_instance.m_component_info = m_requested_info; }

int32_t MCPluginInstanceProxy::SetComponentInfo(const MorvaComponentInfo& info)
{
    m_requested_info = info;
    CopyRequestedInfoToRecord();
    return 0;
}

MCFourCC* MCPluginInstanceProxy::GetComponentType(MCFourCC* out)
{
    if (out != nullptr)
        *out = MCFourCC(m_requested_info.m_type_code);
    return out;
}

MCFourCC* MCPluginInstanceProxy::GetSubComponentCode(MCFourCC* out)
{
    if (out != nullptr)
        *out = MCFourCC(m_requested_info.m_component_code);
    return out;
}

MCFixedString<127> MCPluginInstanceProxy::GetPluginName()
{
    return Utf8Of(m_requested_info.m_plugin_name, MorvaComponentInfo::kTextUnits);
}

MCFixedString<127> MCPluginInstanceProxy::GetPluginID()
{
    return Utf8Of(m_requested_info.m_plugin_id, MorvaComponentInfo::kTextUnits);
}

// The text returned is the manufacturer name.
MCFixedString<127> MCPluginInstanceProxy::GetComponentInfoText()
{
    return Utf8Of(m_requested_info.m_manufacturer_name, MorvaComponentInfo::kTextUnits);
}

// These queries also need IsValid(), so they can answer false while the bit is set in
// GetStateBits(). The lifecycle methods below test the raw bits instead.
bool MCPluginInstanceProxy::IsPluginLoaded() const { return TestState(kStateLoaded); }
bool MCPluginInstanceProxy::IsInstanceCreated() const { return TestState(kStateInstanceCreated); }
bool MCPluginInstanceProxy::IsGUICreated() const { return TestState(kStateGUICreated); }
bool MCPluginInstanceProxy::IsProcessingReady() const { return TestState(kStateProcessingReady); }
bool MCPluginInstanceProxy::IsNSPlugin() const { return m_requested_info.m_type_code == MCFourCC("nsPI"); }
void MCPluginInstanceProxy::SetProcessingReady() { m_state |= kStateProcessingReady; }

int32_t MCPluginInstanceProxy::LoadPlugin()
{
    // Three bytes per UTF-16 unit is the most UTF-8 can need, since a surrogate pair takes four
    // bytes for two units.
    char path[MorvaComponentInfo::kPathUnits * 3] = {};
    m_requested_info.GetFilePath(path, sizeof path);
    // On failure the loaded bit, the record and the resource source stay as they were, and the
    // loader's code becomes the last result.
    if (Store(m_loader->Load(FM::MCStPath(path))) != 0)
        return GetErrorCode();
    CopyRequestedInfoToRecord();
    m_instance.m_resource_source = m_loader->GetNativeDLLRef();
    m_state |= kStateLoaded;
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy::UnloadPlugin()
{
    if ((m_state & kStateLoaded) == 0)
        return GetErrorCode();
    // Only the embedded loader is unloaded. With a borrowed one the call changes nothing, and the
    // loaded bit stays set because the module is still in use by its owner.
    if (m_loader == &m_own_loader) {
        if (Store(m_loader->Unload()) != 0)
            return GetErrorCode();
        m_state &= ~kStateLoaded;
        m_instance.m_resource_source = nullptr;
    }
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy::CreateInstance()
{
    // Out of order or repeated calls do nothing and return the last stored code, which is not
    // necessarily an error.
    if ((m_state & kStateLoaded) == 0 || (m_state & kStateInstanceCreated) != 0)
        return GetErrorCode();
    // Copied again because the owner may have edited the info through GetComponentInfo since
    // LoadPlugin.
    CopyRequestedInfoToRecord();
    if (Store(CallChild(Funcs().MP_CreateInstance, m_instance)) != 0)
        return GetErrorCode();
    m_state |= kStateInstanceCreated;
    // Must come before the names are loaded: the child gets to add its own functions first, and
    // the list read next fixes the road of each routed operation.
    CallMethod("AddPluginSpecificAPI3Functions");
    LoadAPI3FunctionNames();
    MCMorvaAPI3InstanceProxy::SetPluginValue_c_str("BIClientName", m_bi_client.get_client_name());
    SendOpenPluginEvent();
    return GetErrorCode();
}

void MCPluginInstanceProxy::SendOpenPluginEvent()
{
    try {
        const MorvaComponentInfo& info = m_instance.m_component_info;
        char guid[40] = {};
        info.m_id.Encode(guid, sizeof guid);
        // The algorithm pointer serves as a number that identifies this instance, so the event can
        // be built only after the child has created it.
        m_bi_client.add_value("instance", static_cast<int64_t>(reinterpret_cast<intptr_t>(m_instance.m_algorithm)));
        m_bi_client.add_process_name_value();
        m_bi_client.add_property("plugin_name", Utf8Of(info.m_plugin_name, MorvaComponentInfo::kTextUnits).c_str());
        m_bi_client.add_property("version", VersionText(info.m_version).c_str());
        m_bi_client.add_property("SubComp", FourCCToText(info.m_component_code).c_str());
        m_bi_client.add_property("guid", guid);
    } catch (...) {
        MORVA_LOG(error, "open_plugin event fields not added: unknown exception");
        // Fields that could not be added are missing from the event.
    }
    // Sent outside the try block, so the event still goes out with the fields added before an
    // exception.
    m_bi_client.send_event("open_plugin");
}

int32_t MCPluginInstanceProxy::DeleteInstance()
{
    if ((m_state & kStateInstanceCreated) != 0) {
        Store(CallChild(Funcs().MP_DeleteInstance, m_instance));
        // Cleared whatever the child answered, so a failed delete is not tried again. The GUI bit
        // and the views are left to DisposeGUI.
        m_state &= ~(kStateInstanceCreated | kStateProcessingReady);
    }
    m_bi_client.send_event("close_plugin");
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy::InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t sampleRate)
{
    // The result is returned without Store, so the last result code does not change.
    const int32_t rc = CallChild(Funcs().MP_InitAlgToHardware, m_instance, callback, refcon, sampleRate);
    if (callback != nullptr) {
        // The host is handed the address of a member to write its answer to. The callbacks run
        // even if the child failed, and a value the host leaves alone keeps its earlier content,
        // initially -1.
        callback(100, refcon, 0, 0, reinterpret_cast<intptr_t>(&m_host_value_100));
        callback(103, refcon, 0, 0, reinterpret_cast<intptr_t>(&m_host_value_103));
        callback(105, refcon, 0, 0, reinterpret_cast<intptr_t>(&m_host_value_105));
    }
    return rc;
}

int32_t MCPluginInstanceProxy::CreateGUI()
{
    if ((m_state & kStateInstanceCreated) != 0 && (m_state & kStateGUICreated) == 0) {
        int32_t rc;
        if (UsesAPI3(API3Road::CreateGUI)) {
            // The qualified name calls the base's JSON-RPC version directly; a plain CreateGUI()
            // would dispatch back to this override and recurse.
            rc = MCMorvaAPI3InstanceProxy::CreateGUI();
        } else {
            rc = CallChild(Funcs().MP_CreateGUI, m_instance);
        }
        if (Store(rc) == 0)
            m_state |= kStateGUICreated;
        else
            m_state &= ~kStateGUICreated;
    }
    // Sent on each call, including those where no GUI was created because the instance is missing
    // or the GUI already exists.
    m_bi_client.send_event("CreateGUI");
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy::DisposeGUI()
{
    if ((m_state & kStateGUICreated) == 0)
        return GetErrorCode();
    int32_t rc;
    if (UsesAPI3(API3Road::DisposeGUI)) {
        rc = MCMorvaAPI3InstanceProxy::DisposeGUI();
    } else {
        rc = CallChild(Funcs().MP_DisposeGUI, m_instance);
    }
    Store(rc);
    // Dropped even if the child reported an error, so a second call returns early. The views are
    // released only after the child call, as the child may still use them while it tears down its
    // GUI.
    m_state &= ~kStateGUICreated;
    m_views.clear();  // the child's GUI, which held them, is gone
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy::CallPluginAPI3(API3CallParams* params)
{
    if (params == nullptr)
        return -1;
    if (Funcs().MP_PluginAPI3 == nullptr) {
        // Answered here the way a child of the older interface is.
        params->m_result = kNotOffered;
        WriteErrorReply(*params, kNotOffered, "MorvaAPI3 is not supported");
        return kNotOffered;
    }
    // A flag is needed because kChildThrew is -1, a result the child may also give itself; the
    // return value of ContainChild could not tell the two apart.
    bool answered = false;
    ContainChild("MP_PluginAPI3", [&] {
        Funcs().MP_PluginAPI3(params);
        answered = true;
        return 0;
    });
    if (!answered) {
        // Whatever the child left in the reply is not an answer.
        params->m_result = kChildThrew;
        WriteErrorReply(*params, kChildThrew, "the child threw");
    }
    return params->m_result;
}

void MCPluginInstanceProxy::LogChildException(FunctionPtr fn) const noexcept
{
    const char* name = "an unknown export";
    const auto& table = Funcs();
    for (size_t i = 0; i < table.kNumEntries; ++i) {
        // Exports are told apart by address alone; if two entries share one, the first is named.
        if (table.GetEntry(i) == fn) {
            name = MCMorvaAPIFuncPtrs::GetEntryName(i);
            break;
        }
    }
    LogChildException(name);
}

void MCPluginInstanceProxy::LogChildException(const char* what) const noexcept
{
    try {
        std::string thrown;
        try {
            // Rethrows the exception in flight to learn its type, which works only while a
            // caller's handler is active; with none, the program would terminate. A thrown int 5
            // is logged as "the integer 5".
            throw;
        } catch (const std::exception& e) {
            thrown = std::string("std::exception \"") + e.what() + "\"";
        } catch (int code) {
            thrown = "the integer " + std::to_string(code);
        } catch (...) {
            thrown = "an exception of unknown type";
        }
        MCFixedString<127> name = Utf8Of(m_requested_info.m_plugin_name, MorvaComponentInfo::kTextUnits);
        // Falls back to the name in the instance record when the requested info has none.
        if (name.IsEmpty())
            name = Utf8Of(m_instance.m_component_info.m_plugin_name, MorvaComponentInfo::kTextUnits);
        MORVA_LOG(error, "child \"" << name.c_str() << "\" (" << m_loader->GetPath().c_str() << ") threw "
                                    << thrown.c_str() << " from " << what);
    } catch (...) {
        // Nothing more to say about it.
    }
}
