// The matrix utility element's type and instance, and the gain, copy, mixer and summer kinds.

#include "slots/CMatrixUtilityElement.h"

#include <algorithm>
#include <cstring>

#include "hosting/MCCallBackCommon.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

constexpr uint32_t kMaxSampleRate = 192000;
constexpr uint32_t kUtilCode = mv::MCFourCC("Util");

// Byte layout of the memory request record (56 bytes).
constexpr size_t kRecordSpace = 16, kRecordThird = 24, kRecordOwner = 32, kRecordBuffer = 40, kRecordFirst = 48,
                 kRecordCount = 52, kRecordSize = 56;

// Copies the bytes instead of storing through a cast pointer, so a field needs no alignment in the
// byte array. Callers name T explicitly because its size decides how many bytes of the record are
// written.
template <typename T>
void Put(uint8_t* at, T v)
{
    std::memcpy(at, &v, sizeof v);
}

// Limits a size worked out in 64 bits to what the signed 32-bit request fields hold: 6442450945
// becomes 2147483647 instead of wrapping to a small or negative count.
int32_t Clamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

}  // namespace

// ---- type ----

CMatrixUtilityFuncType::CMatrixUtilityFuncType() = default;
CMatrixUtilityFuncType::~CMatrixUtilityFuncType() = default;

void CMatrixUtilityFuncType::SetDisplayName(const mv::MCFixedStringBase& name) { m_display_name = name; }

// Answers the whole flag word after the change: with word 1, setting bit 3 gives 9. A bit of 64 or
// more changes nothing, since shifting a 64-bit value that far is undefined.
uint64_t CMatrixUtilityFuncType::SetFlag(uint32_t bit, bool on)
{
    if (bit < 64) {
        const uint64_t mask = uint64_t{1} << bit;
        m_flag_word = on ? (m_flag_word | mask) : (m_flag_word & ~mask);
    }
    return m_flag_word;
}

// A code of 0 keeps the component code already in place, and a null name becomes an empty one. The
// category is appended rather than set, so every call adds an entry.
void CMatrixUtilityFuncType::SetIdentity(int32_t variant, uint32_t code, const char* name, const MSRequest& request)
{
    m_info.m_manufacturer_code = kUtilCode;
    if (code != 0)
        m_info.m_component_code = code;
    const mv::MCFixedString<63> cut(name != nullptr ? name : "");
    m_info.SetPluginName(cut.c_str());
    m_variant = variant;
    m_extra_words = 4;
    SetRequest(request);
    m_categories.push_back(mv::PlugInCategory_type{16});
}

// Rewrites the type's request in place. Instances copy it in ReadChildFlags, so a change made here
// reaches an instance only when that runs again.
void CMatrixUtilityFuncType::SetRequest(const MSRequest& r)
{
    SDSPReqRes& q = m_request;
    q.internalX = r.states;
    q.internalY = r.coefs;
    q.internalP = 0;
    q.MaxSampleRate = kMaxSampleRate;
    q.NumInputs = r.inputs;
    q.NumSideChainInputs = 0;
    q.NumOutputs = r.outputs;
    q.FirstSideChainChannel = 0;
    // AppendExternBuffer adds to the list, so the count goes back to 0 first; otherwise each new
    // request would keep the scratch buffers of the one before.
    q.externalBuffersNum = 0;
    if (r.scratchWords > 0) {
        SExternBuffDesc scratch;
        scratch.MemSpace = MCFourCC("MEMX");
        scratch.Count = r.scratchWords;
        scratch.Flags = 5;
        scratch.lNumAccessesPerSample = 2;
        scratch.memAlign = 256;
        q.AppendExternBuffer(scratch);
    }
}

// Replaces the buffer list and leaves the state, coefficient and channel counts alone. Call it
// after SetRequest, which clears the list and puts back at most one scratch buffer.
void CMatrixUtilityFuncType::SetBuffers(std::initializer_list<MSBuffer> buffers)
{
    m_request.externalBuffersNum = 0;
    for (const MSBuffer& b : buffers) {
        SExternBuffDesc d;
        d.MemSpace = MCFourCC("MEMX");
        d.Count = b.words;
        d.Flags = 5;
        d.lNumAccessesPerSample = b.accesses;
        d.memAlign = b.align;
        m_request.AppendExternBuffer(d);
    }
}

