// A chain that runs at two rates: at 96 kHz the rack DNS6 -> ChildMinimal at
// -6 dB -> UPSS of the artist test module runs its middle slot at 48 kHz.
// The real process side renders a 1 kHz sine through it: the child's gain
// is heard, the images of the resampling stay below -60 dB, the child is
// told 48000 Hz, and the latency reported to the host holds both
// resamplers' delays; its process thread allocates nothing, locks nothing
// and makes no system call. At 48 kHz the same rack runs whole at one rate.

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellHost.h"
#include "tests/RealTimeCheck.h"

namespace {

namespace mv = mvMorvaV14_0_83_84;
constexpr uint32_t kChunkType = 0x58507374u;  // 'XPst'
constexpr int kResamplerDelay = 16;           // each rate changer, at the higher rate

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/artist_two_rates_XXXXXX";
        m_root = ::mkdtemp(pattern);
        ::setenv("MORVA_HOME", (m_root + "/home").c_str(), 1);
        ::setenv("MORVA_CACHE", (m_root + "/cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
        mv::mvThread::SetMainThread();
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

private:
    std::string m_root;
};

std::string Slot(const char* name, const char* code, const std::string& inputs, const std::string& preset = "",
                 const char* extra = "")
{
    return std::string("<slot>") + extra + "<SlotArtistInputs>" + inputs + "</SlotArtistInputs><slot_data>" +
           (preset.empty() ? "" : "<plugin_preset><![CDATA[" + preset + "]]></plugin_preset>") + "<plugin_name>" +
           name + "</plugin_name><plugin_id>" + code + "</plugin_id><plugin_vendor>Morva</plugin_vendor>" +
           "</slot_data></slot>";
}

std::string Pair(int source)
{
    const std::string s = std::to_string(source);
    return "<ArtistInput>" + s + ",0</ArtistInput><ArtistInput>" + s + ",1</ArtistInput>";
}

// main input -> DNS6 -> ChildMinimal ("Gain" state 500: -6 dB) -> UPSS -> the summers.
std::string TwoRateRack()
{
    const std::string inside =
        Slot("DownSampler", "DNS6", Pair(-10), "", "<slot_PrivateDataMap><Bypass/></slot_PrivateDataMap>") +
        Slot("ChildMinimal", "CMin", Pair(0), "Gain=500\n") + Slot("UpSampler", "UPSS", Pair(1)) +
        Slot("MorvaSoundBuffSummer", "sbSm", "<ArtistInput>2,0</ArtistInput>", "", "<HiddenUtilitySlot/>") +
        Slot("MorvaSoundBuffSummer", "sbSm", "<ArtistInput>2,1</ArtistInput>", "", "<HiddenUtilitySlot/>");
    return "<MorvaAlgChunk version=\"1\" chunk_type=\"0\" specific=\"0\" active_setup=\"0\" num_params=\"0\">"
           "<setup index=\"0\"><param_states></param_states><alg_state>" +
           inside +
           "</alg_state></setup><setup index=\"1\"><param_states></param_states><alg_state/></setup>"
           "</MorvaAlgChunk>";
}

// The artist test module at `rate`, the rack read, a sine rendered.
class TwoRates : public ::testing::Test {
protected:
    void Start(int rate)
    {
        m_rate = rate;
        std::string error;
        ASSERT_TRUE(m_host.Load(ARTIST_TEST_MODULE, mv::MCFourCC("CTst"), error)) << error;
        mv::MorvaComponentInfo& info = m_host.Instance().m_component_info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
        ASSERT_EQ(E().MP_CreateInstance(I()), 0);
        m_created = true;
        m_host.SetSampleRate(rate);
        ASSERT_EQ(E().MP_InitAlgToHardware(I(), &mv::MShellHost::HostCallback, m_host.Refcon(), rate), 0);
        const std::string rack = TwoRateRack();
        const mv::Utils::MCStConstMemObj chunk(rack.data(), rack.size());
        ASSERT_EQ(E().MP_SetChunk(I(), kChunkType, chunk), 0);
    }
    void TearDown() override
    {
        if (m_created)
            E().MP_DeleteInstance(I());
    }
    const mv::MShellExports& E() const { return m_host.Exports(); }
    mv::PluginInstance& I() { return m_host.Instance(); }

    // A 1 kHz sine of amplitude 0.5 through the chain, in blocks of 512.
    void Render(size_t frames, std::vector<float>& in, std::vector<float>& out)
    {
        in.resize(frames);
        out.assign(frames, 0.0f);
        for (size_t i = 0; i < frames; ++i)
            in[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / m_rate));
        std::vector<float> right(512);
        for (size_t at = 0; at < frames; at += 512) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(512, frames - at));
            const float* inputs[] = {in.data() + at, in.data() + at};
            float* outputs[] = {out.data() + at, right.data()};
            m_host.ProcessSide()->ProcessBlock(inputs, 2, outputs, 2, n);
        }
    }
    int64_t ReportedLatency() const
    {
        int64_t reported = -1;
        for (const mv::MShellHostCall& call : m_host.RecordedCalls())
            if (call.selector == 43)
                reported = call.a1;
        return reported;
    }

    mv::MShellHost m_host;
    bool m_created = false;
    int m_rate = 48000;
};

