#include "engine/probes/PreTestProbe.h"

#include "engine/MeasurementConfig.h"

#include "ProbeTestDevices.h"
#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using kelvane_test::errorText;

namespace {

// Renders whole signals itself (so every played length is seen exactly): the input delayed by the
// reported latency, times a gain that may drift with every preparation, plus a constant offset.
// Its reported latency may change after a given number of queries.
class WholeSignalDevice : public tarnel::Processor {
public:
    std::uint64_t latency = 0;
    std::uint64_t laterLatency = 0;
    int latencyChangesAfterQueries = -1; // -1: never
    double gain = 1.0;
    double gainStepPerPrepare = 1.0;
    double offset = 0.0;

    int prepares = 0;
    int latencyQueries = 0;
    std::vector<std::size_t> playedLengths;

    std::uint64_t latencySamples() override
    {
        ++latencyQueries;
        if (latencyChangesAfterQueries >= 0 && latencyQueries > latencyChangesAfterQueries)
            return laterLatency;
        return latency;
    }
    void prepare(double, std::uint64_t) override
    {
        if (prepares > 0)
            gain *= gainStepPerPrepare;
        ++prepares;
    }
    void processMono(double*, std::uint64_t) override { ADD_FAILURE() << "block rendering"; }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double*, double*, std::uint64_t) override { ADD_FAILURE() << "block rendering"; }
    bool renderMono(const std::vector<double>& input, std::vector<double>& output, const tarnel::MeasurementConfig&,
                    tarnel::CancelCheck) override
    {
        playedLengths.push_back(input.size());
        output.assign(input.size(), offset);
        for (std::size_t i = latency; i < input.size(); ++i)
            output[i] += gain * input[i - latency];
        return true;
    }
};

const std::vector<std::string> nothingFound = {
    "No tested property detected; flat/bypass/inactive/untested behaviour remains possible",
    "Current settings only; all measurement modes remain available",
};

} // namespace

TEST(PreTestProbeTest, APassThroughShowsNothing)
{
    WholeSignalDevice unity;
    tarnel::MeasurementConfig config;
    config.toneHz = 5000.0;    // ignored
    config.levelDbfs = -60.0;  // ignored
    config.settleSeconds = 30; // ignored
    const tarnel::PreTestResult r = tarnel::measurePreTest(unity, config, {});

    ASSERT_EQ(r.gainQuiet.size(), 3u);
    ASSERT_EQ(r.gainLoud.size(), 3u);
    const double tones[] = {100.0, 1000.0, 8000.0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.gainQuiet[i].first, tones[i]);
        EXPECT_EQ(r.gainLoud[i].first, tones[i]);
        EXPECT_NEAR(r.gainQuiet[i].second, 0.0, 1e-9);
        EXPECT_NEAR(r.gainLoud[i].second, 0.0, 1e-9);
    }
    EXPECT_NEAR(r.shapingRangeDb, 0.0, 1e-9);
    EXPECT_NEAR(r.compressionDb, 0.0, 1e-9);
    EXPECT_LT(r.maxThd, 1e-9);
    EXPECT_NEAR(r.repeatLevelErrorDb, 0.0, 1e-12);
    EXPECT_NEAR(r.repeatThdErrorDb, 0.0, 1e-12); // both THDs count as 1e-5
    EXPECT_EQ(r.silentOutputDbfs, -300.0);
    EXPECT_FALSE(r.shapingObserved);
    EXPECT_FALSE(r.levelDependent);
    EXPECT_FALSE(r.harmonicsObserved);
    EXPECT_FALSE(r.dynamicRecovery);
    EXPECT_TRUE(r.repeatStable);
    EXPECT_EQ(r.observations, nothingFound);

    // Start, nine harmonics measurements, the repeat and the step test each prepare once; the latency is
    // asked at the start, after each harmonics measurement, by the repeat check and by the step test.
    EXPECT_EQ(unity.prepares, 12);
    EXPECT_EQ(unity.latencyQueries, 12);
    // Silence for settle (1 s) + 0.25 s; each tone for 1 s plus 32768 samples, no more: the window a
    // step (32768) before the analysed one, inside the lead-in, shows the response had settled already;
    // the step test 4 s.
    std::vector<std::size_t> lengths = {60000};
    lengths.insert(lengths.end(), 10, 48000 + 32768);
    lengths.push_back(4 * 48000);
    EXPECT_EQ(unity.playedLengths, lengths);
}

TEST(PreTestProbeTest, LatencyLengthensEveryLeadIn)
{
    WholeSignalDevice delay;
    delay.latency = 4800;
    const tarnel::PreTestResult r = tarnel::measurePreTest(delay, {}, {});
    // 1.1 s before each analysis window, which holds the window a step before it; the step test adds the
    // latency to its four seconds, and lengthens its quiet first second by the latency and a block (256),
    // so a device that looks ahead cannot have met the step in the baseline window.
    std::vector<std::size_t> lengths = {64800};
    lengths.insert(lengths.end(), 10, 52800 + 32768);
    lengths.push_back(4800 + 4 * 48000 + 4800 + 256);
    EXPECT_EQ(delay.playedLengths, lengths);
    EXPECT_EQ(r.observations, nothingFound);
}

