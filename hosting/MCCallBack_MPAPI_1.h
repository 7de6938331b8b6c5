#pragma once
// The callback of a child of the older interface. The older proxy hands the
// child DispatchMPAPI_1Selector with its own MCCallBack_MPAPI_1 as refcon;
// the dispatcher converts the older records of selectors 29, 38, 80 and 86
// into the framework's forms before the call goes on to the host callback the
// object holds, and passes every other selector through unchanged.
//
// Threads: whatever thread the child calls back on; no lock.

#include <cstdint>

#include "hosting/MCCallBackCommon.h"

class MCCallBack_MPAPI_1 : public MCCallBackCommon {
public:
    MCCallBack_MPAPI_1() = default;
    ~MCCallBack_MPAPI_1() override = default;
};

// selector, the child's refcon (the address of an MCCallBack_MPAPI_1), a1-a3.
// The four converting selectors answer 0 whatever the host answered.
int32_t DispatchMPAPI_1Selector(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3);
