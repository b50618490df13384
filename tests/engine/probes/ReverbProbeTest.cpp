#include "engine/probes/ReverbProbe.h"

#include "fixtures/Fixture.h"
#include "ProbeTestDevices.h"

#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

using probe_test::ResponseDevice;
using tarnel::MeasurementConfig;
using tarnel::ReverbBand;
using tarnel::ReverbResult;
using kelvane_test::expectThrowText;

namespace {

constexpr double pi = std::numbers::pi;

MeasurementConfig quickConfig(double reverbSeconds)
{
    MeasurementConfig config;
    config.settleSeconds = 0.1;
    config.reverbSeconds = reverbSeconds;
    return config;
}

// White noise under an exponential envelope that falls 60 dB in rt60 seconds, `length` seconds long, then
// an optional steady noise floor `floorRms` (RMS re the first sample, which is 1).
std::vector<double> decayingNoise(double rt60, double length, double total, double floorRms, double fs = 48000.0)
{
    probe_test::TestNoise noise(7);
    probe_test::TestNoise floor(99);
    const std::size_t n = static_cast<std::size_t>(total * fs);
    std::vector<double> ir(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / fs;
        if (t < length)
            ir[i] = 0.5 * noise.next() * std::pow(10.0, -3.0 * t / rt60);
        ir[i] += floorRms * std::sqrt(3.0) * floor.next(); // uniform noise of this RMS
    }
    ir[0] = 1.0;
    return ir;
}

const ReverbBand* findBand(const ReverbResult& r, double centre)
{
    for (const ReverbBand& b : r.bands)
        if (b.centreHz == centre)
            return &b;
    return nullptr;
}

// |H(f)| in dB of a filter's impulse response by direct summation.
double responseDb(const std::vector<double>& h, double f, double fs)
{
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i)
        sum += h[i] * std::polar(1.0, -2.0 * pi * f * static_cast<double>(i) / fs);
    return 20.0 * std::log10(std::abs(sum));
}

// Reverberation time estimated without backward integration: the level of successive 50 ms windows,
// fitted by least squares between two times.
double windowedRt60(const std::vector<double>& h, double fs, double from, double to)
{
    const std::size_t w = static_cast<std::size_t>(0.05 * fs);
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t start = static_cast<std::size_t>(from * fs); start + w <= static_cast<std::size_t>(to * fs);
         start += w) {
        double e = 0.0;
        for (std::size_t i = start; i < start + w; ++i)
            e += h[i] * h[i];
        const double x = (static_cast<double>(start) + static_cast<double>(w) / 2.0) / fs;
        const double y = 10.0 * std::log10(e);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

// A response that is silent (exact zeros) somewhere before its tail. It opens with an impulse at 0 (the
// direct sound) or, with burstHz > 0, a Hann-windowed tone burst over the first burstMs (energy in one low
// band only). The tail starts at tailMs: white noise under an envelope falling 60 dB in rt60 s, over a
// steady floor of floorRms.
std::vector<double> gapThenTail(double burstHz, double burstMs, double tailMs, double rt60, double total, double floorRms)
{
    const double fs = 48000.0;
    probe_test::TestNoise noise(11);
    probe_test::TestNoise floor(23);
    std::vector<double> ir(static_cast<std::size_t>(total * fs), 0.0);
    const std::size_t burst = static_cast<std::size_t>(burstMs * fs / 1000.0);
    if (burstHz > 0.0)
        for (std::size_t i = 0; i < burst; ++i)
            ir[i] = (0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(burst)))
                    * std::sin(2.0 * pi * burstHz * static_cast<double>(i) / fs);
    else
        ir[0] = 1.0;
    for (std::size_t i = static_cast<std::size_t>(tailMs * fs / 1000.0); i < ir.size(); ++i) {
        const double t = static_cast<double>(i) / fs - tailMs / 1000.0;
        ir[i] += 0.5 * noise.next() * std::pow(10.0, -3.0 * t / rt60) + floorRms * std::sqrt(3.0) * floor.next();
    }
    return ir;
}

// Decay points every millisecond of a curve given as a function of seconds, from 0 to `seconds`.
template <class Curve>
std::vector<std::pair<double, double>> curvePoints(Curve curve, double seconds)
{
    std::vector<std::pair<double, double>> points;
    for (int ms = 0; ms <= static_cast<int>(seconds * 1000.0); ++ms)
        points.emplace_back(ms, curve(ms / 1000.0));
    return points;
}

} // namespace

