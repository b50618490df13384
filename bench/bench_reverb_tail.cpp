// What the Reverb and Aliasing pages cost on a device whose tail outlasts the reverb capture: a Schroeder
// reverb of four parallel feedback combs and two series all-passes, its combs set to an RT60 of 8 s (as a
// chain stage, with the rest before every capture). Times per page and the seconds of audio the device
// processed per page (audio_s). Builds unchanged against earlier trees, so the figures can be taken side by
// side; the built-in reverb (1.2 s) is measured alongside as a tail that fits the capture.

#include "bench/CountingFixture.h"
#include "engine/Chain.h"
#include "report/PageBuilder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Linear and time-invariant, cleared by prepare; counts the samples it processed.
class SlowCombReverb : public tarnel::Processor {
public:
    explicit SlowCombReverb(double rt60Seconds) : rt60(rt60Seconds) {}
    double rt60;
    std::uint64_t samples = 0;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double sampleRate, std::uint64_t) override
    {
        for (std::size_t i = 0; i < combs.size(); ++i) {
            combs[i].line.assign(combDelays[i], 0.0);
            combs[i].pos = 0;
            // Each pass through a comb of D samples falls 60 dB x D / (fs x RT60).
            combs[i].gain = std::pow(10.0, -3.0 * static_cast<double>(combDelays[i]) / (sampleRate * rt60));
        }
        for (std::size_t i = 0; i < allPasses.size(); ++i) {
            allPasses[i].line.assign(allPassDelays[i], 0.0);
            allPasses[i].pos = 0;
        }
    }
    void processMono(double* block, std::uint64_t n) override
    {
        samples += n;
        for (std::uint64_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (Line& c : combs) {
                const double delayed = c.line[c.pos];
                c.line[c.pos] = block[i] + c.gain * delayed;
                c.pos = c.pos + 1 == c.line.size() ? 0 : c.pos + 1;
                sum += delayed;
            }
            double v = 0.25 * sum;
            for (Line& a : allPasses) {
                const double delayed = a.line[a.pos];
                const double w = v + 0.5 * delayed;
                a.line[a.pos] = w;
                a.pos = a.pos + 1 == a.line.size() ? 0 : a.pos + 1;
                v = delayed - 0.5 * w;
            }
            block[i] = v;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    struct Line {
        std::vector<double> line;
        std::size_t pos = 0;
        double gain = 0.0;
    };
    static constexpr std::array<std::size_t, 4> combDelays{1557, 1617, 1491, 1422};
    static constexpr std::array<std::size_t, 2> allPassDelays{225, 556};
    std::array<Line, 4> combs;
    std::array<Line, 2> allPasses;
};

// range(0): page kind (Reverb 5, Aliasing 6); range(1): 0 the slow comb reverb, 1 the built-in reverb.
void BM_ReverbTailPage(benchmark::State& state)
{
    const auto kind = static_cast<tarnel::PageKind>(state.range(0));
    const tarnel::MeasurementConfig config;
    tarnel::Chain chain;
    SlowCombReverb slow(8.0);
    CountingFixture builtIn(tarnel::FixtureKind::Reverb);
    if (state.range(1) == 0)
        chain.addStage(&slow, "slow reverb", false);
    else
        chain.addStage(&builtIn, "built-in reverb", false);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnel::measurePage(kind, chain, config, {}));
    const std::uint64_t samples = state.range(1) == 0 ? slow.samples : builtIn.samples;
    state.counters["audio_s"] =
        benchmark::Counter(static_cast<double>(samples) / config.sampleRate, benchmark::Counter::kAvgIterations);
}

void pages(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"page", "device"});
    for (std::int64_t device : {0, 1})
        for (int page : {static_cast<int>(tarnel::PageKind::Reverb), static_cast<int>(tarnel::PageKind::Aliasing)})
            b->Args({page, device});
}
BENCHMARK(BM_ReverbTailPage)->Apply(pages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

} // namespace

BENCHMARK_MAIN();
