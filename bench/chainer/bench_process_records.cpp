// Building and sending the chain's process records for racks of 1, 8 and 64
// children. The record buffer is reserved in advance, so the cost per child
// must not grow with the rack: the per-slot ratios 8/1 and 64/1 are printed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "chainer/MatrixChainerALG.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

// An element with a fixed summary: what the chainer reads to fill a record.
class SummaryElement : public CElementInstance {
public:
    // The address is only a non-null value and not code: the records are built and sent, but no
    // block may be processed with them.
    SummaryElement()
    {
        m_summary.ProcessFunction = 0x1000;
        m_summary.NumInputs = 2;
        m_summary.NumOutputs = 2;
    }
    int32_t GetInstanceKind() const override { return 68; }
    void* LoadProcessFunction() override { return nullptr; }
    int32_t UpdateAlgBuf(BUFFER_HEADER**) override { return 0; }
    int32_t GetDrawInstructions(MCStMemObj&) override { return 0; }
    int32_t GetDrawInstructionsForControl(MCStMemObj&, size_t) override { return 0; }
    mv::MCFixedString<63> GetName() const override { return mv::MCFixedString<63>("Summary"); }
    uint32_t GetNumInputs() const override { return 2; }
    uint32_t GetNumOutputs() const override { return 2; }
    uint32_t GetNumSideChainInputs() const override { return 0; }
    uint32_t GetNumMainInputs() const override { return 2; }
    // The pointer refers to a member, so it is valid only while the element lives.
    const SElementIOSummary* GetIOSummary(int32_t* out) override
    {
        if (out != nullptr)
            *out = 0;
        return &m_summary;
    }

private:
    SElementIOSummary m_summary;
};

// Owns the elements while the slots hold plain pointers to them. Growth of the vector moves the
// unique_ptrs but not the elements, so those pointers stay valid.
class BenchChainer : public MatrixChainerALG {
public:
    // The slot layout is built first because GetSlot is used right after it without a null check;
    // `children` must not exceed the number of slots.
    explicit BenchChainer(size_t children) : MatrixChainerALG(Info(), nullptr)
    {
        BuildSlotLayout();
        for (size_t i = 0; i < children; ++i) {
            m_elements.push_back(std::make_unique<SummaryElement>());
            GetSlot(static_cast<uint32_t>(i))->SetElement(m_elements.back().get());
        }
    }
    // Empties the slots while the elements still exist. m_elements is destroyed after this body
    // and before the base class, whose destructor would otherwise find slots pointing at freed
    // elements.
    ~BenchChainer() override
    {
        for (uint32_t i = 0; i < GetNumSlots(); ++i)
            GetSlot(i)->SetElement(nullptr);
    }

private:
    // Static because its result is an argument of the base constructor, which runs before this
    // object's members exist.
    static mv::MorvaComponentInfo Info()
    {
        mv::MorvaComponentInfo info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
        return info;
    }
    std::vector<std::unique_ptr<SummaryElement>> m_elements;
};

void BM_SendProcessRecords(benchmark::State& state)
{
    const size_t children = static_cast<size_t>(state.range(0));
    BenchChainer chainer(children);
    size_t sends = 0;
    for (auto _ : state) {
        chainer.UpdateProcessBuffers();
        // Empties the journal outside the measured time. Pausing the timer has a cost of its own,
        // so this is done once in 4096 sends: 10000 iterations clear it twice.
        if (++sends % 4096 == 0) {
            state.PauseTiming();
            chainer.GetBufferJournal().Clear();
            state.ResumeTiming();
        }
    }
    // RatioReporter recognises the run by this counter and divides by it.
    state.counters["slots"] = static_cast<double>(children);
}
BENCHMARK(BM_SendProcessRecords)->Arg(1)->Arg(8)->Arg(64);

// Keeps the time per iteration of each rack size for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Aggregate rows such as means are left out. With repetitions, the last run of a size replaces
    // the earlier ones. 1280 ns per iteration for 64 slots is stored as 20.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.counters.count("slots"))
                m_per_slot[static_cast<int>(run.counters.at("slots"))] =
                    run.GetAdjustedRealTime() / run.counters.at("slots");
    }
    // False when a ratio could not be formed.
    bool PrintRatios() const
    {
        // The rack of one child is the divisor of both ratios, so without it nothing is printed.
        if (m_per_slot.count(1) == 0)
            return false;
        const double base = m_per_slot.at(1);
        bool all = true;
        // A missing size does not stop the other from being printed. With 25 ns for one slot and
        // 20 ns per slot for 64, the ratio printed is 0.800; growth with the rack would show as a
        // value above 1.
        for (int n : {8, 64}) {
            if (m_per_slot.count(n))
                std::printf("per-slot cost %d/1 ratio: %.3f\n", n, m_per_slot.at(n) / base);
            else
                all = false;
        }
        return all;
    }

private:
    std::map<int, double> m_per_slot;
};

}  // namespace

int main(int argc, char** argv)
{
    // Read before Initialize, which removes the benchmark flags it recognises from argv.
    const bool filtered = morva_bench::IsFiltered(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool all = reporter.PrintRatios();
    benchmark::Shutdown();
    // A filter may leave out rack sizes on purpose, so a missing ratio is an error only in an
    // unfiltered run.
    if (!all && !filtered)
        std::fprintf(stderr, "no ratio: a rack size did not run\n");
    return all || filtered ? 0 : 1;
}
