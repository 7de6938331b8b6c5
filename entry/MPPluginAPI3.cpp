// MP_PluginAPI3: the JSON-RPC entry. One request object per call parses the
// request, the method table gives the handler, and the request object's
// destructor writes the reply into the call record. Any thread.

#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "entry/MPExportsCommon.h"
#include "entry/MPLiveInstances.h"
#include "framework/MCResultCodes.h"
#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"
#include "platform/morvalib/MorvaAPI3Internal.h"
#include "platform/morvalib/MCLogger.h"

using namespace mvMorvaV14_0_83_84;
using Request = MCMorvaAPI3_PluginSide_RequestAndResponse;

namespace {

// --- the plug-in's own handlers ---

int32_t HandleAddPluginSpecificAPI3Functions(Request& request);

int32_t HandleGetAllMorvaAPI3FunctionNames(Request& request);

int32_t HandlePing(Request& request)
{
    request.GetResult()["ping"] = "pong";
    return 0;
}

int32_t HandleTranslateTextToControlState(Request& request)
{
    // Without "params", or with "params" of the wrong shape, the JSON library
    // throws: a parse error.
    const nlohmann::json& params = request.GetParams();
    const std::string guiName = params.value("gui_name", std::string("Primary"));
    const int32_t controlIndex = JsonInteger<int32_t>(params, "control_index", -1);
    const std::string text = params.value("text", std::string());

    cALGORITHM* alg = request.GetAlgorithm();
    if (alg == nullptr)
        throw std::invalid_argument("the instance holds no algorithm");
    double* resultPointer = static_cast<double*>(request.GetCallParams()->m_data_ptr);
    double localState = -1.0;
    double& state = resultPointer != nullptr ? *resultPointer : localState;
    const int32_t rc = alg->TranslateTextToControlState(controlIndex, text.c_str(), state, guiName.c_str());
    if (rc != 0)
        request.SetError(rc, "TranslateTextToControlState returned error");
    else if (resultPointer == nullptr)
        request.GetResult()["state"] = state;
    return rc;
}

// --- the method table ---

struct MethodEntry {
    const char* m_name;
    MorvaAPI3Handler m_handler;
};

#define MP_API3_FRAMEWORK_(name)        \
    {                                   \
#name, &MorvaAPI3Internal::name \
    }
// Built into the table at module load, in this order.
const MethodEntry kMethods[] = {
    {"AddPluginSpecificAPI3Functions", &HandleAddPluginSpecificAPI3Functions},
    MP_API3_FRAMEWORK_(ControlRealWorldToState),
    MP_API3_FRAMEWORK_(DoLiveResize),
    MP_API3_FRAMEWORK_(FileDragOver),
    MP_API3_FRAMEWORK_(FileDrop),
    MP_API3_FRAMEWORK_(GetAlgXML),
    {"GetAllMorvaAPI3FunctionNames", &HandleGetAllMorvaAPI3FunctionNames},
    MP_API3_FRAMEWORK_(GetAutomationControlByNameHack),
    MP_API3_FRAMEWORK_(GetAutomationControlIndexByName),
    MP_API3_FRAMEWORK_(GetAutomationControlResetState),
    MP_API3_FRAMEWORK_(GetAutomationRefCons),
    MP_API3_FRAMEWORK_(GetControlMappingResource),
    MP_API3_FRAMEWORK_(GetCurrentPresetInfoHack),
    MP_API3_FRAMEWORK_(GetDAEFlags),
    MP_API3_FRAMEWORK_(GetGuiControlPtrByNameHack),
    MP_API3_FRAMEWORK_(GetGuiLimitRectByIndex),
    MP_API3_FRAMEWORK_(GetMIDIControlID),
    MP_API3_FRAMEWORK_(GetMIDIEventControls),
    MP_API3_FRAMEWORK_(GetNextToggleState),
    MP_API3_FRAMEWORK_(GetPlugInCategories),
    MP_API3_FRAMEWORK_(GetPluginValue_c_str),
    MP_API3_FRAMEWORK_(GetPluginValue_double),
    MP_API3_FRAMEWORK_(GetPluginValue_float),
    MP_API3_FRAMEWORK_(GetPresetCompatibleSubComps),
    MP_API3_FRAMEWORK_(GetPressedToolbarButtonHack),
    MP_API3_FRAMEWORK_(GetProcessCodeManagerXML),
    MP_API3_FRAMEWORK_(GetViewRect),
    MP_API3_FRAMEWORK_(InsideWhichControl),
    MP_API3_FRAMEWORK_(IsLiveResizeRectValid),
    MP_API3_FRAMEWORK_(IsSupportContentScale),
    MP_API3_FRAMEWORK_(IsToolbarControlUnderPoint),
    MP_API3_FRAMEWORK_(LoadControlsFromPresetHack),
    MP_API3_FRAMEWORK_(LoadFactoryPresetByIndex),
    MP_API3_FRAMEWORK_(LoadFactoryPresetByName),
    MP_API3_FRAMEWORK_(NotifyAutomation),
    MP_API3_FRAMEWORK_(NotifyAutomationAllParams),
    {"Ping", &HandlePing},
    MP_API3_FRAMEWORK_(PreparePresetChunkHack),
    MP_API3_FRAMEWORK_(SelectControl),
    MP_API3_FRAMEWORK_(SetCanControlDAWMixer),
    MP_API3_FRAMEWORK_(SetControllerValueBuf),
    MP_API3_FRAMEWORK_(SetCurrentPresetInfoHack),
    MP_API3_FRAMEWORK_(SetMIDIControlID),
    MP_API3_FRAMEWORK_(SetNoiseRatio),
    MP_API3_FRAMEWORK_(SetOfflineMode),
    MP_API3_FRAMEWORK_(SetSideChainNum),
    MP_API3_FRAMEWORK_(SetPluginValue_bool),
    MP_API3_FRAMEWORK_(SetPluginValue_c_str),
    MP_API3_FRAMEWORK_(SetPluginValue_double),
    MP_API3_FRAMEWORK_(SetPluginValue_generic),
    MP_API3_FRAMEWORK_(SetRedisKeyValue),
    MP_API3_FRAMEWORK_(SetViewRect),
    MP_API3_FRAMEWORK_(SetTrackName),
    MP_API3_FRAMEWORK_(SetTrackVolume),
    {"TranslateTextToControlState", &HandleTranslateTextToControlState},
    MP_API3_FRAMEWORK_(TransportChange),
    MP_API3_FRAMEWORK_(UpdateDPIScalingFactor),
    MP_API3_FRAMEWORK_(UpdateHostTrackState),
    {"unknown", nullptr},  // the name of a request without "method"
};
#undef MP_API3_FRAMEWORK_
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 59);

