#pragma once
// Validity base: a virtual self-test and one 64-bit error word, 0 while the
// object is sound. Derived classes keep their last result code in it.

#include <cstdint>

namespace mvMorvaV14_0_83_84 {

class MUValidatable {
public:
    MUValidatable() = default;
    MUValidatable(const MUValidatable&) = default;
    MUValidatable& operator=(const MUValidatable&) = default;
    virtual ~MUValidatable() = default;

    virtual bool IsValidSelf() const { return true; }

    // True only when the self-test passes and the whole error word is 0.
    bool IsValid() const { return IsValidSelf() && fError == 0; }

    int32_t GetErrorCode() const noexcept { return static_cast<int32_t>(fError); }
    void SetErrorCode(int32_t code) noexcept { fError = code; }

protected:
    int64_t fError = 0;
};

}  // namespace mvMorvaV14_0_83_84
