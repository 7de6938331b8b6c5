#pragma once
// A VST3 class id as a value, with the 32-hex-digit text form hosts use.
// The bytes are kept in TUID memory order, which on Linux is the order in
// which INLINE_UID spells them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "pluginterfaces/base/funknown.h"

namespace VST3 {

class UID {
public:
    using TUID = Steinberg::TUID;

    constexpr UID() noexcept = default;
    static UID fromTUID(const TUID tuid) noexcept;
    static std::optional<UID> fromString(const std::string& text) noexcept;

    // 32 upper-case hex digits, no separators.
    std::string toString() const;
    const TUID& data() const noexcept { return m_data; }
    bool isValid() const noexcept;

    friend bool operator==(const UID& a, const UID& b) noexcept;
    friend bool operator<(const UID& a, const UID& b) noexcept;

private:
    TUID m_data = {};
};

}  // namespace VST3