// Shared by every instance of the process. Lookups read it under the shared
// lock; its one change after load (the plug-in's own extension) swaps in an
// extended copy under the unique lock.
class MethodTable {
public:
    MethodTable()
    {
        for (const MethodEntry& entry : kMethods)
            m_table.emplace(entry.m_name, entry.m_handler);
    }

    // False when the name is not in the table; handler may still be null.
    bool Find(const MCFixedStringBase& name, MorvaAPI3Handler& handler) const
    {
        const std::string key(name.c_str(), name.Length());
        std::shared_lock lock(m_mutex);
        const auto it = m_table.find(key);
        if (it == m_table.end())
            return false;
        handler = it->second;
        return true;
    }

    MorvaAPI3MethodTable Copy() const
    {
        std::shared_lock lock(m_mutex);
        return m_table;
    }

    void Replace(MorvaAPI3MethodTable&& table)
    {
        std::unique_lock lock(m_mutex);
        m_table.swap(table);
    }

private:
    mutable std::shared_mutex m_mutex;
    MorvaAPI3MethodTable m_table;
};

MethodTable gMethodTable;

// The once-only extension: concurrent first calls wait for the first; when
// the algorithm throws, it stays pending and the next call tries again.
std::mutex gExtensionMutex;
bool gExtensionDone = false;