TEST(ReverbProbeTest, UnityHasNoReverb)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    const ReverbResult r = tarnel::measureReverb(unity, quickConfig(1.0), {});
    EXPECT_NEAR(r.peakDb, 0.0, 1e-12);
    EXPECT_EQ(r.preDelayMs, 0.0);
    EXPECT_EQ(r.noiseDb, -300.0);
    EXPECT_FALSE(r.noisy);
    ASSERT_EQ(r.bands.size(), 10u);
    const double centres[] = {63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000, 0};
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(r.bands[i].centreHz, centres[i]);
        EXPECT_FALSE(r.bands[i].reliable) << centres[i];
    }
    // Each octave band shows the filter's own decay only (too short to fit in the highest bands).
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(centres[i]);
        if (r.bands[i].filterRt60 > 0.0)
            EXPECT_NEAR(r.bands[i].rt60(), r.bands[i].filterRt60, 1e-9);
        else
            EXPECT_TRUE(std::isnan(r.bands[i].rt60()));
    }
    EXPECT_GT(r.bands[0].filterRt60, 0.0);
    const ReverbBand& broadband = r.bands.back();
    ASSERT_EQ(broadband.decay.size(), 1u);
    EXPECT_EQ(broadband.decay[0], std::make_pair(0.0, 0.0));
    EXPECT_TRUE(std::isnan(broadband.edt));
    EXPECT_TRUE(std::isnan(broadband.t20));
    EXPECT_TRUE(std::isnan(broadband.t30));
    EXPECT_EQ(broadband.filterRt60, 0.0);
}

TEST(ReverbProbeTest, PreDelayOfAPureDelay)
{
    probe_test::FirDevice delay = probe_test::FirDevice::delay(960, 0);
    const ReverbResult r = tarnel::measureReverb(delay, quickConfig(1.0), {});
    EXPECT_NEAR(r.preDelayMs, 20.0, 1e-12);

    // A delay that is reported as latency is removed.
    probe_test::FirDevice reported = probe_test::FirDevice::delay(960, 960);
    EXPECT_NEAR(tarnel::measureReverb(reported, quickConfig(1.0), {}).preDelayMs, 0.0, 1e-12);
}

TEST(ReverbProbeTest, ExponentialDecayGivesItsReverbTimeEverywhere)
{
    ResponseDevice device(decayingNoise(2.0, 3.0, 3.0, 0.0));
    const ReverbResult r = tarnel::measureReverb(device, quickConfig(4.0), {});
    ASSERT_EQ(r.bands.size(), 10u);
    for (const ReverbBand& band : r.bands) {
        SCOPED_TRACE(band.centreHz);
        // The narrow low bands hold few noise components, so their decays fluctuate more.
        const double spread = (band.centreHz > 0.0 && band.centreHz < 200.0) ? 0.25 : 0.1;
        EXPECT_NEAR(band.t30, 2.0, spread);
        EXPECT_NEAR(band.t20, 2.0, spread);
        EXPECT_NEAR(band.edt, 2.0, 2.0 * spread);
        EXPECT_TRUE(band.reliable);
        EXPECT_GT(band.decayRangeDb, 60.0);
        EXPECT_DOUBLE_EQ(band.rt60(), band.t30);
    }
    EXPECT_FALSE(r.noisy);
    EXPECT_NEAR(r.peakDb, 0.0, 1e-12);

    // A broadband decay of 40 ms is measured but not trusted (50 ms at least).
    ResponseDevice shortDecay(decayingNoise(0.04, 0.1, 0.1, 0.0));
    const ReverbBand broadband = tarnel::measureReverb(shortDecay, quickConfig(1.0), {}).bands.back();
    EXPECT_NEAR(broadband.rt60(), 0.04, 0.004);
    EXPECT_FALSE(broadband.reliable);
}

