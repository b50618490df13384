// The pre-test probe on chains of built-in test processors whose behaviour is known.

#include "fixtures/Fixture.h"
#include "engine/Chain.h"
#include "engine/probes/PreTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Adds a constant offset and reports a latency of 0 that turns into 1 after a number of queries.
class OffsetStage : public tarnel::Processor {
public:
    double offset = 0.0;
    int stableQueries = -1; // -1: the latency never changes
    int queries = 0;
    std::uint64_t latencySamples() override
    {
        ++queries;
        return (stableQueries >= 0 && queries > stableQueries) ? 1 : 0;
    }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] += offset;
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

} // namespace

TEST(PreTestOnFixturesTest, EveryObservationInItsOrder)
{
    tarnel::Fixture lowpass(tarnel::FixtureKind::Lowpass);
    // -2.6 dB at 8 kHz; a short memory, so the loud tone's tail does not mask the reduced gain in the
    // first window after the step down (at 3 kHz it would).
    lowpass.cutoffHz = 8000.0;
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
    tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
    compressor.releaseS = 5.0; // recovers visibly but not within the two observed seconds
    OffsetStage offset;
    offset.offset = 0.001;     // -60 dBFS with silent input
    offset.stableQueries = 10; // start + nine harmonics measurements; the repeat check sees a change
    tarnel::Chain chain;
    chain.addStage(&lowpass, "lowpass", false);
    chain.addStage(&saturator, "saturator", false);
    chain.addStage(&compressor, "compressor", false);
    chain.addStage(&offset, "offset", false);

    const tarnel::PreTestResult r = tarnel::measurePreTest(chain, {}, {});
    EXPECT_NEAR(r.silentOutputDbfs, -60.0, 1e-6);
    EXPECT_TRUE(r.shapingObserved);
    EXPECT_TRUE(r.levelDependent);
    EXPECT_TRUE(r.harmonicsObserved);
    EXPECT_TRUE(r.dynamicRecovery);
    EXPECT_FALSE(r.repeatStable);
    const std::vector<std::string> expected = {
        "Output with silent input above -80 dBFS RMS: noise/generator/tail may confound harmonic estimates",
        "Repeat check unstable: interpretation provisional",
        "Frequency shaping observed (not proof of EQ type)",
        "Level-dependent gain observed",
        "Harmonic components above -60 dBr observed",
        "Dynamic recovery observed; compressor-like behaviour possible",
        "Step test not settled within observation window",
        "Current settings only; all measurement modes remain available",
    };
    EXPECT_EQ(r.observations, expected);
}

TEST(PreTestOnFixturesTest, CompressorShowsCompressionAndRecovery)
{
    tarnel::Fixture compressor(tarnel::FixtureKind::Compressor);
    const tarnel::PreTestResult r = tarnel::measurePreTest(compressor, {}, {});
    // -36 dBFS is far below the -18 dB threshold: no gain change. At -6 dBFS the envelope of the sine sits
    // about 1 dB below its peak, 11 dB above the threshold: 0.75 x 11 = 8.2 dB of reduction.
    for (const auto& p : r.gainQuiet)
        EXPECT_NEAR(p.second, 0.0, 1e-9) << p.first;
    ASSERT_EQ(r.gainLoud.size(), 3u);
    EXPECT_NEAR(r.gainLoud[1].second, -8.22, 0.05);
    EXPECT_NEAR(r.compressionDb, 8.22, 0.3);
    EXPECT_NEAR(r.shapingRangeDb, 0.0, 1e-9);
    EXPECT_TRUE(r.levelDependent);
    EXPECT_TRUE(r.dynamicRecovery);
    EXPECT_TRUE(r.repeatStable);
    EXPECT_EQ(r.silentOutputDbfs, -300.0);
    const std::vector<std::string> expected = {
        "Level-dependent gain observed",
        "Harmonic components above -60 dBr observed",
        "Dynamic recovery observed; compressor-like behaviour possible",
        "Current settings only; all measurement modes remain available",
    };
    EXPECT_EQ(r.observations, expected);
}
