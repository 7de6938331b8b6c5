#pragma once
// What the render tests share: stereo float WAV files as the shell
// reads and writes them at 48000 Hz, test signals, and the rack-state
// document the artist test module reads.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include <gtest/gtest.h>

namespace render_support {

inline constexpr int kRate = 48000;

inline void Write(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Stereo, float: what the shell writes back.
inline void WriteWav(const std::filesystem::path& path, const std::vector<float>& left, const std::vector<float>& right)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> frames;
    for (size_t i = 0; i < left.size(); ++i) {
        frames.push_back(left[i]);
        frames.push_back(right[i]);
    }
    sf_writef_float(f, frames.data(), static_cast<sf_count_t>(left.size()));
    sf_close(f);
}

inline std::vector<float> Channel(const std::filesystem::path& path, int channel)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    std::vector<float> out;
    for (size_t i = static_cast<size_t>(channel); i < all.size(); i += static_cast<size_t>(info.channels))
        out.push_back(all[i]);
    return out;
}

// Every sample of every channel, interleaved, and the channel count; empty
// when the file cannot be read.
inline std::vector<float> Interleaved(const std::filesystem::path& path, int& channels)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    std::vector<float> out(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, out.data(), info.frames);
    sf_close(f);
    channels = info.channels;
    return out;
}

inline std::vector<float> Interleaved(const std::filesystem::path& path)
{
    int channels = 0;
    return Interleaved(path, channels);
}

inline double Rms(const std::vector<float>& s)
{
    double sum = 0;
    for (float v : s)
        sum += double{v} * v;
    return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

inline std::vector<float> Sine(double hz, size_t frames, float level)
{
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = level * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kRate));
    return s;
}

// The index of the largest magnitude.
inline size_t Peak(const std::vector<float>& s)
{
    size_t at = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (std::fabs(s[i]) > std::fabs(s[at]))
            at = i;
    return at;
}

// A rack state of setup A holding `inside`; setup B empty.
inline std::string State(const std::string& inside)
{
    return "<MorvaAlgChunk version=\"1\" chunk_type=\"0\" specific=\"0\" active_setup=\"0\" num_params=\"0\">"
           "<setup index=\"0\"><param_states></param_states><alg_state>" +
           inside +
           "</alg_state></setup><setup index=\"1\"><param_states></param_states><alg_state/></setup>"
           "</MorvaAlgChunk>";
}

}  // namespace render_support