TEST(ReverbProbeTest, BuiltInReverbAgreesWithItsDesignAndAnIndependentEstimate)
{
    tarnel::Fixture reverb(tarnel::FixtureKind::Reverb);
    const double fs = 48000.0;

    // Its own impulse response, rendered directly: every comb loses 60 dB in rt60S (1.2 s) by design.
    reverb.prepare(fs, 256);
    std::vector<double> h(static_cast<std::size_t>(3.0 * fs), 0.0);
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] = reverb.reverbSample(i == 0 ? 1.0 : 0.0);
    std::size_t firstSound = 0;
    while (h[firstSound] == 0.0)
        ++firstSound;
    EXPECT_EQ(firstSound, 960u); // the 20 ms pre-delay line
    const double independent = windowedRt60(h, fs, 0.1, 1.0);
    EXPECT_NEAR(independent, 1.2, 0.06);

    const ReverbResult r = tarnel::measureReverb(reverb, quickConfig(3.0), {});
    double peak = 0.0;
    for (double v : h)
        peak = std::max(peak, std::fabs(v));
    std::size_t onset = 0;
    while (std::fabs(h[onset]) < 0.1 * peak)
        ++onset;
    EXPECT_NEAR(r.preDelayMs, static_cast<double>(onset) * 1000.0 / fs, 1e-9);
    EXPECT_GE(r.preDelayMs, 20.0);
    EXPECT_LT(r.preDelayMs, 25.0);
    EXPECT_NEAR(r.peakDb, 20.0 * std::log10(peak), 1e-9);

    const ReverbBand& broadband = r.bands.back();
    EXPECT_EQ(broadband.centreHz, 0.0);
    EXPECT_TRUE(broadband.reliable);
    EXPECT_NEAR(broadband.t30, 1.2, 0.06);
    EXPECT_NEAR(broadband.t30, independent, 0.06);
    // The coherent first echo of all six combs carries much of the energy, so the early decay is faster.
    EXPECT_GT(broadband.edt, 0.5);
    EXPECT_LT(broadband.edt, broadband.t30);
    for (double centre : {250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0}) {
        const ReverbBand* band = findBand(r, centre);
        ASSERT_NE(band, nullptr);
        EXPECT_TRUE(band->reliable) << centre;
        EXPECT_NEAR(band->rt60(), 1.2, 0.1) << centre;
    }
    EXPECT_FALSE(r.noisy);
}

TEST(ReverbProbeTest, NoiseFloorRelativeToThePeak)
{
    // Floor 50 dB below the peak: noisy. The reverb time survives the noise subtraction.
    ResponseDevice loud(decayingNoise(1.0, 1.5, 3.0, std::pow(10.0, -50.0 / 20.0)));
    const ReverbResult r = tarnel::measureReverb(loud, quickConfig(3.0), {});
    EXPECT_TRUE(r.noisy);
    EXPECT_NEAR(r.noiseDb, -50.0, 0.3);
    EXPECT_NEAR(r.bands.back().t20, 1.0, 0.1);

    // A wet-only reverb 40 dB down with a floor 70 dB below its own peak is clean: the floor is measured
    // against the peak power, not against the peak level twice.
    std::vector<double> quiet = decayingNoise(1.0, 1.5, 3.0, std::pow(10.0, -70.0 / 20.0));
    for (double& v : quiet)
        v *= 0.01;
    ResponseDevice wet(quiet);
    const ReverbResult q = tarnel::measureReverb(wet, quickConfig(3.0), {});
    EXPECT_NEAR(q.peakDb, -40.0, 1e-9);
    EXPECT_NEAR(q.noiseDb, -70.0, 0.3);
    EXPECT_FALSE(q.noisy);
}

TEST(ReverbProbeTest, BandsNearNyquistAreSkipped)
{
    struct Case {
        double fs;
        std::size_t octaveBands;
    };
    for (const Case& c : {Case{48000, 9}, Case{44100, 9}, Case{22050, 8}, Case{16000, 7}}) {
        tarnel::Fixture unity(tarnel::FixtureKind::Unity);
        MeasurementConfig config = quickConfig(1.0);
        config.sampleRate = c.fs;
        config.bandLowHz = 20.0;
        const ReverbResult r = tarnel::measureReverb(unity, config, {});
        ASSERT_EQ(r.bands.size(), c.octaveBands + 1) << c.fs;
        EXPECT_EQ(r.bands.back().centreHz, 0.0);
        for (std::size_t i = 0; i < c.octaveBands; ++i)
            EXPECT_LT(std::sqrt(2.0) * r.bands[i].centreHz / 1.2, c.fs / 2.0);
    }
}

