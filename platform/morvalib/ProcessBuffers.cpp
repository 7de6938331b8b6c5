// Making, chaining, counting and freeing process buffers, and the journal an algorithm keeps of them.

#include "platform/morvalib/ProcessBuffers.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace mvMorvaV14_0_83_84::MPAPI_PROCESS_MEMORY {

namespace {
// Counts headers, not chains: NewBuffer adds one and FreeBuffers takes one off per header. Relaxed
// order is enough because no other data is published through it.
std::atomic<int64_t> gLiveBuffers{0};
}

BUFFER_HEADER* NewBuffer(int32_t kind, uint32_t processId, int32_t memoryType, uint32_t offset, uint32_t count,
                         void* address) noexcept
{
    if (count == 0 || count > kMaxBufferWords)
        return nullptr;
    const size_t bytes = sizeof(BUFFER_HEADER) + size_t{count} * kWordSize;
    // calloc supplies the zeroed words. The placement new below initialises only the header, so
    // the words behind it stay zero.
    void* memory = std::calloc(1, bytes);
    if (memory == nullptr)
        return nullptr;
    auto* header = new (memory) BUFFER_HEADER;
    header->m_kind = kind;
    header->m_process_id = processId;
    header->m_memory_type = memoryType;
    header->m_offset = offset;
    header->m_count = count;
    header->m_address = address;
    gLiveBuffers.fetch_add(1, std::memory_order_relaxed);
    return header;
}

BUFFER_HEADER* ChainBufs(BUFFER_HEADER* a, BUFFER_HEADER* b) noexcept
{
    if (a == nullptr)
        return b;
    if (b == nullptr || a == b)
        return a;
    BUFFER_HEADER* last = a;
    while (last->m_next != nullptr) {
        if (last->m_next == b)  // already in the chain: joining again would loop
            return a;
        last = last->m_next;
    }
    // b keeps its own m_next, so a whole chain can be joined in one call.
    last->m_next = b;
    return a;
}

void FreeBuffers(BUFFER_HEADER* chain) noexcept
{
    while (chain != nullptr) {
        // The link lives inside the block about to be freed, so it is read first.
        BUFFER_HEADER* next = chain->m_next;
        // Placement new on calloc memory is undone by an explicit destructor call and free; delete
        // would not match.
        chain->~BUFFER_HEADER();
        std::free(chain);
        gLiveBuffers.fetch_sub(1, std::memory_order_relaxed);
        chain = next;
    }
}

size_t CountBuffers(const BUFFER_HEADER* chain) noexcept
{
    size_t n = 0;
    for (; chain != nullptr; chain = chain->m_next)
        ++n;
    return n;
}

int64_t GetLiveBufferCount() noexcept { return gLiveBuffers.load(std::memory_order_relaxed); }

void MCProcessBufferJournal::Record(MSBufferJournalEntry::EEvent event, const BUFFER_HEADER& buffer, uint32_t sendFlags)
{
    MSBufferJournalEntry entry;
    entry.m_event = event;
    entry.m_kind = buffer.m_kind;
    entry.m_process_id = buffer.m_process_id;
    entry.m_memory_type = buffer.m_memory_type;
    entry.m_offset = buffer.m_offset;
    entry.m_count = buffer.m_count;
    if (event == MSBufferJournalEntry::EEvent::kSent) {
        entry.m_send_flags = sendFlags;
        // The words are copied, so the entry outlives the buffer. This happens before the lock is
        // taken, which keeps the locked part short.
        entry.m_bytes.assign(buffer.GetData(), buffer.GetData() + buffer.GetByteSize());
    }
    const size_t bytes = BytesOf(entry);
    std::lock_guard lock(m_mutex);
    // At 65536 entries one is dropped to make room. An entry larger than kMaxBytes empties the
    // journal and is still stored, since the loop stops at empty.
    while (!m_entries.empty() && (m_entries.size() >= kMaxEntries || m_bytes + bytes > kMaxBytes)) {
        m_bytes -= BytesOf(m_entries.front());
        m_entries.pop_front();
    }
    m_entries.push_back(std::move(entry));
    m_bytes += bytes;
}

size_t MCProcessBufferJournal::BytesOf(const MSBufferJournalEntry& entry) noexcept
{
    // Capacity survives the move into the deque, so eviction subtracts exactly what Record added.
    return sizeof entry + entry.m_bytes.capacity();
}

std::vector<MSBufferJournalEntry> MCProcessBufferJournal::Entries() const
{
    std::lock_guard lock(m_mutex);
    return std::vector<MSBufferJournalEntry>(m_entries.begin(), m_entries.end());
}

size_t MCProcessBufferJournal::Count(MSBufferJournalEntry::EEvent event) const
{
    std::lock_guard lock(m_mutex);
    // Entries already evicted are not counted.
    size_t n = 0;
    for (const auto& e : m_entries)
        n += e.m_event == event ? 1 : 0;
    return n;
}

void MCProcessBufferJournal::Clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    // Reset together with the entries; a stale total would make Record evict too early.
    m_bytes = 0;
}

}  // namespace mvMorvaV14_0_83_84::MPAPI_PROCESS_MEMORY
