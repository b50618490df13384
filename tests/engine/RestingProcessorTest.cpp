// Every capture starts from a device at rest: preparation runs silence through a device that keeps its
// tail across prepare until the tail has died away, and a device that resets renders as before.

#include "engine/Chain.h"
#include "engine/ChannelTap.h"
#include "engine/HardwareInsert.h"
#include "engine/RestingProcessor.h"
#include "engine/probes/CrosstalkProbe.h"
#include "engine/probes/ImpulseProbe.h"
#include "fixtures/Fixture.h"
#include "tests/support/EngineFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using kelvane_test::FakeDuplex;
using kelvane_test::TailKeepingEcho;
using tarnel::MeasurementConfig;

// Largest magnitude held in the echo's lines: what it would still play into the next capture.
double heldTail(const TailKeepingEcho& echo)
{
    double peak = 0.0;
    for (double v : echo.lineLeft)
        peak = std::max(peak, std::fabs(v));
    for (double v : echo.lineRight)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// Plays a 0 dBFS tone of one second into the echo, so that its lines are full.
void excite(TailKeepingEcho& echo, double amplitude = 1.0)
{
    std::vector<double> left(256), right(256);
    for (int b = 0; b < 48000 / 256; ++b) {
        for (std::size_t i = 0; i < 256; ++i)
            left[i] = right[i] = amplitude * std::sin(0.13 * static_cast<double>(b * 256 + static_cast<int>(i)));
        echo.processStereo(left.data(), right.data(), 256);
    }
}

} // namespace

TEST(RestLimits, FloorQuietRunAndCapFollowTheConfiguration)
{
    struct Case {
        double rate, level, settle, reverb;
        std::uint64_t latency;
        double floor;
        std::uint64_t quiet, cap;
    };
    const Case cases[] = {
        // 120 dB below the input level; half a second plus the latency; settle plus reverb capture.
        {48000, -18, 1.0, 6.0, 0, std::pow(10.0, -138.0 / 20.0), 24000, 336000},
        {96000, 0, 0.0, 1.0, 100, 1e-6, 48100, 96000},
        // A latency beyond the reverb capture: the cap never cuts the quiet run short.
        {48000, -40, 0.0, 1.0, 480000, std::pow(10.0, -160.0 / 20.0), 504000, 504000},
    };
    for (const Case& c : cases) {
        MeasurementConfig config;
        config.sampleRate = c.rate;
        config.levelDbfs = c.level;
        config.settleSeconds = c.settle;
        config.reverbSeconds = c.reverb;
        const tarnel::RestLimits limits = tarnel::restLimits(config, c.latency);
        EXPECT_NEAR(limits.floor / c.floor, 1.0, 1e-12);
        EXPECT_EQ(limits.quietSamples, c.quiet);
        EXPECT_EQ(limits.capSamples, c.cap);
    }
}

TEST(PrepareAtRest, RunsATailKeptAcrossPrepareDownBelowTheFloor)
{
    const MeasurementConfig config; // -18 dBFS: floor 10^(-138/20)
    const double floor = std::pow(10.0, -138.0 / 20.0);
    TailKeepingEcho echo;
    excite(echo);
    echo.prepare(48000, 256);
    ASSERT_GT(heldTail(echo), 0.1) << "the fixture keeps its tail across prepare";

    const tarnel::RestOutcome outcome = tarnel::prepareAtRest(echo, 48000, 256, config, {});
    EXPECT_TRUE(outcome.atRest);
    // Prepared before and after running silence through it.
    EXPECT_EQ(echo.prepareCalls, 3);
    EXPECT_LE(heldTail(echo), floor);
    // An echo falling by 0.8 per 2400 samples, from about 5 (a full line at 0 dBFS input) to the floor
    // (-138 dBFS) takes log(5 / 1.26e-7) / log(1.25) = 78 echoes, about 3.9 s; then half a second quiet.
    const double seconds = static_cast<double>(outcome.silentSamples) / 48000.0;
    EXPECT_GT(seconds, 3.9);
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(outcome.silentSamples % 256, 0u);
}

TEST(PrepareAtRest, ADeviceThatResetsRunsOnlyTheQuietRunAndRendersAsBefore)
{
    const MeasurementConfig config;
    TailKeepingEcho echo;
    echo.resets = true;
    excite(echo);
    const tarnel::RestOutcome outcome = tarnel::prepareAtRest(echo, 48000, 256, config, {});
    EXPECT_TRUE(outcome.atRest);
    // 24000 samples of quiet, whole blocks of 256: 94 blocks.
    EXPECT_EQ(outcome.silentSamples, 94u * 256u);

    // The built-in reverb resets on prepare: its impulse results through the resting wrapper are those
    // of the bare processor, bit for bit.
    tarnel::Fixture bare(tarnel::FixtureKind::Reverb);
    tarnel::Fixture wrapped(tarnel::FixtureKind::Reverb);
    tarnel::RestingProcessor resting(wrapped, config, {});
    const tarnel::ImpulseResult a = tarnel::measureImpulse(bare, config, {});
    const tarnel::ImpulseResult b = tarnel::measureImpulse(resting, config, {});
    EXPECT_EQ(a.waveform, b.waveform);
    EXPECT_EQ(a.repeatError, b.repeatError);
    EXPECT_EQ(a.levelError, b.levelError);
    EXPECT_FALSE(resting.restMissed());
}

