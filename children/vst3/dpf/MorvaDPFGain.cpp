// A stereo gain built on DPF, whose VST3 side is its own implementation of
// the interfaces: "Gain" from 0 to 2 (1 by default, or MORVA_VST3_TEST_GAIN) and a bypass parameter.

#include <cstdlib>

#include "DistrhoPlugin.hpp"

START_NAMESPACE_DISTRHO

// The factor a fresh gain starts with: MORVA_VST3_TEST_GAIN when set (0 to 2), else 1.
static float StartGain()
{
    const char* text = std::getenv("MORVA_VST3_TEST_GAIN");
    const float g = text != nullptr ? static_cast<float>(std::atof(text)) : 1.0f;
    return g >= 0.0f && g <= 2.0f ? g : 1.0f;
}

class MorvaDPFGain : public Plugin {
public:
    MorvaDPFGain() : Plugin(2, 0, 0) {}

protected:
    const char* getLabel() const override { return "MorvaDPFGain"; }
    const char* getMaker() const override { return "Morva Labs"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return d_version(1, 0, 0); }
    int64_t getUniqueId() const override { return d_cconst('M', 'D', 'G', 'n'); }

    void initParameter(uint32_t index, Parameter& parameter) override
    {
        if (index == 0) {
            parameter.hints = kParameterIsAutomatable;
            parameter.name = "Gain";
            parameter.symbol = "gain";
            parameter.ranges.min = 0.0f;
            parameter.ranges.max = 2.0f;
            parameter.ranges.def = StartGain();
        } else {
            parameter.initDesignation(kParameterDesignationBypass);
        }
    }
    float getParameterValue(uint32_t index) const override { return index == 0 ? fGain : (fBypass ? 1.0f : 0.0f); }
    void setParameterValue(uint32_t index, float value) override
    {
        if (index == 0)
            fGain = value;
        else
            fBypass = value > 0.5f;
    }

    void run(const float** inputs, float** outputs, uint32_t frames) override
    {
        const float factor = fBypass ? 1.0f : fGain;
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t s = 0; s < frames; ++s)
                outputs[c][s] = inputs[c][s] * factor;
    }

private:
    float fGain = StartGain();
    bool fBypass = false;
};

Plugin* createPlugin() { return new MorvaDPFGain(); }

END_NAMESPACE_DISTRHO
