// What the Impulse page costs on devices that remember longer than one second, against one that does
// not: the built-in low-pass (its response is over within milliseconds), the built-in reverb (about
// one second above -60 dB), a feedback delay of 160 ms at feedback 0.5 (ten echoes above -60 dB,
// 1.6 s) and one of 250 ms at feedback 0.9 (66 echoes, 16.5 s: longer than any capture). Each page is
// measured through a one-stage chain, as the reference command measures. The file builds unchanged
// against earlier trees, so the same figures can be taken side by side.

#include "bench/CountingFixture.h"
#include "engine/Chain.h"
#include "report/PageBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A fully wet feedback delay, y[n] = w[n - D], w[n] = x[n] + g w[n - D], that clears its line when
// prepared. Counts the samples it processed.
class CountingEcho : public tarnel::Processor {
public:
    CountingEcho(std::size_t delay, double feedback) : line(delay, 0.0), g(feedback) {}
    std::vector<double> line;
    std::size_t pos = 0;
    double g;
    std::uint64_t samples = 0;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override
    {
        std::fill(line.begin(), line.end(), 0.0);
        pos = 0;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        samples += n;
        for (std::uint64_t i = 0; i < n; ++i) {
            const double delayed = line[pos];
            line[pos] = block[i] + g * delayed;
            pos = pos + 1 == line.size() ? 0 : pos + 1;
            block[i] = delayed;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

template <typename Device>
void measure(benchmark::State& state, Device& device)
{
    const tarnel::MeasurementConfig config;
    tarnel::Chain chain;
    chain.addStage(&device, "device", false);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnel::measurePage(tarnel::PageKind::Impulse, chain, config, {}));
    // Seconds of audio the device processed per page: the captures plus the silence that brought it to rest.
    state.counters["audio_s"] = benchmark::Counter(static_cast<double>(device.samples) / config.sampleRate,
                                                   benchmark::Counter::kAvgIterations);
}

// range(0): 0 the built-in low-pass, 1 the built-in reverb, 2 the 160 ms echo at 0.5, 3 the 250 ms echo at 0.9.
void BM_ImpulseTail(benchmark::State& state)
{
    switch (state.range(0)) {
    case 0: {
        CountingFixture device(tarnel::FixtureKind::Lowpass);
        measure(state, device);
        break;
    }
    case 1: {
        CountingFixture device(tarnel::FixtureKind::Reverb);
        measure(state, device);
        break;
    }
    case 2: {
        CountingEcho device(7680, 0.5);
        measure(state, device);
        break;
    }
    default: {
        CountingEcho device(12000, 0.9);
        measure(state, device);
        break;
    }
    }
}
BENCHMARK(BM_ImpulseTail)
    ->ArgName("device")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

} // namespace

BENCHMARK_MAIN();
