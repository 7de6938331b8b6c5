// The short-lived proxy that serves a child's NS process code to the host, and the loaders that use it.

#include "hosting/NSLoadProcessFunctionThroughProxy.h"

#include <cstring>

#include "hosting/MCCallBackCommon.h"

using namespace mvMorvaV14_0_83_84;

namespace NSLoadProcessFunctionThroughProxyDetails {

// Loads one named function of a child's NS process code through the host. Both loaders first ask
// the host for a load mode, then either hand it a stack-built proxy or send the code as a data
// block. The host can call back into that proxy for the function name, the code size and the code
// bytes. The proxy only points at the name and the code buffer, so both must outlive the load
// call.
Proxy::Proxy(const MorvaComponentInfo& info, const char* functionName, Utils::MCStMemObj* processCode)
    : MCPluginInstanceProxy(info), m_function_name(functionName), m_process_code(processCode)
{}

int32_t Proxy::GetPluginInfo_MCFixedString(uint32_t key, MCFixedStringBase& value, int64_t extra)
{
    if (key != MCFourCC("sPFN"))
        return MCPluginInstanceProxy::GetPluginInfo_MCFixedString(key, value, extra);
    value.Clear();
    if (m_function_name != nullptr)
        value << m_function_name;
    return 0;
}

int32_t Proxy::RetrieveNSProcessCode(ProcessorType, EOSType, char* destination)
{
    // The copy takes no destination size: the caller must provide at least the bytes that
    // GetNSProcessSize reports. Empty code leaves the destination untouched, yet the result is
    // still 0.
    if (m_process_code != nullptr && m_process_code->Size() > 0 && destination != nullptr)
        std::memcpy(destination, m_process_code->Data(), m_process_code->Size());
    return 0;
}

int32_t Proxy::GetNSProcessSize(ProcessorType, EOSType, size_t* size)
{
    const size_t bytes = m_process_code != nullptr ? m_process_code->Size() : 0;
    if (size != nullptr)
        *size = bytes;
    return bytes != 0 ? 0 : 9999;
}

bool FetchProcessCode(MCPluginInstanceProxy& childProxy, MCCallBackCommon& callback, Utils::MCStMemObj& destination)
{
    int32_t processor = 10;
    int32_t os = 2;
    int32_t answered = 0;
    callback.QueryProcessorType(&processor, &answered);
    callback.QueryOSType(&os, &answered);
    if (answered == 0)
        return false;
    size_t size = 0;
    childProxy.GetNSProcessSize(static_cast<ProcessorType>(processor), static_cast<EOSType>(os), &size);
    // Returning on size 0 leaves the destination as it was, so a loader's fresh buffer stays
    // empty.
    if (size == 0 || !destination.Resize(size))
        return false;
    childProxy.RetrieveNSProcessCode(static_cast<ProcessorType>(processor), static_cast<EOSType>(os),
                                     reinterpret_cast<char*>(destination.Data()));
    return true;
}

}  // namespace NSLoadProcessFunctionThroughProxyDetails

using NSLoadProcessFunctionThroughProxyDetails::FetchProcessCode;
using NSLoadProcessFunctionThroughProxyDetails::Proxy;

int64_t LoadNSProcessFunctionThroughProxy(const char* functionName, MCPluginInstanceProxy& childProxy,
                                          MCCallBackCommon& callback)
{
    Utils::MCStMemObj code;
    int64_t result = 0;
    // Starts at -1 so that a host which leaves the mode unset gets the data block path.
    int32_t mode = -1;
    callback.QueryNSLoadMode(&childProxy, &mode);
    if (mode == 0 || mode == 1) {
        // In mode 1 the code stays empty, so the proxy supplies the name but answers 9999 with
        // size 0 when asked for the code.
        if (mode == 0)
            FetchProcessCode(childProxy, callback, code);
        Proxy proxy(childProxy.GetInstanceRecord()->m_component_info, functionName, &code);
        callback.LoadFunctionThroughProxy(&proxy, &result);
    } else {
        FetchProcessCode(childProxy, callback, code);
        callback.SendDataBlock(&code, functionName, &result);
    }
    return result;
}

int64_t LoadNSProcessFunctionThroughProxyByName(const char* functionName, const MorvaComponentInfo& info,
                                                MCCallBackCommon& callback)
{
    Utils::MCStMemObj code;
    int64_t result = 0;
    // Built before the code is obtained because the mode query needs a proxy. It holds the
    // buffer's address, so bytes filled in later under mode 0 are visible through it.
    Proxy proxy(info, functionName, &code);
    int32_t mode = -1;
    callback.QueryNSLoadMode(&proxy, &mode);
    if (mode == 0) {
        callback.GetNSProcessCode(&code);
        callback.LoadFunctionThroughProxy(&proxy, &result);
    } else if (mode == 1) {
        callback.LoadFunctionThroughProxy(&proxy, &result);
    } else {
        callback.GetNSProcessCode(&code);
        callback.SendDataBlock(&code, functionName, &result);
    }
    return result;
}
