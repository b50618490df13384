#include "engine/probes/ImpulseProbe.h"

#include "fixtures/Fixture.h"
#include "ProbeTestDevices.h"

#include "tests/engine/probes/SeriesPoints.h"
#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <string>

using probe_test::FirDevice;
using tarnel::ImpulseResult;
using tarnel::MeasurementConfig;
using kelvane_test::expectThrowText;

namespace {

constexpr double pi = std::numbers::pi;

MeasurementConfig quickConfig()
{
    MeasurementConfig config;
    config.settleSeconds = 0.0; // impulse at 0.1 s: shorter captures
    return config;
}

using probe_test::valueAt;

} // namespace

TEST(ImpulseProbeTest, UnityIsAnIdealImpulse)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    const ImpulseResult r = tarnel::measureImpulse(unity, quickConfig(), {});

    EXPECT_EQ(r.latencySamples, 0u);
    EXPECT_DOUBLE_EQ(r.peakOffsetMs, 0.0);
    EXPECT_DOUBLE_EQ(r.repeatError, 0.0);
    EXPECT_DOUBLE_EQ(r.levelError, 0.0);
    EXPECT_TRUE(r.repeatOk);
    EXPECT_TRUE(r.levelOk);
    EXPECT_TRUE(r.tailQuiet);
    EXPECT_EQ(r.preRingDb, -200.0);
    EXPECT_EQ(r.preRingMs, 0.0);
    EXPECT_EQ(r.postRingMs, 0.0);

    // Shown range: 50 ms before the impulse to one second after it, one point per sample.
    ASSERT_EQ(r.waveform.size(), 50400u);
    EXPECT_DOUBLE_EQ(r.waveform.front().first, -50.0);
    EXPECT_NEAR(valueAt(r.waveform, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(valueAt(r.envelope, 0.0), 0.0, 1e-9);
    EXPECT_EQ(valueAt(r.envelope, -20.0), -120.0);
    // The smoothing (0.5 ms) stops at the guard zone around the origin (0.1 ms), so the impulse does not
    // leak into the silence just before it; nor does the analytic signal's 1/t tail show after the zone,
    // where the response is zero.
    EXPECT_EQ(valueAt(r.envelope, -5.0 * 1000.0 / 48000.0), -120.0);
    EXPECT_EQ(valueAt(r.envelope, 5.0 * 1000.0 / 48000.0), -120.0);
    ASSERT_EQ(r.energyDecay.size(), 48000u);
    EXPECT_DOUBLE_EQ(r.energyDecay.front().first, 0.0);
    EXPECT_NEAR(r.energyDecay.front().second, 0.0, 1e-12);
    EXPECT_EQ(r.energyDecay[1].second, -120.0);

    // Waterfall: the shortest span, 48 slices 5 samples apart; the impulse is in the first slice only.
    EXPECT_DOUBLE_EQ(r.waterfallSpanMs, 5.0);
    ASSERT_EQ(r.waterfallTimesMs.size(), 48u);
    ASSERT_EQ(r.waterfallSlices.size(), 48u);
    for (std::size_t v = 0; v < 48; ++v)
        EXPECT_NEAR(r.waterfallTimesMs[v], 5.0 * static_cast<double>(v) * 1000.0 / 48000.0, 1e-9);
    ASSERT_EQ(r.waterfallSlices[0].size(), 240u);
    EXPECT_DOUBLE_EQ(r.waterfallSlices[0].front().first, 20.0);
    EXPECT_NEAR(r.waterfallSlices[0].back().first, 20.0 * std::pow(2.0, 239.0 / 24.0), 1e-6);
    for (const auto& point : r.waterfallSlices[0])
        EXPECT_NEAR(point.second, 0.0, 1e-9);
    for (std::size_t v = 1; v < 48; ++v)
        for (const auto& point : r.waterfallSlices[v])
            ASSERT_EQ(point.second, -120.0);
}

TEST(ImpulseProbeTest, PureDelayPlacesPeakAndWaterfall)
{
    // Delay D samples, reported latency L: peak offset (D - L) / fs, no ringing, flat slices. The span is
    // limited to 400 ms; the longest delay lies 625 ms after the origin and reaches the first slice only
    // through a frame longer than 30000 samples.
    struct Case {
        std::size_t delay;
        std::uint64_t reported;
        double peakOffsetMs;
        double spanMs;
    };
    for (const Case& c : {Case{48, 48, 0.0, 5.0}, Case{48, 0, 1.0, 5.0}, Case{960, 0, 20.0, 20.0},
                          Case{960, 480, 10.0, 10.0}, Case{30000, 0, 625.0, 400.0}}) {
        SCOPED_TRACE(c.delay);
        FirDevice device = FirDevice::delay(c.delay, c.reported);
        const ImpulseResult r = tarnel::measureImpulse(device, quickConfig(), {});
        EXPECT_EQ(r.latencySamples, c.reported);
        EXPECT_NEAR(r.peakOffsetMs, c.peakOffsetMs, 1e-9);
        EXPECT_NEAR(valueAt(r.waveform, c.peakOffsetMs), 1.0, 1e-12);
        EXPECT_EQ(r.postRingMs, 0.0);
        EXPECT_EQ(r.preRingMs, 0.0);
        EXPECT_EQ(r.preRingDb, -200.0);
        EXPECT_TRUE(r.repeatOk);
        EXPECT_TRUE(r.levelOk);
        EXPECT_NEAR(r.waterfallSpanMs, c.spanMs, 1e-9);
        ASSERT_EQ(r.waterfallSlices.size(), 48u);
        // Slice v starts span x v / 48 after the origin, rounded to a sample.
        const double spanSamples = c.spanMs * 48.0;
        for (std::size_t v = 0; v < 48; ++v)
            EXPECT_NEAR(r.waterfallTimesMs[v],
                        std::round(spanSamples * static_cast<double>(v) / 48.0) * 1000.0 / 48000.0, 1e-9);
        // A slice that starts at least the fade-in length (4 samples) before the impulse shows the flat
        // spectrum of one unit impulse; a slice that starts after it shows nothing.
        const double impulseAt = static_cast<double>(c.delay) - static_cast<double>(c.reported);
        for (std::size_t v = 0; v < 48; ++v) {
            const double start = std::round(spanSamples * static_cast<double>(v) / 48.0);
            if (v > 0 && start + 4.0 > impulseAt && start <= impulseAt)
                continue;
            const double expected = start <= impulseAt ? 0.0 : -120.0;
            for (const auto& point : r.waterfallSlices[v])
                ASSERT_NEAR(point.second, expected, 1e-9) << v;
        }
    }
}

TEST(ImpulseProbeTest, ImpulsePositionFollowsSettleTime)
{
    for (double settle : {0.0, 1.0}) {
        probe_test::InputRecorder recorder;
        MeasurementConfig config;
        config.settleSeconds = settle;
        const ImpulseResult r = tarnel::measureImpulse(recorder, config, {});
        const std::uint64_t position = settle == 0.0 ? 4800 : 48000;
        ASSERT_EQ(recorder.runPeakIndexes.size(), 4u);
        for (std::size_t run = 1; run < 4; ++run)
            EXPECT_EQ(recorder.runPeakIndexes[run], position);
        EXPECT_DOUBLE_EQ(r.waveform.front().first, -50.0);
        EXPECT_EQ(r.waveform.size(), 48000u + 2400u);
    }
}

TEST(ImpulseProbeTest, SymmetricResponsesShowPreAndPostRinging)
{
    struct Case {
        std::vector<double> taps;
        std::uint64_t latency;
        double ringSamples;
        double preRingDb;
    };
    std::vector<double> longTaps(201, 0.0);
    longTaps[0] = longTaps[200] = 0.002; // -54 dB, above the -60 dB threshold
    longTaps[100] = 1.0;
    for (const Case& c : {Case{{0.25, 0.5, 0.25}, 1, 1.0, 20.0 * std::log10(0.5)},
                          Case{longTaps, 100, 100.0, 20.0 * std::log10(0.002)}}) {
        FirDevice device(c.taps, c.latency);
        const ImpulseResult r = tarnel::measureImpulse(device, quickConfig(), {});
        EXPECT_NEAR(r.peakOffsetMs, 0.0, 1e-12);
        EXPECT_NEAR(r.preRingMs, c.ringSamples * 1000.0 / 48000.0, 1e-9);
        EXPECT_NEAR(r.preRingDb, c.preRingDb, 1e-9);
        EXPECT_NEAR(r.postRingMs, c.ringSamples * 1000.0 / 48000.0, 1e-9);
        EXPECT_TRUE(r.repeatOk);
        EXPECT_TRUE(r.levelOk);
    }
}

TEST(ImpulseProbeTest, OnePoleLowpassMatchesItsAnalyticResponse)
{
    tarnel::Fixture lowpass(tarnel::FixtureKind::Lowpass);
    lowpass.cutoffHz = 1000.0;
    const double fs = 48000.0;
    const double b = std::exp(-2.0 * pi * 1000.0 / fs);
    const ImpulseResult r = tarnel::measureImpulse(lowpass, quickConfig(), {});

    // h[k] = (1 - b) b^k: the last sample above -60 dB of the peak is the last k with b^k > 0.001.
    int last = 0;
    while (std::pow(b, last + 1) > 0.001)
        ++last;
    EXPECT_NEAR(r.postRingMs, last * 1000.0 / fs, 1e-9);
    EXPECT_NEAR(valueAt(r.waveform, 0.0), 1.0 - b, 1e-12);
    EXPECT_NEAR(valueAt(r.waveform, 2000.0 / fs), (1.0 - b) * b * b, 1e-12);
    EXPECT_NEAR(r.waterfallSpanMs, 5.0, 1e-12); // falls 60 dB in about 1 ms

    // First slice against |H(f)| = (1 - b) / |1 - b e^(-jw)|, relative to the 20 Hz band.
    auto gain = [&](double f) { return (1.0 - b) / std::abs(1.0 - b * std::polar(1.0, -2.0 * pi * f / fs)); };
    for (const auto& point : r.waterfallSlices[0]) {
        const double expected = 20.0 * std::log10(gain(point.first) / gain(20.0));
        ASSERT_NEAR(point.second, expected, 0.05) << point.first;
    }
    EXPECT_NEAR(valueAt(r.waterfallSlices[0], r.waterfallSlices[0][0].first), 0.0, 1e-6);
}

TEST(ImpulseProbeTest, LevelAndRepeatChecks)
{
    // A memoryless saturator: the normalised response is the single sample tanh(k A) / (k A).
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
    const ImpulseResult sat = tarnel::measureImpulse(saturator, quickConfig(), {});
    const double drive = saturator.drive;
    auto normalised = [&](double level) {
        const double a = std::pow(10.0, level / 20.0);
        return std::tanh(drive * a) / drive / a;
    };
    EXPECT_NEAR(sat.levelError, std::fabs(1.0 - normalised(-30.0) / normalised(-18.0)), 1e-12);
    EXPECT_FALSE(sat.levelOk);
    EXPECT_TRUE(sat.repeatOk);

    probe_test::NoisyDevice noisy(1e-3);
    const ImpulseResult n = tarnel::measureImpulse(noisy, quickConfig(), {});
    EXPECT_FALSE(n.repeatOk);
    EXPECT_GT(n.repeatError, 0.001);
    EXPECT_FALSE(n.tailQuiet);
}

TEST(ImpulseProbeTest, EveryCaptureStartsFromAFreshPreparation)
{
    probe_test::ScriptedLatencyDevice device({0});
    tarnel::measureImpulse(device, quickConfig(), {});
    const std::vector<std::string> expected = {"prepare", "latency",                       // first preparation
                                               "prepare", "latency", "process", "latency", // capture at the level
                                               "prepare", "latency", "process", "latency", // repeat
                                               "prepare", "latency", "process", "latency"}; // 12 dB quieter
    EXPECT_EQ(device.log, expected);
}

TEST(ImpulseProbeTest, QuietCaptureIsTwelveDecibelsDownAndFloored)
{
    probe_test::InputRecorder recorder;
    MeasurementConfig config = quickConfig();
    config.levelDbfs = -107.0;
    tarnel::measureImpulse(recorder, config, {});
    ASSERT_EQ(recorder.runPeaks.size(), 4u);
    EXPECT_DOUBLE_EQ(recorder.runPeaks[1], std::pow(10.0, -107.0 / 20.0));
    EXPECT_DOUBLE_EQ(recorder.runPeaks[2], std::pow(10.0, -107.0 / 20.0));
    EXPECT_DOUBLE_EQ(recorder.runPeaks[3], std::pow(10.0, -119.0 / 20.0));
}

TEST(ImpulseProbeTest, Failures)
{
    const MeasurementConfig base = quickConfig();

    MeasurementConfig badFft = base;
    badFft.fftSize = 3000;
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    EXPECT_THROW(tarnel::measureImpulse(unity, badFft, {}), std::invalid_argument);

    MeasurementConfig tooQuiet = base;
    tooQuiet.levelDbfs = -108.0;
    EXPECT_THROW(tarnel::measureImpulse(unity, tooQuiet, {}), std::invalid_argument);
    expectThrowText([&] { tarnel::measureImpulse(unity, tooQuiet, {}); },
                    "Impulse probe needs input above -108 dBFS for level check");

    FirDevice farLatency = FirDevice::delay(0, 480001);
    expectThrowText([&] { tarnel::measureImpulse(farLatency, base, {}); }, "Latency exceeds impulse limit");

    probe_test::ScriptedLatencyDevice changesOnPrepare({0, 0, 0, 7});
    expectThrowText([&] { tarnel::measureImpulse(changesOnPrepare, base, {}); },
                    "Latency changed; impulse origin uncertain");

    probe_test::ScriptedLatencyDevice changesWhileRendering({0, 0, 7});
    expectThrowText([&] { tarnel::measureImpulse(changesWhileRendering, base, {}); },
                    "Latency changed during impulse capture");

    probe_test::SilentDevice silent;
    expectThrowText([&] { tarnel::measureImpulse(silent, base, {}); }, "No measurable impulse response");

    int calls = 0;
    expectThrowText([&] { tarnel::measureImpulse(unity, base, [&] { return ++calls > 20; }); },
                    "Measurement cancelled");
}