TEST(ReverbProbeTest, OctaveFilterShape)
{
    const double fs = 48000.0;
    std::vector<double> impulse(static_cast<std::size_t>(fs), 0.0);
    impulse[0] = 1.0;

    // Fourth-order Butterworth edges an octave apart around the centre: |H|^2 = 1 / (1 + (1/sqrt2)^8)
    // twice at the centre, -3.01 dB and 1 / (1 + (1/2)^8) at the lower edge, about -36 dB two octaves down.
    const std::vector<double> h = tarnel::octaveBandFilter(impulse, 1000.0, fs);
    EXPECT_NEAR(responseDb(h, 1000.0, fs), 2.0 * 10.0 * std::log10(16.0 / 17.0), 0.02);
    EXPECT_NEAR(responseDb(h, 1000.0 / std::sqrt(2.0), fs),
                -10.0 * std::log10(2.0) + 10.0 * std::log10(256.0 / 257.0), 0.02);
    EXPECT_NEAR(responseDb(h, 250.0, fs), 10.0 * std::log10(1.0 / (1.0 + std::pow(2.0 * std::sqrt(2.0), 8))), 0.1);

    // At 48000 Hz the 16 kHz band has no low-pass: 20 kHz passes; the 8 kHz band's low-pass cuts it.
    EXPECT_GT(responseDb(tarnel::octaveBandFilter(impulse, 16000.0, fs), 20000.0, fs), -0.1);
    EXPECT_LT(responseDb(tarnel::octaveBandFilter(impulse, 8000.0, fs), 20000.0, fs), -10.0);
}

TEST(ReverbProbeTest, DecayFits)
{
    // A straight decay of -30 dB per second: every fit gives 2 s.
    std::vector<std::pair<double, double>> line;
    for (int ms = 0; ms <= 2000; ms += 10)
        line.emplace_back(ms, -0.03 * ms);
    EXPECT_NEAR(tarnel::fitDecayRt60(line, 0.0, -10.0), 2.0, 1e-9);
    EXPECT_NEAR(tarnel::fitDecayRt60(line, -5.0, -35.0), 2.0, 1e-9);

    // The curve must reach the lower limit, hold three points in range, and fall.
    std::vector<std::pair<double, double>> shallow(line.begin(), line.begin() + 101); // ends at -30 dB
    EXPECT_TRUE(std::isnan(tarnel::fitDecayRt60(shallow, -5.0, -35.0)));
    EXPECT_NEAR(tarnel::fitDecayRt60(shallow, -5.0, -25.0), 2.0, 1e-9);
    EXPECT_TRUE(std::isnan(tarnel::fitDecayRt60({{0, 0}, {1, -5}, {2, -40}}, -5.0, -35.0)));
    EXPECT_TRUE(std::isnan(tarnel::fitDecayRt60({{0, -10}, {1, -10}, {2, -10}, {3, -50}}, 0.0, -10.0)));

    // decayMetrics: the integration start is the onset index, x is counted from the response start.
    std::vector<double> x(48000, 0.0);
    for (std::size_t i = 100; i < x.size(); ++i)
        x[i] = std::pow(10.0, -3.0 * static_cast<double>(i - 100) / 48000.0 / 0.5);
    const ReverbBand band = tarnel::decayMetrics(x, 100, 48000.0, 500.0, 1.0);
    EXPECT_EQ(band.centreHz, 500.0);
    EXPECT_TRUE(band.reliable);
    EXPECT_EQ(band.filterRt60, 0.0);
    ASSERT_FALSE(band.decay.empty());
    EXPECT_NEAR(band.decay.front().first, 100.0 * 1000.0 / 48000.0, 1e-12);
    EXPECT_EQ(band.decay.front().second, 0.0);
    EXPECT_NEAR(band.decay[1].first - band.decay[0].first, 1.0, 1e-12); // 48 samples per step
    EXPECT_NEAR(band.t30, 0.5, 0.005);
    EXPECT_NEAR(band.edt, 0.5, 0.005);
    EXPECT_GT(band.decayRangeDb, 120.0);
    EXPECT_LT(band.decay.back().second, -120.0);
}

