#pragma once
// The process code of the framework stand-in: the process memory of every
// owner (coefficient words Y, state words X, external buffers), the
// descriptors through which elements move words in and out of it, the chain
// assembled from the algorithm's process records, and the block loop that
// runs it over the channel space.
//
// Threads: everything but ProcessBlock runs on the main thread (or the thread
// of a child calling its host back) under one mutex. ProcessBlock runs on the
// process thread: it takes no lock that waits, allocates nothing and makes no
// system call. A new chain is published by an atomic swap; the old one and
// the memory it used are freed on the main thread once the process thread
// has left it (the main thread waits for that, at most one block).
//
// Coefficient words never change under the process thread: each chain holds
// its own image of every entry's coefficient words, copied when the chain is
// built. A transfer of coefficients (one descriptor chain, however many
// owners it names) builds and publishes a new chain, so a block sees either
// all of a transfer or none of it, and a child's function pointer in a
// wrapper's block is never half new.
//
// The channel space of one block: chainer inputs 0 .. N_in - 1, chainer
// outputs N_in .. N_in + N_out - 1, then the M matrix buses, each of the bus
// length. A block starts with the inputs copied in, each chainer output
// holding the input of the same index (so an empty chain passes through) and
// the buses silent; the records then run in order, in place, and the
// chainer outputs are what the block hands back. The chainer outputs are the
// host's own buffers where it gives each once, so nothing is copied back;
// an output whose first user is a summer that writes all of it before
// reading it gets no pass-through, which nothing would read.
//
// Process functions. Every function gets one MSProcessCall and reads a word
// or a channel only when it lies inside what the call holds; an entry that
// names a channel outside the space, or a count that runs past the words, is
// skipped from there on. Integers are int32 words, reals float32 words.
//
// clang-format off
// | function                            | coefficient words (k entries)        | per frame                          |
// |-------------------------------------|--------------------------------------|------------------------------------|
// | MatrixGain(V), MorvaSoundBufGain    | k, k x (in, out, gain)               | out = in * gain                    |
// | MatrixCopy, MorvaSoundBufCopy       | k, k x (in, out)                     | out = in                           |
// | MatrixMixer(V)                      | k, master, k x (m, out,              | out = master * sum(in * gain)      |
// |                                     |   m x (in, gain))                    |                                    |
// | MatrixSummer(V), MorvaSoundBuffSummer | k, k x (m, out, gain, m x in)      | out = gain * sum(in)               |
// | MatrixSmoothDelay                   | k, mask, delay, glide, -, -,         | out = line(delay); line = in       |
// |                                     |   k x (in, out, offset)              |                                    |
// | MatrixMixerWithDelay,               | k, master, -, mask, -, -, -,         | out = master * sum(gain *          |
// |   MorvaSoundBufMixerWithDelay       |   k x (m, out, m x (in, offset,      |   line(delay))                     |
// |                                     |   delay, gain))                      |                                    |
// | MatrixMixerDelaySmoothedGains(V)    | f, 15 x -, k, master, mask, -, -, -, | as above, each gain smoothed by f  |
// |                                     |   k x (m, out, m x (in, offset,      |                                    |
// |                                     |   delay, gain, path))                |                                    |
// | MatrixSmoothGain, MatrixSmoothGainV256 | f, 23 x -, k, k x (in, out, factor) | g = factor + (g - factor) f;    |
// |                                     |                                      |   out = in * g                     |
// | MatrixMuxWithSmoothedGainV          | up, down, -, floor, target, k,       | l -> target by x up / x down;      |
// |                                     |   k x (a, b, out)                    |   out = a + (b - a) clamp(l -      |
// |                                     |                                      |   floor, 0, 1)                     |
// | MatrixFadeInOut,                    | inStart, outStart, inLen, outLen, k, | out = in * curves at the frame     |
// |   MorvaSoundBufFadeInOut            |   k x (in, out)                      |                                    |
// | MatrixVUs, MatrixVUsV256,           | k, k x in                            | state j = max(state j, peak |in|)  |
// |   MorvawSoundBuffVUs                |                                      |                                    |
// | WrapperUtilityFunc (native and NS)  | from state word 1: child function    | the child's function on the listed |
// |                                     |   (2 words), child states (2), n_in, |   channels; state 2 + j = max(     |
// |                                     |   n_sc, n_out, meters, n_in x in,    |   state, peak |out j|) with meters |
// |                                     |   n_out x out                        |                                    |
// | NSGainMix (NS program)              | gain, mix, bypass                    | out = in * ((1 - mix) + mix *      |
// |                                     |                                      |   gain); bypassed, out = in        |
// clang-format on
//
// Delay lines (line(d)) live in the owner's external memory: each record's
// line is mask + 1 words at its offset, and is read before it is written, so
// a delay of the whole line is the sample written mask + 1 frames ago and a
// delay of 0 is the input itself. A delay outside 0 .. mask + 1 is held at
// the nearer end; a line that does not fit the external memory, or a mask
// that is not a power of two less one, is skipped. The write position is a
// state word (smooth delay: word 1; mixer with delay: word 1; smoothed-gain
// mixer: word 3) that every block advances by its frames.
// Smooth delay states: [0] the delay heard (real), [1] position, [2] 0 until
// the first block, which starts at the delay; later changes of the delay
// glide by (glide - 1) frames of delay per frame (fractional taps).
// Smoothed-gain mixer: the gain heard of path p is state word 4 + 4p.
// Smoothed gain: the factor heard of record j is state word j; it stops at
// the factor once within 1e-5 of it (relative above 1).
// Multiplexer: state 0 is l; mix 0 is set a alone, mix 1 set b alone.
// Fade: state 0 counts frames from the start. Before inStart (when there is
// a fade-in) and after outStart + outLen (when there is a fade-out) the
// output is silent; inside, it is scaled by the fade-in curve (the first
// half of the external memory) and the fade-out curve (the second half).
// Meter: a read-back transfer (direction 2) exchanges the words: the
// descriptor gets the states, the states get what the element wrote into
// the descriptor (-1), so a state holds the peak since the last read.
//
// Entries run in order: an entry that reads a channel written by an earlier
// entry of the same function sees the new samples. A mixer or summer output
// may be one of its own inputs (the sum is formed before the write). The
// scratch buffers of the mixer, summer and multiplexer are not needed by
// these forms.
//
// Two rates: the algorithm may send, beside its records, one word per record
// (buffer kind 101) that halves the rate of that record k times. Such an
// entry runs on (frames + 2^k - 1) >> k frames of each block, so a
// down-sampling child before it hands it half its frames and an up-sampling
// child after it takes them back to the block's rate.
//
// A child's own process function gets the record's channels as they are:
// inputs firstInput .., outputs firstOutput ..; the chain refuses a record
// whose channels do not lie inside the space.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/morvalib/ProcessBuffers.h"