// The sine of best fit at 1 kHz, and what is left beside it, from `from` on.
struct Fit {
    double amplitude = 0.0;
    double residualRms = 0.0;
};
Fit FitSine(const std::vector<float>& s, size_t from, int rate)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t i = from; i < s.size(); ++i) {
        const double w = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / rate;
        const double sn = std::sin(w), cs = std::cos(w);
        ss += sn * sn;
        sc += sn * cs;
        cc += cs * cs;
        ys += s[i] * sn;
        yc += s[i] * cs;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double residual = 0;
    for (size_t i = from; i < s.size(); ++i) {
        const double w = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / rate;
        const double e = s[i] - (a * std::sin(w) + b * std::cos(w));
        residual += e * e;
    }
    return {std::hypot(a, b), std::sqrt(residual / static_cast<double>(s.size() - from))};
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string ChildJournal()
{
    void* handle = ::dlopen((std::string(PLUGINS_DIR) + "/ChildMinimal.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return "";
    auto get = reinterpret_cast<size_t (*)(char*, size_t)>(::dlsym(handle, "ChildTest_GetJournal"));
    std::string text;
    if (get != nullptr) {
        text.assign(get(nullptr, 0) + 1, '\0');
        get(text.data(), text.size());
    }
    ::dlclose(handle);
    return text;
}

TEST_F(TwoRates, At96kHzTheMiddleSlotRunsAt48kHz)
{
    Start(96000);
    const auto stats = m_host.ProcessSide()->GetStats();
    EXPECT_EQ(stats.entries, 5u);
    EXPECT_EQ(stats.refusedRecords, 0u);

    std::vector<float> in, out;
    Render(96000 / 4, in, out);
    const Fit fit = FitSine(out, 2048, m_rate);
    EXPECT_NEAR(20.0 * std::log10(fit.amplitude / 0.5), -6.0, 0.05) << "the child's gain";
    EXPECT_LT(20.0 * std::log10(fit.residualRms / (fit.amplitude / std::sqrt(2.0))), -60.0)
        << "images and whatever else is not the 1 kHz sine";

    const std::string journal = ChildJournal();
    EXPECT_GE(Count(journal, "MP_ChangeSampleRate 48000"), 1u) << journal;
    // Both resamplers' delays, and the one oversampling step.
    EXPECT_EQ(ReportedLatency(), 2 * kResamplerDelay + 1);

    // Both rate changers active, blocks of one bus and of three.
    realtime_check::ExpectCleanStereoBlocks(m_host.ProcessSide(), 512);
    realtime_check::ExpectCleanStereoBlocks(m_host.ProcessSide(), 1500);
}

TEST_F(TwoRates, At48kHzTheSameRackRunsWholeAtOneRate)
{
    Start(48000);
    std::vector<float> in, out;
    Render(48000 / 4, in, out);
    // The rate changers pass their input on, each a filter's delay late.
    for (size_t i = 2 * kResamplerDelay; i < out.size(); i += 97)
        ASSERT_NEAR(out[i], std::pow(10.0, -6.0 / 20.0) * in[i - 2 * kResamplerDelay], 1e-6) << "frame " << i;
    EXPECT_EQ(ReportedLatency(), 2 * kResamplerDelay);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment());
    return RUN_ALL_TESTS();
}
