// The hosted child's variants: their types, loading NS process code,
// the matrix child, and the wrapped matrix child in its plain and NS forms.

#include "slots/CMatrixPlugInElements.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "hosting/MCCallBackCommon.h"
#include "hosting/MCPluginInstanceProxy.h"
#include "hosting/NSLoadProcessFunctionThroughProxy.h"
#include "loading/CChainerElementType.h"
#include "loading/SurroundFormats.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/MeterManager.h"
#include "platform/morvalib/ProcessCode.h"
#include "platform/morvalib/MCLogger.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::MCFourCC;

namespace {

// Returned by the wrapped child's meter calls when a meter number past the child's own names none
// of the wrapper's meters.
constexpr int32_t kRefused = -1;

// Byte layout of a memory request record (the process side reads it by offset).
constexpr size_t kReqSpace = 16, kReqSecond = 20, kReqThird = 24, kReqOwner = 32, kReqBuffer = 40, kReqFirst = 48,
                 kReqCount = 52, kReqSize = 56;
// Byte offset of the eight bytes that follow the block address at the start of a descriptor.
constexpr size_t kDescriptorSecondWord = 8;

// Takes a 64-bit value so that a caller can widen an unsigned count before subtracting: with no
// outputs, 0 - 1 arrives as -1 and gives 0 instead of a huge count.
uint32_t AtLeastZero(int64_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; }

double TickCount()
{
    using namespace std::chrono;
    // The steady clock does not follow changes of the system time, so the difference of two calls
    // is never negative. Only such differences mean anything; the value itself is no time of day.
    return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void* DescriptorAddress(intptr_t descriptor)
{
    // A descriptor starts with the address of its block. A zero descriptor gives null, so callers
    // need to test only the result.
    void* address = nullptr;
    if (descriptor != 0)
        std::memcpy(&address, reinterpret_cast<const void*>(descriptor), sizeof address);
    return address;
}

uint32_t DescriptorCount(intptr_t descriptor)
{
    // The count sits at the same offset as in the request record, but here it is what the host
    // handed back, which may differ from what was asked. Callers bound their loops with it.
    uint32_t count = 0;
    if (descriptor != 0)
        std::memcpy(&count, reinterpret_cast<const uint8_t*>(descriptor) + kReqCount, sizeof count);
    return count;
}

void ClearSecondWord(intptr_t descriptor)
{
    if (descriptor != 0)
        std::memset(reinterpret_cast<uint8_t*>(descriptor) + kDescriptorSecondWord, 0, 8);
}

}  // namespace

// ---- types ----

CElementInstance* CNSPlugInTypeInfo::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateElementInstance<CNSPlugInInstanceInfo>(this, a1, a2);
}

CElementInstance* CMatrixPlugInType::CreateInstance(intptr_t a1, intptr_t a2)
{
    // An int thrown while the instance is made or initialised ends here as a logged null, and the
    // unique_ptr destroys the unfinished object. Exceptions of other types go on to the caller.
    try {
        auto instance = std::make_unique<CMatrixPlugInInstance>();
        instance->Init(this, a1, a2);
        return instance.release();
    } catch (int code) {
        MORVA_LOG(error, "matrix plug-in instance not made: code " << code);
        return nullptr;
    }
}

CMatrixWrapedPlugInType::CMatrixWrapedPlugInType(const MorvaComponentInfo& wrapperInfo)
    : m_wrapper_info(std::make_unique<MorvaComponentInfo>(wrapperInfo))
{}

int32_t CMatrixWrapedPlugInType::Init(const MorvaComponentInfo& info, ExecCallBackType hostCallback, int64_t refcon)
{
    const int32_t rc = CPlugInTypeInfo::Init(info, hostCallback, refcon);
    // Only a successful base Init lets GetDSPResourcesReq add the wrapper's words; until then it
    // passes the base figures through.
    m_own_request = rc == 0;
    return rc;
}

const CMatrixWrapedPlugInType::SDSPReqRes& CMatrixWrapedPlugInType::GetDSPResourcesReq() const
{
    if (!m_own_request)
        return CPlugInTypeInfo::GetDSPResourcesReq();
    // Copied afresh from the base on each call, so the additions below never pile up. The returned
    // reference names this member, and the next call rewrites it.
    m_request = CPlugInTypeInfo::GetDSPResourcesReq();
    const int64_t inputs = std::max(m_request.NumInputs, 0), outputs = std::max(m_request.NumOutputs, 0);
    // Summed wide and held at the largest count: a count past what the
    // process side serves is refused there, never wrapped here.
    auto plus = [](int32_t words, int64_t more) {
        return static_cast<int32_t>(std::min<int64_t>(int64_t{words} + more, std::numeric_limits<int32_t>::max()));
    };
    // The same sums as GetWrapperStatesSize and GetWrapperCoefsSize, and they must stay equal to
    // them. Two inputs and two outputs add 1 + 3 = 4 state words and 3 + 9 = 12 coefficient words.
    m_request.internalX = plus(m_request.internalX, int64_t{AtLeastZero(outputs - 1)} + 3);
    m_request.internalY = plus(m_request.internalY, int64_t{AtLeastZero(outputs + inputs - 1)} + 9);
    return m_request;
}