TEST(PrepareAtRest, AQuietGapShorterThanTheQuietRunDoesNotEndIt)
{
    // Echoes 0.4 s apart with exact silence between them, each a tenth of the one before.
    const MeasurementConfig config;
    const double floor = std::pow(10.0, -138.0 / 20.0);
    TailKeepingEcho echo;
    echo.delay = 19200;
    echo.feedback = 0.1;
    echo.cross = 0.0;
    echo.prepare(48000, 256);
    std::vector<double> left(256, 0.0), right(256, 0.0);
    left[0] = right[0] = 0.125;
    echo.processStereo(left.data(), right.data(), 256);
    const tarnel::RestOutcome outcome = tarnel::prepareAtRest(echo, 48000, 256, config, {});
    EXPECT_TRUE(outcome.atRest);
    EXPECT_LE(heldTail(echo), floor);
    // 0.125 * 0.1^k falls below 1.26e-7 with the echo k = 7, 2.8 s after the impulse.
    EXPECT_GT(outcome.silentSamples, 6u * 19200u);
}

TEST(PrepareAtRest, ATailThatNeverDiesReachesTheCap)
{
    MeasurementConfig config;
    config.settleSeconds = 0.5;
    config.reverbSeconds = 1.0;
    TailKeepingEcho echo;
    echo.feedback = 1.0;
    excite(echo, 0.1);
    const tarnel::RestOutcome outcome = tarnel::prepareAtRest(echo, 48000, 256, config, {});
    EXPECT_FALSE(outcome.atRest);
    // The cap of 72000 samples in whole blocks: 282 blocks.
    EXPECT_EQ(outcome.silentSamples, 282u * 256u);

    tarnel::RestingProcessor resting(echo, config, {});
    resting.prepare(48000, 256);
    EXPECT_TRUE(resting.restMissed());
    EXPECT_NEAR(resting.missedSeconds(), 282.0 * 256.0 / 48000.0, 1e-12);
}

TEST(PrepareAtRest, StopsWhenCancelled)
{
    const MeasurementConfig config;
    for (bool resets : {false, true}) {
        TailKeepingEcho echo;
        echo.resets = resets;
        excite(echo);
        int calls = 0;
        const tarnel::CancelCheck cancel = [&calls] { return ++calls > 5; };
        try {
            tarnel::prepareAtRest(echo, 48000, 256, config, cancel);
            FAIL() << "not cancelled";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Measurement cancelled");
        }
        EXPECT_EQ(calls, 6);
    }
}

TEST(PrepareAtRest, HardwareInsertsAreNotPlayedTheOtherStagesComeToRest)
{
    const MeasurementConfig config;
    auto duplex = std::make_shared<FakeDuplex>();
    tarnel::HardwareInsert insert;
    insert.duplex = duplex;
    insert.latencyMeasured = true;
    TailKeepingEcho before, after;
    before.channels = after.channels = 1;
    excite(before);
    excite(after);
    tarnel::Chain chain;
    chain.addStage(&before, "before", false);
    chain.addStage(&insert, "hardware", false);
    chain.addStage(&after, "after", false);
    tarnel::ChannelTap tap(&chain, 0, 3);
    const tarnel::RestOutcome outcome = tarnel::prepareAtRest(tap, 48000, 256, config, {});
    EXPECT_TRUE(outcome.atRest);
    EXPECT_EQ(duplex->monoCalls + duplex->stereoCalls, 0);
    const double floor = std::pow(10.0, -138.0 / 20.0);
    EXPECT_LE(heldTail(before), floor);
    EXPECT_LE(heldTail(after), floor);
}

TEST(RestingProcessor, ImpulseCapturesOfADeviceKeepingItsTailAgree)
{
    // Plainly prepared, the second capture carries the first one's tail; brought to rest, every capture
    // is that of a fresh device and the repeat and level checks find nothing.
    const MeasurementConfig config;
    TailKeepingEcho plain;
    excite(plain);
    const tarnel::ImpulseResult leaking = tarnel::measureImpulse(plain, config, {});
    EXPECT_GT(leaking.repeatError, 0.01);

    TailKeepingEcho echo;
    excite(echo); // even with a full line left from before
    tarnel::RestingProcessor resting(echo, config, {});
    const tarnel::ImpulseResult r = tarnel::measureImpulse(resting, config, {});
    EXPECT_LT(r.repeatError, 5e-7);
    EXPECT_LT(r.levelError, 5e-7);
    EXPECT_TRUE(r.repeatOk);
    EXPECT_TRUE(r.levelOk);
    EXPECT_FALSE(resting.restMissed());

    // The crosstalk right after: left impulse a in block 1 gives a * 0.8^k on the left and
    // a * 0.25 * 0.8^k on the right at k * 2400 samples, k = 1..3 inside the probe's 38 blocks.
    double left = 1.0, right = 0.0;
    for (int k = 1; k <= 3; ++k) {
        left += std::pow(0.64, k);
        right += 0.0625 * std::pow(0.64, k);
    }
    excite(plain);
    EXPECT_GT(std::fabs(tarnel::measureCrosstalk(plain, config) - 10.0 * std::log10(right / left)), 1.0);
    EXPECT_NEAR(tarnel::measureCrosstalk(resting, config), 10.0 * std::log10(right / left), 1e-9);
}
