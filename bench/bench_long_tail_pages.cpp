// What a Frequency page costs on a device that remembers longer than the FFT, next to devices whose
// response ends early: the time of the page and the seconds of audio the device processed for it
// (audio_s: the captures plus the silence that brought it to rest). The file builds unchanged against
// earlier trees, so the same figures can be taken side by side.

#include "bench/CountingFixture.h"
#include "engine/Chain.h"
#include "report/PageBuilder.h"
#include "report/StereoPage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// A fully wet feedback delay, y[n] = w[n - D], w[n] = x[n] + g w[n - D], on each channel with its own
// delay; cleared on prepare. Counts the samples it processed (a stereo pair counts once).
class FeedbackDelay : public tarnel::Processor {
public:
    FeedbackDelay(std::size_t left, std::size_t right, double feedback, std::int32_t channels)
        : delayLeft(left), delayRight(right), g(feedback), channels_(channels)
    {
    }
    std::size_t delayLeft, delayRight;
    double g;
    std::uint64_t samples = 0;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override
    {
        lineLeft.assign(delayLeft, 0.0);
        lineRight.assign(delayRight, 0.0);
        posLeft = posRight = 0;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        samples += n;
        run(block, n, lineLeft, posLeft);
    }
    std::int32_t channelCount() override { return channels_; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        samples += n;
        run(left, n, lineLeft, posLeft);
        run(right, n, lineRight, posRight);
    }

private:
    std::int32_t channels_;
    std::vector<double> lineLeft, lineRight;
    std::size_t posLeft = 0, posRight = 0;
    void run(double* x, std::uint64_t n, std::vector<double>& line, std::size_t& pos) const
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            const double delayed = line[pos];
            line[pos] = x[i] + g * delayed;
            pos = pos + 1 == line.size() ? 0 : pos + 1;
            x[i] = delayed;
        }
    }
};

// range(0): 0 the built-in low-pass (its response ends at once), 1 the built-in reverb (RT60 1.2 s),
// 2 a mono feedback delay of 160 ms at 0.9, 3 a stereo one (160 ms left, 100 ms right) on the stereo
// page, 4 a mono feedback delay of 10 ms at 0.5 (ends within the first capture).
void BM_FrequencyLongTail(benchmark::State& state)
{
    const tarnel::MeasurementConfig config;
    const std::int64_t device = state.range(0);
    std::uint64_t samples = 0;
    if (device <= 1) {
        CountingFixture fixture(device == 0 ? tarnel::FixtureKind::Lowpass : tarnel::FixtureKind::Reverb);
        tarnel::Chain chain;
        chain.addStage(&fixture, "device", false);
        for (auto _ : state)
            benchmark::DoNotOptimize(tarnel::measurePage(tarnel::PageKind::Frequency, chain, config, {}));
        samples = fixture.samples;
    } else if (device == 3) {
        FeedbackDelay delay(7680, 4800, 0.9, 2);
        for (auto _ : state)
            benchmark::DoNotOptimize(
                tarnel::measureStereoPage(tarnel::PageKind::Frequency, delay, config, {}, "Stereo."));
        samples = delay.samples;
    } else {
        FeedbackDelay delay(device == 2 ? 7680 : 480, device == 2 ? 7680 : 480, device == 2 ? 0.9 : 0.5, 1);
        for (auto _ : state)
            benchmark::DoNotOptimize(tarnel::measurePage(tarnel::PageKind::Frequency, delay, config, {}));
        samples = delay.samples;
    }
    state.counters["audio_s"] =
        benchmark::Counter(static_cast<double>(samples) / config.sampleRate, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrequencyLongTail)
    ->ArgName("device")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

} // namespace

BENCHMARK_MAIN();