TEST(ReverbProbeTest, Failures)
{
    const MeasurementConfig base = quickConfig(1.0);
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);

    MeasurementConfig shortCapture = base;
    shortCapture.reverbSeconds = 0.5;
    expectThrowText([&] { tarnel::measureReverb(unity, shortCapture, {}); }, "Invalid measurement configuration");

    probe_test::FirDevice farLatency = probe_test::FirDevice::delay(0, 480001);
    expectThrowText([&] { tarnel::measureReverb(farLatency, base, {}); }, "Reported latency exceeds ten seconds");

    probe_test::ScriptedLatencyDevice changes({0, 3});
    expectThrowText([&] { tarnel::measureReverb(changes, base, {}); },
                    "Latency changed during measurement; repeat after stabilization");

    probe_test::SilentDevice silent;
    expectThrowText([&] { tarnel::measureReverb(silent, base, {}); }, "No measurable impulse response");

    // Cancelled once the capture is rendered, before the first band.
    int calls = 0;
    expectThrowText([&] { tarnel::measureReverb(unity, base, [&] { return ++calls > 209; }); },
                    "Measurement cancelled");
    EXPECT_EQ(calls, 210); // 20 + 189 rendering checks, then the first band
}

TEST(ReverbProbeTest, ASilentGapBeforeTheTailDoesNotEndTheIntegration)
{
    // The gaps lie far below the floor at the capture's end; the tail after them falls 60 dB in 1.5 s.
    struct Case {
        const char* name;
        double burstHz, burstMs, tailMs;
        std::vector<double> centres; // bands to check; 0 = broadband
    };
    const Case cases[] = {
        // An impulse, 100 ms of digital silence (a pre-delay), then the tail: a gap in every band.
        {"impulse, gap, tail", 0.0, 0.0, 100.0, {0.0, 500.0, 1000.0, 4000.0}},
        // A 125 Hz burst over the first 80 ms overlapping the tail from 60 ms on: the broadband response has
        // no gap, the 4 kHz band (which the burst does not reach) is silent until the tail.
        {"low burst, then tail", 125.0, 80.0, 60.0, {0.0, 2000.0, 4000.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseDevice device(gapThenTail(c.burstHz, c.burstMs, c.tailMs, 1.5, 3.0, 1e-5));
        const ReverbResult r = tarnel::measureReverb(device, quickConfig(3.0), {});
        for (double centre : c.centres) {
            SCOPED_TRACE(centre);
            const ReverbBand* band = findBand(r, centre);
            ASSERT_NE(band, nullptr);
            EXPECT_NEAR(band->t30, 1.5, 0.05 * 1.5);
            EXPECT_NEAR(band->t20, 1.5, 0.05 * 1.5);
            EXPECT_TRUE(band->reliable);
            EXPECT_FALSE(band->tailOutlastsCapture);
        }
    }
}

TEST(ReverbProbeTest, FitsThatDoNotFollowTheCurveGiveNoTime)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double echoTrainRt60 = 60.0 / (75.0 * 6400.0 / (6400.0 + (160.0 * 160.0 - 1.0) / 12.0));
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        double edt, t20, t30; // expected; NaN for none
    };
    const Case cases[] = {
        // A clean exponential decay keeps its time in every fit.
        {"exponential, 1.2 s", curvePoints([](double t) { return -60.0 * t / 1.2; }, 2.4), 1.2, 1.2, 1.2},
        // A single echo of the direct sound's level after 160 ms: a step to -3 dB, a flat stretch, a step
        // down to the end.
        {"staircase of one echo", curvePoints([](double t) { return t <= 0.0 ? 0.0 : t <= 0.16 ? -3.0 : -80.0; }, 0.3),
         nan, nan, nan},
        // Echoes every 160 ms, each 12 dB below the one before: a regular staircase that does fall, 75 dB a
        // second. Its T20 and T30 ranges hold two flat steps of 160 points each (-12 and -24 dB, 1 ms apart);
        // the least-squares line through them has the slope 75 dB/s x 80^2 / (80^2 + (160^2 - 1) / 12)
        // (half the steps' distance squared against the variance of x within a step). EDT: one point only.
        {"echo train", curvePoints([](double t) { return -12.0 * std::ceil(t / 0.16 - 1e-9); }, 1.0), nan,
         echoTrainRt60, echoTrainRt60},
        // A band that holds -6 dB for 2 s, sinking by 0.5 dB a second, then drops within 20 ms.
        {"flat, then a drop",
         curvePoints([](double t) { return t < 0.005 ? -1000.0 * t : t < 2.0 ? -6.0 - 0.5 * t : -7.0 - 2700.0 * (t - 2.0); },
                     2.03),
         nan, nan, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double fits[3] = {tarnel::fitDecayRt60(c.points, 0.0, -10.0), tarnel::fitDecayRt60(c.points, -5.0, -25.0),
                                tarnel::fitDecayRt60(c.points, -5.0, -35.0)};
        const double expected[3] = {c.edt, c.t20, c.t30};
        for (int i = 0; i < 3; ++i) {
            if (std::isnan(expected[i]))
                EXPECT_TRUE(std::isnan(fits[i])) << i << ": " << fits[i];
            else
                EXPECT_NEAR(fits[i], expected[i], 1e-6) << i;
        }
    }
}

TEST(ReverbProbeTest, ASingleEchoIsNoReverb)
{
    // The direct sound and one echo 160 ms later: no band has a decay time to show.
    std::vector<double> ir(static_cast<std::size_t>(0.5 * 48000.0), 0.0);
    ir[0] = 1.0;
    ir[static_cast<std::size_t>(0.16 * 48000.0)] = 0.7;
    ResponseDevice echo(ir);
    const ReverbResult r = tarnel::measureReverb(echo, quickConfig(1.0), {});
    for (const ReverbBand& band : r.bands) {
        SCOPED_TRACE(band.centreHz);
        EXPECT_FALSE(band.reliable);
        for (double t : {band.edt, band.t20, band.t30})
            EXPECT_FALSE(t > 1.0) << t;
    }
}

TEST(ReverbProbeTest, ATailThatOutlastsTheCaptureIsFlagged)
{
    // 8 s of reverb in a 3 s capture: the last tenth still falls, about 20 dB below the start.
    ResponseDevice longTail(decayingNoise(8.0, 3.0, 3.0, 0.0));
    EXPECT_TRUE(tarnel::measureReverb(longTail, quickConfig(3.0), {}).tailOutlastsCapture);

    // A tail that dies within the capture, into silence or into a steady floor, is not.
    ResponseDevice silent(decayingNoise(1.0, 1.5, 3.0, 0.0));
    EXPECT_FALSE(tarnel::measureReverb(silent, quickConfig(3.0), {}).tailOutlastsCapture);
    ResponseDevice floor(decayingNoise(1.0, 1.5, 3.0, std::pow(10.0, -50.0 / 20.0)));
    EXPECT_FALSE(tarnel::measureReverb(floor, quickConfig(3.0), {}).tailOutlastsCapture);
    tarnel::Fixture reverb(tarnel::FixtureKind::Reverb);
    EXPECT_FALSE(tarnel::measureReverb(reverb, quickConfig(6.0), {}).tailOutlastsCapture);
}

namespace {

// The truth for an exponential decay: every decay time equals its RT60. A finite time is never under half of
// it; a band is reliable only with its time (RT60, else EDT) within 10 %.
void expectTimesOfLongTail(const ReverbBand& band, double rt60)
{
    for (double t : {band.edt, band.t20, band.t30}) {
        if (std::isfinite(t)) {
            EXPECT_GE(t, 0.5 * rt60);
        }
    }
    const double time = std::isfinite(band.rt60()) ? band.rt60() : band.edt;
    if (band.reliable) {
        EXPECT_NEAR(time, rt60, 0.1 * rt60);
    }
}

// FNV-1a over the bytes of every number of the result that the page and the report read: the same digest
// means the same result to the last bit.
std::uint64_t resultDigest(const ReverbResult& r)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto add = [&h](double v) {
        unsigned char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        for (unsigned char b : bytes)
            h = (h ^ b) * 1099511628211ull;
    };
    add(r.preDelayMs);
    add(r.peakDb);
    add(r.noiseDb);
    add(r.noisy ? 1.0 : 0.0);
    for (const ReverbBand& band : r.bands) {
        for (double v : {band.centreHz, band.edt, band.t20, band.t30, band.decayRangeDb, band.filterRt60,
                         band.reliable ? 1.0 : 0.0, static_cast<double>(band.decay.size())})
            add(v);
        for (const auto& [ms, db] : band.decay) {
            add(ms);
            add(db);
        }
    }
    return h;
}

} // namespace