// ---- instance ----

uint32_t CMatrixUtilityFuncInstance::TypeExtension() const
{
    // The cast gives null both for a missing type and for a type of another class, so either case
    // answers 0.
    const auto* type = dynamic_cast<const CMatrixUtilityFuncType*>(m_type);
    return type != nullptr ? type->GetExtension() : 0;
}

CMatrixUtilityFuncInstance::~CMatrixUtilityFuncInstance() = default;

// The function is looked up by the type's name, so the name given in SetIdentity must match the
// one the host knows. Null comes back without a host or a type, or when the host leaves the result
// untouched.
void* CMatrixUtilityFuncInstance::LoadProcessFunction()
{
    if (m_callback == nullptr || m_type == nullptr)
        return nullptr;
    bool netShell = false;
    m_callback->IsNetShell(&netShell);
    if (netShell)
        return nullptr;  // no network-shell process code in this build
    void* function = nullptr;
    m_callback->GetNativeProcessFunction(m_type->GetName().c_str(), &function);
    return function;
}

// Must run before AllocateProcessMemory, which sizes the coefficient image with the word size
// learned here. The arguments are not used; everything comes from the stored callback.
int32_t CMatrixUtilityFuncInstance::InitAlgToHardware(ExecCallBackType, int64_t, int32_t, void*)
{
    if (m_callback == nullptr)
        return 0;
    uint32_t wordSize = 0;
    // An answer of 0 keeps the word size already held, because the offsets and the image size are
    // multiplied by it.
    m_callback->QueryHost12(&wordSize);
    if (wordSize != 0)
        m_word_size = wordSize;
    // The order of the slots matters: the helpers below cast slot 0 to the real writer, slot 2 to
    // the integer writer and slot 4 to the real reader. A null slot selects their plain float or
    // integer fallback.
    m_callback->QueryHost7(&m_conversions[0]);
    m_callback->QueryHost13(&m_conversions[1]);
    m_callback->QueryHost8(&m_conversions[2]);
    m_callback->QueryHost20(&m_conversions[3]);
    m_callback->QueryHost9(&m_conversions[4]);
    m_callback->QueryHost14(&m_conversions[5]);
    m_callback->QueryHost10(&m_conversions[6]);
    m_callback->QueryHost21(&m_conversions[7]);
    return 0;
}

// Starts again from the type's request, which also drops any buffers an earlier allocation had put
// into the instance's copy. Must come before AllocateProcessMemory, which takes its sizes from
// that copy.
int32_t CMatrixUtilityFuncInstance::ReadChildFlags()
{
    if (m_type != nullptr)
        m_dsp_req_res = m_type->GetDSPResourcesReqForUpdate();
    m_states_request.Size = static_cast<uint32_t>(m_dsp_req_res.internalX);
    m_coefs_request.Size = static_cast<uint32_t>(m_dsp_req_res.internalY);
    m_third_request.Size = static_cast<uint32_t>(m_dsp_req_res.internalP);
    return 0;
}

