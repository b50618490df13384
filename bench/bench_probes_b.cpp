// Wall time of the impulse, reverb, aliasing, crosstalk and round-trip probes at the default configuration,
// with the audio seconds each one renders per second of wall time; and the comparison of two pages.

#include "fixtures/Fixture.h"
#include "engine/probes/AliasingProbe.h"
#include "engine/probes/CrosstalkProbe.h"
#include "engine/probes/ImpulseProbe.h"
#include "engine/probes/ReverbProbe.h"
#include "engine/probes/RoundTripProbe.h"
#include "report/PageBuilder.h"
#include "report/ReportComparison.h"
#include "report/StereoPage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

void reportAudio(benchmark::State& state, double audioSecondsPerRun)
{
    state.counters["audio_s"] = audioSecondsPerRun;
    state.counters["audio_s_per_s"] =
        benchmark::Counter(audioSecondsPerRun, benchmark::Counter::kIsIterationInvariantRate);
}

// A loop-back that delays by a fixed number of samples.
class LoopBack : public tarnel::AudioDuplex {
public:
    std::size_t delay = 6100;
    void playRecordMono(const std::vector<double>& signal, std::vector<double>& recording, double,
                        tarnel::CancelCheck) override
    {
        recording.assign(signal.size(), 0.0);
        for (std::size_t i = delay; i < signal.size(); ++i)
            recording[i] = 0.5 * signal[i - delay];
    }
    void playRecordStereo(const std::vector<double>& left, const std::vector<double>&, std::vector<double>& recordingLeft,
                          std::vector<double>& recordingRight, double rate, tarnel::CancelCheck cancel) override
    {
        playRecordMono(left, recordingLeft, rate, cancel);
        recordingRight = recordingLeft;
    }
    std::string describeRoute() override { return "loop-back"; }
};

void BM_ImpulseProbe(benchmark::State& state)
{
    tarnel::Fixture device(static_cast<tarnel::FixtureKind>(state.range(0)));
    const tarnel::MeasurementConfig config;
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnel::measureImpulse(device, config, {}));
    // Three captures of the settle time plus one second.
    reportAudio(state, 3.0 * (config.settleSeconds + 1.0));
}
BENCHMARK(BM_ImpulseProbe)
    ->Arg(static_cast<int>(tarnel::FixtureKind::Unity))
    ->Arg(static_cast<int>(tarnel::FixtureKind::Reverb))
    ->Unit(benchmark::kMillisecond);

void BM_ReverbProbe(benchmark::State& state)
{
    tarnel::Fixture device(tarnel::FixtureKind::Reverb);
    const tarnel::MeasurementConfig config; // 6 s capture after a 1 s pre-roll
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnel::measureReverb(device, config, {}));
    reportAudio(state, config.settleSeconds + config.reverbSeconds);
}
BENCHMARK(BM_ReverbProbe)->Unit(benchmark::kMillisecond);

// The decay analysis of one 6 s band: Arg 0 a 1 s decay into a floor 50 dB down (the floor is subtracted),
// Arg 1 a 30 s tail that the capture cuts off (continued beyond the capture, nothing subtracted).
void BM_DecayMetrics(benchmark::State& state)
{
    const bool longTail = state.range(0) == 1;
    const double fs = 48000.0;
    std::vector<double> x(static_cast<std::size_t>(6.0 * fs));
    std::uint32_t noise = 7;
    for (std::size_t i = 0; i < x.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / fs;
        const double v = static_cast<double>(noise) / 2147483648.0 - 1.0;
        x[i] = longTail ? v * std::pow(10.0, -t / 10.0) : v * (std::pow(10.0, -3.0 * t) + 0.00316);
    }
    x = tarnel::octaveBandFilter(x, 1000.0, fs);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnel::decayMetrics(x, 0, fs, 1000.0, 1.0));
}
BENCHMARK(BM_DecayMetrics)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AliasingProbe(benchmark::State& state)
{
    tarnel::Fixture device(tarnel::FixtureKind::Saturator);
    tarnel::MeasurementConfig config;
    config.sampleRate = static_cast<double>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnel::measureAliasing(device, config, {}));
    // The 4 s sweep, then the tone's lead-in of at most 0.3 s and its 32768-sample window.
    reportAudio(state, 4.0 + std::min(config.settleSeconds, 0.3) + 32768.0 / config.sampleRate);
}
BENCHMARK(BM_AliasingProbe)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

// The tone part of the aliasing probe on devices with a memory: the reverb (its response to the tone
// settles within the lead-in's growth) at 48 kHz, and the stereo comparison of two of its Harmonics pages
// with floors that differ (the cost of leaving floor points out of the notes).
void BM_AliasingProbeReverb(benchmark::State& state)
{
    tarnel::Fixture device(tarnel::FixtureKind::Reverb);
    const tarnel::MeasurementConfig config;
    tarnel::AliasingResult last;
    for (auto _ : state) {
        last = tarnel::measureAliasing(device, config, {});
        benchmark::DoNotOptimize(last.aliasTotalDb);
    }
    state.counters["tone_lead_s"] = last.toneLeadSeconds;
}
BENCHMARK(BM_AliasingProbeReverb)->Unit(benchmark::kMillisecond);

void BM_CompareHarmonicsPages(benchmark::State& state)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    tarnel::Fixture lowpass(tarnel::FixtureKind::Lowpass);
    const tarnel::MeasurementConfig config;
    const tarnel::Page a = tarnel::measurePage(tarnel::PageKind::Harmonics, unity, config, {});
    const tarnel::Page b = tarnel::measurePage(tarnel::PageKind::Harmonics, lowpass, config, {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarnel::compareReports(a, b, tarnel::CompareOptions()));
        benchmark::DoNotOptimize(tarnel::combineStereoPages(a, b, "Stereo", -300.0));
    }
}
BENCHMARK(BM_CompareHarmonicsPages)->Unit(benchmark::kMillisecond);

void BM_CrosstalkProbe(benchmark::State& state)
{
    tarnel::Fixture device(tarnel::FixtureKind::Reverb);
    const tarnel::MeasurementConfig config;
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnel::measureCrosstalk(device, config));
    const double blocks = std::max(4.0, std::floor(config.sampleRate * 0.2 / static_cast<double>(config.blockSize)) + 1.0);
    reportAudio(state, blocks * static_cast<double>(config.blockSize) / config.sampleRate);
}
BENCHMARK(BM_CrosstalkProbe)->Unit(benchmark::kMillisecond);

void BM_RoundTripProbe(benchmark::State& state)
{
    LoopBack duplex;
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnel::detectRoundTrip(duplex, 48000.0, -12.0, {}, 1.0));
    reportAudio(state, 4080.0 / 48000.0 + 1.0);
}
BENCHMARK(BM_RoundTripProbe)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
