// The chainer's callbacks to its children: the selectors answered from the chainer's own data and GUI windows.

#include "hosting/MCCallbackNativeDynamicChainerCommon.h"

#include <cstring>

#include "framework/MCHostSelectors.h"
#include "hosting/MCNativeProcessFunc.h"
#include "hosting/MIChainerCallbackHost.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/ProcessCode.h"
#include "platform/morvalib/cALGORITHM.h"

using namespace mvMorvaV14_0_83_84;

// --- MCCallbackForChainerElementUsingDynamicMemory ---

int32_t MCCallbackForChainerElementUsingDynamicMemory::NotifyHost5(intptr_t v, intptr_t w)
{
    // A null record ends here with 0; selector 40 is not sent for it.
    if (v == 0)
        return 0;
    int64_t owner;
    // The fifth 64-bit word starts at byte 4 * 8 = 32. Copying its bytes asks no alignment of the
    // record, which a cast to int64_t* would.
    std::memcpy(&owner, reinterpret_cast<const char*>(v) + 4 * sizeof(int64_t), sizeof owner);
    // The record travels along whole, so the host gets the fifth word twice: as the first argument
    // and inside the record.
    return NotifyHost40(static_cast<intptr_t>(owner), v, w);
}

// These four end the child's call here with 0, and the host hears nothing. The derived chainer
// class replaces 16, 17 and 18 with versions that reach the chainer; it does not override 78, so
// that one stays silent there too.
int32_t MCCallbackForChainerElementUsingDynamicMemory::NotifyHost16(int32_t, double) { return 0; }
int32_t MCCallbackForChainerElementUsingDynamicMemory::NotifyHost17(int32_t) { return 0; }
int32_t MCCallbackForChainerElementUsingDynamicMemory::NotifyHost18(int32_t) { return 0; }
int32_t MCCallbackForChainerElementUsingDynamicMemory::NotifyHost78(bool) { return 0; }

int32_t MCCallbackForChainerElementUsingDynamicMemory::NotifyHost38(intptr_t v, intptr_t w)
{
    // The qualified name is needed: a plain call would dispatch to this same override and never
    // end.
    return MCCallBackCommon::NotifyHost38(v, w);
}

// --- MCCallbackNativeDynamicChainerCommon ---

