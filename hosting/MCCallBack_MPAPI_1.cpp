// The older interface's callback dispatcher: converts the records of its four older selectors and passes the rest on.

#include "hosting/MCCallBack_MPAPI_1.h"

#include "hosting/MPAPI_1Conversions.h"
#include "platform/morvalib/MCStMemObj.h"

using namespace mvMorvaV14_0_83_84;

namespace {

enum : int32_t {
    kSelectorDataBlock = 29,
    kSelectorProcessMemory = 38,
    kSelectorPassEvent = 80,
    kSelectorGUIDocked = 86,
};

int32_t Low32(intptr_t a) { return static_cast<int32_t>(static_cast<uint64_t>(a) & 0xFFFFFFFFu); }

void SendDataBlock(MCCallBack_MPAPI_1& cb, intptr_t a1, intptr_t a2, intptr_t a3)
{
    Utils::MCStMemObj code;
    const auto* block = reinterpret_cast<const MPAPI_1MemBlock*>(a1);
    if (block != nullptr && block->m_data != nullptr && block->m_size != 0 &&
        !code.Assign(block->m_data, block->m_size))
        return;  // no memory for the copy: the host is not asked
    cb.SendDataBlock(&code, reinterpret_cast<const char*>(a2), reinterpret_cast<int64_t*>(a3));
}

void NotifyProcessMemory(MCCallBack_MPAPI_1& cb, intptr_t a1, intptr_t a3)
{
    ProcessMemory::SProcessMemoryInfo request;
    if (const auto* older = reinterpret_cast<const MPAPI_1PmRqRecord*>(a1))
        MPAPI_1InfoToHost(*older, request);
    ProcessMemory::SProcessMemoryReply reply;
    cb.NotifyHost38(reinterpret_cast<intptr_t>(&request), reinterpret_cast<intptr_t>(&reply));
    if (auto* answer = reinterpret_cast<MPAPI_1HostReplyRecord*>(a3))
        HostReplyToMPAPI_1(reply, *answer);
}

void PassEvent(MCCallBack_MPAPI_1& cb, intptr_t a1, intptr_t a2, intptr_t a3)
{
    PluginViewManager::MCEventData event;
    if (const auto* older = reinterpret_cast<const MPAPI_1EventRecord*>(a2))
        MPAPI_1EventToEventData(*older, event);
    cb.PassEventToHost(Low32(a1), &event, a3);
}

}  // namespace

int32_t DispatchMPAPI_1Selector(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
{
    auto* cb = reinterpret_cast<MCCallBack_MPAPI_1*>(refcon);
    if (cb == nullptr)
        return 0;
    try {
        switch (selector) {
        case kSelectorDataBlock: SendDataBlock(*cb, a1, a2, a3); return 0;
        case kSelectorProcessMemory: NotifyProcessMemory(*cb, a1, a3); return 0;
        case kSelectorPassEvent: PassEvent(*cb, a1, a2, a3); return 0;
        case kSelectorGUIDocked: cb->IsGUIDocked(reinterpret_cast<bool*>(a3)); return 0;
        default: {
            ExecCallBackType host = nullptr;
            int64_t hostRefcon = 0;
            cb->GetHostCallback(&host, &hostRefcon);
            return cb->CallHost(selector, hostRefcon, a1, a2, a3);
        }
        }
    } catch (...) {
        // Nothing goes back into the child: a copy that found no memory, or
        // a host that threw, leaves the answer records as they were.
        return 0;
    }
}
