#pragma once
// Runs a hosted plug-in's audio processor: preparation for a rate, a block
// size and a layout (main thread), and blocks of the chainer's channels
// turned into `process` calls (process thread). Nothing on the process
// thread allocates or takes a mutex.

#include <cstdint>
#include <vector>

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "vst3host/MCVSTCachedParamsList.h"
#include "vst3host/MCVSTKitTypes.h"
#include "vst3host/sdk/HostProcessData.h"

namespace mvVSTKit {

class MCVSTEventList;
class MCVSTParamsList;
class MCVSTPlugin;

class MCVSTAudioProcessor {
public:
    static constexpr int32_t kMaxBlock = 512;  // plug-in buffers; longer blocks are split
    static constexpr int32_t kEventCapacity = 100;
    static constexpr int32_t kMaxQueues = 4096;  // distinct parameters changed in one block

    explicit MCVSTAudioProcessor(MCVSTPlugin& owner);
    MCVSTAudioProcessor(const MCVSTAudioProcessor&) = delete;
    MCVSTAudioProcessor& operator=(const MCVSTAudioProcessor&) = delete;
    virtual ~MCVSTAudioProcessor();
    virtual bool SetupBuffers(int32_t inputs, int32_t outputs);
    virtual void DisposeBuffers();

    // main thread
    bool Prepare(double rate, int32_t block, int32_t inputs, int32_t outputs);
    bool AllocateBusBuffers(int32_t count, Steinberg::Vst::AudioBusBuffers* buses, Steinberg::Vst::BusDirection dir);
    bool Stop();
    bool SetSampleRate(double rate);
    int32_t RestartAndGetLatency();
    int32_t GetLatencySamples();
    // The processor's own parameter changes, taken from the process thread's
    // hand-over, reach the controller here.
    void DeliverOutputChanges();
    bool AddEvent(const Steinberg::Vst::Event& e);
    bool IsPrepared() const noexcept { return m_audio_processor != nullptr; }
    int32_t GetAuxInputChannelCount() const noexcept { return m_aux_channels; }
    MCVSTCachedParamsList& GetCachedChanges() noexcept { return m_cached; }
    const Steinberg::Vst::ProcessContext& GetProcessContext() const noexcept { return m_context; }

    // process thread
    void Process(const MCVSTChannelBuffer* channels, int32_t numInputs, int32_t numSamples, int32_t numOutputs,
                 const int32_t* inputIndices, const int32_t* outputIndices, bool bypassByCopy);
    void ProcessBlock(int32_t numSamples);
    void UpdateProcessContext(const MCHostTransportInfo* transport);

private:
    void ReleaseInterfaces();

    MCVSTPlugin& m_owner;
    Steinberg::IPtr<Steinberg::Vst::IComponent> m_component;
    Steinberg::IPtr<Steinberg::Vst::IEditController> m_controller;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> m_audio_processor;
    Steinberg::Vst::ProcessSetup m_setup{};
    Steinberg::Vst::HostProcessData m_data;
    Steinberg::IPtr<MCVSTParamsList> m_input_changes;
    Steinberg::IPtr<MCVSTParamsList> m_output_changes;
    Steinberg::IPtr<MCVSTEventList> m_input_events;
    Steinberg::Vst::ProcessContext m_context{};
    int32_t m_last_position = -1;
    int32_t m_last_block = 0;  // frames of the last block, by which a standing transport advances
    MCVSTCachedParamsList m_cached;
    MCVSTCachedParamsList m_output_cached;  // process thread -> main thread
    std::vector<std::vector<float>> m_channel_buffers;
    int32_t m_aux_channels = 0;
    bool m_active = false;
    bool m_buses_active = false;
};

}  // namespace mvVSTKit
