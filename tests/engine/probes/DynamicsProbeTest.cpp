/*
 * Tests the Dynamics probe: measureDynamicsAtTone for one tone, measureDynamics over its tone
 * list, and measureLevelCurve. All run against LoggingDelay, which delays by its reported latency,
 * scales its output and logs every input sample since its last preparation. The tests check
 * window, hop and tone snapping per sample rate, the exact signal played, alignment on latency,
 * gain showing only in the baseline, and the exact refusal and error texts. They also cover the
 * level curve's 31 steps of whole blocks.
 */
#include "engine/probes/DynamicsProbe.h"

#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

using kelvane_test::errorText;

namespace {

constexpr double pi = std::numbers::pi;

// Delays its input by a reported latency (0 = pass-through), or mutes it; logs every call.
class LoggingDelay : public tarnel::Processor {
public:
    std::uint64_t latency = 0;
    double outputGain = 1.0;
    std::vector<double> line;
    std::size_t position = 0;
    int prepares = 0;
    int blocks = 0;
    std::uint64_t preparedBlockSize = 0;
    std::vector<double> inputSincePrepare;

    std::uint64_t latencySamples() override { return latency; }
    void prepare(double, std::uint64_t blockSize) override
    {
        ++prepares;
        preparedBlockSize = blockSize;
        // This is a ring of latency + 1 samples. Each sample is written at `position`, then
        // `position` advances, and the sample read there was written `latency` samples earlier.
        // With latency 0 the ring holds one slot, so each sample comes straight back.
        line.assign(latency + 1, 0.0);
        position = 0;
        // Clearing the log on prepare means it holds only what was played since the latest
        // preparation. The level-curve test relies on this after a second prepare.
        inputSincePrepare.clear();
    }
    void processMono(double* block, std::uint64_t n) override
    {
        ++blocks;
        // Every block must be exactly the prepared size, so the probe has to pad its signals to
        // whole blocks.
        EXPECT_EQ(n, preparedBlockSize);
        for (std::uint64_t i = 0; i < n; ++i) {
            inputSincePrepare.push_back(block[i]);
            line[position] = block[i];
            position = (position + 1) % line.size();
            block[i] = line[position] * outputGain; // the sample written latency samples ago
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// This is the exact message compared against when a tone lies outside 20 Hz to a quarter of the
// rate, or the step level is not above -42 dBFS.
const char* const dynamicsRefusal = "Dynamics needs 20 Hz\xE2\x80\x93sampleRate/4 and a step above -42 dBFS";

} // namespace

TEST(DynamicsProbeTest, WindowsHopsAndPointsPerTone)
{
    struct Case {
        double sampleRate;
        double requestedHz;
        std::uint64_t window; // samples
        double toneHz;
        std::uint64_t hop;
    };
    // The window is whole periods of at least 8 samples, and the hop is 2 ms. For example, 48000 /
    // 60 = 800 samples. At 44100 Hz, 44100 / 1000 = 44.1 periods round to 44, so the tone becomes
    // 44100 / 44 Hz.
    const Case cases[] = {
        {48000.0, 60.0, 800, 60.0, 96},
        {48000.0, 250.0, 192, 250.0, 96},
        {48000.0, 1000.0, 48, 1000.0, 96},
        {48000.0, 4000.0, 12, 4000.0, 96},
        {48000.0, 12000.0, 8, 12000.0, 96},       // two periods: one would be 4 samples
        {44100.0, 60.0, 735, 60.0, 88},
        {44100.0, 1000.0, 44, 44100.0 / 44.0, 88}, // 44.1 rounds to 44: 0.23 % sharp
        {44100.0, 4000.0, 11, 44100.0 / 11.0, 88},
        {16000.0, 4000.0, 8, 4000.0, 32},          // exactly a quarter of the rate: two periods
    };
    for (const Case& c : cases) {
        LoggingDelay unity;
        tarnel::MeasurementConfig config;
        config.sampleRate = c.sampleRate;
        config.levelDbfs = -6.0;
        const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(unity, config, c.requestedHz, {}, false);
        const auto second = static_cast<std::uint64_t>(c.sampleRate);
        SCOPED_TRACE(std::to_string(c.sampleRate) + " Hz, tone " + std::to_string(c.requestedHz));

        EXPECT_DOUBLE_EQ(r.toneHz, c.toneHz);
        EXPECT_DOUBLE_EQ(r.windowMs, static_cast<double>(c.window) * 1000.0 / c.sampleRate);
        // There is one point per hop while a window fits in the loud second, and in the two quiet
        // seconds for the release. For example, at 48000 Hz and 60 Hz: (48000 - 800) / 96 + 1 =
        // 492 attack points.
        ASSERT_EQ(r.attack.size(), (second - c.window) / c.hop + 1);
        ASSERT_EQ(r.release.size(), (2 * second - c.window) / c.hop + 1);
        for (std::size_t i = 0; i < r.release.size(); ++i) {
            // Each point sits at its window's centre, half a window plus i hops, converted to
            // milliseconds.
            const double centre = (static_cast<double>(c.window) / 2.0 + static_cast<double>(i * c.hop)) * 1000.0 / c.sampleRate;
            if (i < r.attack.size()) {
                ASSERT_NEAR(r.attack[i].first, centre, 1e-9);
            }
            ASSERT_NEAR(r.release[i].first, centre, 1e-9);
        }
        // A pass-through: no gain anywhere, both curves flat at 0 dB.
        EXPECT_NEAR(r.baselineGainDb, 0.0, 1e-9);
        EXPECT_NEAR(r.plateauDb, 0.0, 1e-9);
        for (const auto& p : r.attack)
            ASSERT_NEAR(p.second, 0.0, 1e-8);
        for (const auto& p : r.release)
            ASSERT_NEAR(p.second, 0.0, 1e-8);
        EXPECT_TRUE(r.settled);
        // The last argument is false, so no level curve is measured.
        EXPECT_TRUE(r.levelCurve.empty());
        EXPECT_EQ(unity.prepares, 1);
    }
}

TEST(DynamicsProbeTest, PlaysOneQuietSecondOneLoudSecondAndTwoQuietInPhase)
{
    LoggingDelay unity;
    tarnel::MeasurementConfig config;
    config.sampleRate = 8000.0;
    config.levelDbfs = -12.0;
    config.blockSize = 1000;
    tarnel::measureDynamicsAtTone(unity, config, 1000.0, {}, false);
    const std::vector<double>& in = unity.inputSincePrepare;
    // Four seconds at 8000 Hz is 32000 samples, which is exactly 32 blocks of 1000 with no latency
    // to pad.
    ASSERT_EQ(in.size(), 32000u);
    const double quiet = std::pow(10.0, -42.0 / 20.0), loud = std::pow(10.0, -12.0 / 20.0);
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The tone runs in phase from sample 0 across both level changes. The quiet parts are at
        // -42 dBFS and the loud second, samples 8000 to 15999, is at the configured -12 dBFS.
        const double amplitude = (i >= 8000 && i < 16000) ? loud : quiet;
        ASSERT_NEAR(in[i], amplitude * std::sin(2.0 * pi * 1000.0 * static_cast<double>(i) / 8000.0), 1e-12) << i;
    }
}

TEST(DynamicsProbeTest, TonesAboveAQuarterOfTheRateAreSkipped)
{
    struct Case {
        double sampleRate;
        std::vector<double> tones;
    };
    // Each tone is snapped to a whole-sample period. For example, at 15999 Hz, 15999 / 60 = 266.65
    // rounds to 267. Tones above a quarter of the rate are dropped: 12000 Hz at 44100, and 4000 Hz
    // at 15999, whose quarter is 3999.75.
    const Case cases[] = {
        {48000.0, {60.0, 250.0, 1000.0, 4000.0, 12000.0}}, // 12000 is exactly a quarter: kept
        {44100.0, {60.0, 44100.0 / 176.0, 44100.0 / 44.0, 44100.0 / 11.0}},
        {15999.0, {60.0 * 266.65 / 267.0, 15999.0 / 64.0, 15999.0 / 16.0}},
    };
    for (const Case& c : cases) {
        LoggingDelay unity;
        tarnel::MeasurementConfig config;
        config.sampleRate = c.sampleRate;
        config.levelDbfs = -6.0;
        const std::vector<tarnel::DynamicsResult> results = tarnel::measureDynamics(unity, config, {}, false);
        ASSERT_EQ(results.size(), c.tones.size()) << c.sampleRate;
        for (std::size_t i = 0; i < results.size(); ++i)
            EXPECT_NEAR(results[i].toneHz, c.tones[i], 1e-9) << c.sampleRate << " #" << i;
    }
}

TEST(DynamicsProbeTest, AlignsOnTheReportedLatency)
{
    LoggingDelay delay;
    delay.latency = 1234;
    tarnel::MeasurementConfig config;
    config.sampleRate = 8000.0;
    config.levelDbfs = -6.0;
    const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(delay, config, 1000.0, {}, false);
    // The probe plays four seconds plus the latency, rounded up to whole blocks. Curves that still
    // start at 0 dB show the output was read shifted by 1234 samples.
    EXPECT_EQ(delay.inputSincePrepare.size() % config.blockSize, 0u);
    EXPECT_GE(delay.inputSincePrepare.size(), 4u * 8000u + 1234u);
    EXPECT_NEAR(r.attack.front().second, 0.0, 1e-8);
    EXPECT_NEAR(r.release.front().second, 0.0, 1e-8);
    EXPECT_NEAR(r.plateauDb, 0.0, 1e-9);
    EXPECT_TRUE(r.settled);
}

TEST(DynamicsProbeTest, AGainShowsInTheBaselineOnly)
{
    LoggingDelay halve;
    halve.outputGain = 0.5;
    tarnel::MeasurementConfig config;
    config.sampleRate = 8000.0;
    const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(halve, config, 250.0, {}, false);
    // Halving gives 20 log10(0.5), about -6.02 dB, in the baseline. The plateau and the attack
    // curve are relative to the baseline, so they stay at 0.
    EXPECT_NEAR(r.baselineGainDb, 20.0 * std::log10(0.5), 1e-9);
    EXPECT_NEAR(r.plateauDb, 0.0, 1e-9);
    EXPECT_NEAR(r.attack[100].second, 0.0, 1e-9);
}

TEST(DynamicsProbeTest, RefusalsAndFailures)
{
    LoggingDelay unity;
    LoggingDelay mute;
    mute.outputGain = 0.0;
    LoggingDelay late;
    // Ten seconds at 8000 Hz is 80000 samples, so 80001 is the first refused latency. The next
    // test shows 80000 being accepted.
    late.latency = 80001; // ten seconds at 8000 Hz plus one sample
    tarnel::MeasurementConfig config;
    config.sampleRate = 8000.0;
    config.levelDbfs = -6.0;
    auto at = [&](tarnel::Processor& p, double tone, double level) {
        return errorText([&] {
            tarnel::MeasurementConfig c = config;
            c.levelDbfs = level;
            tarnel::measureDynamicsAtTone(p, c, tone, {}, false);
        });
    };
    EXPECT_EQ(at(unity, 19.9, -6.0), dynamicsRefusal);
    // A quarter of the rate is itself accepted: 2000 Hz passes, as do levels just above -42 dBFS.
    EXPECT_EQ(at(unity, 2000.5, -6.0), dynamicsRefusal); // above 8000 / 4
    EXPECT_EQ(at(unity, 1000.0, -42.0), dynamicsRefusal);
    EXPECT_EQ(at(unity, 1000.0, -41.9), kelvane_test::noErrorThrown);
    EXPECT_EQ(at(unity, 2000.0, -6.0), kelvane_test::noErrorThrown);
    EXPECT_EQ(at(unity, 4000.0, -6.0), "Invalid measurement configuration"); // the tone is checked first
    EXPECT_EQ(at(unity, 1000.0, 0.5), "Invalid measurement configuration");
    EXPECT_EQ(at(mute, 1000.0, -6.0), "Probe fundamental below measurement floor");
    EXPECT_EQ(at(late, 1000.0, -6.0), "Reported latency exceeds ten seconds");
    // Refusals and measurement failures are told apart by exception type: std::invalid_argument
    // for a refused tone, std::runtime_error for a silent output.
    EXPECT_THROW(tarnel::measureDynamicsAtTone(unity, config, 10.0, {}, false), std::invalid_argument);
    EXPECT_THROW(tarnel::measureDynamicsAtTone(mute, config, 1000.0, {}, false), std::runtime_error);
    // One failing tone ends the whole run.
    EXPECT_THROW(tarnel::measureDynamics(mute, config, {}, false), std::runtime_error);

    int calls = 0;
    // The check returns false for its first five calls and true from the sixth. This cancels in
    // mid-measurement rather than before anything is played.
    const tarnel::CancelCheck cancelLater = [&calls] { return ++calls > 5; };
    EXPECT_EQ(errorText([&] { tarnel::measureDynamicsAtTone(unity, config, 1000.0, cancelLater, false); }),
              "Measurement cancelled");
}

TEST(DynamicsProbeTest, TenSecondsOfLatencyAreAccepted)
{
    LoggingDelay late;
    late.latency = 80000;
    tarnel::MeasurementConfig config;
    config.sampleRate = 8000.0;
    config.levelDbfs = -6.0;
    const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(late, config, 1000.0, {}, false);
    EXPECT_NEAR(r.plateauDb, 0.0, 1e-9);
}

TEST(DynamicsProbeTest, LevelCurveHas31StepsOfWholeBlocks)
{
    struct Case {
        double settleSeconds;
        std::uint64_t blockSize;
        std::uint64_t stepLength;
    };
    // Each step is the settle time plus a 100 ms window, and the settle time is at least 0.1 s.
    // For example, 0.3 s gives 14400 + 4800 = 19200, which is exactly 75 blocks of 256. With 0.1 s
    // the step is 9600 + 4800 = 14400, which rounds up to 57 blocks, or 14592 samples.
    const Case cases[] = {
        {0.3, 256, 19200},  // 14400 + 4800: 75 whole blocks
        {0.3, 1000, 20000}, // 19200 rounded up to whole blocks
        {0.1, 256, 14592},  // at least 0.2 s: 9600 + 4800, rounded up to 57 blocks
        {0.0, 1, 14400},
    };
    for (const Case& c : cases) {
        LoggingDelay unity;
        tarnel::MeasurementConfig config;
        config.settleSeconds = c.settleSeconds;
        config.blockSize = c.blockSize;
        config.toneHz = 997.0; // 99.7 periods in the 100 ms window: played at 1000 Hz
        const auto curve = tarnel::measureLevelCurve(unity, config, {});
        ASSERT_EQ(curve.size(), 31u);
        for (std::size_t i = 0; i < curve.size(); ++i) {
            // The steps run from -60 dBFS to 0 dBFS in 2 dB increments.
            EXPECT_EQ(curve[i].first, -60.0 + 2.0 * static_cast<double>(i));
            // A pass-through returns each step at its own level.
            EXPECT_NEAR(curve[i].second, curve[i].first, 1e-9);
        }
        EXPECT_EQ(unity.prepares, 1); // not prepared again between steps
        ASSERT_EQ(unity.inputSincePrepare.size(), 31 * c.stepLength) << c.blockSize;
        // One continuous tone whose level rises every step.
        for (std::size_t i = 0; i < unity.inputSincePrepare.size(); i += 7) {
            const double level = -60.0 + 2.0 * static_cast<double>(i / c.stepLength);
            // The tone is checked every 7th sample: one continuous 1000 Hz sine at 48000 Hz, with
            // no phase reset between steps.
            const double expected = std::pow(10.0, level / 20.0) * std::sin(2.0 * pi * 1000.0 * static_cast<double>(i) / 48000.0);
            ASSERT_NEAR(unity.inputSincePrepare[i], expected, 1e-9) << i;
        }
    }
}

TEST(DynamicsProbeTest, LevelCurveFromTheStepTestPlaysTheSnappedToneSnappedAgain)
{
    // At 44100 Hz the step test plays 44100/44 Hz; the curve's 4410-sample window holds 100.23 periods
    // of that, so the curve plays exactly 1000 Hz.
    LoggingDelay unity;
    tarnel::MeasurementConfig config;
    config.sampleRate = 44100.0;
    config.levelDbfs = -6.0;
    config.settleSeconds = 0.3;
    // The final true also measures the level curve after the step test. This prepares the device a
    // second time, so the input log holds only the curve.
    const tarnel::DynamicsResult r = tarnel::measureDynamicsAtTone(unity, config, 1000.0, {}, true);
    ASSERT_EQ(r.levelCurve.size(), 31u);
    EXPECT_EQ(unity.prepares, 2);
    const auto& in = unity.inputSincePrepare;
    // The first step is at -60 dBFS, which is an amplitude of 0.001.
    for (std::size_t i = 0; i < 17664; ++i) // the first step: 17640 samples in whole blocks
        ASSERT_NEAR(in[i], 0.001 * std::sin(2.0 * pi * 1000.0 * static_cast<double>(i) / 44100.0), 1e-12);
    for (const auto& p : r.levelCurve)
        EXPECT_NEAR(p.second, p.first, 1e-6);
}

TEST(DynamicsProbeTest, LevelCurveCancelsBeforeEachStep)
{
    LoggingDelay unity;
    int calls = 0;
    const tarnel::CancelCheck cancelFirst = [&calls] {
        ++calls;
        return true;
    };
    EXPECT_EQ(errorText([&] { tarnel::measureLevelCurve(unity, {}, cancelFirst); }), "Measurement cancelled");
    // Cancellation is checked once before the first step, so no block reaches the device.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(unity.blocks, 0);
    LoggingDelay mute;
    mute.outputGain = 0.0;
    const auto silent = tarnel::measureLevelCurve(mute, {}, {});
    ASSERT_EQ(silent.size(), 31u);
    // A silent output is reported at -300 dB rather than failing.
    EXPECT_EQ(silent.front().second, -300.0);
}
