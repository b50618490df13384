// Every capture starts from a device at rest: preparation runs silence through a device that keeps its
// tail across prepare until the tail has died away, and a device that resets renders as before.

#include "engine/Chain.h"
#include "engine/ChannelTap.h"
#include "engine/HardwareInsert.h"
#include "engine/Render.h"
#include "engine/RestingProcessor.h"
#include "engine/probes/CrosstalkProbe.h"
#include "engine/probes/ImpulseProbe.h"
#include "fixtures/Fixture.h"
#include "tests/support/EngineFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
    // The echo rings for about 1.5 s; held to a one-second capture, every capture ends while it still rings.
    MeasurementConfig oneSecond = config;
    oneSecond.reverbSeconds = 1.0;
    TailKeepingEcho plain;
    excite(plain);
    const tarnel::ImpulseResult leaking = tarnel::measureImpulse(plain, oneSecond, {});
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

namespace {

using kelvane_test::ConstantIdleProcessor;

// A mono device whose output is a function of the sample count alone, whatever it is given.
class SignalSource : public kelvane_test::MonoDevice {
public:
    explicit SignalSource(std::function<double(std::uint64_t)> signal) : at(std::move(signal)) {}
    std::function<double(std::uint64_t)> at;
    std::uint64_t count = 0;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = at(count++);
    }
};

// The tail-keeping echo with a constant added to both outputs.
class OffsetEcho : public TailKeepingEcho {
public:
    double offset = 0.25;
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        TailKeepingEcho::processStereo(left, right, n);
        for (std::uint64_t i = 0; i < n; ++i) {
            left[i] += offset;
            right[i] += offset;
        }
    }
};

// A tone of n samples at the test level, or silence after `toneSamples`.
std::vector<double> toneThenSilence(std::size_t n, std::size_t toneSamples)
{
    std::vector<double> v(n, 0.0);
    for (std::size_t i = 0; i < std::min(n, toneSamples); ++i)
        v[i] = 0.125 * std::sin(0.05 * static_cast<double>(i));
    return v;
}

} // namespace

TEST(PrepareAtRest, AConstantOutputIsAtRestAfterTheQuietRunAlone)
{
    // A DC offset and a quantiser's idle level no longer change: at rest after the quiet run of 24000
    // samples (94 blocks of 256), without a note, whatever played before.
    struct Case {
        const char* name;
        double gain, offset;
        bool quantise;
        double idle;
    };
    const Case cases[] = {
        {"gain 0.5 plus 0.1", 0.5, 0.1, false, 0.1},
        {"gain 2 minus 0.3", 2.0, -0.3, false, -0.3},
        // (floor(0.5) - 0.5) / 6 = -1/12, -21.6 dBFS
        {"quantiser", 1.0, 0.0, true, -1.0 / 12.0},
    };
    const MeasurementConfig config;
    for (const Case& c : cases) {
        ConstantIdleProcessor device;
        device.gain = c.gain;
        device.offset = c.offset;
        device.quantise = c.quantise;
        ASSERT_DOUBLE_EQ(device.transfer(0.0), c.idle) << c.name;
        std::vector<double> tone = toneThenSilence(256, 256);
        device.processMono(tone.data(), 256);
        const tarnel::RestOutcome outcome = tarnel::prepareAtRest(device, 48000, 256, config, {});
        EXPECT_TRUE(outcome.atRest) << c.name;
        EXPECT_FALSE(outcome.heardSound) << c.name;
        EXPECT_EQ(outcome.silentSamples, 94u * 256u) << c.name;

        ConstantIdleProcessor again = device;
        tarnel::RestingProcessor resting(again, config, {});
        resting.prepare(48000, 256);
        EXPECT_FALSE(resting.restMissed()) << c.name;
    }
}