// Asks the host for memory, then replaces the requested buffers with the granted ones and makes an
// empty coefficient image. The host's code is returned at the end; a failure does not cut the
// steps short.
int32_t CMatrixUtilityFuncInstance::AllocateProcessMemory()
{
    if (m_callback == nullptr)
        return 0;
    mv::ProcessMemory::SProcessMemoryRequest request;
    request.Owner = reinterpret_cast<uint64_t>(m_callback);
    // Coefficients go in word 0, states in word 1 and the sum of the external buffers in word 2. A
    // mixer with 14 coefficients and one buffer of 1024 words sends 14, 0, 1024, then 1 and 1024
    // for the separate sizes. With more than four buffers only the sum is sent.
    request.Words[0] = static_cast<uint64_t>(std::max(m_dsp_req_res.internalY, 0));
    request.Words[1] = static_cast<uint64_t>(std::max(m_dsp_req_res.internalX, 0));
    const uint32_t numExtern = m_dsp_req_res.NumExternBuffers();
    for (uint32_t i = 0; i < numExtern; ++i)
        request.Words[2] += static_cast<uint64_t>(std::max(m_dsp_req_res.externalBuffers[i].Count, 0));
    // The sizes of the buffers, so that each is placed on its own.
    if (numExtern <= 4) {
        request.Words[3] = numExtern;
        for (uint32_t i = 0; i < numExtern; ++i)
            request.Words[4 + i] = static_cast<uint64_t>(std::max(m_dsp_req_res.externalBuffers[i].Count, 0));
    }
    const mv::MCFixedString<63> name = m_type != nullptr ? m_type->GetName() : mv::MCFixedString<63>();
    name.CopyToBuffer(sizeof(request.Name), request.Name);
    SProcessMemoryResult result;
    const int32_t rc =
        m_callback->NotifyHost38(reinterpret_cast<intptr_t>(&request), reinterpret_cast<intptr_t>(&result));
    // Written after the call, so the kept record carries the type's name whatever the host left in
    // that field.
    name.CopyToBuffer(sizeof(result.Name), result.Name);
    // The count comes from the host and drives the loop below, so it is limited first.
    result.NumExternBuffers = std::min(result.NumExternBuffers, SDSPReqRes::kMaxExternBuffers);
    m_pm_result = result;
    m_memory_handle = request.Owner;
    // The granted descriptors carry the refCon and Offset that ZeroFirstExternalWord needs, so
    // they take the place of the requested ones.
    ClearExternalBuffers();
    for (uint32_t i = 0; i < result.NumExternBuffers; ++i)
        m_dsp_req_res.AppendExternBuffer(result.ExternBuffers[i]);
    m_states_request.Offset = 0;
    m_coefs_request.Offset = 0;
    // One host word per coefficient, all zero: 14 coefficients of 4 bytes make 56 bytes. Whatever
    // was written before is gone, so the coefficients must be written again after each allocation.
    m_image.assign(static_cast<size_t>(std::max(m_dsp_req_res.internalY, 0)) * m_word_size, 0);
    return rc;
}

// Under a network shell the memory is allocated here, before the coefficients are written, because
// the Put functions drop every word that does not fit the image.
const SElementIOSummary* CMatrixUtilityFuncInstance::GetIOSummary(int32_t* out)
{
    bool netShell = false;
    if (m_callback != nullptr)
        m_callback->IsNetShell(&netShell);
    if (netShell)
        AllocateProcessMemory();
    const SElementIOSummary* summary = CMemoryManagedElementInstance::GetIOSummary(out);
    // The block addresses the channels, not the record.
    m_io_summary.FirstInputChannel = 0;
    m_io_summary.FirstOutputChannel = 0;
    // The caller has no place for a descriptor, so the block goes over now.
    BUFFER_HEADER* descriptor = nullptr;
    // A virtual call, so the concrete kind writes its own block. It comes after the allocation and
    // the base summary.
    UpdateAlgBuf(&descriptor);
    HandOver(reinterpret_cast<intptr_t>(descriptor));
    return summary;
}

// Rebuilds the block from the current gains and channels and passes it on at once. Setters such as
// SetGain only store their value, so this or UpdateAlgBuf must follow for it to take effect.
int32_t CMatrixUtilityFuncInstance::UpdateAlg()
{
    BUFFER_HEADER* descriptor = nullptr;
    UpdateAlgBuf(&descriptor);
    if (m_callback != nullptr) {
        m_callback->NotifyHost0(reinterpret_cast<intptr_t>(descriptor));
        m_callback->NotifyHost4(reinterpret_cast<intptr_t>(descriptor));
    }
    return 0;
}

// Only builds the block: the descriptor goes to the caller, who has to pass it to the host. With a
// null out the words are still written, but the descriptor is lost to the caller.
int32_t CMatrixUtilityFuncInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    const intptr_t descriptor = WriteCoefficients(true);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

// The base has no coefficient block; a descriptor of 0 stands for nothing to send.
intptr_t CMatrixUtilityFuncInstance::WriteCoefficients(bool) { return 0; }

// Whole division: 6 inputs over 2 outputs give 3, and 7 over 2 also give 3, which leaves the last
// input in no group. No outputs give 0 instead of a division by zero.
uint32_t CMatrixUtilityFuncInstance::InputsPerOutput() const
{
    const uint32_t outputs = GetNumOutputs();
    return outputs != 0 ? GetNumInputs() / outputs : 0;
}

