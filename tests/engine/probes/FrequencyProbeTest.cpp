/*
 * Tests measureFrequencyResponse against devices whose answers are known exactly: unity and gain
 * fixtures that must read flat, a one-pole lowpass checked against its closed form, delays with
 * and without reported latency, band limits that pick the reported bins, the count of samples
 * rendered, the ten-second latency bound and the exact failure messages. Three small
 * DelayProcessor subclasses act as faulty plugins: one whose reported latency moves, one that
 * outputs silence, one that outputs NaN. smallConfig shortens runs to a 4096-point transform with
 * a 0.1 s pre-roll.
 */
#include "fixtures/Fixture.h"
#include "engine/MeasurementConfig.h"
#include "engine/probes/FrequencyProbe.h"
#include "tests/support/EngineFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <deque>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {

using kelvane_test::DelayProcessor;
using tarnel::FrequencyResult;
using tarnel::MeasurementConfig;

constexpr double pi = std::numbers::pi;

// Reports one more sample of latency once it has processed anything.
class DriftingLatency : public DelayProcessor {
public:
    DriftingLatency() : DelayProcessor(0, 0) {}
    // Reports 0 before any sample is processed and 1 after, so a latency read before rendering and
    // one read after disagree; the Failures case expects that to raise the latency-changed error.
    std::uint64_t latencySamples() override { return samplesProcessed > 0 ? 1 : 0; }
};

// Outputs silence.
class SilentProcessor : public DelayProcessor {
public:
    SilentProcessor() : DelayProcessor(0, 0) {}
    // Zeroing every block leaves an impulse response with no energy, which must raise "No
    // measurable impulse response" rather than a flat low line.
    void processMono(double* block, std::uint64_t n) override { std::fill_n(block, n, 0.0); }
};

// Turns its output into NaN.
class BrokenProcessor : public DelayProcessor {
public:
    BrokenProcessor() : DelayProcessor(0, 0) {}
    // Every output sample becomes NaN, which must end the measurement with "Non-finite plugin
    // output".
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = std::nan("");
    }
};

// At the default 48 kHz, 0.1 s of settle time is 4800 pre-roll samples, the figure the pre-roll
// test counts on; other fields keep their defaults.
MeasurementConfig smallConfig()
{
    MeasurementConfig config;
    config.fftSize = 4096;
    config.settleSeconds = 0.1;
    return config;
}

TEST(FrequencyProbeTest, KnownFlatAnswers)
{
    struct Case {
        const char* name;
        tarnel::FixtureKind kind;
        double levelDbfs;
        double expectedDb;
    };
    const Case cases[] = {
        {"unity at -18 dBFS", tarnel::FixtureKind::Unity, -18.0, 0.0},
        {"unity at 0 dBFS", tarnel::FixtureKind::Unity, 0.0, 0.0},
        {"gain 0.5 at -18 dBFS", tarnel::FixtureKind::Gain, -18.0, 20.0 * std::log10(0.5)},
        {"gain 0.5 at -60 dBFS", tarnel::FixtureKind::Gain, -60.0, -6.020599913279624},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarnel::Fixture fixture(c.kind);
        MeasurementConfig config; // the defaults: 32768 points at 48000 Hz, 20 .. 20000 Hz
        config.levelDbfs = c.levelDbfs;
        const FrequencyResult r = tarnel::measureFrequencyResponse(fixture, config, {});
        // Bins 14 (20.5 Hz) to 13653 (19999.5 Hz) lie inside 20 .. 20000 Hz.
        ASSERT_EQ(r.magnitude.size(), 13640u);
        ASSERT_EQ(r.phase.size(), 13640u);
        EXPECT_DOUBLE_EQ(r.magnitude.front().first, 14 * 48000.0 / 32768);
        EXPECT_DOUBLE_EQ(r.magnitude.back().first, 13653 * 48000.0 / 32768);
        EXPECT_EQ(r.latencySamples, 0u);
        for (std::size_t i = 0; i < r.magnitude.size(); ++i) {
            ASSERT_EQ(r.phase[i].first, r.magnitude[i].first);
            // The -60 dBFS case expects the same -6.02 dB as -18 dBFS: a linear gain must read
            // alike at any excitation level.
            ASSERT_NEAR(r.magnitude[i].second, c.expectedDb, 1e-9) << r.magnitude[i].first;
            ASSERT_NEAR(r.phase[i].second, 0.0, 1e-9) << r.magnitude[i].first;
        }
    }
}

