#pragma once
// Fields of the process side's byte records (requests, results, descriptors,
// process records), written and read at a byte offset whatever its alignment.

#include <cstdint>
#include <cstring>

namespace record_bytes {

template <typename T>
void Put(uint8_t* at, T v)
{
    std::memcpy(at, &v, sizeof v);
}

template <typename T>
T Get(const uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace record_bytes