// The word index counts from the element's coefficient offset. With offset 0 and 4-byte words,
// word 5 lands on bytes 20 to 23. Only the image changes; SendWords carries it to the host.
void CMatrixUtilityFuncInstance::PutInteger(uint32_t word, int32_t value)
{
    if (m_coefs_request.Offset < 0)
        return;
    // A negative offset has been ruled out above, so the unsigned cast keeps its value, and the
    // 64-bit sum cannot wrap for a large word index.
    const uint64_t at = (uint64_t{static_cast<uint32_t>(m_coefs_request.Offset)} + word) * m_word_size;
    // A word that does not fit whole is dropped without notice. This also covers calls made before
    // the image exists, when its size is 0.
    if (at + m_word_size > m_image.size())
        return;
    if (auto writer = reinterpret_cast<int32_t (*)(int32_t, void*)>(m_conversions[2]))
        writer(value, m_image.data() + at);
    else
        std::memcpy(m_image.data() + at, &value, sizeof value);
}

// Word i receives smoothing to the power i + 1. For 0.5 the words 0 to 7 are 0.5, 0.25 and so on
// down to 0.00390625. Calling it overwrites the first 16 words of the block.
void CMatrixUtilityFuncInstance::PutSmoothingPowers(double smoothing)
{
    double power = 1.0;
    for (uint32_t i = 0; i < 8; ++i) {
        power *= smoothing;
        PutReal(i, power);
    }
    // power still holds the eighth power here, and the second eight words all repeat it.
    for (uint32_t i = 8; i < 16; ++i)
        PutReal(i, power);
}

// Follows the same offset and range rules as PutInteger. Without a host writer the value is
// narrowed to a 4-byte float.
void CMatrixUtilityFuncInstance::PutReal(uint32_t word, double value)
{
    if (m_coefs_request.Offset < 0)
        return;
    const uint64_t at = (uint64_t{static_cast<uint32_t>(m_coefs_request.Offset)} + word) * m_word_size;
    if (at + m_word_size > m_image.size())
        return;
    if (auto writer = reinterpret_cast<int32_t (*)(double, void*)>(m_conversions[0])) {
        writer(value, m_image.data() + at);
    } else {
        const float f = static_cast<float>(value);
        std::memcpy(m_image.data() + at, &f, sizeof f);
    }
}

// Fills a zeroed request record and lets the host answer with a descriptor. The result stays 0
// without a host or when the host sets none, so callers go through DescriptorWords, which accepts
// 0.
intptr_t CMatrixUtilityFuncInstance::RequestWords(int32_t space, int32_t second, int32_t third, int64_t buffer,
                                                  int32_t first, uint32_t count)
{
    if (m_callback == nullptr)
        return 0;
    uint8_t record[kRecordSize] = {};
    const auto owner = reinterpret_cast<int64_t>(m_callback);
    Put<int32_t>(record + kRecordSpace, space);
    Put<int32_t>(record + 20, second);
    Put<int32_t>(record + kRecordThird, third);
    Put<int64_t>(record + kRecordOwner, owner);
    Put<int64_t>(record + kRecordBuffer, buffer);
    Put<int32_t>(record + kRecordFirst, first);
    Put<uint32_t>(record + kRecordCount, count);
    intptr_t descriptor = 0;
    m_callback->NotifyHost5(reinterpret_cast<intptr_t>(record), reinterpret_cast<intptr_t>(&descriptor));
    return descriptor;
}

// Names the callback itself as the buffer, while external memory is requested with the buffer's
// own refCon. The offset is the one AllocateProcessMemory sets.
intptr_t CMatrixUtilityFuncInstance::RequestStates(uint32_t count, int32_t second)
{
    return RequestWords(0, second, 0, reinterpret_cast<int64_t>(m_callback), m_states_request.Offset, count);
}

// The descriptor begins with the address of its words; it is copied out by bytes, so the
// descriptor needs no particular alignment. The address itself may be null, which callers have to
// test.
uint8_t* CMatrixUtilityFuncInstance::DescriptorWords(intptr_t descriptor)
{
    if (descriptor == 0)
        return nullptr;
    uint8_t* address = nullptr;
    std::memcpy(&address, reinterpret_cast<const void*>(descriptor), sizeof address);
    return address;
}