const CChainerElementType::MorvaComponentInfo* CMatrixWrapedPlugInType::GetWrapperProcessFunc() const
{
    return m_wrapper_info.get();
}

CElementInstance* CMatrixWrapedPlugInType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateElementInstance<CMatrixWrapedPlugInInstance>(this, a1, a2);
}

CElementInstance* CNSMatrixWrapedPlugInType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateElementInstance<CNSMatrixWrapedPlugInInstance>(this, a1, a2);
}

// ---- NS process code ----

namespace NSProcessCode {

namespace {
// Asks the child itself for the name of its process function; the memory functions derive their
// names from the same answer.
mv::MCFixedString<63> ProcessFunctionName(MCPluginInstanceProxy& proxy)
{
    mv::MCFixedString<63> name;
    proxy.GetPluginInfo_MCFixedString(MCFourCC("sPFN"), name, 0);
    return name;
}
}  // namespace

void* LoadProcessFunction(CPlugInInstanceInfo& element)
{
    MCPluginInstanceProxy* proxy = element.GetInstanceProxy();
    MCCallBackCommon* host = element.GetMemoryObject();
    if (proxy == nullptr || host == nullptr)
        return nullptr;
    // Zero means not found. It is the only sign the host's attempt leaves, and it decides whether
    // the fallback runs.
    int64_t function = 0;
    host->LoadFunctionThroughProxy(proxy, &function);
    // A host that cannot ask the element's proxy finds the function in the
    // code block the child hands over.
    if (function == 0)
        function = LoadNSProcessFunctionThroughProxy(ProcessFunctionName(*proxy).c_str(), *proxy, *host);
    return reinterpret_cast<void*>(function);
}

// Finds the child's memory function by its process function name plus a suffix, so a child naming
// "Gain" is searched for "Gain_Alloc" or "Gain_Dealloc", and has the host call it for the owner of
// the element's memory request.
void RunMemoryFunction(CPlugInInstanceInfo& element, bool alloc)
{
    MCPluginInstanceProxy* proxy = element.GetInstanceProxy();
    MCCallBackCommon* host = element.GetMemoryObject();
    if (proxy == nullptr || host == nullptr)
        return;
    mv::MCFixedString<63> name(ProcessFunctionName(*proxy));
    name << (alloc ? "_Alloc" : "_Dealloc");  // cut at 63 characters, whatever the child named
    const int64_t function = LoadNSProcessFunctionThroughProxy(name.c_str(), *proxy, *host);
    // A child need not have such a function; then nothing is called and nothing is reported.
    if (function == 0)
        return;
    const auto owner = static_cast<intptr_t>(element.GetProcessMemoryRequest().Owner);
    if (alloc)
        host->CallProcessAllocFunc(owner, static_cast<intptr_t>(function));
    else
        host->CallProcessDeallocFunc(owner, static_cast<intptr_t>(function));
}

// Looks for the wrapper function in two places: first through the component info the type kept for
// the wrapper, then in the process code the host supplies.
void* LoadWrapperUtilityFunc(CPlugInInstanceInfo& element)
{
    MCCallBackCommon* host = element.GetMemoryObject();
    if (host == nullptr)
        return nullptr;
    int64_t function = 0;
    const CChainerElementType* type = element.GetType();
    // A missing type, or one whose GetWrapperProcessFunc gives null, leaves the function at zero
    // and so leads to the host's code below.
    if (const mv::MorvaComponentInfo* info = type != nullptr ? type->GetWrapperProcessFunc() : nullptr)
        function = LoadNSProcessFunctionThroughProxyByName("WrapperUtilityFunc", *info, *host);
    if (function == 0) {
        mv::Utils::MCStMemObj code;
        host->GetNSProcessCode(&code);
        host->SendDataBlock(&code, "WrapperUtilityFunc", &function);
    }
    return reinterpret_cast<void*>(function);
}

}  // namespace NSProcessCode

