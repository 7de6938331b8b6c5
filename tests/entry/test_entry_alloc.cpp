// The thin forwards of the real Corvane3.so allocate nothing. The program
// replaces the global operator new; the module's calls into libstdc++'s
// operator new reach this one too.

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/morvalib/cALGORITHM.h"
#include "tests/entry/EntryTestHost.h"

namespace {
// Both variables are per thread, so allocations made by other threads in the meantime do not
// disturb the count.
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
}  // namespace

void* operator new(size_t size)
{
    if (tCounting)
        ++tAllocations;
    // malloc(0) may return null, which would look like exhausted memory, so a request for 0 bytes
    // asks for 1. operator new has to return a non-null pointer even then.
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array allocation is counted
// once and not twice.
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (tCounting)
        ++tAllocations;
    // The nothrow form reports failure by returning null and must not throw.
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
// All the replaced forms of new take their memory from malloc, so each form of delete has to give
// it back with free. Releases are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace mvMorvaV14_0_83_84;
using EntryTest::ProductHost;

TEST(EntryAlloc, ThinForwardsDoNotAllocate)
{
    ProductHost host;
    ASSERT_TRUE(host.Loaded());
    const MShellExports& e = host.E();
    PluginInstance& inst = host.Instance();
    inst.m_component_info.m_proc_code_desc = {2, 2, 1, 0};
    // The instance and its GUI are created before counting starts, because setting them up may
    // allocate and is not what is measured.
    ASSERT_EQ(e.MP_CreateInstance(inst), 0);
    ASSERT_EQ(e.MP_CreateGUI(inst), 0);
    ASSERT_EQ(e.MP_InitGUI(inst, true), 0);

    double state = 0;
    char text[32];
    char* textPtr = text;
    size_t size = 0;
    unsigned count = 0;
    MCFourCC code;
    MURect<short> rect;
    MCFixedString<63> fixed;
    MPAPI_PROCESS_MEMORY::BUFFER_HEADER* chain = nullptr;
    MorvaMeterInfo meterInfo;
    int clip = 0;
    bool flag = false;
    // Filling the table allocates for the vector and for wrappers with large captures, so it is
    // complete before counting begins. Invoking a std::function adds no allocation of its own. The
    // entries run in order on one instance: the process lock is taken and released by neighbouring
    // entries, so later calls do not run with it held.
    const std::vector<std::pair<const char*, std::function<int32_t()>>> forwards = {
        {"GetParamState", [&] { return e.MP_GetParamState(inst, 0, &state); }},
        {"GetControlState", [&] { return e.MP_GetControlState(inst, 0, state); }},
        {"GetControlNameOfLength", [&] { return e.MP_GetControlNameOfLength(inst, 0, 32, &textPtr); }},
        {"TranslateController", [&] { return e.MP_TranslateController(inst, 0, 0.5, text, 32); }},
        {"GetParamValueString", [&] { return e.MP_GetParamValueString(inst, 0, fixed); }},
        {"SetAutomationRefCons", [&] { return e.MP_SetAutomationRefCons(inst, 0, 1, 2); }},
        {"GetActiveSetupType", [&] { return e.MP_GetActiveSetupType(inst, &code); }},
        {"GetNumChunks", [&] { return e.MP_GetNumChunks(inst, &count); }},
        {"GetNSProcessSize", [&] { return e.MP_GetNSProcessSize(inst, kProcessorX86, kOSLinux, &size); }},
        {"ProcessFunctionLock on", [&] { return e.MP_ProcessFunctionLock(inst, true); }},
        {"ProcessFunctionLock off", [&] { return e.MP_ProcessFunctionLock(inst, false); }},
        {"SetChainerInputsOffset", [&] { return e.MP_SetChainerInputsOffset(inst, 3, 1); }},
        {"SetChainerOutputsOffset", [&] { return e.MP_SetChainerOutputsOffset(inst, 3, 1); }},
        {"SetChainerSideChainOffset", [&] { return e.MP_SetChainerSideChainOffset(inst, 3, 0); }},
        {"SetProcessActive", [&] { return e.MP_SetProcessActive(inst, true); }},
        {"ChangeSampleRate same", [&] { return e.MP_ChangeSampleRate(inst, 48000); }},
        {"MetersGetInfo", [&] { return e.MP_MetersGetInfo(inst, 0, meterInfo); }},
        {"MetersGetValue", [&] { return e.MP_MetersGetValue(inst, 0, &state, &clip); }},
        {"MetersReadFromDSP", [&] { return e.MP_MetersReadFromDSP(inst); }},
        {"MetersResetClip", [&] { return e.MP_MetersResetClip(inst, 0); }},
        {"ReadMetersReceive", [&] { return e.MP_ReadMetersReceive(inst); }},
        {"ReadMetersSend", [&] { return e.MP_ReadMetersSend(inst, &chain); }},
        {"CallProcessSideAlloc", [&] { return e.MP_CallProcessSideAlloc(inst); }},
        {"SetPluginInfo_double", [&] { return e.MP_SetPluginInfo_double(inst, 1, 2.0, 0); }},
        {"GetViewRect", [&] { return e.MP_GetViewRect(inst, &rect); }},
        {"GetViewRectForGui", [&] { return e.MP_GetViewRectForGui(inst, nullptr, &rect); }},
        {"ActivateWindow", [&] { return e.MP_ActivateWindow(inst, nullptr); }},
        {"DeactivateWindow", [&] { return e.MP_DeactivateWindow(inst); }},
        {"SetControllerValueFromText", [&] { return e.MP_SetControllerValueFromText(inst, 0, "1", &flag); }},
    };
    for (const auto& [name, call] : forwards) {
        // Starting from 0 each time ties a failure to the forward it names.
        tAllocations = 0;
        tCounting = true;
        call();
        // Counting stops before the check, since building a failure message allocates. The return
        // code of the call is not looked at, as the allocation count alone decides.
        tCounting = false;
        EXPECT_EQ(tAllocations, 0) << name;
    }
    // The counter does see the module's allocations.
    tAllocations = 0;
    // A count of 0 above would also result if the module never reached this operator new. Fetching
    // a chunk has to build data of variable size, so a count above 0 here shows that the earlier
    // zeros mean something.
    tCounting = true;
    Utils::MCStMemObj chunk;
    e.MP_GetChunk(inst, 0, chunk, false);
    tCounting = false;
    EXPECT_GT(tAllocations, 0);
}

}  // namespace
