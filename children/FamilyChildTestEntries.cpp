// The family child's test-only entries (journal, behaviours, host calls,
// live instances) and its process function "ChildProcess_GainMix".

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "children/FamilyChildState.h"

using namespace family_child;

// --- test-only entries (not MP_* names) ---

CHILD_TEST_EXPORT size_t ChildTest_GetJournal(char* out, size_t capacity)
{
    return child_base::GetJournal(out, capacity);
}

// Empties the journal and forgets every behaviour and meter value.
CHILD_TEST_EXPORT void ChildTest_Clear()
{
    child_base::Clear();
    std::lock_guard<std::mutex> guard(Module().lock);
    for (double& m : Module().meters)
        m = 0.0;
}

// Keys: "api3_reply" ("ok", "error", "invalid_json", "exact_capacity",
// "overlong", "text": "api3_reply_text" as it stands) with "api3_reply_method"
// (one method only; empty: all); "reqR_words" (comma-separated integers: the
// leading 32-bit words of the 'reqR' record);
// "fail:<export>" (the result that export returns); "throw:<export>" ("std"
// or an integer: what that export throws); "count:<key>" (the count
// MP_GetPluginInfo_uint32_t claims for key, e.g. "count:Metr"); "caui_states" (the
// number of states every 'caui' record claims); "meter_kind" (the kind every meter
// reports); "max_rate", "latency"; "hang_in_process" (any value: the process
// function hangs until the key is removed);
// "meter:<n>" (a level, 1.0 and above clips). An empty value removes the key.
CHILD_TEST_EXPORT int32_t ChildTest_SetBehaviour(const char* key, const char* value)
{
    if (!key || !value)
        return kBadArgument;
    ReadOwnSettings();
    const std::string k(key);
    if (k == "hang_in_process") {
        gHangInProcess.store(*value ? 1 : 0, std::memory_order_release);
        return 0;
    }
    std::lock_guard<std::mutex> guard(Module().lock);
    if (k == "max_rate") {
        Module().max_rate = static_cast<int32_t>(std::strtol(value, nullptr, 10));
    } else if (k == "latency") {
        Module().latency = static_cast<int32_t>(std::strtol(value, nullptr, 10));
    } else if (k.rfind("meter:", 0) == 0) {
        unsigned long meter = std::strtoul(k.c_str() + 6, nullptr, 10);
        if (meter >= kNumMeters)
            return kBadArgument;
        Module().meters[meter] = std::strtod(value, nullptr);
    } else {
        child_base::SetBehaviour(k, value);
    }
    return 0;
}

// The process function: output c is input c with the "Gain" factor applied,
// mixed with the dry input by "Mix"; bypassed, the input passes. Channels
// come from the record and were checked by the chain against its space.
// Process thread.
extern "C" __attribute__((visibility("default"))) void ChildProcess_GainMix(const ProcessCode::MSProcessCall* call)
{
    if (!call || !call->channels)
        return;
    if (gHangInProcess.load(std::memory_order_acquire) != 0) {
        gHangInProcess.store(2, std::memory_order_release);
        while (gHangInProcess.load(std::memory_order_acquire) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    float gain = 1.0f, wet = 1.0f;
    int32_t bypass = 0;
    if (call->coefs && call->numCoefs >= kProcessCoefWords) {
        std::memcpy(&gain, call->coefs, 4);
        std::memcpy(&wet, call->coefs + 1, 4);
        std::memcpy(&bypass, call->coefs + 2, 4);
    }
    child_base::ScaleChannels(*call, bypass ? 1.0f : (1.0f - wet) + wet * gain);
}

// Calls the host callback that the instance (null: the last one prepared)
// got in MP_InitAlgToHardware; -1 when there is none, else 0 with the host's
// answer in *hostResult.
CHILD_TEST_EXPORT int32_t ChildTest_CallHost(PluginInstance* instance, int32_t selector, intptr_t a1, intptr_t a2,
                                             intptr_t a3, int32_t* hostResult)
{
    if (!instance)
        return child_base::CallLastHost(selector, a1, a2, a3, hostResult);
    ChildState* s = StateOf(*instance);
    if (!s)
        return kNoInstance;
    return child_base::CallHost(s->callback, s->refcon, selector, a1, a2, a3, hostResult);
}

// True while the process function hangs ("hang_in_process").
CHILD_TEST_EXPORT int32_t ChildTest_ProcessHangs() { return gHangInProcess.load(std::memory_order_acquire) == 2; }

CHILD_TEST_EXPORT int32_t ChildTest_GetLiveInstances() { return child_base::GetLiveInstances(); }