CNSPlugInInstanceInfo::~CNSPlugInInstanceInfo() = default;

void* CNSPlugInInstanceInfo::LoadProcessFunction() { return NSProcessCode::LoadProcessFunction(*this); }
void CNSPlugInInstanceInfo::AllocProcessMemory(int64_t, int64_t, int64_t)
{
    // The three arguments are not used: RunMemoryFunction takes the owner from the element's own
    // memory request.
    NSProcessCode::RunMemoryFunction(*this, true);
}
void CNSPlugInInstanceInfo::DeallocProcessMemory(int64_t, int64_t, int64_t)
{
    NSProcessCode::RunMemoryFunction(*this, false);
}

const SElementIOSummary* CNSPlugInInstanceInfo::GetIOSummary(int32_t* out)
{
    // Process memory is asked for before the base class builds the summary, on every call.
    AllocateProcessMemory();
    return CPlugInInstanceInfo::GetIOSummary(out);
}

// ---- matrix child ----

CMatrixPlugInInstance::~CMatrixPlugInInstance() = default;

const SElementIOSummary* CMatrixPlugInInstance::GetIOSummary(int32_t* out)
{
    const SElementIOSummary* summary = CMemoryManagedElementInstance::GetIOSummary(out);
    const uint32_t code = GetComponentType();
    // Only these two component types get their channel offsets set below; for others the summary
    // goes back as it came.
    if (code != MCFourCC("mxNT").Code() && code != MCFourCC("mxNS").Code())
        return summary;
    // Maps each chainer channel to the element's own position: if input 0 is on channel 4 and
    // input 1 on channel 6, channel 4 gets offset 0 and channel 6 gets offset 1.
    for (uint32_t i = 0; i < GetNumInputs(); ++i)
        SetChainerInputsOffset(GetInputChannel(i), i);
    for (uint32_t j = 0; j < GetNumOutputs(); ++j)
        SetChainerOutputsOffset(GetOutputChannel(j), j);
    return summary;
}

// ---- wrapped matrix child ----

CMatrixWrapedPlugInInstance::~CMatrixWrapedPlugInInstance() { ReleaseHeldDescriptor(); }

int32_t CMatrixWrapedPlugInInstance::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    const int32_t rc = CPlugInInstanceInfo::Init(type, a1, a2);
    if (rc != 0)
        return rc;
    // Held from here on as the size of the meter list, the channel map and the meter state
    // request, which must agree.
    m_output_count = GetNumOutputs();
    m_meters.assign(m_output_count, SWrapperMeter{});
    m_output_map.clear();
    const SurroundFormatId format = SurroundFormatForChannelCount(static_cast<int32_t>(m_output_count));
    const SurroundFormatId stem = GetOutputsStem();
    // Translates each output position from the format implied by the channel count to the order of
    // the output stem. A negative result turns into a very large unsigned index, which
    // WrapperMeter then refuses.
    for (uint32_t i = 0; i < m_output_count; ++i)
        m_output_map.push_back(
            static_cast<uint32_t>(ConvertChannelIndexBetweenFormats(format, stem, static_cast<int32_t>(i), -1, -1)));
    uint32_t count = 0;
    // A child that does not answer counts as having no meters.
    if (GetPluginInfoUInt32ByCode(MCFourCC("Metr"), count, 0) != 0)
        count = 0;
    // A child may claim any number; it is asked about each meter.
    m_child_meter_count = std::min<uint32_t>(count, 1024);
    uint32_t outputMeters = 0;
    // The child's meter count is already set, so MetersGetInfo passes each of these numbers on to
    // the child and not to the wrapper's meters.
    for (uint32_t m = 0; m < m_child_meter_count; ++m) {
        mv::MorvaMeterInfo info;
        // Filled in beforehand with a kind other than 1, so a child that reports success without
        // writing the record is not counted as having an output meter.
        info.m_channel = 0xFFFFFFFFu;
        info.m_kind = 5;
        if (MetersGetInfo(m, info) == 0 && info.m_kind == 1)
            ++outputMeters;
    }
    // The wrapper meters the outputs itself when the child has too few output meters. With two
    // outputs, a child with one such meter gets the wrapper's, a child with two does not; an
    // element without outputs never does.
    m_own_meters = outputMeters < m_output_count ? 1 : 0;
    return rc;
}

