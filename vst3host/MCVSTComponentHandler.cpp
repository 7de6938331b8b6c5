// The component handler's edit and restart callbacks and its detachment from the hosted plug-in.

#include "vst3host/MCVSTComponentHandler.h"

#include "hosting/MCCallBackCommon.h"
#include "vst3host/MCVSTAudioProcessor.h"
#include "vst3host/MCVSTPlugin.h"

namespace mvVSTKit {
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// Receives the edits a hosted plug-in makes and passes each value two ways: to the host callback,
// under the number stored with SetRefCon, and to the processor's cached changes for the next
// block. Latency changes only request a restart from the plug-in object. Detach cuts both links,
// while the handler itself lives until its last reference is released.
constexpr intptr_t kBypassChangedCode = 121336;  // host-value request: the plug-in moved its own bypass
}

MCVSTComponentHandler::MCVSTComponentHandler(MCVSTAudioProcessor* processor, MCVSTPlugin* plugin)
    : m_processor(processor), m_plugin(plugin)
{
    m_refcons.reserve(8);
    m_refcons.max_load_factor(1.0f);
}

tresult PLUGIN_API MCVSTComponentHandler::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IComponentHandler::iid)) {
        addRef();
        *obj = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// The count is copied to a local because no member may be read after `delete this`.
uint32 PLUGIN_API MCVSTComponentHandler::release()
{
    const uint32 left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

int32_t MCVSTComponentHandler::GetRefCon(int32_t index) const
{
    const auto it = m_refcons.find(index);
    return it == m_refcons.end() ? 0 : it->second;
}

void MCVSTComponentHandler::SetRefCon(int32_t index, int32_t refCon) { m_refcons[index] = refCon; }

// The plug-in may still hold a reference and call back later; the callbacks test these pointers
// before using them.
void MCVSTComponentHandler::Detach() noexcept
{
    m_plugin = nullptr;
    m_processor = nullptr;
}

tresult PLUGIN_API MCVSTComponentHandler::beginEdit(ParamID id)
{
    if (m_plugin == nullptr)
        return kResultOk;
    const int32_t i = m_plugin->ParamIndexOfId(id);
    MCCallBackCommon* callback = m_plugin->GetHostCallback();
    // Parameters without a stored number are not reported. The count test comes first because
    // operator[] would insert an entry for them.
    if (callback != nullptr && i >= 0 && m_refcons.count(i) != 0)
        callback->NotifyHost17(m_refcons[i]);
    return kResultOk;
}

tresult PLUGIN_API MCVSTComponentHandler::endEdit(ParamID id)
{
    if (m_plugin == nullptr)
        return kResultOk;
    const int32_t i = m_plugin->ParamIndexOfId(id);
    MCCallBackCommon* callback = m_plugin->GetHostCallback();
    if (callback != nullptr && i >= 0 && m_refcons.count(i) != 0)
        callback->NotifyHost18(m_refcons[i]);
    return kResultOk;
}

tresult PLUGIN_API MCVSTComponentHandler::performEdit(ParamID id, ParamValue value)
{
    if (m_plugin == nullptr || m_processor == nullptr)
        return kResultFalse;
    const int32_t i = m_plugin->ParamIndexOfId(id);
    MCCallBackCommon* callback = m_plugin->GetHostCallback();
    if (callback != nullptr && i >= 0) {
        const auto ref = m_refcons.find(i);
        if (ref != m_refcons.end())
            callback->NotifyHost16(ref->second, m_plugin->NormalizedToSteps(id, value));
        // Any value but 0 counts as bypassed, and the host is asked only on a difference: 1.0
        // while GetBypass is false sends the request, 1.0 while it is true does not.
        if (i == m_plugin->GetBypassParamIndex() && (value != 0.0) != m_plugin->GetBypass()) {
            callback->GetHostValueByID(kBypassChangedCode, 0, nullptr);
        }
    }
    // Reached even when the host has no callback or number for the parameter, so the processor
    // still hears of the edit.
    m_processor->GetCachedChanges().AddChange(id, 0, value);
    // The edit was taken.
    return kResultOk;
}

tresult PLUGIN_API MCVSTComponentHandler::restartComponent(int32 flags)
{
    if ((flags & kLatencyChanged) != 0 && m_plugin != nullptr) {
        m_plugin->RequestRestart();
        return kResultOk;
    }
    return kNotImplemented;
}

}  // namespace mvVSTKit
