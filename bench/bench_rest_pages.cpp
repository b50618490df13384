// What bringing the device to rest before every capture costs a page: the time of each page on every
// built-in test processor (a one-stage chain, as the reference command measures), and on a stereo
// device that resets on prepare and costs about as much per sample as a light plug-in (the stereo
// page with both channels and the crosstalk, as the application measures a plug-in; Pre-Test mono), and
// on the built-in reverb made to keep its tail across preparations, as many plug-in reverbs do.
// The file builds unchanged against earlier trees, so the same figures can be taken side by side.

#include "bench/CountingFixture.h"
#include "engine/Chain.h"
#include "report/PageBuilder.h"
#include "report/StereoPage.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

// A stereo device that resets on prepare: 32 one-pole low-passes per channel at 20 kHz in series.
// Counts the samples it processed (a stereo pair counts once).
class ResettingStereoDevice : public tarnel::Processor {
public:
    static constexpr int stages = 32;
    std::array<double, stages> left{}, right{};
    double b = 0.0;
    std::uint64_t samples = 0;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double sampleRate, std::uint64_t) override
    {
        left.fill(0.0);
        right.fill(0.0);
        b = std::exp(-2.0 * 3.141592653589793 * 20000.0 / sampleRate);
    }
    void processMono(double* block, std::uint64_t n) override
    {
        samples += n;
        run(block, left, n);
    }
    std::int32_t channelCount() override { return 2; }
    void processStereo(double* l, double* r, std::uint64_t n) override
    {
        samples += n;
        run(l, left, n);
        run(r, right, n);
    }

private:
    void run(double* x, std::array<double, stages>& state, std::uint64_t n) const
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            double v = x[i];
            for (double& s : state) {
                s = (1.0 - b) * v + b * s;
                v = s;
            }
            x[i] = v;
        }
    }
};

// The built-in reverb as a plug-in that keeps its tail when prepared again: only its first preparation
// clears it. Counts the samples it processed.
class KeepingReverb : public CountingFixture {
public:
    KeepingReverb() : CountingFixture(tarnel::FixtureKind::Reverb) {}
    bool prepared = false;
    void prepare(double sampleRate, std::uint64_t blockSize) override
    {
        if (!prepared)
            inner.prepare(sampleRate, blockSize);
        prepared = true;
    }
};

// A built-in processor returning single-precision samples, as a plug-in processing 32-bit samples does.
class SingleFixture : public CountingFixture {
public:
    explicit SingleFixture(tarnel::FixtureKind kind) : CountingFixture(kind) {}
    void processMono(double* block, std::uint64_t n) override
    {
        CountingFixture::processMono(block, n);
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = static_cast<double>(static_cast<float>(block[i]));
    }
};

// The page on a one-stage chain of the device, as the reference command measures, with the seconds of
// audio the device processed per page: the captures plus the silence that brought it to rest.
void measureOneStage(benchmark::State& state, tarnel::PageKind kind, CountingFixture& device,
                     const tarnel::MeasurementConfig& config)
{
    tarnel::Chain chain;
    chain.addStage(&device, "device", false);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnel::measurePage(kind, chain, config, {}));
    state.counters["audio_s"] = benchmark::Counter(static_cast<double>(device.samples) / config.sampleRate,
                                                   benchmark::Counter::kAvgIterations);
}

// range(0): page kind; range(1): 0..6 a built-in processor (FixtureKind), 7 the resetting stereo device,
// 8 the reverb that keeps its tail, 9 the low-pass and 10 the reverb returning single precision.
void BM_RestPage(benchmark::State& state)
{
    const auto kind = static_cast<tarnel::PageKind>(state.range(0));
    const tarnel::MeasurementConfig config;
    if (state.range(1) == 7) {
        ResettingStereoDevice device;
        for (auto _ : state) {
            if (kind == tarnel::PageKind::PreTest)
                benchmark::DoNotOptimize(tarnel::measurePage(kind, device, config, {}));
            else
                benchmark::DoNotOptimize(tarnel::measureStereoPage(kind, device, config, {}, "Stereo."));
        }
        state.counters["audio_s"] = benchmark::Counter(static_cast<double>(device.samples) / config.sampleRate,
                                                       benchmark::Counter::kAvgIterations);
        return;
    }
    if (state.range(1) == 8) {
        // A fresh one for every page, so that no page starts with the tail of the one before.
        std::uint64_t samples = 0;
        for (auto _ : state) {
            KeepingReverb device;
            tarnel::Chain chain;
            chain.addStage(&device, "device", false);
            benchmark::DoNotOptimize(tarnel::measurePage(kind, chain, config, {}));
            samples += device.samples;
        }
        state.counters["audio_s"] = benchmark::Counter(static_cast<double>(samples) / config.sampleRate,
                                                       benchmark::Counter::kAvgIterations);
        return;
    }
    if (state.range(1) == 9 || state.range(1) == 10) {
        SingleFixture device(state.range(1) == 9 ? tarnel::FixtureKind::Lowpass : tarnel::FixtureKind::Reverb);
        measureOneStage(state, kind, device, config);
        return;
    }
    CountingFixture device(static_cast<tarnel::FixtureKind>(state.range(1)));
    measureOneStage(state, kind, device, config);
}

void pages(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"page", "device"});
    for (std::int64_t device : {0, 2, 4, 5, 6, 7, 8, 9, 10})
        for (int page = 0; page <= 6; ++page)
            b->Args({page, device});
}
BENCHMARK(BM_RestPage)->Apply(pages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

} // namespace

BENCHMARK_MAIN();