TEST(PrepareAtRest, AnEchoRidingOnAnOffsetStillWaitsForItsLines)
{
    // Rest is judged on what still changes: the offset moves nothing, the echo's lines are waited for as
    // without it, to the sample.
    const MeasurementConfig config;
    TailKeepingEcho plain;
    OffsetEcho offset;
    excite(plain);
    excite(offset);
    const tarnel::RestOutcome a = tarnel::prepareAtRest(plain, 48000, 256, config, {});
    const tarnel::RestOutcome b = tarnel::prepareAtRest(offset, 48000, 256, config, {});
    EXPECT_TRUE(b.atRest);
    EXPECT_TRUE(b.heardSound);
    EXPECT_EQ(a.silentSamples, b.silentSamples);
    EXPECT_GT(static_cast<double>(b.silentSamples) / 48000.0, 3.9);
    EXPECT_LE(heldTail(offset), std::pow(10.0, -138.0 / 20.0));
}

TEST(PrepareAtRest, HostileOutputsEndAtTheCapOrWithTheirError)
{
    // Cap: 0.5 s settle + 1 s reverb capture = 72000 samples, 282 blocks of 256. Floor 1.26e-7.
    MeasurementConfig config;
    config.settleSeconds = 0.5;
    config.reverbSeconds = 1.0;
    struct Case {
        const char* name;
        std::function<double(std::uint64_t)> signal;
        bool atRest;
        std::uint64_t blocks;
    };
    std::uint32_t seed = 1;
    const Case cases[] = {
        {"noise", [&seed](std::uint64_t) { seed = seed * 1664525u + 1013904223u; return 1e-3 * (seed / 4294967296.0 - 0.5); },
         false, 282},
        {"self-oscillation", [](std::uint64_t n) { return 0.1 * std::sin(0.06 * static_cast<double>(n)); }, false, 282},
        {"growth", [](std::uint64_t n) { return 1e-6 * std::exp(1e-4 * static_cast<double>(n)); }, false, 282},
        // A DC that drifts away by 0.1 x 0.5 / 10 = 5e-3 over a quiet run: changing, so not at rest.
        {"slow drift", [](std::uint64_t n) { return 0.1 * std::exp(-static_cast<double>(n) / 480000.0); }, false, 282},
        // Denormal numbers a device might leave behind: far below the floor, at rest after the quiet run.
        {"denormals", [](std::uint64_t n) { return (n % 2 ? 1.0 : -1.0) * 4e-320; }, true, 94},
        {"stuck at full scale", [](std::uint64_t) { return 1.0; }, true, 94},
    };
    for (const Case& c : cases) {
        SignalSource device(c.signal);
        const tarnel::RestOutcome outcome = tarnel::prepareAtRest(device, 48000, 256, config, {});
        EXPECT_EQ(outcome.atRest, c.atRest) << c.name;
        EXPECT_EQ(outcome.silentSamples, c.blocks * 256u) << c.name;
    }
    SignalSource nan([](std::uint64_t n) { return n < 1000 ? 0.0 : std::nan(""); });
    try {
        tarnel::prepareAtRest(nan, 48000, 256, config, {});
        FAIL() << "NaN accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Non-finite plugin output");
    }
}

TEST(PrepareAtRest, AReportedLatencyBeyondTenSecondsRunsNoSilence)
{
    // 10^9 samples reported: the quiet run would be hours of silence; the device is prepared once and
    // nothing is played, so the probe refuses the latency at once.
    kelvane_test::CallLoggingProcessor device;
    device.latency = 1000000000;
    device.throwText = "played";
    const tarnel::RestOutcome outcome = tarnel::prepareAtRest(device, 48000, 256, MeasurementConfig{}, {});
    EXPECT_EQ(outcome.silentSamples, 0u);
    EXPECT_EQ(device.countCalls("p.process"), 0u);
    tarnel::RestingProcessor resting(device, MeasurementConfig{}, {});
    resting.prepare(48000, 256);
    EXPECT_EQ(device.countCalls("p.process"), 0u);
    EXPECT_FALSE(resting.restMissed());
    // Ten seconds exactly is within the limit: rested as usual (and the device fails when played).
    device.latency = 480000;
    EXPECT_THROW(resting.prepare(48000, 256), std::runtime_error);
}

