#pragma once
// The host callback protocol towards children. A child calls DispatchSelector
// with its callback object as refcon; the selector becomes a virtual
// operation of that object. The base operations send the call on, with the
// same selector, to the host callback the object holds (in the chainer: the
// shell's); subclasses answer chosen selectors themselves.
//
// Threads: a child may call on any thread; nothing here locks, and every call
// runs synchronously into the next host.

#include <cstdint>

#include "framework/MCFixedString.h"
#include "platform/morvalib/ExecCallBack.h"

namespace mvMorvaV14_0_83_84 {
namespace Utils {
class MCStMemObj;
}
namespace PluginViewManager {
struct MCEventData;
}
}  // namespace mvMorvaV14_0_83_84

class MCCallBackCommon {
public:
    using ExecCallBackType = mvMorvaV14_0_83_84::ExecCallBackType;

    MCCallBackCommon() = default;
    MCCallBackCommon(const MCCallBackCommon&) = delete;
    MCCallBackCommon& operator=(const MCCallBackCommon&) = delete;
    virtual ~MCCallBackCommon() = default;

    // Slot order is the protocol's; the number in a name is its selector.
    virtual int64_t QueryHost3(intptr_t v, intptr_t w);
    // Calls the host callback with the stored refcon (the refcon given is
    // ignored); 0 without a host callback.
    virtual int32_t CallHost(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3);
    virtual int32_t NotifyHost69(int32_t v, uint32_t w, intptr_t x);
    virtual int32_t NotifyHost79(int32_t v, int32_t w, intptr_t x);
    virtual int32_t QueryHost82(void* v);
    virtual void SetHostCallback(ExecCallBackType callback, int64_t refcon);
    virtual void GetHostCallback(ExecCallBackType* callback, int64_t* refcon) const;
    virtual void ReservedOperation() {}
    virtual int32_t NotifyHost0(intptr_t v);
    virtual int32_t NotifyHost1(intptr_t v);
    virtual int32_t NotifyHost2();
    virtual int32_t NotifyHost4(intptr_t v);
    virtual int32_t NotifyHost5(intptr_t v, intptr_t w);
    virtual int32_t NotifyHost6();
    virtual int32_t NotifyHost109(int32_t v);
    virtual int32_t NotifyHost110(intptr_t v);
    virtual int32_t QueryHost7(void* v);
    virtual int32_t QueryHost8(void* v);
    virtual int32_t QueryHost9(void* v);
    virtual int32_t QueryHost10(void* v);
    virtual int32_t QueryHost11(void* v);
    virtual int32_t QueryHost12(void* v);
    virtual int32_t QueryHost13(void* v);
    virtual int32_t QueryHost14(void* v);
    virtual int32_t NotifyHost15();
    virtual int32_t NotifyHost73(intptr_t v);
    virtual int32_t NotifyHost72(intptr_t v);
    virtual int32_t NotifyHost34(intptr_t v);
    virtual int32_t CloseGUIWindow(const char* guiName);
    virtual int32_t OpenGUIWindow(const char* guiName, void* answer);
    virtual int32_t NotifyHost97(intptr_t v, intptr_t w);
    virtual int32_t SetGUIWindowTitle(const char* guiName, const char* title);
    virtual int32_t NotifyHost95(intptr_t v);
    virtual int32_t NotifyHost52(intptr_t v, intptr_t w);
    virtual int32_t NotifyHost16(int32_t v, double w);
    virtual int32_t NotifyHost17(int32_t v);
    virtual int32_t NotifyHost18(int32_t v);
    virtual int32_t NotifyHost92(intptr_t v, int32_t w, double x);
    virtual int32_t NotifyHost19();
    virtual int32_t NotifyHost107(intptr_t v);
    virtual int32_t NotifyHost108(intptr_t v);
    virtual int32_t NotifyHost101(intptr_t v, intptr_t w);
    virtual int32_t NotifyHost102(intptr_t v, double w);
    virtual int32_t NotifyHost106(intptr_t v, double w, intptr_t x);
    virtual int32_t NotifyHost113(intptr_t v, intptr_t w, intptr_t x);
    virtual int32_t NotifyHost112(intptr_t v, intptr_t w);
    virtual int32_t NotifyHost104(intptr_t v);
    virtual int32_t QueryHost20(void* v);
    virtual int32_t QueryHost21(void* v);
    virtual int32_t NotifyHost35();
    virtual int32_t NotifyHost36(int32_t v, int32_t w);
    virtual int32_t NotifyHost22(double v);
    virtual int32_t NotifyHost23(double v, double w);
    virtual int32_t NotifyHost24(bool v);
    virtual int32_t QueryHost25(void* v);
    virtual int32_t QueryHost26(void* v);
    virtual int32_t NotifyHost27(intptr_t v);
    // v: a block of NS process code, w: a function name, x: the 64-bit
    // function reference to fill (0: none).
    virtual int32_t SendDataBlock(mvMorvaV14_0_83_84::Utils::MCStMemObj* code, const char* name, int64_t* result);
    // v: the address of a proxy the host may ask during the call only.
    virtual int32_t LoadFunctionThroughProxy(void* proxy, int64_t* result);
    virtual int32_t NotifyHost30(intptr_t v, intptr_t w);
    virtual int32_t NotifyHost78(bool v);
    virtual int32_t NotifyHost37(bool v);
    virtual int32_t NotifyHost38(intptr_t v, intptr_t w);
    virtual int32_t ReleaseMemoryHandle(intptr_t handle);
    virtual int32_t NotifyHost40(intptr_t v, intptr_t w, intptr_t x);
    virtual int32_t NotifyHost41(intptr_t v, intptr_t w);
    virtual int32_t NotifyHost70(intptr_t v, intptr_t w);
    virtual int32_t NotifyHost42(intptr_t v, intptr_t w);
    virtual int32_t NotifyHost43(int32_t v);
    virtual int32_t NotifyHost74(bool v);
    virtual int32_t NotifyHost62(intptr_t v, intptr_t w);
    virtual int32_t NotifyHost55(intptr_t v, intptr_t w);
    virtual int32_t NotifyHost71(intptr_t v, intptr_t w);
    virtual int32_t NotifyHost63(intptr_t v);
    virtual int32_t NotifyHost89(intptr_t v);
    virtual int32_t NotifyHost59(intptr_t v, intptr_t w);
    virtual int32_t IsNative(bool* v);
    virtual int32_t IsNetShell(bool* v);
    virtual int32_t GetAlgSubType(uint32_t* v);
    virtual int32_t GetAlgType(uint32_t* v);
    virtual int32_t GetAlgName(mvMorvaV14_0_83_84::MCFixedStringBase* v);
    virtual int32_t GetNativeProcessFunction(const char* name, void** function);
    virtual int32_t GetNSProcessCode(mvMorvaV14_0_83_84::Utils::MCStMemObj* code);
    virtual int32_t GetSampleRate(int32_t* v);
    virtual void SetName(const mvMorvaV14_0_83_84::MCFixedStringBase& name);
    virtual int32_t NotifyHost51(uint32_t v, intptr_t w);
    virtual int32_t NotifyHost56(uint32_t v, intptr_t w);
    // v: a signed 32-bit ProcessorType (EOSType) carrying a default in and
    // the host's choice out; w: a flag the host sets when it answered.
    virtual int32_t QueryProcessorType(int32_t* v, int32_t* w);
    virtual int32_t QueryOSType(int32_t* v, int32_t* w);
    virtual int32_t NotifyHost66(uint32_t v, uint32_t w);
    virtual int32_t NotifyHost67(uint32_t v);
    virtual int32_t QueryHost68(void* v);
    virtual int32_t CallProcessAllocFunc(intptr_t handle, intptr_t function);
    virtual int32_t CallProcessDeallocFunc(intptr_t handle, intptr_t function);
    virtual int32_t PassEventToHost(int32_t v, mvMorvaV14_0_83_84::PluginViewManager::MCEventData* w, intptr_t x);
    virtual int32_t NotifyHost81(intptr_t v);
    virtual int32_t NotifyHost83(uint32_t v, uint32_t w);
    virtual int32_t QueryHost84(void* v);
    virtual int32_t IsGUIDocked(bool* v);
    // v: the proxy concerned, w: the signed 32-bit mode, preset to -1.
    virtual int32_t QueryNSLoadMode(void* proxy, int32_t* mode);
    virtual int32_t GetHostValueByID(intptr_t id, intptr_t argument, void* answer);
    virtual int32_t QueryHost88(bool* v);
    virtual int32_t QueryHost91(void* v);
    virtual int32_t NotifyHost90(intptr_t v);
    virtual int32_t NotifyHost99(intptr_t v, intptr_t w, intptr_t x);
    virtual int32_t GetHostValue100(int32_t* v);
    virtual int32_t GetHostValue103(int32_t* v);
    virtual int32_t GetHostValue105(int32_t* v);
    virtual int32_t NotifyHost111(intptr_t v);
    virtual int32_t NotifyHost114(intptr_t v);

    // Static alias of the free dispatch function.
    static int32_t DispatchSelector(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3);

protected:
    // One call of the host callback with the stored refcon; 0 without one.
    int32_t Send(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3) const;
    bool HasHost() const noexcept { return m_host_callback != nullptr; }

private:
    ExecCallBackType m_host_callback = nullptr;
    int64_t m_host_refcon = 0;
    mvMorvaV14_0_83_84::MCFixedString<63> m_name;
};

// The callback that the chainer hands to each child; the refcon is the
// child's MCCallBackCommon. Any thread.
int32_t DispatchSelector(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3);
