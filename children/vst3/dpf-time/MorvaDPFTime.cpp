// A DPF plug-in that reads the host's time position and plays it: the left
// output is the tempo / 1000 while the bar position is valid (-1 otherwise),
// the right output is the frame of each sample / 1e6 while the transport
// plays (-1 otherwise). Its inputs are not heard. DPF's own VST3 side turns
// the process context into the time position, dividing by the time
// signature it is told is valid.

#include "DistrhoPlugin.hpp"

START_NAMESPACE_DISTRHO

class MorvaDPFTime : public Plugin {
public:
    MorvaDPFTime() : Plugin(0, 0, 0) {}

protected:
    const char* getLabel() const override { return "MorvaDPFTime"; }
    const char* getMaker() const override { return "Morva Labs"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return d_version(1, 0, 0); }
    int64_t getUniqueId() const override { return d_cconst('M', 'D', 'T', 'm'); }

    void run(const float**, float** outputs, uint32_t frames) override
    {
        const TimePosition& time = getTimePosition();
        const float tempo = time.bbt.valid ? static_cast<float>(time.bbt.beatsPerMinute / 1000.0) : -1.0f;
        for (uint32_t s = 0; s < frames; ++s) {
            outputs[0][s] = tempo;
            outputs[1][s] = time.playing ? static_cast<float>(static_cast<double>(time.frame + s) / 1e6) : -1.0f;
        }
    }
};

Plugin* createPlugin() { return new MorvaDPFTime(); }

END_NAMESPACE_DISTRHO
