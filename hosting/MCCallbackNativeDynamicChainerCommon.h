#pragma once
// The chainer's callback objects: one per child element instance, owned by
// that element. Queries about the algorithm are answered with the chainer's
// own data; GUI window requests end in the chainer; everything else goes on
// to the chainer's host (the shell) as the base sends it.

#include "hosting/MCCallBackCommon.h"

namespace mvMorvaV14_0_83_84 {
class cALGORITHM;
}

class MIChainerCallbackHost;
class CElementInstance;

class MCCallbackForChainerElementUsingDynamicMemory : public MCCallBackCommon {
public:
    ~MCCallbackForChainerElementUsingDynamicMemory() override = default;

    // v: a memory request record of at least five 64-bit words; reaches the
    // host as selector 40 (fifth word, record, w).
    int32_t NotifyHost5(intptr_t v, intptr_t w) override;
    int32_t NotifyHost16(int32_t v, double w) override;
    int32_t NotifyHost17(int32_t v) override;
    int32_t NotifyHost18(int32_t v) override;
    int32_t NotifyHost78(bool v) override;
    int32_t NotifyHost38(intptr_t v, intptr_t w) override;
};

class MCCallbackNativeDynamicChainerCommon : public MCCallbackForChainerElementUsingDynamicMemory {
public:
    MCCallbackNativeDynamicChainerCommon() = default;
    ~MCCallbackNativeDynamicChainerCommon() override = default;

    // Neither is owned; the chainer outlives every element instance.
    void SetChainerAlg(MIChainerCallbackHost* chainer) noexcept { m_chainer = chainer; }
    void SetChainerContext(int64_t context) noexcept { m_context = context; }
    MIChainerCallbackHost* GetChainerAlg() const noexcept { return m_chainer; }
    int64_t GetChainerContext() const noexcept { return m_context; }

    int32_t NotifyHost16(int32_t v, double w) override;
    int32_t NotifyHost17(int32_t v) override;
    int32_t NotifyHost18(int32_t v) override;
    int32_t NotifyHost36(int32_t v, int32_t w) override;
    int32_t NotifyHost37(bool v) override;
    int32_t NotifyHost43(int32_t v) override;
    int32_t IsNative(bool* v) override;
    int32_t IsNetShell(bool* v) override;
    int32_t GetAlgSubType(uint32_t* v) override;
    int32_t GetAlgType(uint32_t* v) override;
    int32_t GetAlgName(mvMorvaV14_0_83_84::MCFixedStringBase* v) override;
    int32_t GetNativeProcessFunction(const char* name, void** function) override;
    int32_t GetSampleRate(int32_t* v) override;
    int32_t NotifyHost52(intptr_t v, intptr_t w) override;
    int32_t GetNSProcessCode(mvMorvaV14_0_83_84::Utils::MCStMemObj* code) override;
    int32_t NotifyHost79(int32_t v, int32_t w, intptr_t x) override;
    int32_t PassEventToHost(int32_t v, mvMorvaV14_0_83_84::PluginViewManager::MCEventData* w, intptr_t x) override;
    int32_t IsGUIDocked(bool* v) override;
    int32_t GetHostValueByID(intptr_t id, intptr_t argument, void* answer) override;
    int32_t OpenGUIWindow(const char* guiName, void* answer) override;
    int32_t CloseGUIWindow(const char* guiName) override;
    int32_t NotifyHost97(intptr_t v, intptr_t w) override;
    int32_t SetGUIWindowTitle(const char* guiName, const char* title) override;
    int32_t NotifyHost107(intptr_t v) override;
    int32_t NotifyHost108(intptr_t v) override;

private:
    // The chainer's algorithm, or null while no chainer is set.
    mvMorvaV14_0_83_84::cALGORITHM* ChainerAlgorithm() const noexcept;
    CElementInstance* Element() const noexcept { return reinterpret_cast<CElementInstance*>(m_context); }

    MIChainerCallbackHost* m_chainer = nullptr;
    int64_t m_context = 0;  // the element instance this object serves
};