int32_t CMatrixWrapedPlugInInstance::InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t rate,
                                                       void* chainer)
{
    const int32_t rc = CPlugInInstanceInfo::InitAlgToHardware(callback, refcon, rate, chainer);
    // Asked after the base call. Where a writer or reader stays null, the code below falls back to
    // the ProcessCode functions.
    if (m_callback != nullptr) {
        m_callback->QueryHost12(&m_word_size);
        m_callback->QueryHost8(&m_integer_writer);
        m_callback->QueryHost7(&m_real_writer);
        m_callback->QueryHost9(&m_real_reader);
    }
    return rc;
}

// The wrapper's state block starts right after the internalX state words; a negative figure counts
// as zero. The coefficient block follows internalY in the same way.
uint32_t CMatrixWrapedPlugInInstance::GetWrapperStatesOffset() const { return AtLeastZero(GetDSPReqRes().internalX); }
uint32_t CMatrixWrapedPlugInInstance::GetWrapperStatesSize() const
{
    // Two leading words and one level per output: 2 outputs need 1 + 3 = 4 words. Without outputs
    // the size stays at 3. Widening before the subtraction keeps 0 - 1 from wrapping.
    return AtLeastZero(int64_t{GetNumOutputs()} - 1) + 3;
}
uint32_t CMatrixWrapedPlugInInstance::GetWrapperCoefsOffset() const { return AtLeastZero(GetDSPReqRes().internalY); }
uint32_t CMatrixWrapedPlugInInstance::GetWrapperCoefsSize() const
{
    // Grows by one word for each input and output channel number written to the block: 2 inputs
    // and 1 output give 2 + 9 = 11. With neither it is 9.
    return AtLeastZero(int64_t{GetNumInputs()} + GetNumOutputs() - 1) + 9;
}

void* CMatrixWrapedPlugInInstance::GetWrapperUtilityFunc()
{
    void* function = nullptr;
    if (m_callback != nullptr)
        m_callback->GetNativeProcessFunction("WrapperUtilityFunc", &function);
    return function;
}

void CMatrixWrapedPlugInInstance::GrowProcessMemoryRequest(mv::ProcessMemory::SProcessMemoryRequest& request)
{
    // Word 0 of the request counts coefficients and word 1 states. Both must grow by the sizes
    // WriteWrapperBlocks later asks for, or its blocks would lie past the memory requested.
    request.Words[0] += GetWrapperCoefsSize();
    request.Words[1] += GetWrapperStatesSize();
}

int32_t CMatrixWrapedPlugInInstance::AllocateProcessMemory() { return CPlugInInstanceInfo::AllocateProcessMemory(); }

const mv::ProcessMemory::SProcessMemoryResult& CMatrixWrapedPlugInInstance::GetProcessMemoryResult() const
{
    // While the wrapper is in use, callers see the record whose states start at the wrapper's
    // block. Code here that needs the child's own states address must call the base class by name.
    return m_wrapper_in_use ? m_wrapper_result : CPlugInInstanceInfo::GetProcessMemoryResult();
}

// The child can run without the wrapper only if its channels form one consecutive run on each side
// and it needs no meters from the wrapper.
bool CMatrixWrapedPlugInInstance::NeedsWrapper() const
{
    if (m_own_meters)
        return true;
    // Channels 2, 3, 4 pass and 2, 4 fail. From the second channel on, a -1 ends the list and what
    // follows it is not looked at; an empty list passes.
    auto contiguous = [](uint32_t count, auto channelOf) {
        const int32_t c0 = count > 0 ? channelOf(0u) : -1;
        for (uint32_t i = 1; i < count; ++i) {
            const int32_t c = channelOf(i);
            if (c == -1)
                break;
            if (c != c0 + static_cast<int32_t>(i))
                return false;
        }
        return true;
    };
    return !contiguous(GetNumInputs(), [this](uint32_t i) { return GetInputChannel(i); }) ||
           !contiguous(GetNumOutputs(), [this](uint32_t i) { return GetOutputChannel(i); });
}

const SElementIOSummary* CMatrixWrapedPlugInInstance::GetWrappedSummary(int32_t* out)
{
    return CMatrixPlugInInstance::GetIOSummary(out);
}

