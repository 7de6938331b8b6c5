// A module that answers badly: texts without terminator, bytes that are not
// UTF-8, a NaN state, a meter count out of reason, a host callback called
// with a refcon the shell never gave. Many exports are missing.

#include <cmath>
#include <cstring>

#include "platform/morvalib/MPExports.h"

MP_EXPORT_LIST(MP_DECLARE_EXPORT)

using namespace mvMorvaV14_0_83_84;

namespace {
ExecCallBackType gCallback = nullptr;
}

extern "C" {

int32_t MP_CreateInstance(PluginInstance&) { return 0; }
int32_t MP_DeleteInstance(PluginInstance&) { return 0; }

int32_t MP_InitAlgToHardware(PluginInstance&, ExecCallBackType callback, int64_t refcon, int)
{
    gCallback = callback;
    // A null out-address for the sample rate.
    return callback(50, refcon, 0, 0, 0);
}

int32_t MP_DoIdleAlg(PluginInstance&) { return gCallback ? gCallback(50, 12345, 0, 0, 0) : 0; }

int32_t MP_GetControlState(PluginInstance&, int, double& state)
{
    state = std::nan("");
    return 0;
}

int32_t MP_TranslateController(PluginInstance&, unsigned, double, char* out, int length)
{
    std::memset(out, 'A', static_cast<size_t>(length));
    return 0;
}

int32_t MP_GetParamValueString(PluginInstance&, int, MCFixedStringBase& text)
{
    text = "\xff\xfe";
    return 0;
}

int32_t MP_PluginAPI3(API3CallParams* call)
{
    std::memset(call->m_reply_c_str, 'B', call->m_reply_capacity);
    return 3;
}

int32_t MP_GetPluginInfo_uint32_t(PluginInstance&, unsigned, unsigned& value, int64_t)
{
    value = 0xFFFFFFFFu;
    return 0;
}

int32_t MP_MetersGetValue(PluginInstance&, unsigned, double*, int*) { return 0; }

}  // extern "C"
