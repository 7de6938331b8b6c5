// The audio processor's preparation, its bus buffers, latency and process context, and the block that calls `process`.

#include "vst3host/MCVSTAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pluginterfaces/vst/vstspeaker.h"
#include "vst3host/MCVSTEventList.h"
#include "vst3host/MCVSTParamsList.h"
#include "vst3host/MCVSTPlugin.h"

namespace mvVSTKit {
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Carries audio between strided channel buffers and a VST3 plug-in's contiguous ones, and calls
// its `process` in pieces of at most kMaxBlock frames. Prepare has to succeed first: it settles
// the arrangements, attaches buffers, then activates the buses and the component; Stop takes all
// this down again. ProcessBlock brings pending parameter changes and events into a `process` call
// and carries the plug-in's own changes out to m_output_cached, from which DeliverOutputChanges
// feeds the controller. UpdateProcessContext shares m_last_block and the running sample position
// with Process, so it belongs before the Process call whose time it describes.
void CopyIn(float* to, const MCVSTChannelBuffer& from, int32_t start, int32_t n) noexcept
{
    // A channel without samples counts as silence, so whatever the buffer held before does not
    // reach the plug-in.
    if (from.m_samples == nullptr) {
        std::memset(to, 0, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    if (from.m_step == 1) {
        std::memcpy(to, from.m_samples + start, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    // Strided data goes frame by frame: with a step of 2 and a start of 512, frame 0 comes from
    // sample 1024. The index is widened before the multiplication, which could otherwise overflow
    // 32 bits.
    for (int32_t s = 0; s < n; ++s)
        to[s] = from.m_samples[static_cast<ptrdiff_t>(start + s) * from.m_step];
}

void CopyOut(const MCVSTChannelBuffer& to, const float* from, int32_t start, int32_t n) noexcept
{
    if (to.m_samples == nullptr)
        return;
    if (to.m_step == 1) {
        std::memcpy(to.m_samples + start, from, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    for (int32_t s = 0; s < n; ++s)
        to.m_samples[static_cast<ptrdiff_t>(start + s) * to.m_step] = from[s];
}

}  // namespace

MCVSTAudioProcessor::MCVSTAudioProcessor(MCVSTPlugin& owner) : m_owner(owner)
{
    m_setup.processMode = kRealtime;
    m_setup.symbolicSampleSize = kSample32;
    m_setup.maxSamplesPerBlock = kMaxBlock;
    m_setup.sampleRate = 44100.0;
    m_data.numSamples = kMaxBlock;
    // m_data keeps this address, so later writes to m_context reach the plug-in without being
    // passed again.
    m_data.processContext = &m_context;
}

MCVSTAudioProcessor::~MCVSTAudioProcessor() { Stop(); }

bool MCVSTAudioProcessor::Prepare(double rate, int32_t block, int32_t inputs, int32_t outputs)
{
    // A repeated Prepare first lets go of the earlier interfaces, lists and buffers. A refused
    // rate therefore leaves the object stopped.
    Stop();
    // A rate of 0 (or below, or not a number) would reach the plug-in's
    // filters as a division by zero.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return false;
    m_setup.maxSamplesPerBlock = kMaxBlock;
    m_setup.sampleRate = rate;
    m_data.numSamples = std::clamp(block, 0, kMaxBlock);

    m_component = m_owner.GetComponent();
    m_controller = m_owner.GetController();
    if (!m_component)
        return false;
    FUnknownPtr<IAudioProcessor> processor(m_component);
    if (!processor)
        return false;
    m_audio_processor = processor;

    // The lists are sized here, on the main thread, from the parameter count. Without a
    // controller, or with no parameters, there is still one queue; 10000 parameters give 4096.
    int32_t queues = 1;
    if (m_controller)
        queues = std::clamp<int32_t>(m_controller->getParameterCount(), 1, kMaxQueues);
    m_input_changes = owned(new MCVSTParamsList(queues));
    m_output_changes = owned(new MCVSTParamsList(queues));
    m_input_events = owned(new MCVSTEventList(kEventCapacity));
    m_data.inputParameterChanges = m_input_changes.get();
    m_data.outputParameterChanges = m_output_changes.get();
    m_data.inputEvents = m_input_events.get();
    m_data.outputEvents = nullptr;
    // Nothing of the context holds a value before the host's transport
    // arrives: a plug-in that believed zeros divides by a time signature of 0/0.
    m_context = ProcessContext{};
    m_context.state = 0;
    m_context.sampleRate = rate;
    // Position 0 differs from -1, so a transport that begins at 0 is taken as a new position and
    // not as one standing still.
    m_last_position = -1;
    m_last_block = 0;

    if (m_audio_processor->canProcessSampleSize(kSample32) != kResultOk || !SetupBuffers(inputs, outputs)) {
        Stop();
        return false;
    }
    // Every audio and event bus is switched on while the component is still inactive, auxiliary
    // ones included.
    for (MediaType type : {static_cast<MediaType>(kAudio), static_cast<MediaType>(kEvent)})
        for (BusDirection dir : {static_cast<BusDirection>(kInput), static_cast<BusDirection>(kOutput)}) {
            const int32 count = m_component->getBusCount(type, dir);
            for (int32 b = 0; b < count; ++b)
                m_component->activateBus(type, dir, b, true);
        }
    // Set before setActive is tried, so that Stop also deactivates the buses when that call fails.
    m_buses_active = true;

    // Both hand-overs need their entries before the first block: a change of an unknown id is
    // dropped, and the process thread must not insert into the map.
    m_cached.RegisterParameters(m_controller.get());
    m_output_cached.RegisterParameters(m_controller.get());

    // Sums the channels of auxiliary inputs only: a stereo main input with a stereo side-chain
    // gives 2.
    m_aux_channels = 0;
    const int32 inputBuses = m_component->getBusCount(kAudio, kInput);
    for (int32 b = 0; b < inputBuses; ++b) {
        BusInfo info{};
        if (m_component->getBusInfo(kAudio, kInput, b, info) == kResultOk && info.busType == kAux)
            m_aux_channels += info.channelCount;
    }

    if (m_component->setActive(true) != kResultOk) {
        Stop();
        return false;
    }
    // Raised only after setActive succeeded, so Stop sends setProcessing(false) and
    // setActive(false) only to a component that became active.
    m_active = true;
    m_audio_processor->setProcessing(true);
    return true;
}

// Runs while the component is inactive, as VST3 requires for setBusArrangements and
// setupProcessing. A count of 2 asks for stereo and any other count for mono, with the same
// arrangement for every bus of a direction.
bool MCVSTAudioProcessor::SetupBuffers(int32_t inputs, int32_t outputs)
{
    const SpeakerArrangement inArr = inputs == 2 ? SpeakerArr::kStereo : SpeakerArr::kMono;
    const SpeakerArrangement outArr = outputs == 2 ? SpeakerArr::kStereo : SpeakerArr::kMono;
    const int32 numIn = std::clamp(m_component->getBusCount(kAudio, kInput), 0, HostProcessData::kMaxBuses);
    const int32 numOut = std::clamp(m_component->getBusCount(kAudio, kOutput), 0, HostProcessData::kMaxBuses);
    std::vector<SpeakerArrangement> ins(static_cast<size_t>(numIn), inArr);
    std::vector<SpeakerArrangement> outs(static_cast<size_t>(numOut), outArr);
    if (m_audio_processor->setBusArrangements(ins.data(), numIn, outs.data(), numOut) != kResultOk)
        return false;
    // The arrangement is read back because an accepted request alone does not show what the bus
    // now has. If stereo was asked for and mono is reported, preparation fails.
    for (int32 b = 0; b < numIn; ++b) {
        SpeakerArrangement got = 0;
        if (m_audio_processor->getBusArrangement(kInput, b, got) != kResultOk || got != inArr)
            return false;
    }
    for (int32 b = 0; b < numOut; ++b) {
        SpeakerArrangement got = 0;
        if (m_audio_processor->getBusArrangement(kOutput, b, got) != kResultOk || got != outArr)
            return false;
    }
    if (m_audio_processor->setupProcessing(m_setup) != kResultOk)
        return false;
    // With a size of 0, sample storage is left to AllocateBusBuffers, which points the channels at
    // vectors owned by this object. It must come after the arrangements, since they decide the
    // channel counts.
    if (!m_data.prepare(*m_component, 0, kSample32))
        return false;
    return AllocateBusBuffers(m_data.numInputs, m_data.inputs, kInput) &&
           AllocateBusBuffers(m_data.numOutputs, m_data.outputs, kOutput);
}

bool MCVSTAudioProcessor::AllocateBusBuffers(int32_t count, AudioBusBuffers* buses, BusDirection dir)
{
    for (int32_t b = 0; b < count; ++b) {
        BusInfo info{};
        if (m_component->getBusInfo(kAudio, dir, b, info) != kResultOk)
            return false;
        AudioBusBuffers& bus = buses[b];
        bus.silenceFlags = 0;
        if (bus.numChannels > 0 && bus.channelBuffers32 == nullptr)
            return false;
        for (int32_t c = 0; c < bus.numChannels; ++c) {
            // Growing the outer vector moves the inner ones, and a moved vector keeps its storage,
            // so pointers handed to earlier channels stay valid. Each buffer holds
            // maxSamplesPerBlock frames, which is kMaxBlock and not the block size given to
            // Prepare.
            m_channel_buffers.emplace_back(static_cast<size_t>(m_setup.maxSamplesPerBlock), 0.0f);
            bus.channelBuffers32[c] = m_channel_buffers.back().data();
        }
    }
    return true;
}

// m_data lets go of its channel tables before the samples they point into are freed.
void MCVSTAudioProcessor::DisposeBuffers()
{
    m_data.unprepare();
    m_channel_buffers.clear();
}

void MCVSTAudioProcessor::ReleaseInterfaces()
{
    m_audio_processor = nullptr;
    m_component = nullptr;
    m_controller = nullptr;
}

// Can be called in any state, also twice or after a half-finished Prepare: the flags and null
// checks skip what was not reached. Processing ends before deactivation, and the interfaces go
// last because the steps before still use them.
bool MCVSTAudioProcessor::Stop()
{
    if (m_audio_processor && m_active)
        m_audio_processor->setProcessing(false);
    if (m_component && m_active)
        m_component->setActive(false);
    m_active = false;
    // What the processor handed back and no main-thread call took yet.
    DeliverOutputChanges();
    // m_data holds plain pointers that own nothing, so they are cleared before the references
    // below give up the lists.
    m_data.inputParameterChanges = nullptr;
    m_data.outputParameterChanges = nullptr;
    m_data.inputEvents = nullptr;
    m_input_changes = nullptr;
    m_output_changes = nullptr;
    m_input_events = nullptr;
    DisposeBuffers();
    if (m_component && m_buses_active) {
        for (MediaType type : {static_cast<MediaType>(kAudio), static_cast<MediaType>(kEvent)})
            for (BusDirection dir : {static_cast<BusDirection>(kInput), static_cast<BusDirection>(kOutput)}) {
                const int32 count = m_component->getBusCount(type, dir);
                for (int32 b = 0; b < count; ++b)
                    m_component->activateBus(type, dir, b, false);
            }
    }
    m_buses_active = false;
    ReleaseInterfaces();
    return true;
}

// setupProcessing is only allowed on an inactive component, hence the full way down and up again.
// Buffers stay as they are, because their size depends on kMaxBlock and not on the rate.
bool MCVSTAudioProcessor::SetSampleRate(double rate)
{
    if (!m_audio_processor || !(rate > 0.0) || !std::isfinite(rate))
        return false;
    m_audio_processor->setProcessing(false);
    m_component->setActive(false);
    m_setup.sampleRate = rate;
    m_audio_processor->setupProcessing(m_setup);
    m_component->setActive(true);
    m_audio_processor->setProcessing(true);
    return true;
}

// A plug-in whose latency changed may only settle the new value when it is activated again, so the
// latency is read after the off-and-on cycle.
int32_t MCVSTAudioProcessor::RestartAndGetLatency()
{
    if (!m_audio_processor)
        return 0;
    m_audio_processor->setProcessing(false);
    m_component->setActive(false);
    m_component->setActive(true);
    m_audio_processor->setProcessing(true);
    return static_cast<int32_t>(m_audio_processor->getLatencySamples());
}

int32_t MCVSTAudioProcessor::GetLatencySamples()
{
    return m_audio_processor ? static_cast<int32_t>(m_audio_processor->getLatencySamples()) : 0;
}

// Without a controller the changes stay pending. Stop calls this before it releases m_controller,
// or the last changes would have no receiver.
void MCVSTAudioProcessor::DeliverOutputChanges()
{
    if (!m_controller)
        return;
    IEditController* controller = m_controller.get();
    m_output_cached.Drain([controller](ParamID id, double value) { controller->setParamNormalized(id, value); });
}

bool MCVSTAudioProcessor::AddEvent(const Event& e) { return m_input_events && m_input_events->AddPending(e); }

// Rebuilds the state flags from nothing on each call, so a value that was valid in the last block
// is not still announced when the transport no longer supplies it.
void MCVSTAudioProcessor::UpdateProcessContext(const MCHostTransportInfo* transport)
{
    ProcessContext& c = m_context;
    if (transport == nullptr) {
        // No transport: only the rate and a running sample count hold values.
        c.state = 0;
        c.sampleRate = m_setup.sampleRate;
        c.projectTimeSamples += m_last_block;
        return;
    }
    const MCHostTransportInfo& t = *transport;
    c.state = 0;
    if (t.m_flags & kTransportPlaying)
        c.state |= ProcessContext::kPlaying;
    if (t.m_flags & kTransportCycleActive)
        c.state |= ProcessContext::kCycleActive;
    c.sampleRate = t.m_sample_rate > 0 ? t.m_sample_rate : m_setup.sampleRate;
    c.tempo = t.m_tempo;
    c.timeSigNumerator = static_cast<int32>(t.m_time_sig_numerator);
    c.timeSigDenominator = static_cast<int32>(t.m_time_sig_denominator);
    c.projectTimeMusic = t.m_position_quarters;
    c.barPositionMusic = static_cast<double>(t.m_position_quarters) - t.m_bar_offset_quarters;
    const double perQuarter = static_cast<double>(t.m_sample_rate) * 60.0;
    // Turns a cycle point from samples into quarter notes. At 48000 Hz and a tempo of 120, sample
    // 96000 gives 96000 * 120 / 2880000 = 4 quarters. A rate of 0 gives 0 instead of a division by
    // zero.
    c.cycleStartMusic = perQuarter > 0.0 ? t.m_cycle_start * static_cast<double>(t.m_tempo) / perQuarter : 0.0;
    c.cycleEndMusic = perQuarter > 0.0 ? t.m_cycle_end * static_cast<double>(t.m_tempo) / perQuarter : 0.0;
    // A new position replaces the running count. If it stays at 1000 while playing in blocks of
    // 256, the plug-in sees 1000, 1256, 1512; if it stands without playing, the count stays too.
    if (t.m_sample_position != m_last_position) {
        c.projectTimeSamples = t.m_sample_position;
        m_last_position = t.m_sample_position;
    } else if (t.m_flags & kTransportPlaying) {
        // A transport that did not move since the last block moves by that
        // block's length, whatever the length was.
        c.projectTimeSamples += m_last_block;
    }
    if (c.projectTimeMusic >= 0)
        c.state |= ProcessContext::kProjectTimeMusicValid;
    if (c.barPositionMusic >= 0)
        c.state |= ProcessContext::kBarPositionValid;
    if (c.tempo > 0)
        c.state |= ProcessContext::kTempoValid;
    if (t.m_cycle_start >= 0 && t.m_cycle_end > 0 && t.m_cycle_end > t.m_cycle_start)
        c.state |= ProcessContext::kCycleValid;
    if (c.timeSigNumerator >= 1 && c.timeSigDenominator >= 1)
        c.state |= ProcessContext::kTimeSigValid;
}

// numSamples must not exceed kMaxBlock, the length of the channel buffers; Process keeps to this
// by splitting.
void MCVSTAudioProcessor::ProcessBlock(int32_t numSamples)
{
    if (!m_audio_processor || !m_input_changes)
        return;
    m_data.numSamples = numSamples;
    // Flushing empties the hand-over, so changes waiting at the start of a long block go to its
    // first piece, and later pieces get only what arrived since.
    m_cached.FlushInto(*m_input_changes);
    m_input_events->TakePending();
    m_audio_processor->process(m_data);
    m_input_changes->Clear();
    m_input_events->Clear();
    // The controller hears of the processor's changes on the main thread.
    const int32 queues = m_output_changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        MCVSTParamValueQueue& queue = m_output_changes->QueueAt(q);
        const int32 points = queue.getPointCount();
        // Only the last point of a queue is kept, at offset 0: the controller needs the value the
        // parameter ended on, not the path to it.
        if (points > 0) {
            int32 offset = 0;
            ParamValue value = 0.0;
            queue.getPoint(points - 1, offset, value);
            m_output_cached.AddChangeFromProcess(queue.getParameterId(), 0, value);
        }
        queue.Clear();
    }
    m_output_changes->Clear();
}

// The index arrays map the slot's inputs and outputs to entries of `channels`. Bypass needs no
// prepared processor; without bypass, an unprepared one leaves the outputs untouched.
void MCVSTAudioProcessor::Process(const MCVSTChannelBuffer* channels, int32_t numInputs, int32_t numSamples,
                                  int32_t numOutputs, const int32_t* inputIndices, const int32_t* outputIndices,
                                  bool bypassByCopy)
{
    if (channels == nullptr || numSamples <= 0)
        return;
    if (bypassByCopy) {
        for (int32_t j = 0; j < numOutputs; ++j) {
            const MCVSTChannelBuffer& out = channels[outputIndices[j]];
            if (out.m_samples == nullptr)
                continue;
            // A slot without inputs has nothing to copy: its outputs are silent.
            if (numInputs <= 0) {
                for (int32_t s = 0; s < numSamples; ++s)
                    out.m_samples[static_cast<ptrdiff_t>(s) * out.m_step] = 0.0f;
                continue;
            }
            // Surplus outputs repeat the last input: with one input and two outputs, both receive
            // input 0.
            const MCVSTChannelBuffer& in = channels[inputIndices[std::min(j, numInputs - 1)]];
            for (int32_t s = 0; s < numSamples; ++s)
                out.m_samples[static_cast<ptrdiff_t>(s) * out.m_step] =
                    in.m_samples ? in.m_samples[static_cast<ptrdiff_t>(s) * in.m_step] : 0.0f;
        }
        return;
    }
    if (!m_audio_processor)
        return;
    // Blocks longer than the plug-in's buffers go through in pieces.
    for (int32_t start = 0; start < numSamples; start += kMaxBlock) {
        const int32_t n = std::min(kMaxBlock, numSamples - start);
        // Moves the time on between pieces. A block of 1000 frames from position P runs as 512 at
        // P and 488 at P + 512; the 488 left in m_last_block lets the next context update arrive
        // at P + 1000.
        if (start > 0)
            m_context.projectTimeSamples += m_last_block;
        if (numInputs > 0) {
            // k counts plug-in input channels across all buses and wraps at numInputs. With two
            // stereo buses, four inputs fill them as 0, 1, 2, 3, while two inputs give 0, 1, 0, 1,
            // so the second bus repeats the first.
            int32_t k = 0;
            for (int32 b = 0; b < m_data.numInputs; ++b) {
                const AudioBusBuffers& bus = m_data.inputs[b];
                for (int32 c = 0; c < bus.numChannels; ++c) {
                    CopyIn(bus.channelBuffers32[c], channels[inputIndices[k % numInputs]], start, n);
                    if (bus.numChannels != 1)
                        ++k;
                }
                if (bus.numChannels == 1)
                    ++k;
            }
        }
        ProcessBlock(n);
        m_last_block = n;
        if (m_data.numOutputs > 0) {
            // Only the first output bus reaches the caller's channels, and only as many channels
            // as both sides have.
            const AudioBusBuffers& bus = m_data.outputs[0];
            for (int32_t j = 0; j < numOutputs && j < bus.numChannels; ++j) {
                CopyOut(channels[outputIndices[j]], bus.channelBuffers32[j], start, n);
                std::memset(bus.channelBuffers32[j], 0, sizeof(float) * static_cast<size_t>(n));
            }
        }
        // Inputs are cleared after use because a call with no inputs skips the copy above and
        // relies on finding silence here.
        for (int32 b = 0; b < m_data.numInputs; ++b) {
            const AudioBusBuffers& bus = m_data.inputs[b];
            for (int32 c = 0; c < bus.numChannels; ++c)
                std::memset(bus.channelBuffers32[c], 0, sizeof(float) * static_cast<size_t>(n));
        }
    }
}

}  // namespace mvVSTKit