const SElementIOSummary* CMatrixWrapedPlugInInstance::GetIOSummary(int32_t* out)
{
    // Cleared first, so that GetProcessMemoryResult gives the child's own record while its summary
    // is built.
    m_wrapper_in_use = 0;
    const SElementIOSummary* own = GetWrappedSummary(out);
    if (own == nullptr || !NeedsWrapper())
        return own;
    // Works on a copy, so the child's summary keeps its own function and channels. The caller
    // receives a pointer to this member, which the next wrapped call overwrites.
    m_wrapper_summary = *own;
    m_wrapper_result = CPlugInInstanceInfo::GetProcessMemoryResult();
    // The process side is given the wrapper's function here; the child's function travels in the
    // coefficient block instead.
    m_wrapper_summary.ProcessFunction = reinterpret_cast<uint64_t>(GetWrapperUtilityFunc());
    // The record's states start at the wrapper's block; its count shrinks
    // with it, so that the record names only the element's own words.
    const uint64_t skipped = std::min<uint64_t>(GetWrapperStatesOffset(), m_wrapper_result.Words[9]);
    m_wrapper_result.Words[7] += mv::ProcessCode::kWordSize * skipped;
    m_wrapper_result.Words[9] -= skipped;
    // The coefficient block carries the full channel numbers, so the summary no longer names the
    // child's first channels.
    m_wrapper_summary.FirstInputChannel = 0;
    m_wrapper_summary.FirstOutputChannel = 0;
    m_wrapper_in_use = 1;
    const intptr_t descriptor = WriteWrapperBlocks();
    // The caller has no place for a descriptor chain, so the blocks go over now.
    if (m_callback != nullptr && descriptor != 0) {
        // NotifyHost4 comes last for a descriptor; it is not touched afterwards.
        m_callback->NotifyHost0(descriptor);
        m_callback->NotifyHost4(descriptor);
    }
    return &m_wrapper_summary;
}

// Fills the wrapper's two blocks and joins their descriptors into one, which the caller hands
// over. The coefficients tell the wrapper which function to run and on which channels; the states
// hold two leading words and then the meter levels.
intptr_t CMatrixWrapedPlugInInstance::WriteWrapperBlocks()
{
    if (m_callback == nullptr)
        return 0;
    const uint64_t owner = GetProcessMemoryRequest().Owner;
    // Describes a range of words to the host and returns the descriptor it gives, or 0 if it gives
    // none. In the calls below, space 1 means coefficients and space 0 states.
    auto request = [&](int32_t space, int32_t second, int32_t third, uint32_t first, uint32_t count) {
        uint8_t record[kReqSize] = {};
        const auto buffer = reinterpret_cast<uint64_t>(this);
        std::memcpy(record + kReqSpace, &space, 4);
        std::memcpy(record + kReqSecond, &second, 4);
        std::memcpy(record + kReqThird, &third, 4);
        std::memcpy(record + kReqOwner, &owner, 8);
        std::memcpy(record + kReqBuffer, &buffer, 8);
        std::memcpy(record + kReqFirst, &first, 4);
        std::memcpy(record + kReqCount, &count, 4);
        void* descriptor = nullptr;
        m_callback->NotifyHost5(reinterpret_cast<intptr_t>(record), reinterpret_cast<intptr_t>(&descriptor));
        return reinterpret_cast<intptr_t>(descriptor);
    };
    // Moves the write position on by the bytes the writer reports, or by one word if it reports
    // none. A value that no longer fits as a whole word is dropped, so a short block is filled
    // only as far as it goes.
    auto writeInt = [this](int32_t value, uint8_t*& at, const uint8_t* end) {
        if (at + mv::ProcessCode::kWordSize > end)
            return;
        const int32_t n =
            m_integer_writer != nullptr ? m_integer_writer(value, at) : mv::ProcessCode::WriteInteger(value, at);
        at += n > 0 ? n : mv::ProcessCode::kWordSize;
    };

    const uint32_t coefsSize = GetWrapperCoefsSize();
    const intptr_t coefs =
        request(1, 0, 1, static_cast<uint32_t>(m_coefs_request.Offset) + GetWrapperCoefsOffset(), coefsSize);
    if (auto* at = static_cast<uint8_t*>(DescriptorAddress(coefs))) {
        // Ends at the smaller of the host's count and the wrapper's own size; the product is taken
        // in 64 bits so a large count cannot overflow.
        const uint8_t* end = at + uint64_t{std::min(DescriptorCount(coefs), coefsSize)} * mv::ProcessCode::kWordSize;
        const uint64_t function = reinterpret_cast<uint64_t>(LoadProcessFunction());
        // Taken from the base class on purpose: the wrapper is already marked in use, so the
        // overriding method would give the shifted address and not the child's.
        const uint64_t childStates = CPlugInInstanceInfo::GetProcessMemoryResult().Words[7];
        if (end - at >= 16) {
            std::memcpy(at, &function, 8);
            std::memcpy(at + 8, &childStates, 8);
            at += 16;
        }
        // Both lists stop at the first unconnected channel, so channels 4, 6, -1 give a count of 2
        // and the numbers 4 and 6.
        std::vector<int32_t> inputs, outputs;
        for (uint32_t i = 0; i < GetNumInputs(); ++i) {
            const int32_t c = GetInputChannel(i);
            if (c == -1)
                break;
            inputs.push_back(c);
        }
        for (uint32_t i = 0; i < GetNumOutputs(); ++i) {
            const int32_t c = GetOutputChannel(i);
            if (c == -1)
                break;
            outputs.push_back(c);
        }
        const auto nIn = static_cast<int32_t>(inputs.size());
        // The order is fixed: input count, inputs beyond the main ones, output count, meter flag,
        // then the input and output channel numbers. Three connected inputs with two main ones
        // write 3 and 1; fewer connected than main writes 0 for the second.
        writeInt(nIn, at, end);
        writeInt(std::max(nIn - static_cast<int32_t>(GetNumMainInputs()), 0), at, end);
        writeInt(static_cast<int32_t>(outputs.size()), at, end);
        writeInt(m_own_meters ? 1 : 0, at, end);
        for (int32_t c : inputs)
            writeInt(c, at, end);
        for (int32_t c : outputs)
            writeInt(c, at, end);
    }
    const intptr_t states = request(0, 0, 0, static_cast<uint32_t>(m_states_request.Offset) + GetWrapperStatesOffset(),
                                    GetWrapperStatesSize());
    if (auto* at = static_cast<uint8_t*>(DescriptorAddress(states))) {
        const uint8_t* end = at + uint64_t{DescriptorCount(states)} * mv::ProcessCode::kWordSize;
        // These two words must stay in front: RequestMeterStates skips exactly two to reach the
        // levels. The rest of the block starts at zero.
        writeInt(static_cast<int32_t>(mv::ProcessCode::kWrapperMagic), at, end);
        writeInt(static_cast<int32_t>(GetWrapperCoefsOffset()), at, end);
        while (at < end)
            writeInt(0, at, end);
    }
    return static_cast<intptr_t>(m_callback->QueryHost3(states, coefs));
}