TEST(RestingProcessor, NoSilenceWhenTheCaptureBeforeEndedAtRestOrNothingWasPlayed)
{
    const MeasurementConfig config;
    ConstantIdleProcessor device; // 0.5 x + 0.1
    tarnel::RestingProcessor resting(device, config, {});
    resting.prepare(48000, 256);
    // Nothing known yet: one quiet block that does not change shows rest, prepared before and after.
    EXPECT_EQ(resting.silentSamples(), 256u);
    EXPECT_EQ(device.prepareCalls, 2);
    // Nothing played since: prepared once more, no silence.
    resting.prepare(48000, 256);
    EXPECT_EQ(resting.silentSamples(), 256u);
    EXPECT_EQ(device.prepareCalls, 3);
    EXPECT_EQ(device.samples, 256u);
    // A capture whose input ends with 0.6 s of silence: at rest when it ended.
    tarnel::renderWhole(resting, toneThenSilence(40800, 12000), config, {});
    resting.prepare(48000, 256);
    EXPECT_EQ(resting.silentSamples(), 256u);
    EXPECT_EQ(device.samples, 256u + 160u * 256u);
    // A capture ending 0.4 s after its tone is not known to be at rest, and it may have ended between
    // two echoes: the whole quiet run (94 blocks).
    tarnel::renderWhole(resting, toneThenSilence(40800, 21600), config, {});
    resting.prepare(48000, 256);
    EXPECT_EQ(resting.silentSamples(), 256u + 94u * 256u);
    EXPECT_FALSE(resting.restMissed());
}

TEST(RestingProcessor, ADeviceThatResetsOnPrepareStopsAtTheFirstQuietBlock)
{
    const MeasurementConfig config;
    auto memory = std::make_shared<tarnel::RestMemory>();
    ConstantIdleProcessor device;
    tarnel::RestingProcessor resting(device, config, {}, memory);
    resting.prepare(48000, 256); // nothing known: one unchanging quiet block
    EXPECT_FALSE(memory->resetsOnPrepare);
    // A capture that ends in the tone, then a preparation after which the output is unchanged from its
    // first sample on through the first quiet block: the device resets (a memoryless one trivially does).
    tarnel::renderWhole(resting, toneThenSilence(4096, 4096), config, {});
    resting.prepare(48000, 256);
    EXPECT_EQ(resting.silentSamples(), 2u * 256u);
    EXPECT_TRUE(memory->resetsOnPrepare);
    // From now on, one quiet block shows rest, even after a capture that ended quiet for less than the
    // quiet run: here and in another capture sharing what was learned.
    tarnel::renderWhole(resting, toneThenSilence(40800, 21600), config, {});
    resting.prepare(48000, 256);
    EXPECT_EQ(resting.silentSamples(), 3u * 256u);
    tarnel::renderWhole(resting, toneThenSilence(4096, 4096), config, {});
    const int prepared = device.prepareCalls;
    tarnel::RestingProcessor sharing(device, config, {}, memory);
    sharing.prepare(48000, 256);
    EXPECT_EQ(sharing.silentSamples(), 256u);
    EXPECT_EQ(device.prepareCalls, prepared + 2);
}

TEST(RestingProcessor, ADeviceKeepingItsTailPaysForItsTailAndIsNeverTakenForOneThatResets)
{
    const MeasurementConfig config;
    const double floor = std::pow(10.0, -138.0 / 20.0);
    for (bool resets : {false, true}) {
        auto memory = std::make_shared<tarnel::RestMemory>();
        TailKeepingEcho echo;
        echo.resets = resets;
        tarnel::RestingProcessor resting(echo, config, {}, memory);
        resting.prepare(48000, 256);
        std::uint64_t before = resting.silentSamples();
        for (int capture = 0; capture < 3; ++capture) {
            tarnel::renderWhole(resting, toneThenSilence(9600, 9600), config, {});
            resting.prepare(48000, 256);
            const std::uint64_t ran = resting.silentSamples() - before;
            before = resting.silentSamples();
            EXPECT_LE(heldTail(echo), floor) << resets << " " << capture;
            if (!resets) {
                // Echoes of 0.8 per 2400 samples from the tone's 0.125 down to the floor: about 62 echoes,
                // 3.1 s, then the quiet run.
                EXPECT_GT(ran, 3u * 48000u) << capture;
                EXPECT_FALSE(memory->resetsOnPrepare);
            } else {
                // One unchanging block after each capture that ended in its tone: learned at the first.
                EXPECT_EQ(ran, 256u) << capture;
                EXPECT_TRUE(memory->resetsOnPrepare);
            }
        }
    }
}

