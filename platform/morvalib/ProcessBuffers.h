#pragma once
// Process buffers: the blocks of words that carry coefficient, state and
// start-up updates from the main thread to the process code. A chain is a
// singly linked list of headers; the words of a buffer follow its header in
// the same allocation.
//
// Every buffer made, sent and freed through an algorithm is written into that
// algorithm's journal, which tests (and the shell's diagnostics) read.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace mvMorvaV14_0_83_84::MPAPI_PROCESS_MEMORY {

inline constexpr uint32_t kWordSize = 4;               // one process word: float or int32
inline constexpr uint32_t kMaxBufferWords = 1u << 24;  // larger requests are refused

struct BUFFER_HEADER {
    BUFFER_HEADER* m_next = nullptr;
    int32_t m_kind = 0;         // 0 externals/start-up, 1 coefficients, 100 process records, ...
    uint32_t m_process_id = 0;  // owner of the destination memory
    int32_t m_memory_type = 0;  // 0 external memory, 1 coefficient memory
    uint32_t m_offset = 0;      // first destination word
    uint32_t m_count = 0;       // number of words in the buffer
    uint32_t m_reserved = 0;
    void* m_address = nullptr;  // destination address given by the caller, may be null

    uint8_t* GetData() noexcept { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* GetData() const noexcept { return reinterpret_cast<const uint8_t*>(this + 1); }
    uint64_t GetByteSize() const noexcept { return uint64_t{m_count} * kWordSize; }
};

static_assert(sizeof(BUFFER_HEADER) % 8 == 0);

// A buffer of count zeroed words; null for 0 words, more than kMaxBufferWords
// or when memory runs out.
BUFFER_HEADER* NewBuffer(int32_t kind, uint32_t processId, int32_t memoryType, uint32_t offset, uint32_t count,
                         void* address) noexcept;
// b appended behind the last buffer of a; either may be null. Returns the head.
BUFFER_HEADER* ChainBufs(BUFFER_HEADER* a, BUFFER_HEADER* b) noexcept;
void FreeBuffers(BUFFER_HEADER* chain) noexcept;
size_t CountBuffers(const BUFFER_HEADER* chain) noexcept;
// Buffers alive in the process (made and not yet freed).
int64_t GetLiveBufferCount() noexcept;

// One line of the journal.
struct MSBufferJournalEntry {
    enum class EEvent : int32_t { kNew = 0, kSent = 1, kFreed = 2 };
    EEvent m_event = EEvent::kNew;
    int32_t m_kind = 0;
    uint32_t m_process_id = 0;
    int32_t m_memory_type = 0;
    uint32_t m_offset = 0;
    uint32_t m_count = 0;
    uint32_t m_send_flags = 0;     // kSent only
    std::vector<uint8_t> m_bytes;  // kSent only: the words as sent
};

// Thread-safe; bounded by entries and by bytes (the copies of sent words
// counted) so a long session does not grow it without end: the oldest
// entries are dropped first.
class MCProcessBufferJournal {
public:
    static constexpr size_t kMaxEntries = 65536;
    static constexpr size_t kMaxBytes = size_t{4} << 20;

    void Record(MSBufferJournalEntry::EEvent event, const BUFFER_HEADER& buffer, uint32_t sendFlags = 0);
    std::vector<MSBufferJournalEntry> Entries() const;
    size_t Count(MSBufferJournalEntry::EEvent event) const;
    void Clear();

private:
    static size_t BytesOf(const MSBufferJournalEntry& entry) noexcept;

    mutable std::mutex m_mutex;
    std::deque<MSBufferJournalEntry> m_entries;
    size_t m_bytes = 0;
};

}  // namespace mvMorvaV14_0_83_84::MPAPI_PROCESS_MEMORY
