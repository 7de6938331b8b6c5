// The process command: reading the WAV, running the process code
// block by block with the shell's transport, and writing the output.

#include "platform/shell/MShellProcess.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include <sndfile.h>

namespace mvMorvaV14_0_83_84 {

namespace {

using nlohmann::json;

constexpr int32_t kBadCommand = -1;
constexpr uint32_t kDefaultFrames = 512;
constexpr uint32_t kMaxFramesPerBlock = 1u << 16;
// About 134 million samples, or 512 MiB as floats, and the result buffer needs as much again. For
// stereo at 48 kHz this is roughly 23 minutes.
constexpr uint64_t kMaxSamples = 1ull << 27;  // frames x channels read from one file
// The shell's transport: playing from 0 at 120 quarters a minute in 4/4.
constexpr float kTempo = 120.0f;
constexpr float kBeatsPerBar = 4.0f;
constexpr float kBeatType = 4.0f;

// The transport at `position` frames from the start.
ProcessCode::MSHostTransport TransportAt(int32_t rate, uint32_t channels, uint64_t position)
{
    ProcessCode::MSHostTransport t;
    t.m_sample_rate = rate;
    // The sample limit keeps positions below 2^27, so the narrowing loses nothing for files this
    // command accepts.
    t.m_sample_position = static_cast<int32_t>(static_cast<uint32_t>(position));
    t.m_channel_count = static_cast<int32_t>(channels);
    t.m_flags = ProcessCode::kTransportPlaying;
    t.m_tempo = kTempo;
    t.m_time_sig_numerator = kBeatsPerBar;
    t.m_time_sig_denominator = kBeatType;
    // Seconds times quarters per second: at 48000 Hz, position 24000 is half a second and gives
    // 24000 * 120 / (60 * 48000) = 1 quarter. A rate of zero gives 0 instead of a division by
    // zero.
    const double quarters = rate > 0 ? static_cast<double>(position) * kTempo / (60.0 * rate) : 0.0;
    t.m_position_quarters = static_cast<float>(quarters);
    // A bar lasts 4 * 4 / 4 = 4 quarters, so 9 quarters lie 1 quarter into the third bar. The
    // remainder is taken from the double, before rounding to float.
    t.m_bar_offset_quarters = static_cast<float>(std::fmod(quarters, 4.0 * kBeatsPerBar / kBeatType));
    return t;
}

json Refused(const std::string& error) { return {{"rc", kBadCommand}, {"error", error}}; }

// Closes the file on each way out of the command, early refusals and exceptions included.
struct MSSoundFile {
    SNDFILE* file = nullptr;
    ~MSSoundFile()
    {
        if (file != nullptr)
            sf_close(file);
    }
};

}  // namespace

// The whole input is read into memory, processed on a separate thread and only then written. The
// output file is opened last, so a refusal before that point leaves an existing output untouched.
json RunProcessCommand(MShellHost& host, const std::string& args)
{
    try {
        std::istringstream in(args);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.size() < 2 || words.size() > 3)
            return Refused("process needs IN.wav OUT.wav [FRAMES]");
        uint32_t framesPerBlock = kDefaultFrames;
        if (words.size() == 3) {
            errno = 0;
            char* end = nullptr;
            const long long v = std::strtoll(words[2].c_str(), &end, 10);
            // Trailing text such as the k in 64k is refused. Zero must be too, because the block
            // loop advances by this value and would never end.
            if (*end != '\0' || errno == ERANGE || v < 1 || v > kMaxFramesPerBlock)
                return Refused("bad frames per block: " + words[2]);
            framesPerBlock = static_cast<uint32_t>(v);
        }
        if (!host.IsCreated())
            return Refused("no instance: run create first");
        ProcessCode::MCProcessSide* side = host.ProcessSide();
        if (side == nullptr)
            return Refused("no process code");

        SF_INFO info{};
        MSSoundFile source;
        source.file = sf_open(words[0].c_str(), SFM_READ, &info);
        if (source.file == nullptr)
            return Refused("cannot read " + words[0] + ": " + sf_strerror(nullptr));
        // Negative counts are refused before the casts to unsigned, where they would turn into
        // huge values.
        if (info.channels <= 0 || info.channels > 64 || info.frames < 0 ||
            static_cast<uint64_t>(info.frames) * static_cast<uint64_t>(info.channels) > kMaxSamples)
            return Refused("unusable sound file " + words[0]);
        const auto channels = static_cast<uint32_t>(info.channels);
        const auto frames = static_cast<uint64_t>(info.frames);
        std::vector<float> interleaved(frames * channels);
        if (sf_readf_float(source.file, interleaved.data(), info.frames) != info.frames)
            return Refused("cannot read " + words[0]);

        // The channel counts come from the instance and may differ from the file's. A mono file
        // into two inputs fills the first and leaves the second silent; file channels beyond the
        // inputs are not processed.
        const uint32_t numIn = host.Instance().m_component_info.m_proc_code_desc.m_num_inputs;
        const uint32_t numOut = host.Instance().m_component_info.m_proc_code_desc.m_num_outputs;
        std::vector<std::vector<float>> inputs(numIn, std::vector<float>(framesPerBlock, 0.0f));
        std::vector<std::vector<float>> outputs(numOut, std::vector<float>(framesPerBlock, 0.0f));
        // These point into the vectors above, which must not be resized from here on.
        std::vector<const float*> inPtrs;
        std::vector<float*> outPtrs;
        for (auto& c : inputs)
            inPtrs.push_back(c.data());
        for (auto& c : outputs)
            outPtrs.push_back(c.data());
        // Starts as silence, so file channels for which the instance has no output stay zero.
        std::vector<float> result(frames * channels, 0.0f);

        // The process thread: every buffer it touches exists before it starts.
        uint64_t blocks = 0;
        // The shell's own rate drives the transport, not the file's. Nothing is resampled, so the
        // two can differ and both are reported.
        const int32_t rate = static_cast<int32_t>(host.SampleRate());
        // The lambda captures locals by reference; the join right after it keeps them alive and
        // makes the result and block count visible here.
        std::thread process([&] {
            for (uint64_t at = 0; at < frames; at += framesPerBlock, ++blocks) {
                // The last block may be short: 1000 frames in blocks of 512 run as 512 and 488. An
                // empty file runs no block at all.
                const auto n = static_cast<uint32_t>(std::min<uint64_t>(framesPerBlock, frames - at));
                for (uint32_t c = 0; c < numIn; ++c)
                    for (uint32_t i = 0; i < n; ++i)
                        inputs[c][i] = c < channels ? interleaved[(at + i) * channels + c] : 0.0f;
                const ProcessCode::MSHostTransport transport = TransportAt(rate, numIn, at);
                side->ProcessBlock(inPtrs.data(), numIn, outPtrs.data(), numOut, n, &transport);
                // Puts the separate channels back into the file's interleaved order, for the
                // channels that both sides have.
                for (uint32_t c = 0; c < channels && c < numOut; ++c)
                    for (uint32_t i = 0; i < n; ++i)
                        result[(at + i) * channels + c] = outputs[c][i];
            }
        });
        process.join();

        SF_INFO outInfo{};
        outInfo.samplerate = info.samplerate;
        outInfo.channels = info.channels;
        // Float samples are written as they are, so values beyond full scale are not clipped.
        outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        MSSoundFile target;
        target.file = sf_open(words[1].c_str(), SFM_WRITE, &outInfo);
        if (target.file == nullptr)
            return Refused("cannot write " + words[1]);
        if (sf_writef_float(target.file, result.data(), info.frames) != info.frames)
            return Refused("cannot write " + words[1]);
        const ProcessCode::MCProcessSide::MSStats stats = side->GetStats();
        return {{"rc", 0},
                {"frames", frames},
                {"blocks", blocks},
                {"channels", channels},
                {"rate", info.samplerate},
                {"instance_rate", host.SampleRate()},
                {"entries", stats.entries},
                {"refused_records", stats.refusedRecords}};
    } catch (const std::exception& e) {
        // Failed allocations for the large buffers also end here, as an ordinary refused result.
        return Refused(std::string("shell error: ") + e.what());
    }
}

}  // namespace mvMorvaV14_0_83_84
