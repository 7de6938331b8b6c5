// The process side of one instance: the memory it places for its owners,
// the descriptors and transfers of their words, and the chain it builds from
// the algorithm's records and runs block by block on the process thread.
#include "platform/morvalib/ProcessCode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "framework/MCResultCodes.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/ProcessWrapper.h"

namespace mvMorvaV14_0_83_84::ProcessCode {

namespace {

template <typename T>
T Get(const uint8_t* at) noexcept
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <typename T>
void Put(uint8_t* at, T v) noexcept
{
    std::memcpy(at, &v, sizeof v);
}

// Words the main thread writes while the process thread may read them: one
// word at a time, so that a reader sees either the old or the new word.
void StoreWords(uint32_t* to, const uint32_t* from, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        std::atomic_ref<uint32_t>(to[i]).store(from[i], std::memory_order_relaxed);
}

void LoadWords(uint32_t* to, const uint32_t* from, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        to[i] = std::atomic_ref<uint32_t>(const_cast<uint32_t&>(from[i])).load(std::memory_order_relaxed);
}

// A read-back: the descriptor gets what the process code holds, and the
// process code what the element left in the descriptor (-1: no fresh value).
void ExchangeWords(uint32_t* staging, uint32_t* words, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        staging[i] = std::atomic_ref<uint32_t>(words[i]).exchange(staging[i], std::memory_order_relaxed);
}

// How an entry of a chain uses one channel before the whole of it has been
// written: not at all, by writing every frame of it first, or in some way
// that may read it.
enum class EChannelUse { kNone, kWritesWhole, kMayRead };

uint32_t LoadWord(const uint32_t* w) noexcept
{
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(*w)).load(std::memory_order_relaxed);
}

// A summer's records (k, k x (m, out, gain, m x in)) read as the summer
// reads them: the first record naming `channel` decides.
EChannelUse SummerUse(const MSProcessCall& call, uint32_t channel) noexcept
{
    const uint32_t* w = call.coefs;
    const uint32_t n = call.numCoefs;
    if (w == nullptr || n < 1)
        return EChannelUse::kNone;
    uint32_t at = 1;
    for (auto k = static_cast<int32_t>(w[0]); k > 0 && n - at >= 3; --k) {
        const auto m = static_cast<int32_t>(w[at]);
        const uint32_t out = w[at + 1];
        at += 3;
        if (m < 0 || n - at < static_cast<uint32_t>(m))
            return EChannelUse::kNone;
        for (int32_t j = 0; j < m; ++j)
            if (w[at + static_cast<uint32_t>(j)] == channel)
                return EChannelUse::kMayRead;
        at += static_cast<uint32_t>(m);
        if (out == channel)
            return EChannelUse::kWritesWhole;
    }
    return EChannelUse::kNone;
}

// A wrapper decoded when the chain was built: the channels it lists; a
// wrapper that would not run touches none.
EChannelUse PlanUse(const MSWrapperPlan* plan, uint32_t channel) noexcept
{
    if (plan == nullptr)
        return EChannelUse::kNone;
    for (uint32_t i = 0; i < plan->numChannels; ++i)
        if (plan->channelIndex[i] == channel)
            return EChannelUse::kMayRead;
    return EChannelUse::kNone;
}

// Any other function: the channels its record hands it, and every channel
// one of its coefficient words could name.
EChannelUse AnyUse(const MSProcessCall& call, uint32_t channel) noexcept
{
    auto within = [&](uint64_t first, uint64_t count) { return channel >= first && channel - first < count; };
    if (within(call.firstInput, uint64_t{call.numInputs} + call.numSideChainInputs) ||
        within(call.firstOutput, call.numOutputs))
        return EChannelUse::kMayRead;
    for (uint32_t i = 0; i < call.numCoefs; ++i)
        if (call.coefs[i] == channel)
            return EChannelUse::kMayRead;
    return EChannelUse::kNone;
}

}  // namespace

struct MCProcessSide::MSOwnerMemory {
    std::vector<uint32_t> coefs;   // Y
    std::vector<uint32_t> states;  // X
    std::vector<uint32_t> external;
};

// The 56 bytes an element reads come first, so the descriptor's address is
// the address of its bytes.
struct MCProcessSide::MSDescriptor {
    uint8_t bytes[MSRecordLayout::kDescSize] = {};
    std::vector<uint32_t> staging;
    uint64_t owner = 0;
    int32_t space = 0;
    int32_t direction = 0;
    uint32_t first = 0;
    MSDescriptor* next = nullptr;
};

