#pragma once
// The framework's control for host automation and its minimal base.

#include <cstdint>
#include <map>

#include "framework/MCFixedString.h"

namespace mvMorvaV14_0_83_84 {

class MCBaseControl {
public:
    MCBaseControl() = default;
    MCBaseControl(const MCBaseControl&) = default;
    MCBaseControl& operator=(const MCBaseControl&) = default;
    virtual ~MCBaseControl() = default;

    // A new copy; the caller owns it.
    virtual MCBaseControl* Clone() const { return new MCBaseControl(*this); }

    // Names are cut at 127 characters, whatever the room of the member.
    void SetName(const MCFixedStringBase& name)
    {
        const MCFixedString<127> cut(name);
        fName = cut;
    }
    const MCFixedStringBase& GetName() const noexcept { return fName; }

protected:
    MCFixedString<255> fName;
};

class MCAutomationControl : public MCBaseControl {
public:
    MCAutomationControl() = default;
    MCAutomationControl(const MCAutomationControl&) = default;
    MCAutomationControl& operator=(const MCAutomationControl&) = default;
    ~MCAutomationControl() override = default;

    MCAutomationControl* Clone() const override { return new MCAutomationControl(*this); }

    static constexpr int kNumValues = 5;
    int32_t GetValue(int i) const noexcept { return (i >= 0 && i < kNumValues) ? fValues[i] : -1; }
    void SetValue(int i, int32_t v) noexcept
    {
        if (i >= 0 && i < kNumValues)
            fValues[i] = v;
    }

    // The meaning of these is the framework's; the system only keeps them.
    uint64_t fWide[2] = {0, 0};
    uint8_t fFlags[2] = {0, 0};
    std::map<int32_t, int64_t> fMap;

private:
    int32_t fValues[kNumValues] = {-1, -1, 0, -1, 0};
};

}  // namespace mvMorvaV14_0_83_84