// The granted count sits at the same byte offset as the count in the request record. It can differ
// from the number asked for, so writers must use this one.
uint32_t CMatrixUtilityFuncInstance::DescriptorCount(intptr_t descriptor)
{
    uint32_t count = 0;
    if (descriptor != 0)
        std::memcpy(&count, reinterpret_cast<const uint8_t*>(descriptor) + kRecordCount, sizeof count);
    return count;
}

// Lets the host join two descriptors into one. Either may be 0, as when ZeroFirstExternalWord has
// requested only one of its two spaces.
intptr_t CMatrixUtilityFuncInstance::Chain(intptr_t a, intptr_t b)
{
    return m_callback != nullptr ? static_cast<intptr_t>(m_callback->QueryHost3(a, b)) : 0;
}

// Makes the same two calls in the same order as UpdateAlg. A descriptor of 0 is passed on too, not
// filtered out.
void CMatrixUtilityFuncInstance::HandOver(intptr_t descriptor)
{
    if (m_callback != nullptr) {
        m_callback->NotifyHost0(descriptor);
        m_callback->NotifyHost4(descriptor);
    }
}

// Writes straight to the given address with no range check, so the caller must have made sure of
// the room. The result is the number of bytes written, which Step turns into a usable advance.
int32_t CMatrixUtilityFuncInstance::WriteRealAt(double value, uint8_t* at) const
{
    if (auto writer = reinterpret_cast<int32_t (*)(double, void*)>(m_conversions[0]))
        return writer(value, at);
    const float f = static_cast<float>(value);
    std::memcpy(at, &f, sizeof f);
    return 4;
}

int32_t CMatrixUtilityFuncInstance::WriteIntegerAt(int32_t value, uint8_t* at) const
{
    if (auto writer = reinterpret_cast<int32_t (*)(int32_t, void*)>(m_conversions[2]))
        return writer(value, at);
    std::memcpy(at, &value, sizeof value);
    return 4;
}

// The counterpart of WriteRealAt: it returns the bytes consumed and, without a host reader, takes
// the value from a 4-byte float.
int32_t CMatrixUtilityFuncInstance::ReadRealAt(const uint8_t* at, double& value) const
{
    if (auto reader = reinterpret_cast<int32_t (*)(const void*, double*)>(m_conversions[4]))
        return reader(at, &value);
    float f = 0.0f;
    std::memcpy(&f, at, sizeof f);
    value = f;
    return 4;
}

// A conversion function that answers a step of 0 or past the word would walk
// the buffer wrongly: such a step counts as one word.
uint32_t CMatrixUtilityFuncInstance::Step(int32_t bytes) const
{
    // With 4-byte words, an answer of 3 is kept, while 0, -1 and 8 all become 4.
    return bytes > 0 && static_cast<uint32_t>(bytes) <= m_word_size ? static_cast<uint32_t>(bytes) : m_word_size;
}

// Clears just the first word of the first buffer, and only builds the descriptors; the caller
// hands the result over. Needs the granted buffers, so it belongs after AllocateProcessMemory.
intptr_t CMatrixUtilityFuncInstance::ZeroFirstExternalWord()
{
    if (m_dsp_req_res.NumExternBuffers() == 0)
        return 0;
    const SExternBuffDesc& b = m_dsp_req_res.externalBuffers[0];
    const uint32_t space = b.MemSpace.Code();
    const uint32_t count = static_cast<uint32_t>(std::max(b.Count, 0));
    intptr_t x = 0, y = 0;
    // A MEML buffer passes both this test and the one below, so it is requested and cleared once
    // in each space. MEMX and MEMY take one branch each.
    if (space == MCFourCC("MEMX").Code() || space == MCFourCC("MEML").Code()) {
        x = RequestWords(100, 4, 0, b.refCon, b.Offset, count);
        if (uint8_t* words = DescriptorWords(x); words != nullptr && DescriptorCount(x) > 0)
            WriteRealAt(0.0, words);
    }
    if (space == MCFourCC("MEMY").Code() || space == MCFourCC("MEML").Code()) {
        y = RequestWords(500, 4, 0, b.refCon, b.Offset, count);
        if (uint8_t* words = DescriptorWords(y); words != nullptr && DescriptorCount(y) > 0)
            WriteRealAt(0.0, words);
    }
    return Chain(x, y);
}