TEST(ReverbProbeTest, ATailLongerThanTheCaptureKeepsItsDecayTime)
{
    // Exponential decays of 30 s and 10 s, each cut off by the 6 s capture: the 30 s tail falls 12 dB inside it
    // (EDT's range only), the 10 s tail 36 dB (every range, T30's only just).
    struct Case {
        double rt60;
        double deepestFitDb; // the lowest fit limit the capture reaches
    };
    for (const Case& c : {Case{30.0, -10.0}, Case{10.0, -35.0}}) {
        SCOPED_TRACE(c.rt60);
        ResponseDevice device(decayingNoise(c.rt60, 6.0, 6.0, 0.0));
        const ReverbResult r = tarnel::measureReverb(device, quickConfig(6.0), {});
        ASSERT_EQ(r.bands.size(), 10u);
        EXPECT_TRUE(r.tailOutlastsCapture);
        for (const ReverbBand& band : r.bands) {
            SCOPED_TRACE(band.centreHz);
            EXPECT_TRUE(band.tailStillFalling);
            expectTimesOfLongTail(band, c.rt60);
            // The curve ends where the capture ends, at the level the tail has fallen to there (the narrow low
            // bands hold few noise components, so their levels scatter more).
            const bool narrow = band.centreHz > 0.0 && band.centreHz < 200.0;
            EXPECT_NEAR(band.decayRangeDb, 60.0 * 6.0 / c.rt60, narrow ? 3.0 : 1.5);
            EXPECT_NEAR(band.decay.back().first, 6000.0, 1.0);
            if (c.deepestFitDb > -25.0) {
                EXPECT_TRUE(std::isnan(band.t20));
                EXPECT_TRUE(std::isnan(band.t30));
            }
            // From 250 Hz up (and broadband) the decay scatters little enough for every time reached to be
            // within 10 %; the octave bands with one are reliable (broadband needs an RT60).
            if (!narrow) {
                EXPECT_NEAR(band.edt, c.rt60, 0.1 * c.rt60);
                if (c.deepestFitDb <= -25.0) {
                    EXPECT_NEAR(band.t20, c.rt60, 0.1 * c.rt60);
                }
                EXPECT_EQ(band.reliable, band.centreHz > 0.0 || std::isfinite(band.rt60()));
            }
        }
        // T30's range lies beyond the 30 s tail's capture: its times are missing.
        if (c.rt60 == 30.0) {
            EXPECT_TRUE(r.timesBeyondCapture);
        }
    }
}

