#pragma once
// Growable byte block that crosses module boundaries (chunks, state blobs, the
// side channel of JSON-RPC calls). Exactly 24 bytes: data, size, capacity.
// Memory comes from malloc/realloc/free so that a block grown by one module can
// be freed by another.

#include <cstddef>
#include <cstdint>

namespace mvMorvaV14_0_83_84::Utils {

class MCStMemObj {
public:
    MCStMemObj() = default;
    MCStMemObj(const void* data, uint64_t size);
    MCStMemObj(const MCStMemObj& other);
    MCStMemObj(MCStMemObj&& other) noexcept;
    MCStMemObj& operator=(const MCStMemObj& other);
    MCStMemObj& operator=(MCStMemObj&& other) noexcept;
    ~MCStMemObj();

    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }
    uint64_t Capacity() const { return m_capacity; }
    bool IsEmpty() const { return m_size == 0; }

    // Each returns false (and leaves the block as it was) when memory runs out.
    bool Reserve(uint64_t capacity);
    bool Resize(uint64_t size);  // new bytes are zero
    bool Assign(const void* data, uint64_t size);
    bool Append(const void* data, uint64_t size);
    bool AssignText(const char* text);  // the text without its NUL
    void Clear() { m_size = 0; }
    void Free();

private:
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint64_t m_capacity = 0;
};

// Read-only view of bytes someone else owns; same shape as MCStMemObj.
struct MCStConstMemObj {
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint64_t m_capacity = 0;

    MCStConstMemObj() = default;
    MCStConstMemObj(const void* data, uint64_t size)
        : m_data(static_cast<const uint8_t*>(data)), m_size(size), m_capacity(size)
    {}
    explicit MCStConstMemObj(const MCStMemObj& m) : MCStConstMemObj(m.Data(), m.Size()) {}
    const uint8_t* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }
};

static_assert(sizeof(MCStMemObj) == 24);
static_assert(sizeof(MCStConstMemObj) == 24);

}  // namespace mvMorvaV14_0_83_84::Utils
