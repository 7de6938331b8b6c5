#pragma once
// The matrix utility kinds that measure or change levels: the meter (levels
// read back from its state words, shown with a fall and an over flag), the
// smoothed gain, the two-way multiplexer and the fade in and out. Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "slots/CMatrixUtilityElement.h"

// --- meter ---

class CMatrixVUType : public CMatrixUtilityFuncType {
public:
    virtual int32_t InitComponentInfo(int32_t variant);
    // n channels: n states, n + 1 coefficient words, n inputs, no outputs.
    int32_t RequestResources(uint32_t channels);
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixVUInstance : public CMatrixUtilityFuncInstance {
public:
    struct MSChannel {
        double level = 0.0;  // negative: no fresh value
        double shown = 0.0;
        uint8_t over = 0;
        double unused[2] = {1.0, 1.0};
        double scale = 1.0;
    };
    ~CMatrixVUInstance() override;
    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;
    int32_t InitAlg() override;
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    intptr_t WriteCoefficients(bool send) override;
    int32_t MetersGetInfo(uint32_t index, MorvaMeterInfo& info) override;
    int32_t MetersGetValue(uint32_t index, double* value, int32_t* over) override;
    int32_t MetersResetClip(uint32_t index) override;
    int32_t MetersReadFromDSP() override;
    void* ReadMetersSend() override;
    void ReadMetersReceive() override;

    const std::vector<MSChannel>& GetChannels() const noexcept { return m_channels; }
    uint32_t GetMeteredCount() const noexcept { return m_metered; }

protected:
    // Milliseconds; the framework's tick count.
    virtual double Now() const;
    void UpdateBallistics();

private:
    intptr_t ReadRequest();
    // Stores the level of the next connected input after `input`; false when none is left.
    bool StoreNext(uint32_t& input, double value);

    int32_t m_description[6] = {-1, 5, 0, 0, 0, 0};
    int32_t m_description_extra = 0;
    std::vector<MSChannel> m_channels;
    double m_last_update = 0.0;
    double m_rise = 0.0;
    double m_fall = 0.95;
    uint32_t m_metered = 0;
    intptr_t m_kept = 0;
    double m_over_threshold = 1.0;
};

// --- smoothed gain ---

class CMatrixSmoothGainType : public CMatrixUtilityFuncType {
public:
    int32_t InitComponentInfo(int32_t variant);
    // n channels: n states, 3n + 25 coefficient words.
    int32_t RequestResources(uint32_t channels);
    void SetStartFlag(uint8_t flag) noexcept { m_flag_byte = flag; }
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixSmoothGainInstance : public CMatrixUtilityGainBase {
public:
    struct MSChannel {
        double gain = 1.0;
        double phase = 1.0;
        double mute = 1.0;
    };
    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;
    int32_t GetNumControls(uint32_t* out) override;
    int32_t GetChildInfoCaui(void* record, size_t size) override;
    int32_t SetControllerValueByName(const mvMorvaV14_0_83_84::MCFixedStringBase& name, double value) override;
    // Hands the block over itself: the descriptor does not fit the result.
    int32_t SetParameterByName(const char* name, double value) override;
    intptr_t SetParameter(const char* name, double value);
    int32_t InitAlg() override;
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    intptr_t WriteCoefficients(bool send) override { return WriteGainCoefficients(send); }
    void SetGain(double gain, uint32_t index) override;
    intptr_t WriteGainCoefficients(bool send) override;
    std::string ParameterName(uint32_t index) const;

    uint8_t m_start_flag = 0;

private:
    std::vector<MSChannel> m_records;
    double m_smoothing = 0.99;
};

// --- multiplexer with smoothed gain ---

class CMatrixMuxWithSmoothedGainType : public CMatrixUtilityFuncType {
public:
    int32_t InitComponentInfo(int32_t variant);
    // n outputs from two sets of n inputs, scratch size e.
    int32_t RequestResources(uint32_t outputs, uint32_t scratch);
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixMuxWithSmoothedGainInstance : public CMatrixUtilityFuncInstance {
public:
    int32_t GetNumControls(uint32_t* out) override;
    int32_t GetChildInfoCaui(void* record, size_t size) override;
    int32_t SetControllerValueByName(const mvMorvaV14_0_83_84::MCFixedStringBase& name, double value) override;
    int32_t SetParameterByName(const char* name, double value) override;
    // "Mix" 0..1: the descriptor of the mix part sent; 0 otherwise.
    intptr_t SetParameter(const char* name, double value);
    int32_t InitAlg() override;
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    int32_t SetBypass(uint8_t bypass, uint8_t rackBypass) override;
    intptr_t WriteMix(bool send);
    intptr_t WriteRouting(bool send);

private:
    double m_a = static_cast<double>(1.001f);
    double m_b = static_cast<double>(0.001f);
    double m_c = 1.0;
    float m_mix = 1.0f;
    uint8_t m_rack_bypass = 0;
};

// --- fade in and out ---

class CMatrixFadeInOutType : public CMatrixUtilityFuncType {
public:
    int32_t InitComponentInfo(int32_t variant);
    // n channels, fades of at most m samples.
    int32_t RequestResources(uint32_t channels, uint32_t maxFade);
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixFadeInOutInstance : public CMatrixUtilityFuncInstance {
public:
    int32_t GetNumControls(uint32_t* out) override;
    int32_t GetChildInfoCaui(void* record, size_t size) override;
    int32_t SetControllerValueByName(const mvMorvaV14_0_83_84::MCFixedStringBase& name, double value) override;
    int32_t SetParameterByName(const char* name, double value) override;
    intptr_t SetParameter(const char* name, double value);
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    // The block (sent when asked) and both curves, always.
    intptr_t WriteCoefficients(bool send) override;
    std::string ParameterName(uint32_t index) const;

    // The curve value at x in 0..1 (fade-in rising, fade-out falling).
    static double FadeInValue(double x, double curve);
    static double FadeOutValue(double x, double curve);

private:
    int32_t Rate() const;
    int64_t Samples(double ms) const;
    intptr_t WriteCurve(uint32_t buffer, int32_t length, double curve, bool in);

    int32_t m_track_length = 480000;
    int32_t m_latency = 0;
    double m_in_length = 0.0;
    double m_out_length = 0.0;
    double m_in_curve = 0.0;
    double m_out_curve = 0.0;
    double m_in_start = 0.0;
};
