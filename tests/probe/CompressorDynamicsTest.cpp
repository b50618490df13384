// The dynamics probe and the static level curve against the built-in compressor, whose static law
// follows from its threshold, ratio and detector time constants.

#include "fixtures/Fixture.h"
#include "engine/probes/DynamicsProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// Level of the compressor's detector envelope relative to the peak of a steady sine, in dB.
// The envelope e follows |x| with the attack coefficient while |x| > e and the release coefficient
// otherwise; at rest its rises and falls over one period cancel:
//   (1 - ca) * sum over |x| > e of (|x| - e) + (1 - cr) * sum over |x| <= e of (|x| - e) = 0.
double envelopeToPeakDb(double sampleRate, double attackS, double releaseS)
{
    const double ka = 1.0 - std::exp(-1.0 / (sampleRate * attackS));
    const double kr = 1.0 - std::exp(-1.0 / (sampleRate * releaseS));
    auto balance = [&](double rho) {
        double sum = 0.0;
        const int points = 20000;
        for (int i = 0; i < points; ++i) {
            const double r = std::fabs(std::sin(2.0 * pi * (i + 0.5) / points));
            sum += (r > rho ? ka : kr) * (r - rho);
        }
        return sum;
    };
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2.0;
        (balance(mid) > 0.0 ? lo : hi) = mid;
    }
    return 20.0 * std::log10(lo);
}

// Gain reduction in dB of a steady sine with the given peak: (envelope - threshold) x (1 - 1/ratio).
double staticReductionDb(double peakDbfs, double envelopeDb)
{
    return std::max(0.0, peakDbfs + envelopeDb - (-18.0)) * (1.0 - 1.0 / 4.0);
}

} // namespace

TEST(CompressorDynamicsTest, PlateauFollowsTheStaticLaw)
{
    const double envelopeDb = envelopeToPeakDb(48000.0, 0.01, 0.12);
    EXPECT_NEAR(envelopeDb, -1.04, 0.01); // between the mean (-3.9 dB) and the peak of |sin|
    for (double level : {-12.0, -6.0, 0.0}) {
        tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
        tarnel::MeasurementConfig config;
        config.levelDbfs = level;
        for (double tone : {250.0, 1000.0}) {
            const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(compressor, config, tone, {}, false);
            SCOPED_TRACE(std::to_string(level) + " dBFS, " + std::to_string(tone) + " Hz");
            // Quiet: far below the threshold, so no gain change at all.
            EXPECT_NEAR(r.baselineGainDb, 0.0, 1e-9);
            EXPECT_NEAR(r.plateauDb, -staticReductionDb(level, envelopeDb), 0.01);
            // The 10 ms attack has long settled at the end of the loud second.
            EXPECT_NEAR(r.attack.back().second, r.plateauDb, 0.05);
            // The first window still sees the quiet envelope; 100 ms after the step the gain has come down.
            EXPECT_GT(r.attack.front().second, r.plateauDb / 2.0);
            EXPECT_NEAR(r.attack[50].second, r.plateauDb, 0.1);
            // Right after the step down the gain is still reduced; 120 ms release recovers within 2 s.
            EXPECT_NEAR(r.release.front().second, r.plateauDb, 1.0);
            EXPECT_NEAR(r.release.back().second, 0.0, 1e-6);
            EXPECT_TRUE(r.settled);
        }
    }
}

TEST(CompressorDynamicsTest, BelowTheThresholdNothingHappens)
{
    tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
    tarnel::MeasurementConfig config;
    config.levelDbfs = -19.5; // the envelope stays 2.5 dB below the threshold
    const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(compressor, config, 1000.0, {}, false);
    EXPECT_NEAR(r.plateauDb, 0.0, 1e-9);
    for (const auto& p : r.attack)
        ASSERT_NEAR(p.second, 0.0, 1e-9);
    EXPECT_TRUE(r.settled);
}

TEST(CompressorDynamicsTest, ALongReleaseIsNotSettled)
{
    tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
    compressor.releaseS = 5.0;
    tarnel::MeasurementConfig config;
    config.levelDbfs = -6.0;
    const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(compressor, config, 1000.0, {}, false);
    EXPECT_LT(r.release.back().second, -1.0);
    EXPECT_GT(r.release.back().second, r.release.front().second + 0.5);
    EXPECT_FALSE(r.settled);
}

TEST(CompressorDynamicsTest, LevelCurveFollowsTheStaticLaw)
{
    const double envelopeDb = envelopeToPeakDb(48000.0, 0.01, 0.12);
    tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
    tarnel::MeasurementConfig config;
    config.toneHz = 1000.0;
    config.settleSeconds = 0.3;
    const auto curve = tarnel::measureLevelCurve(compressor, config, {});
    ASSERT_EQ(curve.size(), 31u);
    for (const auto& [in, out] : curve) {
        SCOPED_TRACE(in);
        if (in <= -18.0)
            EXPECT_NEAR(out, in, 1e-9);
        else
            EXPECT_NEAR(out, in - staticReductionDb(in, envelopeDb), 0.02);
    }
    // Well above the threshold 2 dB more input gives 2/4 dB more output (ratio 4).
    EXPECT_NEAR(curve[30].second - curve[25].second, 10.0 / 4.0, 0.01);
}

TEST(CompressorDynamicsTest, DetectorHighPassReducesTheReactionToLowTones)
{
    tarnel::MeasurementConfig config;
    config.levelDbfs = 0.0;
    auto plateau = [&](double detectorHighPassHz, double tone) {
        tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
        compressor.detectorHighPassHz = detectorHighPassHz;
        return tarnel::measureDynamicsAtTone(compressor, config, tone, {}, false).plateauDb;
    };
    EXPECT_GT(plateau(180.0, 60.0), plateau(0.0, 60.0) + 5.0);
    EXPECT_NEAR(plateau(180.0, 4000.0), plateau(0.0, 4000.0), 0.1);
}
