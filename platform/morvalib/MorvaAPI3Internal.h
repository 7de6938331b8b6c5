#pragma once
// The framework's JSON-RPC handlers: one function per method of the method
// table that MP_PluginAPI3 serves. Each reads "params" of the request, adds
// members to the reply's "result" and reports failure through SetError; the
// return value repeats the record's result code.
//
// Codes of these handlers besides the algorithm's own:
//   kAPI3NoAlgorithm   the call record names no instance, or it holds no algorithm
//   kAPI3NoGUI         no GUI of the name asked for
//   kNotOffered        the method does not apply to this plug-in
//   kAPI3BadData       the data slot of the record is missing or too small

#include <cstdint>
#include <string>
#include <unordered_map>

#include "framework/MCResultCodes.h"

namespace mvMorvaV14_0_83_84 {

class MCMorvaAPI3_PluginSide_RequestAndResponse;

using MorvaAPI3Handler = int32_t (*)(MCMorvaAPI3_PluginSide_RequestAndResponse&);
// Name to handler, compared byte for byte; a null handler counts as not implemented.
using MorvaAPI3MethodTable = std::unordered_map<std::string, MorvaAPI3Handler>;

namespace MorvaAPI3Internal {

enum : int32_t {
    kAPI3NoAlgorithm = mvMorvaV14_0_83_84::kAPI3NoAlgorithm,
    kAPI3NoGUI = mvMorvaV14_0_83_84::kAPI3NoGUI,
    kAPI3BadData = -1,
};

#define MORVA_API3_INTERNAL_METHODS(X) \
    X(ControlRealWorldToState)         \
    X(DoLiveResize)                    \
    X(FileDragOver)                    \
    X(FileDrop)                        \
    X(GetAlgXML)                       \
    X(GetAutomationControlByNameHack)  \
    X(GetAutomationControlIndexByName) \
    X(GetAutomationControlResetState)  \
    X(GetAutomationRefCons)            \
    X(GetControlMappingResource)       \
    X(GetCurrentPresetInfoHack)        \
    X(GetDAEFlags)                     \
    X(GetGuiControlPtrByNameHack)      \
    X(GetGuiLimitRectByIndex)          \
    X(GetMIDIControlID)                \
    X(GetMIDIEventControls)            \
    X(GetNextToggleState)              \
    X(GetPlugInCategories)             \
    X(GetPluginValue_c_str)            \
    X(GetPluginValue_double)           \
    X(GetPluginValue_float)            \
    X(GetPresetCompatibleSubComps)     \
    X(GetPressedToolbarButtonHack)     \
    X(GetProcessCodeManagerXML)        \
    X(GetViewRect)                     \
    X(InsideWhichControl)              \
    X(IsLiveResizeRectValid)           \
    X(IsSupportContentScale)           \
    X(IsToolbarControlUnderPoint)      \
    X(LoadControlsFromPresetHack)      \
    X(LoadFactoryPresetByIndex)        \
    X(LoadFactoryPresetByName)         \
    X(NotifyAutomation)                \
    X(NotifyAutomationAllParams)       \
    X(PreparePresetChunkHack)          \
    X(SelectControl)                   \
    X(SetCanControlDAWMixer)           \
    X(SetControllerValueBuf)           \
    X(SetCurrentPresetInfoHack)        \
    X(SetMIDIControlID)                \
    X(SetNoiseRatio)                   \
    X(SetOfflineMode)                  \
    X(SetSideChainNum)                 \
    X(SetPluginValue_bool)             \
    X(SetPluginValue_c_str)            \
    X(SetPluginValue_double)           \
    X(SetPluginValue_generic)          \
    X(SetRedisKeyValue)                \
    X(SetViewRect)                     \
    X(SetTrackName)                    \
    X(SetTrackVolume)                  \
    X(TransportChange)                 \
    X(UpdateDPIScalingFactor)          \
    X(UpdateHostTrackState)

#define MORVA_API3_DECLARE_HANDLER(name) int32_t name(MCMorvaAPI3_PluginSide_RequestAndResponse& request);
MORVA_API3_INTERNAL_METHODS(MORVA_API3_DECLARE_HANDLER)
#undef MORVA_API3_DECLARE_HANDLER

}  // namespace MorvaAPI3Internal
}  // namespace mvMorvaV14_0_83_84
