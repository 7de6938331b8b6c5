#pragma once
// Loading one function of a child's NS process code through the host: the
// host may ask a short-lived proxy that serves the function's name and the
// code from memory. The proxy lives on the stack of one call; the host must
// not keep it.

#include <cstdint>

#include "hosting/MCPluginInstanceProxy.h"

class MCCallBackCommon;

namespace NSLoadProcessFunctionThroughProxyDetails {

class Proxy : public MCPluginInstanceProxy {
public:
    // Neither the name nor the code is owned; both may be null or empty.
    Proxy(const mvMorvaV14_0_83_84::MorvaComponentInfo& info, const char* functionName,
          mvMorvaV14_0_83_84::Utils::MCStMemObj* processCode);
    ~Proxy() override = default;

    // 'sPFN': the function name; every other key as the instance proxy (-25).
    int32_t GetPluginInfo_MCFixedString(uint32_t key, mvMorvaV14_0_83_84::MCFixedStringBase& value,
                                        int64_t extra) override;
    // All the code; both types are ignored.
    int32_t RetrieveNSProcessCode(ProcessorType processor, EOSType os, char* destination) override;
    // 9999 when there is no code.
    int32_t GetNSProcessSize(ProcessorType processor, EOSType os, size_t* size) override;

private:
    const char* m_function_name;
    mvMorvaV14_0_83_84::Utils::MCStMemObj* m_process_code;
};

// The child's code for the processor and OS types the host chooses; false
// when the host does not answer or the child has none.
bool FetchProcessCode(MCPluginInstanceProxy& childProxy, MCCallBackCommon& callback,
                      mvMorvaV14_0_83_84::Utils::MCStMemObj& destination);

}  // namespace NSLoadProcessFunctionThroughProxyDetails

// The function reference the host hands back; 0 when none.
int64_t LoadNSProcessFunctionThroughProxy(const char* functionName, MCPluginInstanceProxy& childProxy,
                                          MCCallBackCommon& callback);
int64_t LoadNSProcessFunctionThroughProxyByName(const char* functionName,
                                                const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                                                MCCallBackCommon& callback);