struct MCProcessSide::MSChain {
    using MSEntry = MSChainEntry;
    std::vector<MSEntry> entries;
    // The entries' coefficient words as they were when the chain was built.
    std::vector<uint32_t> coefs;
    // The memory the entries' states and external buffers lie in.
    std::vector<std::shared_ptr<MSOwnerMemory>> owners;
    // The chain's own channels, each 64-byte aligned.
    std::vector<float> samples;
    std::vector<float*> ownChannels;
    // What the entries are handed: the own channels, but for the chainer
    // outputs that a block writes straight into the host's buffers.
    std::vector<float*> channels;
    uint32_t numInputs = 0;
    uint32_t numOutputs = 0;
    uint32_t busLength = 0;

    // Per chainer output: 1 when the first entry that uses it is a summer
    // that writes every frame of it before anything reads it, so a block
    // need not pass the input through to it first.
    std::vector<uint8_t> outputWrittenFirst;
    // The wrappers whose channel lists that rests on, with their first two
    // state words as they were; a block where either has changed passes
    // every input through.
    struct MSWrapperSeen {
        uint32_t* states;
        uint32_t magic;
        uint32_t offset;
    };
    std::vector<MSWrapperSeen> wrappersSeen;
    std::vector<MSWrapperPlan> plans;
    std::vector<float*> planChannels;
    // Per chainer input: 1 when no entry uses it, so only the pass-through
    // reads it and a block can take it from the host's buffer.
    std::vector<uint8_t> inputOnlyPassed;
    // Per chainer output, written by the process thread only: 1 while the
    // block writes it in the host's buffer.
    std::vector<uint8_t> outputInHost;

    // The buses a block clears: every bus that a record's channels or a
    // coefficient word of a record could name since the chain was built (a
    // word of that value that means something else only costs a clear). A
    // bus never named was never written and is still silent. Bits only ever
    // get set, by the main thread, before the words that name the bus are
    // stored; the process thread reads them at the start of each block.
    static constexpr uint32_t kMaskWords = kMaxChannels / 64;
    std::atomic<uint64_t> busesNamed[kMaskWords] = {};

    void MarkBus(uint64_t channel) noexcept
    {
        const uint64_t firstBus = uint64_t{numInputs} + numOutputs;
        if (channel >= firstBus && channel < channels.size())
            busesNamed[channel / 64].fetch_or(uint64_t{1} << (channel % 64), std::memory_order_release);
    }
    void MarkBusesNamed(const uint32_t* words, size_t count) noexcept
    {
        for (size_t i = 0; i < count; ++i)
            MarkBus(words[i]);
    }
    void MarkBuses(uint64_t first, uint64_t count) noexcept
    {
        for (uint64_t c = first; c < first + count && c < channels.size(); ++c)
            MarkBus(c);
    }
};

MCProcessSide::MCProcessSide(uint32_t numInputs, uint32_t numOutputs)
    : m_default_inputs(std::min(numInputs, kMaxChannels / 2)), m_default_outputs(std::min(numOutputs, kMaxChannels / 2))
{
    std::lock_guard lock(m_mutex);
    Rebuild();
}

MCProcessSide::~MCProcessSide()
{
    delete m_current.exchange(nullptr);
    // A chain the process thread never left stays, with the memory it names
    // (each chain holds its owners' memory).
    (void)FreeLeftChains();
    for (MSDescriptor* d : m_descriptors)
        delete d;
}

