// Appending numbers and texts to an MCFixedString<255> against snprintf into
// a char array doing the same; prints the ratio of the two from this run.

#include "framework/MCFixedString.h"

#include <benchmark/benchmark.h>
#include "bench/BenchRatio.h"

#include <cstdio>

using namespace mvMorvaV14_0_83_84;

namespace {

// Two benchmarks build the same line, three texts, an int, a double and a slot number, from one
// shared table of inputs and start it afresh in every iteration, so main can divide their times.
constexpr int kValues = 64;

struct Inputs {
    int ints[kValues];
    double doubles[kValues];
    Inputs()
    {
        for (int i = 0; i < kValues; ++i) {
            // Runs from -200000 at i = 0 to 298897 at i = 63 and turns positive at i = 26, so both
            // signs are formatted.
            ints[i] = i * 7919 - 200000;
            doubles[i] = i * 0.37 - 5.5;
        }
    }
};
const Inputs gInputs;

void BM_FixedStringAppend(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        MCFixedString<255> s;
        s << "gain " << gInputs.ints[i] << " at " << gInputs.doubles[i] << " dB, slot " << (i & 15u);
        benchmark::DoNotOptimize(s.c_str());
        i = (i + 1) % kValues;
    }
}
BENCHMARK(BM_FixedStringAppend);

void BM_SnprintfAppend(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        char s[256];
        // The size counts the terminator, so this buffer holds 255 characters, like the fixed
        // string.
        std::snprintf(s, sizeof s, "%s%d%s%.10f%s%u", "gain ", gInputs.ints[i], " at ", gInputs.doubles[i],
                      " dB, slot ", i & 15u);
        benchmark::DoNotOptimize(s);
        i = (i + 1) % kValues;
    }
}
BENCHMARK(BM_SnprintfAppend);

}  // namespace

int main(int argc, char** argv)
{
    // The last two texts must equal the registered function names, by which the times are found.
    return morva_bench::RunWithRatios(argc, argv,
                                      {{"fixed_string/snprintf", "BM_FixedStringAppend", "BM_SnprintfAppend"}});
}