int32_t HandleAddPluginSpecificAPI3Functions(Request& request)
{
    std::lock_guard lock(gExtensionMutex);
    if (gExtensionDone)
        return 0;
    cALGORITHM* alg = request.GetAlgorithm();
    if (alg == nullptr)
        throw std::invalid_argument("the instance holds no algorithm");
    MorvaAPI3MethodTable extended = gMethodTable.Copy();
    alg->AddPluginSpecificAPI3Functions(extended);
    gMethodTable.Replace(std::move(extended));
    gExtensionDone = true;
    return 0;
}

int32_t HandleGetAllMorvaAPI3FunctionNames(Request& request)
{
    nlohmann::json names = nlohmann::json::array();
    for (const auto& [name, handler] : gMethodTable.Copy())
        if (handler != nullptr)
            names.push_back(name);
    request.GetResult()["func-names"] = std::move(names);
    return 0;
}

// Every handler but these reads the record's instance, which must then be
// one this module made and has not deleted.
bool ReachesTheInstance(MorvaAPI3Handler handler) noexcept
{
    return handler != &HandlePing && handler != &HandleGetAllMorvaAPI3FunctionNames;
}

// A request (or a message quoting one) as the log shows it: its start and
// its length, so that a huge bad call does not land whole in the log.
std::string LogExcerpt(const char* text)
{
    constexpr size_t kShown = 200;
    const size_t length = std::strlen(text);
    if (length <= kShown)
        return text;
    // Cut before a UTF-8 continuation byte, never inside a character.
    size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text, cut) + "... (" + std::to_string(length) + " bytes)";
}

// Steps 1 to 4 of a call; the reply is written when request goes.
void RunRequest(Request& request, API3CallParams* call)
{
    try {
        request.ParseRequest();
        MorvaAPI3Handler handler = nullptr;
        if (gMethodTable.Find(request.GetMethodName(), handler) && handler != nullptr) {
            if (ReachesTheInstance(handler) && !MPLiveInstances::IsLive(call->m_instance))
                throw std::invalid_argument("the instance handle names no live instance");
            handler(request);
        } else {
            MCFixedString<255> message;
            message << "method " << request.GetMethodName() << " is not implemented";
            request.SetError(kJsonRpcMethodNotFound, message.c_str());
        }
    } catch (const nlohmann::json::exception& e) {
        const char* text = call != nullptr && call->m_request_c_str != nullptr ? call->m_request_c_str : "";
        std::printf("json exception in %s %s\n", LogExcerpt(text).c_str(), LogExcerpt(e.what()).c_str());
        request.SetError(kJsonRpcParseError, "failed to parse request json");
    } catch (const std::exception& e) {
        std::printf("std::exception: %s\n", LogExcerpt(e.what()).c_str());
        MCFixedString<255> message;
        message << "std::exception while handling methos " << request.GetMethodName() << "; " << e.what();
        request.SetError(kJsonRpcInternalError, message.c_str());
    } catch (...) {
        MORVA_LOG(error, "request " << request.GetMethodName() << " failed: unknown exception");
        MCFixedString<255> message;
        message << "unknown exception while handling methos " << request.GetMethodName();
        request.SetError(kJsonRpcInternalError, message.c_str());
    }
}

}  // namespace

int32_t MP_PluginAPI3(API3CallParams* call)
{
    if (call == nullptr)
        return kJsonRpcParseError;
    try {
        int32_t rc = 0;
        {
            Request request(call);
            RunRequest(request, call);
            rc = call->m_result;
        }
        // A reply that fit nowhere turned the call into a failure.
        if (rc == 0 && call->m_result == Request::kReplyDoesNotFit)
            return Request::kReplyDoesNotFit;
        return rc;
    } catch (...) {
        MORVA_LOG(error, "request not handled: unknown exception");
        return kJsonRpcInternalError;
    }
}