bool MCProcessSide::AnswerSelector(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3, int32_t& result) noexcept
{
    try {
        std::lock_guard lock(m_mutex);
        result = 0;
        switch (selector) {
        case kSelectorTransfer: Transfer(a1); return true;
        case kSelectorChainDescriptors: {
            const intptr_t chained = ChainDescriptors(a1, a2);
            if (a3 != 0)
                Put<int64_t>(reinterpret_cast<uint8_t*>(a3), chained);
            return true;
        }
        case kSelectorEndTransfer: EndTransfer(a1); return true;
        case kSelectorWordSize:
            if (a3 != 0)
                Put<uint32_t>(reinterpret_cast<uint8_t*>(a3), kWordSize);
            return true;
        case 7:
        case 13:
        case 8:
        case 20:
        case 9:
        case 14:
        case 10:
        case 21: {
            void* f = nullptr;
            switch (selector) {
            case 7: f = reinterpret_cast<void*>(&WriteReal); break;
            case 13: f = reinterpret_cast<void*>(&WriteFloat); break;
            case 8: f = reinterpret_cast<void*>(&WriteInteger); break;
            case 20: f = reinterpret_cast<void*>(&WriteUnsigned); break;
            case 9: f = reinterpret_cast<void*>(&ReadReal); break;
            case 14: f = reinterpret_cast<void*>(&ReadFloat); break;
            case 10: f = reinterpret_cast<void*>(&ReadInteger); break;
            default: f = reinterpret_cast<void*>(&ReadUnsigned); break;
            }
            if (a3 != 0)
                Put<void*>(reinterpret_cast<uint8_t*>(a3), f);
            return true;
        }
        case kSelectorReserveMemory:
            result = a1 != 0 && a3 != 0
                         ? ReserveMemory(reinterpret_cast<const uint8_t*>(a1), reinterpret_cast<uint8_t*>(a3))
                         : -1;
            return true;
        case kSelectorReleaseMemory: result = ReleaseMemory(static_cast<uint64_t>(a1)); return true;
        case kSelectorDescriptor:
            result = MakeDescriptor(static_cast<uint64_t>(a1), reinterpret_cast<const uint8_t*>(a2),
                                    reinterpret_cast<void**>(a3));
            return true;
        case kSelectorAllocFunction:
        case kSelectorDeallocFunction: result = RunNSMemoryFunction(static_cast<uint64_t>(a1), a2); return true;
        case kSelectorSendDataBlock: {
            const auto* code = reinterpret_cast<const Utils::MCStMemObj*>(a1);
            const void* f = FindNSFunction(code != nullptr ? code->Data() : nullptr,
                                           code != nullptr ? static_cast<size_t>(code->Size()) : 0,
                                           reinterpret_cast<const char*>(a2));
            if (a3 != 0)
                Put<int64_t>(reinterpret_cast<uint8_t*>(a3), reinterpret_cast<int64_t>(f));
            return true;
        }
        case kSelectorProcessorType:
        case kSelectorOSType:
            // The process side runs the code of the types asked for: the
            // caller's values stand, and it learns that they were answered.
            if (a2 != 0)
                Put<int32_t>(reinterpret_cast<uint8_t*>(a2), 1);
            return true;
        case kSelectorNSLoadMode:
            if (a2 != 0)
                Put<int32_t>(reinterpret_cast<uint8_t*>(a2), kNSLoadModeCodeBlock);
            return true;
        case kSelectorProcessBuffers:
            if (!ReceiveBuffers(reinterpret_cast<const MPAPI_PROCESS_MEMORY::BUFFER_HEADER*>(a1)))
                result = kProcessThreadHeld;
            return true;
        default: return false;
        }
    } catch (...) {
        result = -1;
        return true;
    }
}

int32_t MCProcessSide::ReserveMemory(const uint8_t* request, uint8_t* result)
{
    const uint64_t owner = Get<uint64_t>(request + MSRecordLayout::kRequestOwner);
    uint64_t words[3];
    for (int i = 0; i < 3; ++i)
        words[i] = Get<uint64_t>(request + MSRecordLayout::kRequestWords + 8 * i);
    if (owner == 0 || words[0] > kMaxOwnerWords || words[1] > kMaxOwnerWords || words[2] > kMaxOwnerWords)
        return -1;
    // An owner asking again for the sizes it holds keeps its words (an NS
    // element reserves before each summary).
    auto held = m_owners.find(owner);
    const bool same = held != m_owners.end() && held->second->coefs.size() == words[0] &&
                      held->second->states.size() == words[1] && held->second->external.size() == words[2];
    std::shared_ptr<MSOwnerMemory> memory = same ? std::move(held->second) : std::make_shared<MSOwnerMemory>();
    if (!same) {
        memory->coefs.assign(words[0], 0u);
        memory->states.assign(words[1], 0u);
        memory->external.assign(words[2], 0u);
    }
    uint64_t out[10] = {};
    out[4] = owner;
    out[5] = reinterpret_cast<uint64_t>(memory->coefs.data());
    out[6] = words[0];
    out[7] = reinterpret_cast<uint64_t>(memory->states.data());
    out[9] = words[1];
    std::memcpy(result, out, sizeof out);
    Put<uint64_t>(result + MSRecordLayout::kResultHandle, owner);
    // The external words are placed one buffer after another; a list of sizes
    // that does not add up to the total is taken as one buffer.
    uint64_t sizes[MSRecordLayout::kMaxExternSizes] = {words[2]};
    uint32_t numExtern = words[2] > 0 ? 1 : 0;
    const uint64_t listed = Get<uint64_t>(request + MSRecordLayout::kRequestWords + 8 * 3);
    if (words[2] > 0 && listed >= 1 && listed <= MSRecordLayout::kMaxExternSizes) {
        uint64_t sum = 0;
        bool fits = true;
        uint64_t listedSizes[MSRecordLayout::kMaxExternSizes] = {};
        for (uint64_t i = 0; i < listed; ++i) {
            listedSizes[i] = Get<uint64_t>(request + MSRecordLayout::kRequestWords + 8 * (4 + i));
            fits = fits && listedSizes[i] <= words[2];
            sum += fits ? listedSizes[i] : 0;
        }
        if (fits && sum == words[2]) {
            numExtern = static_cast<uint32_t>(listed);
            std::copy(listedSizes, listedSizes + listed, sizes);
        }
    }
    Put<uint32_t>(result + MSRecordLayout::kResultNumExtern, numExtern);
    uint64_t placement = 0;
    for (uint32_t i = 0; i < numExtern; ++i) {
        uint8_t* e = result + MSRecordLayout::kResultExtern + i * MSRecordLayout::kExternSize;
        std::memset(e, 0, MSRecordLayout::kExternSize);
        Put<uint32_t>(e + 0, 0x4D454D58u);  // 'MEMX'
        Put<int32_t>(e + 4, static_cast<int32_t>(sizes[i]));
        Put<int32_t>(e + 8, 5);
        Put<int32_t>(e + 12, static_cast<int32_t>(placement));
        Put<int64_t>(e + 16, static_cast<int64_t>(owner));
        placement += sizes[i];
    }
    std::shared_ptr<MSOwnerMemory> old;
    auto found = m_owners.find(owner);
    if (found != m_owners.end())
        old = std::move(found->second);
    m_owners[owner] = std::move(memory);
    // old is null when the words were kept; else the records that named the
    // old memory are refused until sent again (a chain still in use keeps it).
    if (old != nullptr)
        Rebuild();
    return 0;
}