// Requests just the level words of the wrapper's states, one per output. Gives 0 without a host or
// outputs, which callers must be ready for.
intptr_t CMatrixWrapedPlugInInstance::RequestMeterStates()
{
    if (m_callback == nullptr || m_output_count == 0)
        return 0;
    uint8_t record[kReqSize] = {};
    const int32_t space = 0, second = 2;
    const uint64_t owner = GetProcessMemoryRequest().Owner;
    const auto buffer = reinterpret_cast<uint64_t>(this);
    // Steps over the marker and the coefficient offset. With a states offset of 100 and a wrapper
    // offset of 10, the levels start at word 112.
    const uint32_t first = static_cast<uint32_t>(m_states_request.Offset) + GetWrapperStatesOffset() + 2;
    std::memcpy(record + kReqSpace, &space, 4);
    std::memcpy(record + kReqSecond, &second, 4);
    std::memcpy(record + kReqOwner, &owner, 8);
    std::memcpy(record + kReqBuffer, &buffer, 8);
    std::memcpy(record + kReqFirst, &first, 4);
    std::memcpy(record + kReqCount, &m_output_count, 4);
    void* descriptor = nullptr;
    m_callback->NotifyHost5(reinterpret_cast<intptr_t>(record), reinterpret_cast<intptr_t>(&descriptor));
    return reinterpret_cast<intptr_t>(descriptor);
}

void CMatrixWrapedPlugInInstance::ReleaseHeldDescriptor()
{
    if (m_held_meter_states == 0)
        return;
    // The second word is cleared before the host gets the descriptor back, just as it is before
    // ReadMetersSend uses it again.
    ClearSecondWord(m_held_meter_states);
    if (m_callback != nullptr)
        m_callback->NotifyHost4(m_held_meter_states);
    // Zeroing it makes a second call do nothing.
    m_held_meter_states = 0;
}

// Puts -1 in each level word before a read, so that a word nobody overwrites does not pass for an
// earlier level.
void CMatrixWrapedPlugInInstance::WriteNoLevels(intptr_t descriptor) const
{
    auto* at = static_cast<uint8_t*>(DescriptorAddress(descriptor));
    if (at == nullptr)
        return;
    const uint32_t count = std::min(DescriptorCount(descriptor), m_output_count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t n = m_real_writer != nullptr ? m_real_writer(-1.0, at) : mv::ProcessCode::WriteReal(-1.0, at);
        at += n > 0 ? n : mv::ProcessCode::kWordSize;
    }
}

