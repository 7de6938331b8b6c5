#pragma once
// The delay kinds of the matrix utility elements: the smooth delay (one
// delay on every channel, per-rate values kept in presets), the mixer with
// delay and the mixer with delays and smoothed gains. Their delay lines live
// in the first external buffer; each type keeps its line length (or, for the
// smoothed-gain mixer, its largest delay) as its per-kind value. Main thread.

#include <cstdint>
#include <vector>

#include "slots/CMatrixUtilityElement.h"

// The smallest power of two not below `length`, at least 1; lengths past
// 2^31 give 2^31.
uint32_t NextPowerOfTwo(uint32_t length) noexcept;

class CMatrixSmoothDelayType : public CMatrixUtilityFuncType {
public:
    int32_t InitComponentInfo(int32_t variant);
    // n channels, delays up to m samples.
    int32_t RequestResources(uint32_t channels, uint32_t maxDelay);
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixSmoothDelayInstance : public CMatrixUtilityFuncInstance {
public:
    static constexpr uint32_t kNotSet = 0xFFFFFFFFu;
    static constexpr uint32_t kRates[5] = {44100, 48000, 88200, 96000, 192000};

    // Hands the block over itself: the descriptor does not fit the result.
    int32_t SetControllerValueByName(const mvMorvaV14_0_83_84::MCFixedStringBase& name, double value) override;
    int32_t SetParameterByName(const char* name, double value) override;
    // "Delay" sets the delay; the descriptor of the block sent, 0 for another name.
    intptr_t SetParameter(const char* name, double value);
    // Label "44100" .. "192000"; another label changes nothing. Writes nothing.
    void SetDelayForRate(const char* label, uint32_t value);
    int32_t InitAlg() override;
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    int32_t GetPresetChunk(ChunkDataStruct& chunk) override;
    int32_t SetPresetChunk(const ChunkDataStruct& chunk, uint8_t) override;
    intptr_t WriteCoefficients(bool send) override;

    int32_t GetDelay() const noexcept { return m_delay; }
    uint32_t GetDelayForRate(uint32_t index) const noexcept { return index < 5 ? m_per_rate[index] : kNotSet; }

private:
    int32_t m_delay = 0;
    uint32_t m_per_rate[5] = {kNotSet, kNotSet, kNotSet, kNotSet, kNotSet};
    double m_smoothing = 1.05;
};

class CMatrixMixerWithDelayType : public CMatrixUtilityFuncType {
public:
    CMatrixMixerWithDelayType();
    int32_t InitComponentInfo(int32_t variant);
    // p inputs per output, o outputs, delays up to m samples, scratch size e.
    int32_t RequestResources(uint32_t perOutput, uint32_t outputs, uint32_t maxDelay, uint32_t scratch);
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixMixerWithDelayInstance : public CMatrixUtilityFuncInstance {
public:
    struct MSPath {
        double gain = 1.0;
        uint32_t delay = 0;
        int32_t offset = 0;
        int32_t word = 0;
    };
    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;
    int32_t InitAlg() override;
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    intptr_t WriteCoefficients(bool send) override;
    const std::vector<MSPath>& GetPaths() const noexcept { return m_paths; }

protected:
    // Layout of one form: header words, words per path, line words per path.
    intptr_t WriteMixerBlock(bool send, bool smoothed);

    std::vector<MSPath> m_paths;
    uint32_t m_inputs_per_output = 0;
    double m_master = 1.0;
    int32_t m_integer = 0;
    float m_constants[3] = {1.05f, 1.0f, 1.0f};
};

class CMatrixMixerDelaySmoothedGainsType : public CMatrixUtilityFuncType {
public:
    CMatrixMixerDelaySmoothedGainsType();
    int32_t InitComponentInfo(int32_t variant);
    int32_t RequestResources(uint32_t perOutput, uint32_t outputs, uint32_t maxDelay, uint32_t scratch);
    void SetStartFlag(uint8_t flag) noexcept { m_flag_byte = flag; }
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixMixerDelaySmoothedGainsInstance : public CMatrixMixerWithDelayInstance {
public:
    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;
    int32_t GetNumControls(uint32_t* out) override;
    // record: index i32 at 4, names at 40 (32 bytes) and 177 (128 bytes).
    int32_t GetChildInfoCaui(void* record, size_t size) override;
    int32_t SetControllerValueByName(const mvMorvaV14_0_83_84::MCFixedStringBase& name, double value) override;
    int32_t SetParameterByName(const char* name, double value) override;
    // "Gain_01", "Delay_02_n2"; the descriptor sent, 0 for a name not recognised.
    intptr_t SetParameter(const char* name, double value);
    int32_t InitAlg() override;
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    intptr_t WriteCoefficients(bool send) override;
    // The name of parameter i (empty past the list).
    std::string ParameterName(uint32_t index) const;

    uint8_t m_start_flag = 0;

private:
    double m_smoothing = 0.99;
};
