// libFuzzer driver of the older interface. The first byte picks a case, the
// rest are the bytes "the child" answers: they become older records handed to
// the conversions and the callback dispatcher, and the answers of a stand-in
// shell table behind the older proxy (texts, records, memory blocks, events).
// Every block the stand-in hands over must come back exactly once, and texts
// must end inside their buffers.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "hosting/MCCallBack_MPAPI_1.h"
#include "hosting/MCMPAPI_1FuncPtrs.h"
#include "hosting/MCPluginInstanceProxy_MPAPI_1.h"
#include "hosting/MPAPI_1Conversions.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Aborting makes libFuzzer report the input that broke the rule.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "older interface contract broken: %s\n", what);
    std::abort();
}

// The child's answer bytes, handed out in order and cycled.
struct Answer {
    // Borrowed from the fuzzer, so it may be read only until the entry function returns.
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;

    void Fill(void* out, size_t n)
    {
        auto* o = static_cast<uint8_t*>(out);
        // The position is wrapped on reading only: with 3 bytes and at = 2, a fill of 4 gives
        // bytes 2, 0, 1, 2 and leaves at = 6. No bytes at all give zeros, which also keeps the
        // modulo from dividing by zero.
        for (size_t i = 0; i < n; ++i)
            o[i] = size != 0 ? data[(at + i) % size] : 0;
        at += n;
    }
    // Builds a value from raw bytes, so T must be a plain type for which every bit pattern may be
    // stored.
    template <class T>
    T Take()
    {
        T v{};
        Fill(&v, sizeof v);
        return v;
    }
};

Answer g_answer;
std::set<void*> g_blocks;
// Growing the outer vector moves the inner ones without moving their bytes, so the addresses kept
// in g_blocks stay valid.
std::vector<std::vector<uint8_t>> g_block_memory;

// The child may write anything into a record, its pointers included.
template <class R>
void Scribble(R* record)
{
    if (record != nullptr)
        g_answer.Fill(record, sizeof *record);
}

// A first byte below 200 is success and takes no second byte. Otherwise the next byte is negated:
// 210 then 7 gives -7, while 210 then 0 still gives 0.
int32_t Result() { return g_answer.Take<uint8_t>() < 200 ? 0 : -static_cast<int32_t>(g_answer.Take<uint8_t>()); }

int32_t HandOut(MPAPI_1MemBlock* block)
{
    if (block == nullptr)
        Fail("no block");
    const uint16_t size = g_answer.Take<uint16_t>() % 3000;
    g_block_memory.emplace_back(size + 1u);  // never empty: an empty vector has no address
    g_answer.Fill(g_block_memory.back().data(), size);
    // One byte value in eight leaves the caller's block untouched, and the result may still be 0:
    // a child that claims success and delivers nothing.
    if (g_answer.Take<uint8_t>() % 8 == 0)
        return Result();  // no block at all
    block->m_data = g_block_memory.back().data();
    block->m_size = size;
    // Entered before the result is drawn, so a block that comes with a failure code is owed back
    // just like one that comes with success.
    g_blocks.insert(block->m_data);
    return Result();
}

// Erasing finds the address only while the block is out, so a second free or an unknown pointer
// aborts. The bytes stay in g_block_memory until the next input; no address is reused in between,
// which would hide a double free.
int32_t FakeFree(MPAPI_1MemBlock* block)
{
    if (block == nullptr || g_blocks.erase(block->m_data) != 1)
        Fail("a block freed that was not handed out, or twice");
    return 0;
}