TEST(ReverbProbeTest, ADecayThatEndsInsideTheCaptureKeepsItsResult)
{
    // Decays that die away inside the capture, into silence or into a floor, keep every number they had
    // before tails longer than the capture were continued (digests of those results).
    struct Case {
        const char* name;
        std::vector<double> response;
        double seconds;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"1 s into silence", decayingNoise(1.0, 1.5, 3.0, 0.0), 3.0, 0x6ab3ec3723594784ull},
        {"1 s into a floor 50 dB down", decayingNoise(1.0, 1.5, 3.0, std::pow(10.0, -50.0 / 20.0)), 3.0,
         0xf018ed27669869e5ull},
        // Meets its floor at about 3.9 s: still falling through the capture's sixth and seventh tenths.
        {"6 s into a floor met late", decayingNoise(6.0, 6.0, 6.0, std::pow(10.0, -50.0 / 20.0)), 6.0,
         0x99eff0c4a7cf0b48ull},
        {"impulse, gap, tail", gapThenTail(0.0, 0.0, 100.0, 1.5, 3.0, 1e-5), 3.0, 0x801643267553c61eull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseDevice device(c.response);
        const ReverbResult r = tarnel::measureReverb(device, quickConfig(c.seconds), {});
        EXPECT_EQ(resultDigest(r), c.digest);
        EXPECT_FALSE(r.timesBeyondCapture);
        for (const ReverbBand& band : r.bands)
            EXPECT_FALSE(band.tailStillFalling) << band.centreHz;
    }
    tarnel::Fixture reverb(tarnel::FixtureKind::Reverb);
    const ReverbResult r = tarnel::measureReverb(reverb, MeasurementConfig{}, {});
    EXPECT_EQ(resultDigest(r), 0x4936f8facd6d0055ull);
    EXPECT_FALSE(r.timesBeyondCapture);
}
