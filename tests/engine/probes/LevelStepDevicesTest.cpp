// The dynamics and pre-test probes on devices whose gain does not simply begin at the step: a compressor
// that looks ahead, one whose output carries a transient at each step, and a gate above the quiet probe.

#include "engine/probes/DynamicsProbe.h"
#include "engine/probes/PreTestProbe.h"
#include "tests/engine/probes/LevelDetectorDevices.h"
#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using kelvane_test::errorText;
using probe_test::PeakGate;
using probe_test::StepCompressor;

namespace {

// The compressor of these tests at -6 dBFS: 24 dB above its -30 dB threshold at ratio 4, so its gain
// settles at -24 x 3/4 = -18 dB; at the -42 dBFS quiet probe it is below the threshold, gain 0 dB.
constexpr double heldDb = -18.0;
constexpr double releaseMs = 50.0;
constexpr double attackMs = 5.0;
constexpr std::uint64_t hold = 1158; // detector window, 24.1 ms at 48 kHz: whole periods of every tone

StepCompressor compressor(std::uint64_t lookAhead, double transientGain = 0.0)
{
    StepCompressor c;
    c.holdSamples = hold;
    c.lookAhead = lookAhead;
    c.transientGain = transientGain;
    return c;
}

double ms(std::uint64_t samples) { return static_cast<double>(samples) * 1000.0 / 48000.0; }

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

TEST(LevelStepDevicesTest, ALookAheadCompressorKeepsItsBaselineAtEveryTone)
{
    // With a look-ahead of hold - 1 samples the detector meets the loud second 24.1 ms before the aligned
    // step up and lets go of it at the aligned step down: the gain has fallen to within
    // 18 x e^-((1157 - 200) / 240) = 0.33 dB of -18 dB when the aligned step arrives (200 samples: the first
    // loud peak at 60 Hz), and from the aligned step down it rises as -18 x e^(-t / 50 ms). Aligned on the
    // latency the curves read the same at every tone, each point the window's centre.
    StepCompressor device = compressor(hold - 1);
    tarnel::MeasurementConfig config;
    config.levelDbfs = -6.0;
    const std::vector<tarnel::DynamicsResult> results = tarnel::measureDynamics(device, config, {}, false);
    ASSERT_EQ(results.size(), 5u);
    for (const tarnel::DynamicsResult& r : results) {
        SCOPED_TRACE(r.toneHz);
        EXPECT_NEAR(r.baselineGainDb, 0.0, 1e-9);
        // Below 12 kHz the last loud samples are smaller than the peak: within the last quarter period
        // before the aligned step down the detector lets go in part, which the last loud window just sees.
        EXPECT_NEAR(r.plateauDb, heldDb, 1e-3);
        EXPECT_TRUE(r.settled);
        EXPECT_LT(r.attack.front().second, heldDb + 0.33);
        for (const auto& p : r.attack)
            ASSERT_NEAR(p.second, heldDb, 0.34) << p.first;
        // The low tones' detector lets go over a quarter period before the step (4.2 ms at 60 Hz), and their
        // long windows average the curve: their release is checked where it has gone most of the way.
        const double tolerance = r.toneHz >= 1000.0 ? 0.1 : 0.3;
        for (const auto& p : r.release) {
            if (r.toneHz >= 1000.0 || p.first > 60.0) {
                ASSERT_NEAR(p.second, heldDb * std::exp(-p.first / releaseMs), tolerance) << p.first;
            }
        }
    }
}

TEST(LevelStepDevicesTest, WithoutLookAheadTheSameCompressorHoldsThenReleases)
{
    // No look-ahead: at 12 kHz the loud samples are +-A and 0, the first at one sample after the step up and
    // the last one sample before the step down. From the first the gain falls as -18 x (1 - e^(-t / 5 ms)),
    // t from the step; it holds -18 dB until the last has left the 1158-sample detector, and from there
    // (1156 samples, 24.08 ms, after the step down) rises as -18 x e^(-t / 50 ms).
    StepCompressor device = compressor(0);
    tarnel::MeasurementConfig config;
    config.levelDbfs = -6.0;
    const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(device, config, 12000.0, {}, false);
    EXPECT_NEAR(r.baselineGainDb, 0.0, 1e-9);
    EXPECT_NEAR(r.plateauDb, heldDb, 1e-6);
    EXPECT_TRUE(r.settled);
    const double letGo = ms(hold - 2);
    const double halfWindow = r.windowMs / 2.0;
    for (const auto& p : r.release) {
        if (p.first + halfWindow < letGo) {
            ASSERT_NEAR(p.second, heldDb, 1e-6) << p.first;
        } else if (p.first - halfWindow > letGo) {
            ASSERT_NEAR(p.second, heldDb * std::exp(-(p.first - letGo) / releaseMs), 0.01) << p.first;
        }
    }
    for (const auto& p : r.attack) {
        if (p.first > 1.0) {
            ASSERT_NEAR(p.second, heldDb * (1.0 - std::exp(-p.first / attackMs)), 0.01) << p.first;
        }
    }
}

TEST(LevelStepDevicesTest, AStepTransientLeavesTheHeldGainAndItsRecovery)
{
    // b x (x[n] - x[n - 48]) adds, for 48 samples after the step down, b x (quiet - loud) to the held
    // output: the first release window at 1, 4 and 12 kHz (48, 12 and 8 samples) reads
    // 20 log10 |10^(-18/20) - b x (10^(36/20) - 1)| relative to the quiet gain; the next point, 2 ms on,
    // reads the held -18 dB. b = 0.01 lifts the first point to -6.1 dB, on the way to the baseline;
    // b = 0.5 to +29.8 dB, above it.
    const double loudOverQuiet = std::pow(10.0, 36.0 / 20.0);
    for (double b : {0.01, 0.5}) {
        const double firstDb = 20.0 * std::log10(std::fabs(std::pow(10.0, heldDb / 20.0) - b * (loudOverQuiet - 1.0)));
        for (double tone : {1000.0, 4000.0, 12000.0}) {
            SCOPED_TRACE(testing::Message() << "b " << b << ", " << tone << " Hz");
            StepCompressor device = compressor(0, b);
            tarnel::MeasurementConfig config;
            config.levelDbfs = -6.0;
            const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(device, config, tone, {}, false);
            EXPECT_NEAR(r.baselineGainDb, 0.0, 1e-9);
            EXPECT_NEAR(r.plateauDb, heldDb, 1e-6);
            ASSERT_GE(r.release.size(), 3u);
            EXPECT_NEAR(r.release[0].second, firstDb, 1e-6);
            EXPECT_NEAR(r.release[1].second, heldDb, 1e-6);
            // The release starts from the held point after the transient.
            EXPECT_EQ(tarnel::releaseStartIndex(r.release, r.plateauDb, 0.001), 1u);
        }
    }
    EXPECT_NEAR(20.0 * std::log10(std::fabs(std::pow(10.0, -0.9) - 0.01 * (loudOverQuiet - 1.0))), -6.1, 0.05);
}

TEST(LevelStepDevicesTest, AReleaseThatStartsAtOnceHasNoTransientToPass)
{
    // Table: a curve and the index its release starts from.
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> release;
        double plateauDb;
        std::size_t start;
    };
    const Case cases[] = {
        {"release from the first point", {{0.5, -9.0}, {2.5, -8.0}, {4.5, -7.0}}, -9.0, 0},
        {"held, then released", {{0.5, -9.0}, {2.5, -9.0}, {4.5, -7.0}}, -9.0, 0},
        {"transient towards the baseline", {{0.5, -3.0}, {2.5, -9.0}, {4.5, -7.0}}, -9.0, 1},
        {"transient beyond the baseline", {{0.5, 12.0}, {2.5, -2.0}, {4.5, -8.5}, {6.5, -7.0}}, -9.0, 2},
        {"an expander's release from above", {{0.5, 4.0}, {2.5, 9.0}, {4.5, 7.0}}, 9.0, 1},
        {"scatter below the threshold", {{0.5, -9.0}, {2.5, -9.0005}, {4.5, -7.0}}, -9.0, 0},
        {"one point", {{0.5, -9.0}}, -9.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tarnel::releaseStartIndex(c.release, c.plateauDb, 0.001), c.start) << c.name;
}

TEST(LevelStepDevicesTest, PreTestSeesRecoveryPastAStepTransient)
{
    // The step test at 1 kHz and -6 dBFS: -18 dB held after the step down, back to 0 dB within the two
    // quiet seconds. With b = 0.5 its first release point rings +29.8 dB above the baseline.
    for (double b : {0.0, 0.01, 0.5}) {
        StepCompressor device = compressor(0, b);
        const tarnel::PreTestResult r = tarnel::measurePreTest(device, {}, {});
        EXPECT_TRUE(r.dynamicRecovery) << b;
        EXPECT_TRUE(contains(r.observations, "Dynamic recovery observed; compressor-like behaviour possible")) << b;
        EXPECT_TRUE(r.levelDependent) << b;
    }
    // Looking ahead, the same.
    StepCompressor ahead = compressor(hold - 1);
    const tarnel::PreTestResult r = tarnel::measurePreTest(ahead, {}, {});
    EXPECT_TRUE(r.dynamicRecovery);
    // -36 dBFS is below the threshold (0 dB), -6 dBFS 24 dB above it (-18 dB): an 18 dB drop at every tone.
    EXPECT_NEAR(r.compressionDb, 18.0, 0.01);
}

TEST(LevelStepDevicesTest, AGateAboveTheQuietProbe)
{
    // The gate's threshold is -30 dB: the -36 dBFS tone comes back as exact zeros, -18 and -6 dBFS pass
    // unchanged (0 dB), at every tone. The step test's -42 dBFS probe is silent too.
    PeakGate gate;
    const tarnel::PreTestResult r = tarnel::measurePreTest(gate, {}, {});
    EXPECT_TRUE(r.levelDependent);
    EXPECT_FALSE(r.dynamicRecovery);
    EXPECT_TRUE(r.repeatStable);
    EXPECT_TRUE(r.gainQuiet.empty());
    ASSERT_EQ(r.gainLoud.size(), 3u);
    for (const auto& p : r.gainLoud)
        EXPECT_NEAR(p.second, 0.0, 1e-9) << p.first;
    EXPECT_EQ(r.shapingRangeDb, 0.0);
    EXPECT_EQ(r.compressionDb, 0.0);
    const std::vector<std::string> expected = {
        "Level-dependent gain observed",
        "Quiet levels come back silent while louder ones pass: a gate or expander closes there",
        "Step test skipped: its -42 dBFS quiet probe comes back silent",
        "Current settings only; all measurement modes remain available"};
    EXPECT_EQ(r.observations, expected);

    // The step test names the cause.
    tarnel::MeasurementConfig config;
    config.levelDbfs = -6.0;
    EXPECT_EQ(errorText([&] { tarnel::measureDynamics(gate, config, {}, false); }),
              tarnel::dynamicsQuietProbeSilent);

    // A gate at -40 dB passes every harmonics level unchanged, so every quiet gain is measured (0 dB); only
    // the step test's -42 dBFS probe finds it closed, which is level-dependent gain all the same.
    PeakGate low;
    low.thresholdDb = -40.0;
    const tarnel::PreTestResult o = tarnel::measurePreTest(low, {}, {});
    ASSERT_EQ(o.gainQuiet.size(), 3u);
    for (const auto& p : o.gainQuiet)
        EXPECT_NEAR(p.second, 0.0, 1e-9) << p.first;
    EXPECT_TRUE(o.levelDependent);
    EXPECT_EQ(o.observations, expected);
}

TEST(LevelStepDevicesTest, SilentAtTheLoudLevelTooIsStillNoMeasurement)
{
    // A gate that never opens at the pre-test's levels mutes every tone: the failure stands.
    PeakGate closed;
    closed.thresholdDb = 0.0;
    EXPECT_EQ(errorText([&] { tarnel::measurePreTest(closed, {}, {}); }), "No measurable fundamental");
    tarnel::MeasurementConfig config;
    config.levelDbfs = -6.0;
    EXPECT_EQ(errorText([&] { tarnel::measureDynamicsAtTone(closed, config, 1000.0, {}, false); }),
              "Probe fundamental below measurement floor");
}