int32_t MCProcessSide::RunNSMemoryFunction(uint64_t owner, intptr_t function)
{
    auto found = m_owners.find(owner);
    if (found == m_owners.end() || function == 0)
        return -1;
    // Only the memory functions of the NS programs here are run.
    const NSMemoryFunction memory = FindNSMemoryFunction(function);
    if (memory == nullptr)
        return -1;
    MSOwnerMemory& m = *found->second;
    memory(m.coefs.data(), static_cast<uint32_t>(m.coefs.size()), m.states.data(),
           static_cast<uint32_t>(m.states.size()));
    ++m_stats.nsMemoryCalls;
    // The function may have written coefficients (and named buses): the
    // process thread gets them in a new image.
    Rebuild();
    return 0;
}

int32_t MCProcessSide::ReleaseMemory(uint64_t owner)
{
    auto found = m_owners.find(owner);
    if (found == m_owners.end())
        return -1;
    m_owners.erase(found);
    Rebuild();
    return 0;
}

int32_t MCProcessSide::MakeDescriptor(uint64_t owner, const uint8_t* record, void** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (record == nullptr)
        return -1;
    auto found = m_owners.find(owner);
    if (found == m_owners.end())
        return -1;
    const int32_t space = Get<int32_t>(record + MSRecordLayout::kDescSpace);
    const uint32_t first = Get<uint32_t>(record + MSRecordLayout::kDescFirst);
    const uint32_t count = Get<uint32_t>(record + MSRecordLayout::kDescCount);
    const std::vector<uint32_t>* words = nullptr;
    switch (space) {
    case 0: words = &found->second->states; break;
    case 1: words = &found->second->coefs; break;
    case 100:
    case 500: words = &found->second->external; break;
    default: return -1;
    }
    if (count == 0 || uint64_t{first} + count > words->size())
        return -1;
    auto d = std::make_unique<MSDescriptor>();
    std::memcpy(d->bytes, record, MSRecordLayout::kDescSize);
    d->staging.assign(count, 0u);
    d->owner = owner;
    d->space = space;
    d->direction = Get<int32_t>(record + MSRecordLayout::kDescDirection);
    d->first = first;
    Put<uint64_t>(d->bytes, reinterpret_cast<uint64_t>(d->staging.data()));
    // The read-back form starts out holding what the process code holds.
    if (d->direction == 2)
        LoadWords(d->staging.data(), words->data() + first, count);
    *out = d.get();
    m_descriptors.insert(d.release());
    return 0;
}

MCProcessSide::MSDescriptor* MCProcessSide::LiveDescriptor(intptr_t address) const
{
    auto* d = reinterpret_cast<MSDescriptor*>(address);
    return address != 0 && m_descriptors.count(d) != 0 ? d : nullptr;
}