int32_t MCCallbackNativeDynamicChainerCommon::NotifyHost16(int32_t v, double w)
{
    // Without a chainer, or while its handling of child callbacks is off, the notification is
    // dropped; it does not fall back to the host.
    if (m_chainer != nullptr && m_chainer->IsChildCallbackHandlingEnabled())
        m_chainer->HandleChildNotifyHost16(v, w);
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::NotifyHost17(int32_t v)
{
    // Same gate as NotifyHost16: dropped unless the chainer is set and handles child callbacks.
    if (m_chainer != nullptr && m_chainer->IsChildCallbackHandlingEnabled())
        m_chainer->HandleChildNotifyHost17(v);
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::NotifyHost18(int32_t v)
{
    if (m_chainer != nullptr && m_chainer->IsChildCallbackHandlingEnabled())
        m_chainer->HandleChildNotifyHost18(v);
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::NotifyHost36(int32_t v, int32_t w)
{
    // True from the chainer means it dealt with the call, and the child hears 0. False, or no
    // chainer, sends the call on through the base.
    if (m_chainer != nullptr && m_chainer->HandleChildNotifyHost36(this, v, w))
        return 0;
    return MCCallBackCommon::NotifyHost36(v, w);
}

int32_t MCCallbackNativeDynamicChainerCommon::NotifyHost37(bool v)
{
    if (m_chainer == nullptr)
        return MCCallBackCommon::NotifyHost37(v);
    // The context goes along so that the chainer knows which element the call came from; its
    // result is the child's answer.
    return m_chainer->CallHostSelector37(v, m_context);
}

int32_t MCCallbackNativeDynamicChainerCommon::NotifyHost43(int32_t v)
{
    // Unlike 16, 17 and 18, this does not ask IsChildCallbackHandlingEnabled.
    if (m_chainer != nullptr)
        m_chainer->HandleChildNotifyHost43(v);
    return 0;
}

// May return null, so each query below tests the result before use and then leaves the child's
// output as it was.
cALGORITHM* MCCallbackNativeDynamicChainerCommon::ChainerAlgorithm() const noexcept
{
    return m_chainer ? m_chainer->GetChainerAlgorithm() : nullptr;
}

int32_t MCCallbackNativeDynamicChainerCommon::IsNative(bool* v)
{
    cALGORITHM* alg = ChainerAlgorithm();
    if (alg != nullptr && v != nullptr)
        *v = alg->IsNative();
    // 0 comes back whether or not *v was written, so the child cannot tell from the result. The
    // other algorithm queries do the same.
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::IsNetShell(bool* v)
{
    cALGORITHM* alg = ChainerAlgorithm();
    if (alg != nullptr && v != nullptr)
        *v = alg->IsNetShell();
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::GetAlgSubType(uint32_t* v)
{
    cALGORITHM* alg = ChainerAlgorithm();
    if (alg != nullptr && v != nullptr)
        *v = alg->GetAlgSubType().Code();
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::GetAlgType(uint32_t* v)
{
    cALGORITHM* alg = ChainerAlgorithm();
    if (alg != nullptr && v != nullptr)
        *v = alg->GetAlgType().Code();
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::GetAlgName(MCFixedStringBase* v)
{
    cALGORITHM* alg = ChainerAlgorithm();
    if (alg == nullptr || v == nullptr)
        return 0;
    const MCFixedString<63> name = alg->GetAlgName();
    // operator<< appends; without Clear the name would land behind whatever text the child passed
    // in.
    v->Clear();
    *v << name;
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::GetNativeProcessFunction(const char* name, void** function)
{
    // On this early return *function keeps the child's value; past it, *function is always
    // written.
    if (m_chainer == nullptr || name == nullptr || function == nullptr)
        return 0;
    MCNativeProcessFunc* set = m_chainer->GetNativeProcessFunctionSet();
    // Without a set of its own the chainer runs the framework's native set.
    *function = set != nullptr && set->IsValid() ? set->GetAFunc(name) : ProcessCode::FindNativeProcessFunction(name);
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::GetSampleRate(int32_t* v)
{
    // The algorithm is needed even when the element has a rate of its own: without it nothing is
    // answered.
    cALGORITHM* alg = ChainerAlgorithm();
    if (alg == nullptr || v == nullptr)
        return 0;
    // A child in a part of the chain at a lower rate hears that rate.
    const uint32_t own = m_chainer != nullptr ? m_chainer->GetElementSampleRate(Element()) : 0;
    *v = static_cast<int32_t>(own != 0 ? own : alg->GetSampleRate());
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::NotifyHost52(intptr_t v, intptr_t /*w*/)
{
    if (m_chainer != nullptr)
        m_chainer->RefreshFloatingWindows(m_context, v, this);
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::GetNSProcessCode(Utils::MCStMemObj* code)
{
    cALGORITHM* alg = ChainerAlgorithm();
    if (alg == nullptr || code == nullptr)
        return 0;
    // These values stand for whatever the two queries leave unwritten.
    int32_t processor = 10;
    int32_t os = 2;
    int32_t answered = 0;
    QueryProcessorType(&processor, &answered);
    QueryOSType(&os, &answered);
    // Both queries get the same flag. If it is still 0 after them, no code is fetched and the
    // child's buffer keeps its contents.
    if (answered == 0)
        return 0;
    const auto p = static_cast<ProcessorType>(processor);
    const auto o = static_cast<EOSType>(os);
    // The size must be set first: RetrieveNSProcessCode gets a bare pointer and no length. A
    // failed resize also answers 0.
    if (!code->Resize(alg->GetNSProcessSize(p, o)))
        return 0;
    // With a size of 0 there is nothing to fetch and no buffer to hand over.
    if (code->Size() > 0)
        alg->RetrieveNSProcessCode(p, o, reinterpret_cast<char*>(code->Data()));
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::NotifyHost79(int32_t v, int32_t w, intptr_t x)
{
    if (m_chainer == nullptr)
        return MCCallBackCommon::NotifyHost79(v, w, x);
    return m_chainer->HandleChildNotifyHost79(v, w, x);
}

int32_t MCCallbackNativeDynamicChainerCommon::PassEventToHost(int32_t v, PluginViewManager::MCEventData* w, intptr_t x)
{
    if (m_chainer != nullptr)
        m_chainer->HandleChildPassEventToHost(v, w, x);
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::IsGUIDocked(bool* v)
{
    // Asked for this object's own element, so two children of one chainer can get different
    // answers.
    if (m_chainer != nullptr && v != nullptr)
        *v = m_chainer->IsPluginGUIDocked(Element());
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::GetHostValueByID(intptr_t id, intptr_t argument, void* answer)
{
    if (m_chainer == nullptr)
        return MCCallBackCommon::GetHostValueByID(id, argument, answer);
    // The chainer writes the preset-load record without looking.
    if (id == HostSelector::kHostValuePresetLoadSource && answer == nullptr)
        return -1;
    // Other ids pass with a null answer too. The pointer goes on as int32_t* whatever the id, so
    // the meaning of the memory behind it is settled by the id alone.
    return m_chainer->HandleChildHostCall(id, argument, Element(), static_cast<int32_t*>(answer));
}

int32_t MCCallbackNativeDynamicChainerCommon::OpenGUIWindow(const char* guiName, void* answer)
{
    // Window names go with the element, which lets the chainer tell apart children that use the
    // same name.
    if (m_chainer != nullptr)
        m_chainer->HandleChildOpenGUIWindow(guiName, answer, Element());
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::CloseGUIWindow(const char* guiName)
{
    if (m_chainer != nullptr)
        m_chainer->HandleChildCloseGUIWindow(guiName, Element());
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::NotifyHost97(intptr_t v, intptr_t w)
{
    if (m_chainer != nullptr)
        m_chainer->HandleChildNotifyHost97(v, w, Element());
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::SetGUIWindowTitle(const char* guiName, const char* title)
{
    if (m_chainer != nullptr)
        m_chainer->HandleChildSetGUIWindowTitle(guiName, title, Element());
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::NotifyHost107(intptr_t v)
{
    if (m_chainer != nullptr)
        m_chainer->HandleChildNotifyHost107(v);
    return 0;
}

int32_t MCCallbackNativeDynamicChainerCommon::NotifyHost108(intptr_t v)
{
    // A zero argument is dropped here and never reaches the delegate.
    if (m_chainer != nullptr && v != 0)
        m_chainer->ForwardToDelegate(v);
    return 0;
}