int32_t FakeCreate(uint32_t, uint32_t, uint32_t, uint64_t* handle)
{
    *handle = 1;
    return 0;
}
// Writes 2048 bytes whatever the size of the text the caller finally wants, and none of them need
// be a NUL. The buffer passed in must have that much room.
int32_t FakeFixedString(uint64_t, uint32_t, char* buffer, int64_t)
{
    g_answer.Fill(buffer, 2048);
    return Result();
}
// Fills the buffer to its last byte, so a terminator the caller put there beforehand may be
// overwritten.
int32_t FakeValueStr(uint64_t, const char*, char* buffer, uint32_t capacity)
{
    g_answer.Fill(buffer, capacity);
    return Result();
}
// The value is written even when the result is a failure, and it may be negative or huge.
int32_t FakeInt32(uint64_t, uint32_t, int32_t* value, int64_t)
{
    *value = g_answer.Take<int32_t>();
    return Result();
}
int32_t FakeNumBuffers(uint64_t, uint32_t* count)
{
    *count = g_answer.Take<uint32_t>();
    return Result();
}
// The code decides which record type is filled, and so how many bytes are written. An unlisted
// code leaves the record as it was but can still report success.
int32_t FakeStruct(uint64_t, uint32_t code, void* record, int64_t)
{
    if (code == MCFourCC("MInf").Code())
        Scribble(static_cast<MPAPI_1MeterInfoRecord*>(record));
    else if (code == MCFourCC("PmRq").Code())
        Scribble(static_cast<MPAPI_1PmRqRecord*>(record));
    else if (code == MCFourCC("caui").Code())
        Scribble(static_cast<MPAPI_1AutomationInfoRecord*>(record));
    else if (code == MCFourCC("reqR").Code())
        Scribble(static_cast<MPAPI_1DSPReqResRecord*>(record));
    return Result();
}
int32_t FakeMeter(uint64_t, uint32_t, MPAPI_1MeterInfoRecord* record)
{
    Scribble(record);
    return Result();
}
int32_t FakeEvent(uint64_t, MPAPI_1EventRecord* record)
{
    Scribble(record);
    return Result();
}
// The capacity must not be negative, since the cast would turn it into a huge count.
int32_t FakeTranslate(uint64_t, int32_t, double, char* buffer, int32_t capacity)
{
    g_answer.Fill(buffer, static_cast<size_t>(capacity));
    return Result();
}
int32_t FakeViewRect(uint64_t, int16_t* rect)
{
    // Four int16_t coordinates, the size of the array RunProxy passes.
    g_answer.Fill(rect, 8);
    return Result();
}
int32_t FakeChunk(uint64_t, uint32_t, MPAPI_1MemBlock* block, bool) { return HandOut(block); }
int32_t FakeBlock(uint64_t, MPAPI_1MemBlock* block) { return HandOut(block); }
int32_t FakeMemObj(uint64_t, uint32_t, MPAPI_1MemBlock* block, int64_t) { return HandOut(block); }
int32_t FakeCommand(uint64_t, const char*, MPAPI_1MemBlock* block) { return HandOut(block); }

int32_t QuietHost(int32_t, int64_t, intptr_t, intptr_t, intptr_t) { return 0; }

// Built once and kept for the life of the process. It holds no state of an input: what the entries
// answer depends on g_answer alone.
MCMPAPI_1FuncPtrs& Table()
{
    // No shell: the entries are the stand-ins above.
    static MCMPAPI_1FuncPtrs* table = [] {
        auto* t = new MCMPAPI_1FuncPtrs("/nonexistent/older-shell.so");
        t->MP_MPAPI_1_FreeMemObject = &FakeFree;
        t->MP_MPAPI_1_CreateInstance = &FakeCreate;
        t->MP_MPAPI_1_GetPluginInfo_MCFixedString = &FakeFixedString;
        t->MP_MPAPI_1_GetPluginValueStr = &FakeValueStr;
        t->MP_MPAPI_1_GetPluginInfo_int32_t = &FakeInt32;
        t->MP_MPAPI_1_GetNumExternalBuffers = &FakeNumBuffers;
        t->MP_MPAPI_1_GetPluginInfo_struct = &FakeStruct;
        t->MP_MPAPI_1_MetersGetInfo = &FakeMeter;
        t->MP_MPAPI_1_DoMouseDown = &FakeEvent;
        t->MP_MPAPI_1_TranslateController = &FakeTranslate;
        t->MP_MPAPI_1_GetViewRect = &FakeViewRect;
        t->MP_MPAPI_1_GetChunk = &FakeChunk;
        t->MP_MPAPI_1_GetDrawInstructions = &FakeBlock;
        t->MP_MPAPI_1_GetPageTableResource = &FakeBlock;
        t->MP_MPAPI_1_GetPluginInfo_MCStMemObj = &FakeMemObj;
        t->MP_MPAPI_1_TextCommandWithReply = &FakeCommand;
        return t;
    }();
    return *table;
}

