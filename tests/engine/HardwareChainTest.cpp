// Chains that hold a hardware insert are rendered stage by stage as whole signals.

#include "engine/Chain.h"
#include "engine/HardwareInsert.h"
#include "engine/Render.h"
#include "tests/support/EngineFixtures.h"
#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using kelvane_test::CallLoggingProcessor;
using kelvane_test::FakeDuplex;
using kelvane_test::MixProcessor;
using kelvane_test::errorText;
using kelvane_test::ramp;

namespace {

// Pairs a fake duplex device with an insert that is marked as already measured. The device latency
// and the insert's round trip are given the same value.
struct HardwareRig {
    std::shared_ptr<FakeDuplex> duplex = std::make_shared<FakeDuplex>();
    tarnel::HardwareInsert insert;
    explicit HardwareRig(std::uint64_t roundTrip, std::int32_t channels = 1)
    {
        duplex->latency = roundTrip;
        insert.duplex = duplex;
        insert.roundTripSamples = roundTrip;
        insert.latencyMeasured = true;
        insert.channels = channels;
    }
};

// Renders whole signals, returning one sample fewer than it was given.
class ShortRenderer : public CallLoggingProcessor {
public:
    // Drops the last sample of a non-empty input, so the chain's length check has something to
    // catch.
    bool renderMono(const std::vector<double>& in, std::vector<double>& out, const tarnel::MeasurementConfig&,
                    tarnel::CancelCheck) override
    {
        out.assign(in.begin(), in.end() - (in.empty() ? 0 : 1));
        return true;
    }
    // Only the right side comes back short, so the check must look at each side separately.
    bool renderStereo(const std::vector<double>& l, const std::vector<double>& r, std::vector<double>& outL,
                      std::vector<double>& outR, const tarnel::MeasurementConfig&, tarnel::CancelCheck) override
    {
        outL = l;
        outR.assign(r.begin(), r.end() - (r.empty() ? 0 : 1));
        return true;
    }
};

} // namespace