// Requests room for count words at the coefficient offset and copies the image into it. Returns 0
// without asking the host when there is no host, no image or no valid offset.
intptr_t CMatrixUtilityFuncInstance::SendWords(uint32_t count)
{
    const int32_t first = m_coefs_request.Offset;
    if (m_callback == nullptr || m_image.empty() || first < 0)
        return 0;
    uint8_t record[kRecordSize] = {};
    const auto owner = reinterpret_cast<int64_t>(m_callback);
    Put<int32_t>(record + kRecordSpace, 1);
    Put<int32_t>(record + kRecordThird, 1);
    Put<int64_t>(record + kRecordOwner, owner);
    Put<int64_t>(record + kRecordBuffer, owner);
    Put<int32_t>(record + kRecordFirst, first);
    Put<uint32_t>(record + kRecordCount, count);
    intptr_t descriptor = 0;
    m_callback->NotifyHost5(reinterpret_cast<intptr_t>(record), reinterpret_cast<intptr_t>(&descriptor));
    if (descriptor == 0 || count == 0)
        return descriptor;
    void* address = nullptr;
    uint32_t granted = 0;
    std::memcpy(&address, reinterpret_cast<const void*>(descriptor), sizeof address);
    std::memcpy(&granted, reinterpret_cast<const uint8_t*>(descriptor) + kRecordCount, sizeof granted);
    const uint64_t from = uint64_t{static_cast<uint32_t>(first)} * m_word_size;
    if (address == nullptr || from >= m_image.size())
        return descriptor;
    // The descriptor's count may reach past the image: only what it holds goes.
    const uint64_t bytes = std::min<uint64_t>(uint64_t{granted} * m_word_size, m_image.size() - from);
    // The copy follows the granted count, not the requested one. With a 56-byte image, offset 0
    // and 20 granted words of 4 bytes, 56 bytes are copied, not 80.
    std::memcpy(address, m_image.data() + from, bytes);
    return descriptor;
}

// ---- gain ----

int32_t CMatrixGainType::InitComponentInfo(int32_t variant)
{
    const char* names[] = {"MatrixGain", "MatrixGainV", "MorvaSoundBufGain"};
    // A variant outside the table gets an empty name but keeps the gain code. The four
    // coefficients are the size for one channel, 3 * 1 + 1.
    SetIdentity(variant, MCFourCC("utGn"), variant >= 0 && variant <= 2 ? names[variant] : nullptr, {0, 4, 1, 1, 0});
    return 0;
}

// One word for the record count and three per channel, so 8 channels need 25. This has to match
// the layout in WriteGainCoefficients, because words past the image are dropped.
int32_t CMatrixGainType::RequestResources(uint32_t n)
{
    SetRequest({0, Clamp(3 * int64_t{n} + 1), Clamp(n), Clamp(n), 0});
    return 0;
}

CElementInstance* CMatrixGainType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateUtilityInstance<CMatrixGainInstance>(a1, a2);
}

int32_t CMatrixGainInstance::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    const int32_t rc = CMemoryManagedElementInstance::Init(type, a1, a2);
    // Follows the base Init, since the number of gains depends on the element's inputs. Each Init
    // puts all gains back to 1.0.
    m_gains.assign(GetNumInputs(), 1.0);
    return rc;
}

// Needed because this kind writes through WriteGainCoefficients; the base version would call the
// empty WriteCoefficients and send nothing.
int32_t CMatrixGainInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    const intptr_t descriptor = WriteGainCoefficients(true);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

// The index is the element's input, not the position in the sent block, which shifts when channels
// are unconnected.
void CMatrixGainInstance::SetGain(double gain, uint32_t index)
{
    if (index < m_gains.size())
        m_gains[index] = gain;
}

// Word 0 is the record count, followed by input, output and gain for each record. A channel with
// either side at -1 is left out and the rest close up: of three channels with the second
// unconnected, the records fill words 1 to 6, word 0 is 2 and 7 words are sent.
intptr_t CMatrixGainInstance::WriteGainCoefficients(bool send)
{
    uint32_t k = 0;
    for (uint32_t i = 0; i < m_gains.size(); ++i) {
        const int32_t in = GetInputChannel(i), out = GetOutputChannel(i);
        if (in == -1 || out == -1)
            continue;
        PutInteger(1 + 3 * k, in);
        PutInteger(2 + 3 * k, out);
        PutReal(3 + 3 * k, m_gains[i]);
        ++k;
    }
    // Written last because the number of connected channels is known only after the loop. Older
    // words may remain in the image beyond the last record; this count marks where the current
    // ones end.
    PutInteger(0, static_cast<int32_t>(k));
    return send ? SendWords(3 * k + 1) : 0;
}

