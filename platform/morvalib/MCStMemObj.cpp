// The byte block's copying, moving, growing, assigning and appending through malloc and realloc.

#include "platform/morvalib/MCStMemObj.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace mvMorvaV14_0_83_84::Utils {

// Keeps a malloc block with its used size and its capacity, and grows it by doubling. Assign and
// Append get their room from Reserve and set the size only after the bytes are in place, so a
// refused Reserve leaves the content alone. Both also accept a source that lies inside the block
// itself, which needs separate handling because growing can move the memory.
MCStMemObj::MCStMemObj(const void* data, uint64_t size) { Assign(data, size); }

MCStMemObj::MCStMemObj(const MCStMemObj& other) { Assign(other.m_data, other.m_size); }

MCStMemObj::MCStMemObj(MCStMemObj&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{}

MCStMemObj& MCStMemObj::operator=(const MCStMemObj& other)
{
    if (this != &other)
        Assign(other.m_data, other.m_size);
    return *this;
}

MCStMemObj& MCStMemObj::operator=(MCStMemObj&& other) noexcept
{
    if (this != &other) {
        // The own block goes first, since the next line overwrites the only pointer to it.
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

MCStMemObj::~MCStMemObj() { Free(); }

void MCStMemObj::Free()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = m_capacity = 0;
}

bool MCStMemObj::Reserve(uint64_t capacity)
{
    if (capacity <= m_capacity)
        return true;
    // The limit also makes the doubling below end: without it, a request above 2^63 would double
    // the value to zero and loop forever.
    if (capacity > (uint64_t{1} << 40))
        return false;
    // Starts at 64 or the present capacity: an empty block asked for 100 bytes gets 128, and a
    // block of 128 asked for 300 gets 512.
    uint64_t grown = m_capacity ? m_capacity : 64;
    while (grown < capacity)
        grown *= 2;
    void* p = std::realloc(m_data, grown);
    // A failed realloc leaves the old block valid, so m_data is replaced only after this test.
    if (!p)
        return false;
    m_data = static_cast<uint8_t*>(p);
    m_capacity = grown;
    return true;
}

bool MCStMemObj::Resize(uint64_t size)
{
    if (!Reserve(size))
        return false;
    // Bytes past the old size are cleared even within the capacity, because an earlier shrink or
    // Clear leaves its data there.
    if (size > m_size)
        std::memset(m_data + m_size, 0, size - m_size);
    m_size = size;
    return true;
}

bool MCStMemObj::Assign(const void* data, uint64_t size)
{
    // With 10 bytes held, a source at offset 6 and a size of 8, only 4 bytes are available, so 4
    // are kept. The ranges can overlap, hence memmove.
    if (data && data >= m_data && data < m_data + m_size) {  // a part of itself
        uint64_t available = static_cast<uint64_t>(m_data + m_size - static_cast<const uint8_t*>(data));
        if (size > available)
            size = available;
        std::memmove(m_data, data, size);
        m_size = size;
        return true;
    }
    if (!Reserve(size))
        return false;
    if (size)
        std::memcpy(m_data, data, size);
    m_size = size;
    return true;
}

bool MCStMemObj::Append(const void* data, uint64_t size)
{
    if (size == 0)
        return true;
    if (data && data >= m_data && data < m_data + m_size) {
        uint64_t available = static_cast<uint64_t>(m_data + m_size - static_cast<const uint8_t*>(data));
        if (size > available)
            size = available;
        // Reserve may move the block and leave data dangling, so the part is copied out first. The
        // copy is a separate block, and the inner call takes the ordinary way.
        MCStMemObj copy(data, size);
        return Append(copy.m_data, size);
    }
    if (!Reserve(m_size + size))
        return false;
    std::memcpy(m_data + m_size, data, size);
    m_size += size;
    return true;
}

// A null text empties the block and keeps its capacity.
bool MCStMemObj::AssignText(const char* text) { return Assign(text, text ? std::strlen(text) : 0); }

}  // namespace mvMorvaV14_0_83_84::Utils