TEST(FrequencyProbeTest, LowpassMatchesTheAnalyticOnePoleResponse)
{
    tarnel::Fixture fixture(tarnel::FixtureKind::Lowpass);
    const MeasurementConfig config;
    const FrequencyResult r = tarnel::measureFrequencyResponse(fixture, config, {});
    ASSERT_EQ(r.magnitude.size(), 13640u);
    // y[n] = (1 - b) x[n] + b y[n-1]  =>  H(w) = (1 - b) / (1 - b e^-iw)
    const double b = std::exp(-2.0 * pi * fixture.cutoffHz / config.sampleRate);
    for (std::size_t i = 0; i < r.magnitude.size(); ++i) {
        const double f = r.magnitude[i].first;
        const double w = 2.0 * pi * f / config.sampleRate;
        const std::complex<double> h = (1.0 - b) / (1.0 - b * std::polar(1.0, -w));
        ASSERT_NEAR(r.magnitude[i].second, 20.0 * std::log10(std::abs(h)), 1e-9) << f;
        // Phase is compared in degrees; std::arg lies in (-pi, pi], and the one-pole's phase stays
        // between 0 and -90 degrees, so no unwrapping enters this check.
        ASSERT_NEAR(r.phase[i].second, std::arg(h) * 180.0 / pi, 1e-7) << f;
    }
    // The curve really falls: about -0.0 dB at 20 Hz, well below -10 dB at 20 kHz.
    EXPECT_GT(r.magnitude.front().second, -0.01);
    EXPECT_LT(r.magnitude.back().second, -10.0);
}

TEST(FrequencyProbeTest, DelayAlignedOnReportedLatencyIsFlat)
{
    // Judging by these tests, the first argument is the real delay and the second the reported
    // latency; the probe discards the reported 37 samples, so the response starts at sample 0 and
    // reads 0 dB with zero phase.
    DelayProcessor delay(37, 37);
    const FrequencyResult r = tarnel::measureFrequencyResponse(delay, smallConfig(), {});
    EXPECT_EQ(r.latencySamples, 37u);
    ASSERT_FALSE(r.magnitude.empty());
    for (std::size_t i = 0; i < r.magnitude.size(); ++i) {
        ASSERT_NEAR(r.magnitude[i].second, 0.0, 1e-9);
        ASSERT_NEAR(r.phase[i].second, 0.0, 1e-9);
    }
}

TEST(FrequencyProbeTest, UnreportedDelayShowsLinearPhaseWithoutJumps)
{
    for (std::size_t d : {1u, 10u, 100u}) {
        SCOPED_TRACE(d);
        DelayProcessor delay(d, 0);
        const MeasurementConfig config = smallConfig();
        const FrequencyResult r = tarnel::measureFrequencyResponse(delay, config, {});
        ASSERT_FALSE(r.phase.empty());
        for (std::size_t i = 0; i < r.phase.size(); ++i) {
            const double f = r.phase[i].first;
            ASSERT_NEAR(r.magnitude[i].second, 0.0, 1e-9);
            // The phase must be unwrapped across bins: for d = 100 at bin 1706 (19992.1875 Hz, the
            // last inside 20 kHz at 11.71875 Hz spacing) it reads -360 x 100 x 19992.1875 / 48000
            // = -14994.14 degrees, far beyond -180.
            ASSERT_NEAR(r.phase[i].second, -360.0 * static_cast<double>(d) * f / config.sampleRate, 1e-6) << f;
        }
    }
}