// The length is checked first, then compared with strlen, which differs from it when a NUL sits
// inside the text or none stands at its end.
void ExpectTerminated(const MCFixedStringBase& s)
{
    if (s.Length() > s.Capacity() || std::strlen(s.c_str()) != s.Length())
        Fail("a text that does not end inside its buffer");
}

// Called for first bytes from 0x80 up: 0x84 is 132, and 132 % 12 picks case 0, while 0x80 picks
// case 8. Cases that check nothing themselves still rely on the block count at the end and on the
// run not crashing.
void RunProxy(uint8_t which)
{
    MCPluginInstanceProxy_MPAPI_1 proxy;
    proxy.SetMPAPI_1FuncPtrs(&Table());  // -2002: no shell, the table is kept
    proxy.SetComponentInfo(MorvaComponentInfo{});
    proxy.CreateInstance();
    proxy.InitAlgToHardware(&QuietHost, 0, 48000);
    switch (which % 12) {
    case 0: {
        MCFixedString<63> small;
        MCFixedString<4095> large;
        proxy.GetPluginInfo_MCFixedString(MCFourCC("sPTP"), small, 0);
        proxy.GetPluginInfo_MCFixedString(MCFourCC("sPTP"), large, 0);
        ExpectTerminated(small);
        ExpectTerminated(large);
        break;
    }
    case 1: {
        MCFixedString<31> value;
        proxy.GetPluginValueStr("k", value);
        ExpectTerminated(value);
        proxy.GetPluginValue_bool("k", false);
        proxy.GetPluginValue_double("k", 0.0);
        proxy.GetPluginValue_int32_t("inputs:stem", 0);
        proxy.GetPluginValue_uint64_t("k", 0);
        break;
    }
    case 2: {
        for (const char* code : {"istm", "ostm", "sstm"}) {
            int32_t stems = 0;
            proxy.GetPluginInfo_int32_t(MCFourCC(code), stems, 0);
            if (stems > 132)
                Fail("a stem count above 132");
        }
        break;
    }
    case 3: {
        ProcessMemory::SProcessMemoryInfo memory;
        proxy.GetPluginInfo_struct(MCFourCC("PmRq"), &memory, 0);
        // The count in the record is any bytes of the input, so the list must be bounded by the
        // proxy and not by what the child claims.
        if (memory.ExternBuffers.size() > kMaxMPAPI_1ExternalBuffers)
            Fail("an external-buffer list beyond its cap");
        ExpectTerminated(memory.Name);
        break;
    }
    case 4: {
        ProcessMemory::SDSPReqRes request;
        proxy.GetDSPResourcesReq(&request);
        if (request.externalBuffersNum > ProcessMemory::SDSPReqRes::kMaxExternBuffers)
            Fail("a DSP request list beyond its array");
        break;
    }
    case 5: {
        ControllerAutomationInfoVer11 info = ControllerAutomationInfoVer11::Request(0);
        proxy.GetPluginInfo_struct(MCFourCC("caui"), &info, 0);
        MorvaMeterInfo meter;
        proxy.GetPluginInfo_struct(MCFourCC("MInf"), &meter, 0);
        proxy.MetersGetInfo(0, meter);
        // strnlen returns the full array size only when it met no NUL.
        if (strnlen(meter.m_name, sizeof meter.m_name) == sizeof meter.m_name)
            Fail("a meter name without its NUL");
        break;
    }
    case 6: {
        PluginViewManager::MCEventData event;
        proxy.DoMouseDown(&event);
        break;
    }
    case 7: {
        MCFixedString<127> text;
        proxy.TranslateController(0, 0.5, text);
        ExpectTerminated(text);
        int16_t rect[4];
        proxy.GetViewRect(rect);
        break;
    }
    case 8: {
        // No check of the contents: what matters is that each block behind these replies is freed,
        // including when the call fails. The second XML call also meets an object that may already
        // hold a reply.
        Utils::MCStMemObj chunk, draw, xml;
        proxy.GetChunk(MCFourCC("Ptch"), chunk, false);
        proxy.GetDrawInstructions(draw);
        proxy.GetAlgXML(xml);
        proxy.GetPageTableXML(xml);
        break;
    }
    case 9: {
        // Starts out non-empty, so the reply meets a text that already has content.
        MCFixedString<63> text("> ");
        proxy.TextCommandWithReplyText("c", text);
        ExpectTerminated(text);
        Utils::MCStMemObj reply;
        proxy.TextCommandWithReply("c", reply);
        break;
    }
    case 10: {
        std::vector<SControlInfoRecord> controls;
        proxy.GetControlInfoRecords(controls);
        break;
    }
    default: {
        double state = 0;
        proxy.ControlRealWorldToState(g_answer.Take<int32_t>(), g_answer.Take<double>(), &state);
        break;
    }
    }
    // Deleted before the check, so a block the proxy holds on to until its end still counts as
    // given back.
    proxy.DeleteInstance();
    if (!g_blocks.empty())
        Fail("a block the child handed over was not given back");
}