void MCProcessSide::Transfer(intptr_t chain)
{
    bool coefsChanged = false;
    for (MSDescriptor* d = LiveDescriptor(chain); d != nullptr; d = d->next) {
        auto found = m_owners.find(d->owner);
        if (found == m_owners.end())
            continue;
        std::vector<uint32_t>& words = d->space == 0   ? found->second->states
                                       : d->space == 1 ? found->second->coefs
                                                       : found->second->external;
        const size_t count = d->staging.size();
        if (uint64_t{d->first} + count > words.size())
            continue;
        if (d->space == 1) {
            // Only the main thread reads the owners' coefficient words: the
            // process thread runs on the image its chain was built with.
            if (d->direction == 2)
                std::copy_n(words.data() + d->first, count, d->staging.data());
            else {
                std::copy_n(d->staging.data(), count, words.data() + d->first);
                coefsChanged = true;
            }
        } else if (d->direction == 2) {
            ExchangeWords(d->staging.data(), words.data() + d->first, count);
        } else {
            StoreWords(words.data() + d->first, d->staging.data(), count);
        }
    }
    // The whole transfer reaches the process thread at once.
    if (coefsChanged)
        Rebuild();
}

void MCProcessSide::EndTransfer(intptr_t chain)
{
    MSDescriptor* d = LiveDescriptor(chain);
    while (d != nullptr) {
        MSDescriptor* next = d->next;
        m_descriptors.erase(d);
        delete d;
        d = next != nullptr && m_descriptors.count(next) != 0 ? next : nullptr;
    }
}

intptr_t MCProcessSide::ChainDescriptors(intptr_t a, intptr_t b)
{
    MSDescriptor* first = LiveDescriptor(a);
    MSDescriptor* second = LiveDescriptor(b);
    if (first == nullptr)
        return reinterpret_cast<intptr_t>(second);
    if (second == nullptr)
        return reinterpret_cast<intptr_t>(first);
    MSDescriptor* last = first;
    for (;;) {
        if (last == second)
            return reinterpret_cast<intptr_t>(first);  // already chained: joining again would loop
        if (last->next == nullptr)
            break;
        last = last->next;
    }
    for (MSDescriptor* d = second; d != nullptr; d = d->next)
        if (d == first)
            return reinterpret_cast<intptr_t>(first);
    last->next = second;
    return reinterpret_cast<intptr_t>(first);
}

bool MCProcessSide::ReceiveBuffers(const MPAPI_PROCESS_MEMORY::BUFFER_HEADER* chain)
{
    constexpr uint32_t kMaxChainerCoefs = 4096;
    bool changed = false;
    size_t seen = 0;
    for (const auto* b = chain; b != nullptr && seen < 4096; b = b->m_next, ++seen) {
        const uint8_t* data = b->GetData();
        if (b->m_kind == 100) {
            const size_t bytes = b->GetByteSize() / MSRecordLayout::kRecordSize * MSRecordLayout::kRecordSize;
            m_records.assign(data, data + bytes);
            changed = true;
        } else if (b->m_kind == 101) {
            const uint32_t count = std::min<uint32_t>(b->m_count, kMaxChannels * 4);
            m_record_shifts.assign(count, 0u);
            std::memcpy(m_record_shifts.data(), data, size_t{count} * kWordSize);
            changed = true;
        } else if (b->m_kind == 1 && b->m_memory_type == 1) {
            if (uint64_t{b->m_offset} + b->m_count > kMaxChainerCoefs)
                continue;
            if (m_chainer_coefs.size() < b->m_offset + b->m_count)
                m_chainer_coefs.resize(b->m_offset + b->m_count, 0u);
            std::memcpy(m_chainer_coefs.data() + b->m_offset, data, b->GetByteSize());
            changed = true;
        }
    }
    return changed ? Rebuild() : FreeLeftChains();
}