TEST(PreTestProbeTest, TonesAtOrAboveNyquistAreSkipped)
{
    for (double rate : {16000.0, 8000.0}) {
        WholeSignalDevice unity;
        tarnel::MeasurementConfig config;
        config.sampleRate = rate;
        config.bandHighHz = 20000.0;
        const tarnel::PreTestResult r = tarnel::measurePreTest(unity, config, {});
        ASSERT_EQ(r.gainQuiet.size(), 2u) << rate;
        EXPECT_EQ(r.gainQuiet[0].first, 100.0);
        EXPECT_EQ(r.gainQuiet[1].first, 1000.0);
        ASSERT_EQ(r.gainLoud.size(), 2u);
        EXPECT_EQ(unity.prepares, 1 + 6 + 1 + 1);
    }
}

TEST(PreTestProbeTest, AnOffsetInSilenceIsReported)
{
    WholeSignalDevice hum;
    hum.offset = 0.001; // -60 dBFS RMS, at 0 Hz: outside every reported bin
    const tarnel::PreTestResult r = tarnel::measurePreTest(hum, {}, {});
    EXPECT_NEAR(r.silentOutputDbfs, -60.0, 1e-9);
    std::vector<std::string> expected = {
        "Output with silent input above -80 dBFS RMS: noise/generator/tail may confound harmonic estimates"};
    expected.insert(expected.end(), nothingFound.begin(), nothingFound.end());
    EXPECT_EQ(r.observations, expected);
}

TEST(PreTestProbeTest, RepeatCheck)
{
    // The gain grows by 0.1 dB with every preparation: the reference (1000 Hz, -6 dBFS) is the 7th
    // preparation, the repeat the 11th.
    WholeSignalDevice drifting;
    drifting.gainStepPerPrepare = std::pow(10.0, 0.1 / 20.0);
    tarnel::PreTestResult r = tarnel::measurePreTest(drifting, {}, {});
    EXPECT_NEAR(r.repeatLevelErrorDb, 0.4, 1e-9);
    EXPECT_FALSE(r.repeatStable);
    EXPECT_NEAR(r.shapingRangeDb, 0.6, 1e-9); // quiet gains at preparations 2, 5 and 8
    EXPECT_NEAR(r.compressionDb, 0.0, 1e-12); // the loud gain is always the larger one
    // The latency is not asked again when the level already failed.
    EXPECT_EQ(drifting.latencyQueries, 11);
    EXPECT_EQ(r.observations.at(0), "Repeat check unstable: interpretation provisional");

    // Within 0.2 dB: stable.
    WholeSignalDevice slow;
    slow.gainStepPerPrepare = std::pow(10.0, 0.04 / 20.0);
    r = tarnel::measurePreTest(slow, {}, {});
    EXPECT_NEAR(r.repeatLevelErrorDb, 0.16, 1e-9);
    EXPECT_TRUE(r.repeatStable);

    // A latency that changes only at the repeat check makes the result unstable without failing.
    WholeSignalDevice shifting;
    shifting.latency = 100;
    shifting.laterLatency = 101;
    shifting.latencyChangesAfterQueries = 10;
    r = tarnel::measurePreTest(shifting, {}, {});
    EXPECT_FALSE(r.repeatStable);
    EXPECT_EQ(r.repeatLevelErrorDb, 0.0);
    std::vector<std::string> expected = {"Repeat check unstable: interpretation provisional"};
    expected.insert(expected.end(), nothingFound.begin(), nothingFound.end());
    EXPECT_EQ(r.observations, expected);
}

TEST(PreTestProbeTest, Failures)
{
    WholeSignalDevice late;
    late.latency = 480001;
    EXPECT_EQ(errorText([&] { tarnel::measurePreTest(late, {}, {}); }), "Latency exceeds probe limit");
    EXPECT_EQ(late.playedLengths.size(), 0u);

    // The latency changes after the first harmonics measurement.
    WholeSignalDevice shifting;
    shifting.latency = 10;
    shifting.laterLatency = 11;
    shifting.latencyChangesAfterQueries = 1;
    EXPECT_EQ(errorText([&] { tarnel::measurePreTest(shifting, {}, {}); }),
              "Latency changed during probe; repeat after stabilization");
    EXPECT_EQ(shifting.playedLengths.size(), 2u);

    WholeSignalDevice mute;
    mute.gain = 0.0;
    EXPECT_EQ(errorText([&] { tarnel::measurePreTest(mute, {}, {}); }), "No measurable fundamental");

    WholeSignalDevice unity;
    tarnel::MeasurementConfig bad;
    bad.blockSize = 0;
    EXPECT_THROW(tarnel::measurePreTest(unity, bad, {}), std::invalid_argument);
    EXPECT_EQ(unity.prepares, 0);
}

TEST(PreTestProbeTest, AMovingGainObservesNoHarmonics)
{
    // A tremolo (gain 1 + 0.5 sin(2 pi rate t)) is linear: whatever its rate, no harmonic of a tone stands
    // out of the spread its moving gain leaves in the transform, so THD stays at its floor and no harmonic
    // components are observed.
    for (double rate : {0.05, 0.5, 5.0}) {
        SCOPED_TRACE(rate);
        probe_test::TremoloDevice tremolo(rate);
        const tarnel::PreTestResult r = tarnel::measurePreTest(tremolo, tarnel::MeasurementConfig{}, {});
        EXPECT_EQ(r.maxThd, 0.0);
        EXPECT_FALSE(r.harmonicsObserved);
        for (const std::string& note : r.observations)
            EXPECT_EQ(note.find("Harmonic components"), std::string::npos) << note;
    }
}