// A record made of the input, its pointers replaced by arrays of the size its
// count claims (capped so that the input stays the child's only lie).
void RunConversions(uint8_t which)
{
    // Signed, so negative versions are tried as well, from -128 to 127.
    const int32_t structVersion = g_answer.Take<int8_t>();
    switch (which % 9) {
    case 0: {
        MPAPI_1EventRecord r;
        Scribble(&r);
        PluginViewManager::MCEventData e;
        MPAPI_1EventToEventDataVersioned(r, e, structVersion);
        MPAPI_1EventRecord back;
        // The way back starts from a record of the same version as the one read.
        back.m_header.m_version = r.m_header.m_version;
        EventDataToMPAPI_1(e, back, structVersion);
        g_answer.Fill(&e, sizeof e);
        EventDataToMPAPI_1(e, back, structVersion);  // any float bits, NaN and infinities included
        break;
    }
    case 1: {
        std::vector<uint8_t> bytes(g_answer.Take<uint16_t>() % 2048);
        g_answer.Fill(bytes.data(), bytes.size());
        Utils::MCStMemObj touches(bytes.data(), bytes.size());
        Utils::MCStMemObj list;
        // Whole touches of 72 bytes count and a remainder is dropped: 150 bytes give 2 entries and
        // leave 6 bytes over. The size is checked only when the conversion reports success.
        if (MemObjToMPAPI_1Records(touches, list, structVersion) &&
            list.Size() != sizeof(MPAPI_1TouchList) + bytes.size() / 72 * sizeof(MPAPI_1TouchEntry))
            Fail("a touch list of the wrong size");
        break;
    }
    case 2: {
        MPAPI_1AutomationInfoRecord r;
        Scribble(&r);
        ControllerAutomationInfoVer11 info;
        MPAPI_1ToAutomationInfo(r, info, structVersion);
        AutomationInfoToMPAPI_1(info, r, structVersion);
        break;
    }
    case 3: {
        MPAPI_1DSPReqResRecord r;
        Scribble(&r);
        std::vector<MPAPI_1ExternalBuffer> array(ProcessMemory::SDSPReqRes::kMaxExternBuffers);
        // One byte value in four gives a null array beside a count that is still arbitrary, so the
        // conversion has to cope with both.
        r.externalBuffers = g_answer.Take<uint8_t>() % 4 == 0 ? nullptr : array.data();
        ProcessMemory::SDSPReqRes q;
        MPAPI_1ToDSPReqRes(r, q);
        if (q.externalBuffersNum > ProcessMemory::SDSPReqRes::kMaxExternBuffers)
            Fail("a DSP request list beyond its array");
        // For the way back the count is the room in the array, so it must be the true size and no
        // longer the scribbled one.
        r.externalBuffersNum = array.size();
        DSPReqResToMPAPI_1(q, r);
        break;
    }
    case 4: {
        MPAPI_1PmRqRecord r;
        Scribble(&r);
        // Bounded before the array is made, so that count and array agree: a claimed 70 becomes 6
        // entries. A count left as scribbled would let the conversion read past the array.
        r.m_num_buffers %= 64;
        std::vector<MPAPI_1ExternalBuffer> array(r.m_num_buffers);
        g_answer.Fill(array.data(), array.size() * sizeof(MPAPI_1ExternalBuffer));
        // An empty vector may return a non-null address, so the null pointer is set by hand.
        r.m_buffers = array.empty() ? nullptr : array.data();
        ProcessMemory::SProcessMemoryInfo info;
        MPAPI_1InfoToHost(r, info);
        ExpectTerminated(info.Name);
        break;
    }
    case 5: {
        MPAPI_1MeterInfoRecord r;
        Scribble(&r);
        MorvaMeterInfo info;
        CopyMPAPI_1Name(r, info);
        if (strnlen(info.m_name, sizeof info.m_name) == sizeof info.m_name)
            Fail("a meter name without its NUL");
        break;
    }
    case 7: {
        MPAPI_1ComponentRecord r;
        Scribble(&r);
        MorvaComponentInfo info;
        MPAPI_1ToComponentInfo(r, info);
        ComponentInfoToMPAPI_1(info, r);
        // Checked on the record after the round trip, whose path was first filled with bytes that
        // may hold no NUL.
        if (strnlen(r.m_module_path, sizeof r.m_module_path) == sizeof r.m_module_path)
            Fail("a module path without its NUL");
        break;
    }
    case 6: {
        const double v = g_answer.Take<double>();
        MPAPI_1Coordinate(v);
        MPAPI_1Coordinate(static_cast<float>(v));
        break;
    }
    default: {
        // The dispatcher, with the converting selectors' records made of the input.
        MCCallBack_MPAPI_1 cb;
        cb.SetHostCallback(&QuietHost, 0);
        // The dispatcher gets the callback object as an integer, so cb has to outlive all three
        // calls below.
        const int64_t refcon = reinterpret_cast<intptr_t>(&cb);
        std::vector<uint8_t> code(g_answer.Take<uint8_t>());
        MPAPI_1MemBlock block{code.data(), code.size()};
        DispatchMPAPI_1Selector(29, refcon, reinterpret_cast<intptr_t>(&block), 0, 0);
        MPAPI_1PmRqRecord request;
        Scribble(&request);
        request.m_num_buffers %= 16;
        std::vector<MPAPI_1ExternalBuffer> buffers(request.m_num_buffers);
        request.m_buffers = buffers.empty() ? nullptr : buffers.data();
        MPAPI_1HostReplyRecord answer;
        Scribble(&answer);
        // Scribbling also filled this pointer with input bytes; it must be cleared before anything
        // follows it.
        answer.m_buffers = nullptr;
        DispatchMPAPI_1Selector(38, refcon, reinterpret_cast<intptr_t>(&request), 0,
                                reinterpret_cast<intptr_t>(&answer));
        MPAPI_1EventRecord event;
        Scribble(&event);
        DispatchMPAPI_1Selector(80, refcon, g_answer.Take<int32_t>(), reinterpret_cast<intptr_t>(&event), 0);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte only picks the case and is not replayed as an answer. An input of one byte
    // therefore answers with zeros throughout.
    g_answer = Answer{data + 1, size - 1, 0};
    // Both are emptied together, so no address from an earlier input can pass for a block of this
    // one.
    g_blocks.clear();
    g_block_memory.clear();
    // The top bit picks the proxy; the other 128 values go to the conversions, where 8, 17 and so
    // on reach the dispatcher.
    if (data[0] & 0x80)
        RunProxy(data[0]);
    else
        RunConversions(data[0]);
    return 0;
}