// The stage gains multiply as 2 × 0.5 × 3, giving 3x. A thousand samples take four blocks of 256
// at each plain stage.
TEST(HardwareChainTest, MonoChainRunsStageByStage)
{
    HardwareRig rig(123);
    rig.duplex->gain = 0.5;
    auto log = kelvane_test::makeCallLog();
    CallLoggingProcessor before("before", log), after("after", log);
    before.gain = 2.0;
    after.gain = 3.0;
    tarnel::Chain chain;
    chain.addStage(&before, "before", false);
    chain.addStage(&rig.insert, "hw", false);
    chain.addStage(&after, "after", false);

    const auto input = ramp(1000);
    const auto out = tarnel::renderWhole(chain, input, kelvane_test::configWithBlock(256), {});
    ASSERT_EQ(out.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(out[i], 3.0 * 0.5 * 2.0 * input[i]) << i;
    // The first stage ran on the whole signal before anything was played.
    EXPECT_EQ(before.countCalls("before.processMono 256"), 4u);
    EXPECT_EQ(after.countCalls("after.processMono 256"), 4u);
    ASSERT_EQ(rig.duplex->played.size(), 1u);
    // The ramp ends at 1000, so 2000 shows the device played the signal already doubled by the
    // first stage.
    EXPECT_EQ(rig.duplex->played[0][999], 2.0 * 1000.0);
    EXPECT_EQ(log->front(), "before.processMono 256");
    EXPECT_EQ(log->back(), "after.processMono 256");
    // Whole-signal rendering of this chain never calls prepare on its plain stages.
    EXPECT_EQ(before.prepareCount + after.prepareCount, 0);
}

// With the insert muted, the chain declines whole-signal rendering, renderWhole falls back to
// blocks giving 2x, and the device never plays.
TEST(HardwareChainTest, MutedInsertCountsAsAbsent)
{
    HardwareRig rig(10);
    CallLoggingProcessor p;
    p.gain = 2.0;
    tarnel::Chain chain;
    chain.addStage(&rig.insert, "hw", true);
    chain.addStage(&p, "p", false);
    std::vector<double> out;
    EXPECT_FALSE(chain.renderMono(ramp(4), out, {}, {}));
    EXPECT_EQ(tarnel::renderWhole(chain, {1.0, 2.0}, kelvane_test::configWithBlock(2), {}),
              (std::vector<double>{2.0, 4.0}));
    EXPECT_TRUE(rig.duplex->played.empty());
}

// Without an insert the chain declines both renders, leaves the sentinels in place and never calls
// its stage.
TEST(HardwareChainTest, ChainWithoutInsertDeclinesBothWholeSignalOperations)
{
    CallLoggingProcessor p;
    tarnel::Chain chain;
    chain.addStage(&p, "p", false);
    std::vector<double> out = {1.0}, outRight = {2.0};
    EXPECT_FALSE(chain.renderMono(ramp(4), out, {}, {}));
    EXPECT_FALSE(chain.renderStereo(ramp(4), ramp(4), out, outRight, {}, {}));
    EXPECT_EQ(out, std::vector<double>{1.0});
    EXPECT_EQ(outRight, std::vector<double>{2.0});
    EXPECT_TRUE(p.log->empty());
}

// A round trip of zero keeps the device output aligned. The short stage then fails the mono render
// and, through its short right side, the stereo render.
TEST(HardwareChainTest, StageOfTheWrongLengthFails)
{
    HardwareRig rig(0);
    ShortRenderer shortStage;
    tarnel::Chain chain;
    chain.addStage(&rig.insert, "hw", false);
    chain.addStage(&shortStage, "short", false);
    std::vector<double> out, outRight;
    EXPECT_EQ(errorText<std::runtime_error>([&] { chain.renderMono(ramp(8), out, {}, {}); }),
              "Chain stage returned a signal of the wrong length");
    EXPECT_EQ(errorText<std::runtime_error>([&] { chain.renderStereo(ramp(8), ramp(8), out, outRight, {}, {}); }),
              "Chain stage returned a signal of the wrong length");
    EXPECT_TRUE(out.empty());
}

// The device returns NaN at sample 6. The chain passes it through, and only renderWhole, here with
// a default config, rejects it.
TEST(HardwareChainTest, FinalOutputIsCheckedForFinitenessByRenderWhole)
{
    HardwareRig rig(4);
    rig.duplex->recordingOverride = [](std::size_t i) {
        return i == 6 ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    };
    tarnel::Chain chain;
    chain.addStage(&rig.insert, "hw", false);
    std::vector<double> out;
    EXPECT_TRUE(chain.renderMono(ramp(8), out, {}, {})) << "the chain itself does not check finiteness";
    EXPECT_EQ(errorText<std::runtime_error>([&] { tarnel::renderWhole(chain, ramp(8), {}, {}); }), "Non-finite plugin output");
}

// The cancel check answers true at once, so the render stops with that message before the device
// plays anything.
TEST(HardwareChainTest, CancelStopsBeforeTheDevicePlays)
{
    HardwareRig rig(4);
    tarnel::Chain chain;
    chain.addStage(&rig.insert, "hw", false);
    EXPECT_EQ(errorText<std::runtime_error>([&] { tarnel::renderWhole(chain, ramp(8), {}, [] { return true; }); }),
              "Measurement cancelled");
    EXPECT_TRUE(rig.duplex->played.empty());
}

// The sides differ (1..6 against 10..15), so the mono stage renders the left side, is reset and
// run on silence, then renders the right. Each side of 6 samples takes two blocks of 4.
TEST(HardwareChainTest, StereoMonoStageWithDifferentSidesIsPreparedBetweenThem)
{
    HardwareRig rig(20, 2);
    CallLoggingProcessor mono("mono");
    mono.gain = 2.0;
    tarnel::Chain chain;
    chain.addStage(&rig.insert, "hw", false);
    chain.addStage(&mono, "mono", false);
    tarnel::MeasurementConfig config;
    config.sampleRate = 44100;
    config.blockSize = 4;

    std::vector<double> outLeft, outRight;
    ASSERT_TRUE(chain.renderStereo(ramp(6), ramp(6, 10.0), outLeft, outRight, config, {}));
    EXPECT_EQ(outLeft, (std::vector<double>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(outRight, (std::vector<double>{20, 22, 24, 26, 28, 30}));
    // Between the sides the stage is prepared, run on silence until it has been quiet for half a second
    // (22050 samples: 5513 blocks of 4), and prepared again.
    std::vector<std::string> expected = {"mono.channelCount", "mono.processMono 4", "mono.processMono 4",
                                         "mono.prepare 44100 4", "mono.latencySamples", "mono.channelCount"};
    expected.insert(expected.end(), 5513, "mono.processMono 4");
    for (const char* call : {"mono.prepare 44100 4", "mono.processMono 4", "mono.processMono 4"})
        expected.push_back(call);
    EXPECT_EQ(*mono.log, expected);
    // The device itself was driven once, as a single stereo pass, for both sides.
    EXPECT_EQ(rig.duplex->stereoCalls, 1);
}

// With identical sides the mono stage runs as a stereo processor in one pass: two stereo blocks,
// no prepare and no mono calls.
TEST(HardwareChainTest, StereoMonoStageWithIdenticalSidesRendersOneStereoPass)
{
    HardwareRig rig(20, 2);
    CallLoggingProcessor mono("mono");
    mono.gain = 2.0;
    tarnel::Chain chain;
    chain.addStage(&rig.insert, "hw", false);
    chain.addStage(&mono, "mono", false);
    std::vector<double> outLeft, outRight;
    ASSERT_TRUE(chain.renderStereo(ramp(6), ramp(6), outLeft, outRight, kelvane_test::configWithBlock(4), {}));
    EXPECT_EQ(outLeft, (std::vector<double>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(outRight, outLeft);
    EXPECT_EQ(mono.prepareCount, 0);
    EXPECT_EQ(mono.countCalls("mono.processStereo 4"), 2u);
    EXPECT_EQ(mono.countCalls("mono.processMono"), 0u);
}

TEST(HardwareChainTest, NanMakesSidesDifferent)
{
    // NaN never compares equal, so two NaN-bearing sides count as different and the mono stage
    // is rendered side by side (and the NaN is then reported by the block rendering).
    HardwareRig rig(0, 2);
    // Sample 1 of both recorded sides is NaN, so the sides compare unequal although their values
    // match.
    rig.duplex->recordingOverride = [](std::size_t i) {
        return i == 1 ? std::numeric_limits<double>::quiet_NaN() : 1.0;
    };
    CallLoggingProcessor mono("mono");
    tarnel::Chain chain;
    chain.addStage(&rig.insert, "hw", false);
    chain.addStage(&mono, "mono", false);
    std::vector<double> outLeft, outRight;
    EXPECT_EQ(errorText<std::runtime_error>([&] { chain.renderStereo(ramp(4), ramp(4), outLeft, outRight, kelvane_test::configWithBlock(4), {}); }),
              "Non-finite plugin output");
    EXPECT_EQ(mono.countCalls("mono.processStereo"), 0u);
    // The left side's single block of 4 raises the error, so the right side is never processed.
    EXPECT_EQ(mono.countCalls("mono.processMono"), 1u);
}

// Five samples in blocks of 2; the swap stage exchanges the sides and is not prepared by the
// chain.
TEST(HardwareChainTest, StereoStageRendersBothSidesInBlocks)
{
    HardwareRig rig(9, 2);
    MixProcessor swap({0, 1, 1, 0});
    tarnel::Chain chain;
    chain.addStage(&rig.insert, "hw", false);
    chain.addStage(&swap, "swap", false);
    std::vector<double> outLeft, outRight;
    ASSERT_TRUE(chain.renderStereo(ramp(5), ramp(5, 10.0), outLeft, outRight, kelvane_test::configWithBlock(2), {}));
    EXPECT_EQ(outLeft, ramp(5, 10.0));
    EXPECT_EQ(outRight, ramp(5));
    EXPECT_TRUE(swap.prepared.empty());
}

// The outer chain finds the insert inside its nested chain, renders whole signals through it once
// in mono, and then applies the gain of -1.
TEST(HardwareChainTest, MonoRenderingOfAnInsertInsideANestedChain)
{
    HardwareRig rig(31);
    CallLoggingProcessor p;
    p.gain = -1.0;
    tarnel::Chain inner, outer;
    inner.addStage(&rig.insert, "hw", false);
    outer.addStage(&inner, "inner", false);
    outer.addStage(&p, "p", false);
    EXPECT_EQ(tarnel::renderWhole(outer, {1.0, 2.0, 3.0}, kelvane_test::configWithBlock(2), {}),
              (std::vector<double>{-1.0, -2.0, -3.0}));
    EXPECT_EQ(rig.duplex->monoCalls, 1);
}