// Takes the levels out of a returned block. Without a block the meters keep their previous levels.
void CMatrixWrapedPlugInInstance::ReadLevels(intptr_t descriptor)
{
    const auto* at = static_cast<const uint8_t*>(DescriptorAddress(descriptor));
    if (at == nullptr)
        return;
    // Never more than the host handed back, nor than there are meters.
    const uint32_t count = std::min<uint32_t>(DescriptorCount(descriptor), static_cast<uint32_t>(m_meters.size()));
    for (uint32_t i = 0; i < count; ++i) {
        double level = kLowestLevel;
        const int32_t n = m_real_reader != nullptr ? m_real_reader(at, &level) : mv::ProcessCode::ReadReal(at, &level);
        at += n > 0 ? n : mv::ProcessCode::kWordSize;
        // Written as a negated range test so that NaN, which fails both comparisons, also becomes
        // the lowest level. A level above the range goes to the lowest too, not to the highest.
        m_meters[i].level = !(level >= kLowestLevel && level <= kHighestLevel) ? kLowestLevel : level;
    }
}

void CMatrixWrapedPlugInInstance::UpdateWrapperMeters()
{
    // The first meter speaks for the whole block. Returning before the time is stored means that
    // the next update's fall covers the whole interval since the last one that ran.
    if (m_meters.empty() || m_meters[0].level < 0.0)
        return;
    const double now = TickCount();
    // The decay factor applies per millisecond, so the fall does not depend on how often this is
    // called: a factor of 0.99 would leave about 0.37 of the gap after 100 ms.
    const double decay = std::pow(m_meter_decay, now - m_last_meter_update);
    m_last_meter_update = now;
    for (SWrapperMeter& m : m_meters) {
        // Set anew from the current level at each update; exactly 1.0 does not count as over.
        m.over = m.level > 1.0 ? 1 : 0;
        m.level += 0.0000001;
        const double d = m.shown - m.level;
        // A rise shows at once, a fall closes only part of the gap: shown 1.0, level 0.5 and a
        // decay of 0.5 give 0.5 + 0.5 * 0.5 = 0.75. The lower limit keeps the factor above zero
        // after a long pause.
        m.shown = d > 0 ? m.level + d * std::max(decay, std::numeric_limits<double>::min()) : m.level;
    }
}

// Meter numbers run through the child's meters first and then the wrapper's: with 3 child meters,
// number 4 is entry 1 of the output map. The test for smaller numbers must come before the
// subtraction, which is unsigned.
CMatrixWrapedPlugInInstance::SWrapperMeter* CMatrixWrapedPlugInInstance::WrapperMeter(uint32_t meter)
{
    if (!m_own_meters || meter < m_child_meter_count || meter - m_child_meter_count >= m_output_map.size())
        return nullptr;
    // The converted index must name one of the element's meters.
    const uint32_t index = m_output_map[meter - m_child_meter_count];
    return index < m_meters.size() ? &m_meters[index] : nullptr;
}

int32_t CMatrixWrapedPlugInInstance::GetPluginInfoUInt32ByCode(uint32_t code, uint32_t& out, int64_t index)
{
    // Callers see one list holding both sets, so 3 child meters and 2 outputs are reported as 5.
    // Without meters of its own the wrapper leaves the answer to the child.
    if (code == MCFourCC("Metr").Code() && m_own_meters) {
        out = m_child_meter_count + m_output_count;
        return 0;
    }
    return CPlugInInstanceInfo::GetPluginInfoUInt32ByCode(code, out, index);
}

int32_t CMatrixWrapedPlugInInstance::MetersGetInfo(uint32_t meter, MorvaMeterInfo& info)
{
    if (!m_own_meters || meter < m_child_meter_count)
        return CPlugInInstanceInfo::MetersGetInfo(meter, info);
    if (WrapperMeter(meter) == nullptr)
        return kRefused;
    // WrapperMeter has already checked the number, so the map can be indexed directly.
    const uint32_t channel = m_output_map[meter - m_child_meter_count];
    info.m_kind = 1;
    // Carries the meter number, whereas the name below follows the converted channel: with 3 child
    // meters, number 5 on channel 2 is named "5".
    info.m_channel = meter;
    info.m_flags = 1;
    std::memset(info.m_name, 0, sizeof info.m_name);
    if (channel == 0)
        std::snprintf(info.m_name, sizeof info.m_name, "Left");
    else if (channel == 1)
        std::snprintf(info.m_name, sizeof info.m_name, "Right");
    else
        std::snprintf(info.m_name, sizeof info.m_name, "%u", meter);
    return 0;
}