namespace mvMorvaV14_0_83_84::ProcessCode {

inline constexpr uint32_t kWordSize = 4;

// The host's transport at a block's first frame, handed to every process
// function with the block. Children read it across the module boundary:
// fixed-width fields only, 44 bytes.
struct MSHostTransport {
    int32_t m_sample_rate = 0;
    int32_t m_sample_position = 0;
    int32_t m_channel_count = 0;
    int32_t m_cycle_start = 0;  // in samples
    int32_t m_cycle_end = 0;
    uint32_t m_flags = 0;  // kTransportPlaying, kTransportCycleActive
    float m_tempo = 0.0f;  // quarters per minute
    float m_time_sig_numerator = 0.0f;
    float m_time_sig_denominator = 0.0f;
    float m_position_quarters = 0.0f;
    float m_bar_offset_quarters = 0.0f;  // of the bar's start, before the position
};
inline constexpr uint32_t kTransportPlaying = 2;
inline constexpr uint32_t kTransportCycleActive = 4;
static_assert(sizeof(MSHostTransport) == 44);
static_assert(offsetof(MSHostTransport, m_flags) == 20);
static_assert(offsetof(MSHostTransport, m_tempo) == 24);
static_assert(offsetof(MSHostTransport, m_bar_offset_quarters) == 40);

// Moves a playing transport on by `frames`: the sample position, the
// position in quarters and the bar offset (bars of numerator x 4 /
// denominator quarters). A standing transport stays where it is.
void AdvanceTransport(MSHostTransport& transport, uint32_t frames) noexcept;

struct MSProcessCall {
    float* const* channels = nullptr;  // the channel space
    uint32_t numChannels = 0;
    uint32_t frames = 0;
    const uint32_t* coefs = nullptr;  // the owner's coefficient words from the record's first
    uint32_t numCoefs = 0;
    uint32_t* states = nullptr;
    uint32_t numStates = 0;
    float* scratch = nullptr;  // the owner's external memory
    uint32_t numScratch = 0;
    uint32_t numInputs = 0;
    uint32_t numSideChainInputs = 0;
    uint32_t firstInput = 0;
    uint32_t numOutputs = 0;
    uint32_t firstOutput = 0;
    // The owner's whole state memory, against which a wrapper checks the
    // addresses its coefficients name.
    uint32_t* ownerStates = nullptr;
    uint32_t numOwnerStates = 0;
    // The host's transport at the first frame of the call; null when the
    // host gives none.
    const MSHostTransport* transport = nullptr;
};

extern "C" {
using ProcessFunction = void (*)(const MSProcessCall* call);
}

// The native process function of that name (the table above), or null.
void* FindNativeProcessFunction(const char* name) noexcept;

// The wrapper of a matrix child (native and NS "WrapperUtilityFunc"): the
// first word of its state block, and the words before its channel lists.
inline constexpr uint32_t kWrapperMagic = 0xC7C7C7C7u;
inline constexpr uint32_t kWrapperHeaderWords = 8;
inline constexpr uint32_t kMaxWrapperChannels = 64;

// An NS code image: this tag, then the names of the NS functions it holds,
// each ended by a NUL. The process side runs its own NS programs of those
// names; nothing in an image is ever executed. An empty block stands for
// the host's own NS code, which holds "WrapperUtilityFunc".
inline constexpr char kNSImageTag[8] = {'M', 'V', 'N', 'S', 'C', 'O', 'D', 'E'};
// The NS function of that name that image holds, or null.
const void* FindNSFunction(const uint8_t* image, size_t size, const char* name) noexcept;

// A memory function of the NS programs here, run on the owner's words by the
// main thread: the one at `address`, null for any other address.
using NSMemoryFunction = void (*)(uint32_t* coefs, uint32_t numCoefs, uint32_t* states, uint32_t numStates);
NSMemoryFunction FindNSMemoryFunction(intptr_t address) noexcept;

// The conversion functions of the host callback (selectors 7, 13, 8, 20, 9,
// 14, 10, 21 in this order). Each returns the bytes written or read.
int32_t WriteReal(double value, void* destination) noexcept;
int32_t WriteFloat(float value, void* destination) noexcept;
int32_t WriteInteger(int32_t value, void* destination) noexcept;
int32_t WriteUnsigned(uint32_t value, void* destination) noexcept;
int32_t ReadReal(const void* source, double* value) noexcept;
int32_t ReadFloat(const void* source, float* value) noexcept;
int32_t ReadInteger(const void* source, int32_t* value) noexcept;
int32_t ReadUnsigned(const void* source, uint32_t* value) noexcept;

// Host-callback selectors of the process side.
enum : int32_t {
    kSelectorTransfer = 0,          // a1 descriptor chain: words to (or, read-back, from) the process code
    kSelectorChainDescriptors = 3,  // a1, a2 descriptors, a3 out 64-bit chain
    kSelectorEndTransfer = 4,       // a1 descriptor chain, released
    kSelectorWordSize = 12,         // a3 out u32
    kSelectorReserveMemory = 38,    // a1 request record, a3 result record
    kSelectorReleaseMemory = 39,    // a1 owner
    kSelectorDescriptor = 40,       // a1 owner, a2 memory request record, a3 out descriptor pointer
    kSelectorSendDataBlock = 29,    // a1 NS code (memory object), a2 name, a3 out 64-bit function
    kSelectorProcessorType = 64,    // a1 in/out type, a2 out answered flag
    kSelectorOSType = 65,
    kSelectorAllocFunction = 75,  // a1 owner, a2 an NS memory function of that owner's program
    kSelectorDeallocFunction = 76,
    kSelectorNSLoadMode = 85,       // a2 out mode
    kSelectorProcessBuffers = 200,  // a1 buffer chain of the algorithm
};

// The load mode the process side answers: functions are found in the code
// block sent with selector 29, never through a proxy.
inline constexpr int32_t kNSLoadModeCodeBlock = 2;

// Byte layout of the records read here.
struct MSRecordLayout {
    // Process-memory request (144 bytes): owner u64 at 8; words u64 at 16:
    // [0] coefficient words, [1] state words, [2] external words, [3] how
    // many external buffers share them (up to four), [4..7] their sizes.
    static constexpr size_t kRequestOwner = 8, kRequestWords = 16, kRequestSize = 144, kMaxExternSizes = 4;
    // Result: ten u64 words at 0 ([4] owner, [5] address of the coefficient
    // words, [6] their count, [7] address of the state words, [9] their
    // count), name at 80, handle u64 at 144, external buffer count u32 at
    // 152, 48-byte external buffer records at 160 (words i32 at 4, placement
    // i32 at 12 from the first external word, host handle u64 at 16).
    static constexpr size_t kResultHandle = 144, kResultNumExtern = 152, kResultExtern = 160, kExternSize = 48;
    // Memory request record and descriptor (56 bytes): address u64 at 0,
    // space i32 at 16, direction i32 at 20, owner u64 at 32, first word u32
    // at 48, count u32 at 52.
    static constexpr size_t kDescSpace = 16, kDescDirection = 20, kDescOwner = 32, kDescFirst = 48, kDescCount = 52,
                            kDescSize = 56;
    // Child process record (68 bytes).
    static constexpr size_t kRecordSize = 68;
};

class MCProcessSide {
public:
    static constexpr uint32_t kMaxOwnerWords = 1u << 22;  // per space; larger requests are refused
    static constexpr uint32_t kMaxChannels = 1024;
    static constexpr uint32_t kMaxBusLength = 1u << 16;
    // How long the main thread waits for the process thread to leave a
    // chain it replaced; a chain still in use then is kept, never freed
    // under the process thread.
    static constexpr int32_t kRetireWaitMs = 2000;
    static constexpr uint32_t kMaxRateShift = 4;  // larger shifts run at the block's rate