bool MCProcessSide::Rebuild()
{
    auto chain = std::make_unique<MSChain>();
    // Routing coefficients: [1] bus length, [2] inputs, [3] outputs, [4] buses.
    auto coef = [&](size_t i) { return i < m_chainer_coefs.size() ? m_chainer_coefs[i] : 0u; };
    uint32_t numIn = m_default_inputs, numOut = m_default_outputs, numBuses = 0, busLength = 512;
    if (coef(1) > 0 && coef(1) <= kMaxBusLength && uint64_t{coef(2)} + coef(3) + coef(4) <= kMaxChannels) {
        busLength = coef(1);
        numIn = coef(2);
        numOut = coef(3);
        numBuses = coef(4);
    }
    const uint32_t total = numIn + numOut + numBuses;
    chain->numInputs = numIn;
    chain->numOutputs = numOut;
    chain->busLength = busLength;
    constexpr size_t kAlign = 64 / sizeof(float);
    const size_t stride = (size_t{busLength} + kAlign - 1) / kAlign * kAlign;
    chain->samples.assign(size_t{total} * stride + kAlign, 0.0f);
    float* base = chain->samples.data();
    base += (kAlign - reinterpret_cast<uintptr_t>(base) / sizeof(float) % kAlign) % kAlign;
    chain->ownChannels.resize(total);
    for (uint32_t c = 0; c < total; ++c)
        chain->ownChannels[c] = base + size_t{c} * stride;
    chain->channels = chain->ownChannels;
    chain->outputInHost.assign(numOut, 0);

    uint32_t refused = 0;
    auto inside = [](uint64_t address, uint64_t count, std::vector<uint32_t>& words, uint32_t*& at, uint32_t& n) {
        const auto begin = reinterpret_cast<uint64_t>(words.data());
        const uint64_t end = begin + uint64_t{words.size()} * kWordSize;
        if (count == 0) {
            at = nullptr;
            n = 0;
            return true;
        }
        if (address < begin || address > end || (address - begin) % kWordSize != 0 ||
            count > (end - address) / kWordSize)
            return false;
        at = words.data() + (address - begin) / kWordSize;
        n = static_cast<uint32_t>(count);
        return true;
    };
    // The coefficient words of each entry, copied into the chain's image below.
    struct MSImagePart {
        size_t entry;
        const uint32_t* from;
        uint32_t count;
    };
    std::vector<MSImagePart> image;
    size_t imageWords = 0;
    for (size_t at = 0; at + MSRecordLayout::kRecordSize <= m_records.size(); at += MSRecordLayout::kRecordSize) {
        const uint8_t* r = m_records.data() + at;
        const uint64_t function = Get<uint64_t>(r);
        if (function == 0)
            continue;
        MSChain::MSEntry entry;
        entry.function = reinterpret_cast<ProcessFunction>(function);
        const size_t index = at / MSRecordLayout::kRecordSize;
        if (index < m_record_shifts.size() && m_record_shifts[index] <= kMaxRateShift)
            entry.rateShift = m_record_shifts[index];
        MSProcessCall& call = entry.call;
        call.numInputs = Get<uint32_t>(r + 48);
        call.numSideChainInputs = Get<uint32_t>(r + 52);
        call.firstInput = Get<uint32_t>(r + 56);
        call.numOutputs = Get<uint32_t>(r + 60);
        call.firstOutput = Get<uint32_t>(r + 64);
        const bool channelsInside = uint64_t{call.firstInput} + call.numInputs + call.numSideChainInputs <= total &&
                                    uint64_t{call.firstOutput} + call.numOutputs <= total;
        const uint64_t owner = Get<uint64_t>(r + 8);
        bool memoryInside = true;
        if (owner != 0) {
            auto found = m_owners.find(owner);
            uint32_t* coefs = nullptr;
            memoryInside =
                found != m_owners.end() &&
                inside(Get<uint64_t>(r + 16), Get<uint64_t>(r + 24), found->second->coefs, coefs, call.numCoefs) &&
                inside(Get<uint64_t>(r + 32), Get<uint64_t>(r + 40), found->second->states, call.states,
                       call.numStates);
            call.coefs = coefs;
            if (found != m_owners.end()) {
                call.ownerStates = found->second->states.data();
                call.numOwnerStates = static_cast<uint32_t>(found->second->states.size());
            }
            if (memoryInside && !found->second->external.empty()) {
                call.scratch = reinterpret_cast<float*>(found->second->external.data());
                call.numScratch = static_cast<uint32_t>(found->second->external.size());
            }
        }
        if (!channelsInside || !memoryInside) {
            ++refused;
            continue;
        }
        chain->MarkBusesNamed(call.coefs, call.numCoefs);
        if (owner != 0) {
            chain->owners.push_back(m_owners.find(owner)->second);
            image.push_back({chain->entries.size(), call.coefs, call.numCoefs});
            imageWords += call.numCoefs;
            call.coefs = nullptr;
        }
        call.channels = chain->channels.data();
        call.numChannels = total;
        chain->MarkBuses(call.firstInput, uint64_t{call.numInputs} + call.numSideChainInputs);
        chain->MarkBuses(call.firstOutput, call.numOutputs);
        chain->entries.push_back(entry);
    }
    chain->coefs.resize(imageWords);
    size_t placed = 0;
    for (const MSImagePart& part : image) {
        if (part.count == 0)
            continue;
        std::copy_n(part.from, part.count, chain->coefs.data() + placed);
        chain->entries[part.entry].call.coefs = chain->coefs.data() + placed;
        placed += part.count;
    }
    PlanChain(*chain);
    m_stats.entries = static_cast<uint32_t>(chain->entries.size());
    m_stats.refusedRecords = refused;
    m_stats.channels = total;
    m_stats.busLength = busLength;
    return RetireAndWait(m_current.exchange(chain.release(), std::memory_order_acq_rel));
}

