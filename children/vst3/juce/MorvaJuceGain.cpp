// A stereo gain built on JUCE, whose VST3 side is JUCE's own wrapper: "Gain"
// from 0 to 2 (1 by default, or MORVA_VST3_TEST_GAIN); the wrapper adds the bypass parameter.

#include <cstdlib>

#include "JuceHeader.h"

namespace {

// The factor a fresh gain starts with: MORVA_VST3_TEST_GAIN when set (0 to 2), else 1.
float StartGain()
{
    const char* text = std::getenv("MORVA_VST3_TEST_GAIN");
    // atof gives 0 for text that is not a number, so such a setting starts the gain at silence
    // instead of 1.
    const float g = text != nullptr ? static_cast<float>(std::atof(text)) : 1.0f;
    // Values out of range, such as 2.5 or -1, fall back to 1, and so does NaN, because it fails
    // both comparisons.
    return g >= 0.0f && g <= 2.0f ? g : 1.0f;
}

// Nothing here depends on sample rate or block size, so the prepare and release calls have no work
// to do; the gain parameter is the whole state.
class MorvaJuceGain : public juce::AudioProcessor {
public:
    MorvaJuceGain()
        : AudioProcessor(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
        // addParameter takes ownership, so the plain pointer is valid as long as the processor.
        // Hosts tie automation to the id "gain", so it should not change.
        addParameter(m_gain = new juce::AudioParameterFloat(juce::ParameterID{"gain", 1}, "Gain",
                                                            juce::NormalisableRange<float>(0.0f, 2.0f), StartGain()));
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    // Input and output must be the same set because the gain is applied in place: stereo to stereo
    // passes, mono to stereo is refused.
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet();
        const auto out = layouts.getMainOutputChannelSet();
        return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
    }
    // The factor is read once per block, so a parameter change is heard from the next block on,
    // without a ramp.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain(m_gain->get()); }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    // The state: the gain.
    void getStateInformation(juce::MemoryBlock& block) override
    {
        // false replaces what the block held instead of appending, which leaves just the four
        // bytes of one float.
        juce::MemoryOutputStream out(block, false);
        out.writeFloat(m_gain->get());
    }
    void setStateInformation(const void* data, int size) override
    {
        // Data too short for one float leaves the current gain alone; of longer data only the
        // first four bytes are read.
        if (data == nullptr || size < 4)
            return;
        // false reads the caller's memory without copying it, which is enough as the stream ends
        // with this call.
        juce::MemoryInputStream in(data, static_cast<size_t>(size), false);
        *m_gain = in.readFloat();
    }

private:
    juce::AudioParameterFloat* m_gain;  // owned by the processor
};

}  // namespace

// JUCE's wrapper calls this by name for each new instance and owns the returned processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MorvaJuceGain(); }