int32_t CMatrixWrapedPlugInInstance::MetersGetValue(uint32_t meter, double* value, int32_t* clip)
{
    if (!m_own_meters || meter < m_child_meter_count)
        return CPlugInInstanceInfo::MetersGetValue(meter, value, clip);
    const SWrapperMeter* m = WrapperMeter(meter);
    if (m == nullptr)
        return kRefused;
    // Either pointer may be null when the caller wants only the other value.
    if (value != nullptr)
        *value = m->shown;
    if (clip != nullptr)
        *clip = m->over;
    return 0;
}

int32_t CMatrixWrapedPlugInInstance::MetersResetClip(uint32_t meter)
{
    if (!m_own_meters || meter < m_child_meter_count)
        return CPlugInInstanceInfo::MetersResetClip(meter);
    SWrapperMeter* m = WrapperMeter(meter);
    if (m == nullptr)
        return kRefused;
    // Lasts until the next update, which sets the flag again if the level is still above 1.0.
    m->over = 0;
    return 0;
}

// Reads the levels in a single call: request, prefill, exchange, read, give back. The result is
// the child's return code, whether or not the wrapper's levels could be fetched.
int32_t CMatrixWrapedPlugInInstance::MetersReadFromDSP()
{
    const int32_t rc = CPlugInInstanceInfo::MetersReadFromDSP();
    if (!m_own_meters || m_callback == nullptr)
        return rc;
    const intptr_t descriptor = RequestMeterStates();
    if (descriptor == 0)
        return rc;
    // Must come before NotifyHost0, or the prefill would not be in the block that is handed over.
    WriteNoLevels(descriptor);
    m_callback->NotifyHost0(descriptor);
    ReadLevels(descriptor);
    m_callback->NotifyHost4(descriptor);
    UpdateWrapperMeters();
    return rc;
}

// First half of the split read. The descriptor is kept for ReadMetersReceive and for later sends,
// and is replaced only when its count no longer matches the outputs.
void* CMatrixWrapedPlugInInstance::ReadMetersSend()
{
    if (m_own_meters && m_callback != nullptr) {
        if (m_held_meter_states != 0)
            ClearSecondWord(m_held_meter_states);
        if (m_held_meter_states == 0 || DescriptorCount(m_held_meter_states) != m_output_count) {
            if (m_held_meter_states != 0)
                m_callback->NotifyHost4(m_held_meter_states);
            m_held_meter_states = RequestMeterStates();
        }
        // Harmless if the request gave 0, as a zero descriptor has no block to write to.
        WriteNoLevels(m_held_meter_states);
    }
    void* child = CPlugInInstanceInfo::ReadMetersSend();
    if (m_callback == nullptr)
        return child;
    // Joins the wrapper's request with the child's, so the caller sends both together. Without a
    // host only the child's is returned.
    return reinterpret_cast<void*>(m_callback->QueryHost3(m_held_meter_states, reinterpret_cast<intptr_t>(child)));
}

void CMatrixWrapedPlugInInstance::ReadMetersReceive()
{
    if (m_own_meters && m_held_meter_states != 0) {
        // The descriptor stays held after the levels are read; the next send reuses it, and the
        // destructor gives it back.
        ClearSecondWord(m_held_meter_states);
        ReadLevels(m_held_meter_states);
        UpdateWrapperMeters();
    }
    CPlugInInstanceInfo::ReadMetersReceive();
}

// ---- NS wrapped matrix child ----

CNSMatrixWrapedPlugInInstance::~CNSMatrixWrapedPlugInInstance() = default;

void* CNSMatrixWrapedPlugInInstance::LoadProcessFunction() { return NSProcessCode::LoadProcessFunction(*this); }
void CNSMatrixWrapedPlugInInstance::AllocProcessMemory(int64_t, int64_t, int64_t)
{
    NSProcessCode::RunMemoryFunction(*this, true);
}
void CNSMatrixWrapedPlugInInstance::DeallocProcessMemory(int64_t, int64_t, int64_t)
{
    NSProcessCode::RunMemoryFunction(*this, false);
}

const SElementIOSummary* CNSMatrixWrapedPlugInInstance::GetIOSummary(int32_t* out)
{
    // Comes before the wrapped summary, which reads the process memory result and writes blocks at
    // offsets taken from the requests.
    AllocateProcessMemory();
    return CMatrixWrapedPlugInInstance::GetIOSummary(out);
}

// Replaces the lookup of a native function by the search in the NS process code; the wrapped
// GetIOSummary puts the result into the summary.
void* CNSMatrixWrapedPlugInInstance::GetWrapperUtilityFunc() { return NSProcessCode::LoadWrapperUtilityFunc(*this); }