void MCProcessSide::PlanChain(MSChain& chain)
{
    const auto summer = reinterpret_cast<ProcessFunction>(FindNativeProcessFunction("MatrixSummer"));
    const auto wrapper = reinterpret_cast<ProcessFunction>(FindNativeProcessFunction("WrapperUtilityFunc"));
    // Each wrapper decoded as its first state words are now, read once: the
    // block checks them.
    size_t wrappers = 0;
    for (const MSChain::MSEntry& e : chain.entries)
        wrappers += e.function == wrapper ? 1 : 0;
    chain.plans.reserve(wrappers);
    std::vector<size_t> firstChannel;
    size_t pointers = 0;
    for (MSChain::MSEntry& e : chain.entries) {
        if (e.function != wrapper || e.call.states == nullptr || e.call.numStates < 2)
            continue;
        const uint32_t magic = LoadWord(e.call.states), offset = LoadWord(e.call.states + 1);
        chain.wrappersSeen.push_back({e.call.states, magic, offset});
        MSWrapperPlan plan;
        if (!PlanWrapper(e.call, magic, offset, plan))
            continue;
        chain.plans.push_back(plan);
        e.plan = &chain.plans.back();
        firstChannel.push_back(pointers);
        pointers += plan.numChannels;
    }
    // A child without channels is still handed a list (as the wrapper's
    // own call hands it), never null.
    chain.planChannels.assign(std::max<size_t>(pointers, 1), nullptr);
    size_t planned = 0;
    for (MSChain::MSEntry& e : chain.entries)
        if (e.plan != nullptr)
            e.planChannels = chain.planChannels.data() + firstChannel[planned++];

    auto use = [&](const MSChain::MSEntry& e, uint32_t channel) {
        if (e.function == summer)
            return SummerUse(e.call, channel);
        if (e.function == wrapper)
            return PlanUse(e.plan, channel);
        return AnyUse(e.call, channel);
    };
    chain.outputWrittenFirst.assign(chain.numOutputs, 0);
    for (uint32_t k = 0; k < chain.numOutputs; ++k) {
        const uint32_t channel = chain.numInputs + k;
        for (const MSChain::MSEntry& e : chain.entries) {
            EChannelUse found = use(e, channel);
            // A summer at a lower rate writes only the first part of the block.
            if (found == EChannelUse::kWritesWhole && e.rateShift != 0)
                found = EChannelUse::kMayRead;
            if (found == EChannelUse::kNone)
                continue;
            chain.outputWrittenFirst[k] = found == EChannelUse::kWritesWhole ? 1 : 0;
            break;
        }
    }
    chain.inputOnlyPassed.assign(chain.numInputs, 1);
    for (uint32_t c = 0; c < chain.numInputs; ++c)
        for (const MSChain::MSEntry& e : chain.entries)
            if (use(e, c) != EChannelUse::kNone) {
                chain.inputOnlyPassed[c] = 0;
                break;
            }
}

bool MCProcessSide::RetireAndWait(MSChain* old)
{
    if (old != nullptr) {
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::milliseconds(kRetireWaitMs);
        while (m_in_use.load(std::memory_order_seq_cst) == old) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) {
                // Kept: the process thread may come back out of a child and
                // run the rest of it.
                m_held.push_back(old);
                MORVA_LOG(warning, "process code: the process thread has not left its chain for "
                                       << kRetireWaitMs << " ms (a child hangs in its process function); the "
                                       << "chain and what it names are kept");
                return false;
            }
            // A block takes microseconds; past a millisecond, wait without spinning.
            if (now - start < std::chrono::milliseconds(1))
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        delete old;
    }
    return FreeLeftChains();
}

bool MCProcessSide::FreeLeftChains()
{
    // A kept chain is no longer current, so a process thread that left it
    // never enters it again.
    MSChain* inUse = m_in_use.load(std::memory_order_seq_cst);
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (*it == inUse) {
            ++it;
            continue;
        }
        delete *it;
        it = m_held.erase(it);
    }
    return m_held.empty();
}

MCProcessSide::MSStats MCProcessSide::GetStats() const
{
    std::lock_guard lock(m_mutex);
    MSStats s = m_stats;
    s.owners = m_owners.size();
    s.liveDescriptors = m_descriptors.size();
    return s;
}

