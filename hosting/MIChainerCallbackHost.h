#pragma once
// What the children's callback objects need of the chainer, which lives above
// this folder: the chainer algorithm implements it. The element instance of
// the child (the callback object's context) is handed back where the chainer
// wants it.

#include <cstdint>

namespace mvMorvaV14_0_83_84 {
class cALGORITHM;
class MCNativeProcessFunc;
namespace PluginViewManager {
struct MCEventData;
}
}  // namespace mvMorvaV14_0_83_84

class CElementInstance;
class MCCallBackCommon;

class MIChainerCallbackHost {
public:
    virtual ~MIChainerCallbackHost() = default;

    // The framework's algorithm of the chainer: type, name, sample rate, host
    // kind and NS process code are answered from it.
    virtual mvMorvaV14_0_83_84::cALGORITHM* GetChainerAlgorithm() = 0;
    // The algorithm's native process-function set; null when it has none.
    virtual mvMorvaV14_0_83_84::MCNativeProcessFunc* GetNativeProcessFunctionSet() = 0;

    virtual bool IsChildCallbackHandlingEnabled() = 0;
    virtual void HandleChildNotifyHost16(int32_t v, double w) = 0;
    virtual void HandleChildNotifyHost17(int32_t v) = 0;
    virtual void HandleChildNotifyHost18(int32_t v) = 0;
    // False: the call goes on to the shell.
    virtual bool HandleChildNotifyHost36(MCCallBackCommon* callback, int32_t v, int32_t w) = 0;
    virtual void HandleChildNotifyHost43(int32_t v) = 0;
    virtual int32_t HandleChildNotifyHost79(int32_t v, int32_t w, int64_t x) = 0;
    virtual void HandleChildNotifyHost107(int64_t v) = 0;
    virtual void HandleChildPassEventToHost(int32_t v, mvMorvaV14_0_83_84::PluginViewManager::MCEventData* event,
                                            int64_t x) = 0;
    virtual void HandleChildOpenGUIWindow(const char* guiName, void* answer, CElementInstance* element) = 0;
    virtual void HandleChildCloseGUIWindow(const char* guiName, CElementInstance* element) = 0;
    virtual void HandleChildNotifyHost97(int64_t v, int64_t w, CElementInstance* element) = 0;
    virtual void HandleChildSetGUIWindowTitle(const char* guiName, const char* title, CElementInstance* element) = 0;
    // Takes the rack-view lock.
    virtual bool IsPluginGUIDocked(CElementInstance* element) = 0;
    // Id 121313 writes the preset-load record at answer; other ids go to the
    // chainer's host as selector 87.
    virtual int32_t HandleChildHostCall(int64_t id, int64_t argument, CElementInstance* element, int32_t* answer) = 0;
    virtual int32_t CallHostSelector37(bool value, int64_t unused) = 0;
    virtual void RefreshFloatingWindows(int64_t context, int64_t v, MCCallBackCommon* callback) = 0;
    virtual void ForwardToDelegate(int64_t value) = 0;
    // The rate the element's part of the chain runs at (a chain may run in
    // parts at a lower rate); 0: the chainer's own.
    virtual uint32_t GetElementSampleRate(CElementInstance* /*element*/) { return 0; }
};