TEST(RestingProcessor, AnEchoBetweenItsRepeatsIsNotTakenForRestByOneQuietBlock)
{
    // An impulse into an echo of 2400 samples that keeps its line: the capture of 7300 samples ends in
    // the block that holds the third repeat (sample 7200, 0.125 x 0.8^3), so its output still changed
    // there, but its input was silent. The next repeat comes at 9600, 2176 samples after the first
    // quiet block (7424 to 7679), which is silent. Only the whole quiet run tells that gap from rest:
    // the repeats are played down below the floor (0.125 x 0.8^k < 1.26e-7 from k = 62, about 3 s).
    const MeasurementConfig config;
    TailKeepingEcho echo;
    echo.channels = 1;
    tarnel::RestingProcessor resting(echo, config, {});
    resting.prepare(48000, 256);
    EXPECT_EQ(resting.silentSamples(), 256u);
    std::vector<double> impulse(7300, 0.0);
    impulse[0] = 0.125;
    const std::vector<double> out = tarnel::renderWhole(resting, impulse, config, {});
    ASSERT_DOUBLE_EQ(out[7200], 0.125 * 0.8 * 0.8 * 0.8);
    resting.prepare(48000, 256);
    EXPECT_GT(resting.silentSamples() - 256u, 3u * 48000u);
    EXPECT_LE(heldTail(echo), std::pow(10.0, -138.0 / 20.0));
}

namespace {

// A stereo device whose left output is its left input and whose right output is its right input plus a
// line of 2400 samples fed back by `feedback` (kept across prepare).
class DryLeftEchoRight : public tarnel::Processor {
public:
    double feedback = 0.9;
    std::vector<double> line = std::vector<double>(2400, 0.0);
    std::size_t position = 0;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t n) override
    {
        std::vector<double> right(block, block + n);
        processStereo(block, right.data(), n);
    }
    std::int32_t channelCount() override { return 2; }
    void processStereo(double*, double* right, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            right[i] += line[position];
            line[position] = feedback * right[i];
            position = (position + 1) % line.size();
        }
    }
};

} // namespace

TEST(RestingProcessor, AChannelPageTellsTheNextWhetherBothOutputsEndedAtRest)
{
    // The left channel's capture ends quiet on the left output while the right one still rings
    // (0.9^20 of the impulse after a second): the right channel's page must not take the device for at
    // rest. Without feedback both outputs end quiet, and the right page prepares without silence.
    const MeasurementConfig config;
    for (double feedback : {0.9, 0.0}) {
        DryLeftEchoRight device;
        device.feedback = feedback;
        const std::uint32_t both = tarnel::ChannelTap::leftInput | tarnel::ChannelTap::rightInput;
        tarnel::ChannelTap leftTap(&device, 0, both);
        tarnel::ChannelTap rightTap(&device, 1, both);
        auto memory = std::make_shared<tarnel::RestMemory>();
        tarnel::RestingProcessor left(leftTap, config, {}, memory);
        tarnel::RestingProcessor right(rightTap, config, {}, memory);
        left.prepare(48000, 256);
        std::vector<double> capture(48000, 0.0);
        capture[256] = 0.125;
        tarnel::renderWhole(left, capture, config, {});
        right.prepare(48000, 256);
        double held = 0.0;
        for (double v : device.line)
            held = std::max(held, std::fabs(v));
        if (feedback > 0.0) {
            EXPECT_GT(right.silentSamples(), 48000u);
            EXPECT_LE(held, std::pow(10.0, -138.0 / 20.0));
        } else {
            EXPECT_EQ(right.silentSamples(), 0u);
        }
    }
}