// ---- copy ----

int32_t CMatrixCopyType::InitComponentInfo(int32_t variant)
{
    // Unlike the gain, the two named variants have different component codes. Any other variant
    // keeps the present code and gets an empty name.
    if (variant == 0)
        SetIdentity(variant, MCFourCC("utCP"), "MatrixCopy", {0, 3, 1, 1, 0});
    else if (variant == 2)
        SetIdentity(variant, MCFourCC("sbCP"), "MorvaSoundBufCopy", {0, 3, 1, 1, 0});
    else
        SetIdentity(variant, 0, nullptr, {0, 3, 1, 1, 0});
    return 0;
}

int32_t CMatrixCopyType::RequestResources(uint32_t n)
{
    // A count word and two words per channel: 8 channels need 17.
    SetRequest({0, Clamp(2 * int64_t{n} + 1), Clamp(n), Clamp(n), 0});
    return 0;
}

CElementInstance* CMatrixCopyType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateUtilityInstance<CMatrixCopyInstance>(a1, a2);
}

int32_t CMatrixCopyInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    const intptr_t descriptor = WriteCopyCoefficients(true);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

// Like the gain block but with pairs. Inputs 4 and 5 going to outputs 0 and 1 give the words 2, 4,
// 0, 5, 1. With send false only the image is updated.
intptr_t CMatrixCopyInstance::WriteCopyCoefficients(bool send)
{
    uint32_t k = 0;
    for (uint32_t i = 0; i < GetNumInputs(); ++i) {
        const int32_t in = GetInputChannel(i), out = GetOutputChannel(i);
        if (in == -1 || out == -1)
            continue;
        PutInteger(1 + 2 * k, in);
        PutInteger(2 + 2 * k, out);
        ++k;
    }
    PutInteger(0, static_cast<int32_t>(k));
    return send ? SendWords(2 * k + 1) : 0;
}

// ---- mixer ----

int32_t CMatrixMixerType::InitComponentInfo(int32_t variant)
{
    const char* names[] = {"MatrixMixer", "MatrixMixerV"};
    SetIdentity(variant, MCFourCC("utMx"), variant == 0 || variant == 1 ? names[variant] : nullptr, {0, 6, 1, 1, 1024});
    return 0;
}

int32_t CMatrixMixerType::RequestResources(uint32_t p, uint32_t o, uint32_t e)
{
    // Two words lead the block, and each output takes two more plus two per input: 4 inputs for
    // each of 2 outputs need 2 * 5 * 2 + 2 = 22 words. p counts inputs per output, so the element
    // has p * o inputs.
    SetRequest({0, Clamp(2 * (int64_t{p} + 1) * o + 2), Clamp(int64_t{p} * o), Clamp(o), Clamp(2 * int64_t{e})});
    return 0;
}

CElementInstance* CMatrixMixerType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateUtilityInstance<CMatrixMixerInstance>(a1, a2);
}

int32_t CMatrixMixerInstance::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    const int32_t rc = CMemoryManagedElementInstance::Init(type, a1, a2);
    m_master_gain = 1.0;
    // Fixed here for later writes, so the grouping of inputs does not follow a change in the
    // channel counts until the next Init.
    m_inputs_per_output = InputsPerOutput();
    m_gains.assign(GetNumInputs(), 1.0);
    return rc;
}

int32_t CMatrixMixerInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    const intptr_t descriptor = WriteCoefficients(true);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