    // numInputs, numOutputs: the channels of the instance until the
    // algorithm's routing coefficients say otherwise.
    MCProcessSide(uint32_t numInputs, uint32_t numOutputs);
    ~MCProcessSide();
    MCProcessSide(const MCProcessSide&) = delete;
    MCProcessSide& operator=(const MCProcessSide&) = delete;

    // Answers the process side's selectors; false for any other selector.
    bool AnswerSelector(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3, int32_t& result) noexcept;

    // Process thread. in: numIn host channels, out: numOut, frames each;
    // transport: the host's at the block's first frame, or null.
    void ProcessBlock(const float* const* in, uint32_t numIn, float* const* out, uint32_t numOut, uint32_t frames,
                      const MSHostTransport* transport = nullptr) noexcept;

    struct MSStats {
        uint32_t entries = 0;         // records running
        uint32_t refusedRecords = 0;  // records naming channels or memory outside what exists
        uint32_t channels = 0;
        uint32_t busLength = 0;
        size_t owners = 0;
        size_t liveDescriptors = 0;
        uint32_t nsMemoryCalls = 0;  // NS memory functions run
    };
    MSStats GetStats() const;

private:
    struct MSOwnerMemory;
    struct MSDescriptor;
    struct MSChain;

    int32_t ReserveMemory(const uint8_t* request, uint8_t* result);
    int32_t ReleaseMemory(uint64_t owner);
    int32_t RunNSMemoryFunction(uint64_t owner, intptr_t function);
    int32_t MakeDescriptor(uint64_t owner, const uint8_t* record, void** out);
    MSDescriptor* LiveDescriptor(intptr_t address) const;
    void Transfer(intptr_t chain);
    void EndTransfer(intptr_t chain);
    intptr_t ChainDescriptors(intptr_t a, intptr_t b);
    // False when the process thread is held in an old chain (kProcessThreadHeld).
    bool ReceiveBuffers(const MPAPI_PROCESS_MEMORY::BUFFER_HEADER* chain);
    // Builds the chain from the records and publishes it; the retired chain
    // is freed once the process thread has left it. False when the process
    // thread did not leave it within kRetireWaitMs, or is still held in a
    // chain kept before.
    bool Rebuild();
    // Decodes the chain's wrappers, and finds the chainer outputs a block
    // need not pass the input through to and the inputs only that reads.
    static void PlanChain(MSChain& chain);
    bool RetireAndWait(MSChain* old);
    // Frees the kept chains the process thread has left (each holds the
    // owner memory it names); true when none is held any more.
    bool FreeLeftChains();

    mutable std::recursive_mutex m_mutex;  // never taken on the process thread
    uint32_t m_default_inputs;
    uint32_t m_default_outputs;
    // Shared with the chains that name the memory, so it outlives them.
    std::map<uint64_t, std::shared_ptr<MSOwnerMemory>> m_owners;
    std::set<MSDescriptor*> m_descriptors;
    std::vector<uint8_t> m_records;
    std::vector<uint32_t> m_record_shifts;  // halvings of the rate, one per record (kind 101)
    std::vector<uint32_t> m_chainer_coefs;  // the algorithm's own coefficient words

    std::atomic<MSChain*> m_current{nullptr};
    std::atomic<MSChain*> m_in_use{nullptr};
    std::vector<MSChain*> m_held;  // retired, the process thread still inside
    MSStats m_stats;
};

}  // namespace mvMorvaV14_0_83_84::ProcessCode