TEST(FrequencyProbeTest, BandLimitsSelectTheReportedBins)
{
    struct Case {
        double low, high;
        std::size_t firstBin, lastBin;
    };
    // 256 points at 48000 Hz: bin j is at 187.5 j Hz; bins 1 .. 127 can be reported.
    const Case cases[] = {
        {0.0, 30000.0, 1, 127},     // DC and Nyquist bins never appear
        {187.5, 375.0, 1, 2},       // both limits included
        {187.6, 374.9, 2, 1},       // nothing inside (firstBin > lastBin = empty)
        {1000.0, 20000.0, 6, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        DelayProcessor unity(0, 0);
        MeasurementConfig config;
        // 256 points with no pre-roll keep each case short and give the 187.5 Hz bin spacing the
        // cases are written in.
        config.fftSize = 256;
        config.settleSeconds = 0.0;
        config.bandLowHz = c.low;
        config.bandHighHz = c.high;
        const FrequencyResult r = tarnel::measureFrequencyResponse(unity, config, {});
        // Cases with firstBin above lastBin mark a band with no bin inside, which must give an
        // empty result rather than an error.
        if (c.firstBin > c.lastBin) {
            EXPECT_TRUE(r.magnitude.empty());
            continue;
        }
        ASSERT_EQ(r.magnitude.size(), c.lastBin - c.firstBin + 1);
        EXPECT_DOUBLE_EQ(r.magnitude.front().first, 187.5 * static_cast<double>(c.firstBin));
        EXPECT_DOUBLE_EQ(r.magnitude.back().first, 187.5 * static_cast<double>(c.lastBin));
    }
}

TEST(FrequencyProbeTest, PreparesOnceAndPreRollsTheSettleTime)
{
    DelayProcessor unity(0, 0);
    MeasurementConfig config = smallConfig();
    // 4096 is no multiple of 100, so the impulse takes 41 full blocks: the count shows the probe
    // always renders whole blocks, padding the last one.
    config.blockSize = 100;
    tarnel::measureFrequencyResponse(unity, config, {});
    EXPECT_EQ(unity.prepareCalls, 1);
    // 4800 samples of pre-roll, then 4096 of impulse response: 48 + 41 blocks of 100.
    EXPECT_EQ(unity.samplesProcessed, 4800u + 4100u);
}

TEST(FrequencyProbeTest, LatencyLimitIsTenSeconds)
{
    MeasurementConfig config;
    // At 8000 Hz ten seconds is 80000 samples, so atLimit sits exactly on the bound and must pass
    // while 80001 must fail: the limit is inclusive.
    config.sampleRate = 8000.0;
    config.toneHz = 1000.0;
    config.fftSize = 256;
    config.settleSeconds = 0.0;
    // Delayed by what it reports, so that its response lies in the analysed window (a response outside it
    // would be no measurement).
    DelayProcessor atLimit(80000, 80000);
    EXPECT_NO_THROW(tarnel::measureFrequencyResponse(atLimit, config, {}));
    // This device does not delay at all yet reports 80001 samples; the reported value alone
    // triggers the error.
    DelayProcessor beyond(0, 80001);
    try {
        tarnel::measureFrequencyResponse(beyond, config, {});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Reported latency exceeds ten seconds");
    }
}

TEST(FrequencyProbeTest, Failures)
{
    struct Case {
        const char* text;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"Invalid measurement configuration",
         [] {
             DelayProcessor p(0, 0);
             MeasurementConfig config = smallConfig();
             config.fftSize = 3000;
             tarnel::measureFrequencyResponse(p, config, {});
         }},
        {"Latency changed during measurement; repeat after stabilization",
         [] {
             DriftingLatency p;
             tarnel::measureFrequencyResponse(p, smallConfig(), {});
         }},
        {"No measurable impulse response",
         [] {
             // A silent output has no transfer function: no -300 dB line at every bin.
             SilentProcessor p;
             tarnel::measureFrequencyResponse(p, smallConfig(), {});
         }},
        {"Non-finite plugin output",
         [] {
             BrokenProcessor p;
             tarnel::measureFrequencyResponse(p, smallConfig(), {});
         }},
        {"Measurement cancelled",
         [] {
             // Without a pre-roll the impulse rendering still checks the cancel first.
             DelayProcessor p(0, 0);
             MeasurementConfig config = smallConfig();
             config.settleSeconds = 0.0;
             tarnel::measureFrequencyResponse(p, config, [] { return true; });
         }},
    };
    // Any std::exception is caught and its message compared verbatim; ADD_FAILURE, unlike FAIL,
    // lets the remaining cases still run when one does not throw.
    for (const Case& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

} // namespace