// Process thread.
void MCProcessSide::ProcessBlock(const float* const* in, uint32_t numIn, float* const* out, uint32_t numOut,
                                 uint32_t frames, const MSHostTransport* transport) noexcept
{
    MSChain* chain = nullptr;
    for (;;) {
        chain = m_current.load(std::memory_order_acquire);
        m_in_use.store(chain, std::memory_order_seq_cst);
        if (m_current.load(std::memory_order_seq_cst) == chain)
            break;
    }
    if (chain == nullptr || chain->busLength == 0) {
        for (uint32_t k = 0; k < numOut; ++k)
            if (k < numIn)
                std::memcpy(out[k], in[k], frames * sizeof(float));
            else
                std::memset(out[k], 0, frames * sizeof(float));
        m_in_use.store(nullptr, std::memory_order_release);
        return;
    }
    const uint32_t nIn = chain->numInputs;
    const uint32_t nOut = chain->numOutputs;
    const size_t total = chain->channels.size();
    // The entries write the chainer outputs straight into the host's
    // buffers, each met once among them (a buffer given twice, or a host
    // with fewer outputs, gets the chain's own channel and a copy).
    constexpr uint32_t kMaxOutputsInHost = 64;
    for (uint32_t k = 0; k < nOut; ++k) {
        bool inHost = k < numOut && out[k] != nullptr && nOut <= kMaxOutputsInHost;
        for (uint32_t j = 0; inHost && j < k; ++j)
            inHost = out[j] != out[k];
        chain->outputInHost[k] = inHost ? 1 : 0;
    }
    // An output a summer writes whole before anything reads it gets no
    // pass-through, and a wrapper runs as it was decoded, unless a
    // wrapper's block has moved.
    bool passAll = false;
    for (const MSChain::MSWrapperSeen& w : chain->wrappersSeen)
        passAll = passAll || LoadWord(w.states) != w.magic || LoadWord(w.states + 1) != w.offset;
    // An input that only the pass-through reads goes from the host's buffer
    // straight to its output, unless its buffer shares memory with an
    // output other than its own (which a block may write before reading
    // it); one without an output of its index is read by nothing.
    constexpr uint32_t kMaxDirectInputs = 64;
    uint64_t direct = 0;
    for (uint32_t c = 0; c < nIn && c < kMaxDirectInputs && !passAll; ++c) {
        if (chain->inputOnlyPassed[c] && c >= nOut) {
            direct |= uint64_t{1} << c;
            continue;
        }
        if (!chain->inputOnlyPassed[c] || c >= numIn || !chain->outputInHost[c])
            continue;
        bool apart = in[c] != nullptr;
        for (uint32_t j = 0; apart && j < numOut; ++j)
            apart = out[j] == nullptr || (j == c && out[j] == in[c]) || in[c] + frames <= out[j] ||
                    out[j] + frames <= in[c];
        direct |= apart ? uint64_t{1} << c : 0;
    }
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(chain->busLength, frames - done);
        const size_t bytes = n * sizeof(float);
        for (uint32_t c = 0; c < nIn; ++c)
            if (c < kMaxDirectInputs && (direct >> c & 1u) != 0)
                continue;
            else if (c < numIn)
                std::memcpy(chain->channels[c], in[c] + done, bytes);
            else
                std::memset(chain->channels[c], 0, bytes);
        for (uint32_t k = 0; k < nOut; ++k) {
            float* to = chain->outputInHost[k] ? out[k] + done : chain->ownChannels[nIn + k];
            chain->channels[nIn + k] = to;
            if (chain->outputWrittenFirst[k] && !passAll)
                continue;
            if (k < kMaxDirectInputs && (direct >> k & 1u) != 0) {
                if (to != in[k] + done)
                    std::memcpy(to, in[k] + done, bytes);
            } else if (k < nIn)
                std::memcpy(to, chain->channels[k], bytes);
            else
                std::memset(to, 0, bytes);
        }
        for (size_t w = 0; w * 64 < total; ++w)
            for (uint64_t bits = chain->busesNamed[w].load(std::memory_order_acquire); bits != 0; bits &= bits - 1)
                std::memset(chain->channels[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))], 0, bytes);
        // Each piece of the block sees the transport at its own first frame.
        MSHostTransport here{};
        if (transport != nullptr) {
            here = *transport;
            AdvanceTransport(here, done);
        }
        RunEntries(chain->entries.data(), chain->entries.size(), chain->channels.data(), n,
                   transport != nullptr ? &here : nullptr, !passAll);
        for (uint32_t k = 0; k < numOut; ++k)
            if (k >= nOut)
                std::memset(out[k] + done, 0, bytes);
            else if (!chain->outputInHost[k])
                std::memcpy(out[k] + done, chain->channels[nIn + k], bytes);
        done += n;
    }
    m_in_use.store(nullptr, std::memory_order_release);
}

}  // namespace mvMorvaV14_0_83_84::ProcessCode