// Records have varying length: input count, output channel, then input and gain pairs. With two
// inputs per output and one of the first output's inputs unconnected, the first record fills words
// 2 to 5 and the second 6 to 11, so 12 words are sent.
intptr_t CMatrixMixerInstance::WriteCoefficients(bool send)
{
    const uint32_t p = m_inputs_per_output;
    uint32_t records = 0;
    uint32_t w = 2;
    for (uint32_t q = 0; q < GetNumOutputs(); ++q) {
        const int32_t out = GetOutputChannel(q);
        // Skipping an output drops its whole input group too; w stays put, so the next record
        // takes its place.
        if (out == -1)
            continue;
        uint32_t m = 0;
        for (uint32_t j = 0; j < p; ++j) {
            // Inputs are grouped by output: with p = 2, output 1 owns inputs 2 and 3. The index
            // counts unconnected inputs as well, so each gain stays with its input.
            const uint32_t input = q * p + j;
            const int32_t in = GetInputChannel(input);
            if (in == -1)
                continue;
            PutInteger(w + 2 + 2 * m, in);
            PutReal(w + 3 + 2 * m, input < m_gains.size() ? m_gains[input] : 1.0);
            ++m;
        }
        // The record's head is filled in after its pairs, once m is known. An output with no
        // connected input still gets a record, with a count of 0.
        PutInteger(w, static_cast<int32_t>(m));
        PutInteger(w + 1, out);
        w += 2 + 2 * m;
        ++records;
    }
    PutInteger(0, static_cast<int32_t>(records));
    PutReal(1, m_master_gain);
    return send ? SendWords(w) : 0;
}

// ---- summer ----

int32_t CMatrixSummerType::InitComponentInfo(int32_t variant)
{
    // Five coefficients are the size for one input and one output, (1 + 3) * 1 + 1.
    const MSRequest request{0, 5, 1, 1, 1024};
    if (variant == 0)
        SetIdentity(variant, MCFourCC("utSm"), "MatrixSummer", request);
    else if (variant == 1)
        SetIdentity(variant, MCFourCC("utSm"), "MatrixSummerV", request);
    else if (variant == 2)
        SetIdentity(variant, MCFourCC("sbSm"), "MorvaSoundBuffSummer", request);
    else
        SetIdentity(variant, 0, nullptr, request);
    return 0;
}

int32_t CMatrixSummerType::RequestResources(uint32_t p, uint32_t o, uint32_t e)
{
    // Each output needs three words plus one per input, and the block one count word: 4 inputs for
    // each of 2 outputs need 7 * 2 + 1 = 15.
    SetRequest({0, Clamp((int64_t{p} + 3) * o + 1), Clamp(int64_t{p} * o), Clamp(o), Clamp(2 * int64_t{e})});
    return 0;
}

CElementInstance* CMatrixSummerType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateUtilityInstance<CMatrixSummerInstance>(a1, a2);
}

int32_t CMatrixSummerInstance::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    const int32_t rc = CMemoryManagedElementInstance::Init(type, a1, a2);
    m_inputs_per_output = InputsPerOutput();
    // One gain per output, where the mixer keeps one per input. The size set here also decides how
    // many records are written and how many values SetGain reads.
    m_output_gains.assign(GetNumOutputs(), 1.0);
    return rc;
}

int32_t CMatrixSummerInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    const intptr_t descriptor = WriteGainCoefficients(true);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

// Reads one double per output, so the caller's array must be at least that long. Null leaves the
// gains as they are.
void CMatrixSummerInstance::SetGain(const double* gains)
{
    if (gains != nullptr)
        std::copy(gains, gains + m_output_gains.size(), m_output_gains.begin());
}

// A record is input count, output channel, gain, then the input channels. With two connected
// inputs on each of two outputs, the records start at words 1 and 6 and 11 words are sent, the
// full size that RequestResources asks for.
intptr_t CMatrixSummerInstance::WriteGainCoefficients(bool send)
{
    const uint32_t p = m_inputs_per_output;
    uint32_t records = 0;
    uint32_t w = 1;
    for (uint32_t q = 0; q < m_output_gains.size(); ++q) {
        const int32_t out = GetOutputChannel(q);
        if (out == -1)
            continue;
        uint32_t m = 0;
        // m advances only for a connected input, so the listed channels stay adjacent and m ends
        // as the count stored below.
        for (uint32_t j = 0; j < p; ++j)
            if (const int32_t in = GetInputChannel(q * p + j); in != -1)
                PutInteger(w + 3 + m++, in);
        PutInteger(w, static_cast<int32_t>(m));
        PutInteger(w + 1, out);
        PutReal(w + 2, m_output_gains[q]);
        w += 3 + m;
        ++records;
    }
    PutInteger(0, static_cast<int32_t>(records));
    return send ? SendWords(w) : 0;
}
