/*
 * These tests exercise tarnel::ChannelTap, which wraps a stereo processor and presents it as one
 * mono channel. The input bit mask decides whether the mono signal feeds the inner left input, the
 * right input, both or neither. The channel number chooses which inner output comes back: 1 picks
 * the right, anything else the left. Latency and preparation pass through to the inner processor,
 * and the tap keeps a scratch buffer for the second side. Over a chain with a hardware insert the
 * tap renders the whole signal once through the device; over a plain processor it declines
 * whole-signal rendering.
 */
#include "engine/ChannelTap.h"

#include "engine/Chain.h"
#include "engine/HardwareInsert.h"
#include "engine/Render.h"
#include "tests/support/EngineFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using kelvane_test::MixProcessor;
using tarnel::ChannelTap;

namespace {

// Every value is a short binary fraction, so multiples by the small integer factors below are
// exact and results can be compared with equality.
const std::vector<double> testSignal = {1.0, -2.0, 0.5, 4.0, -0.125, 3.0};

// The expected output of a path that multiplies the signal by one fixed factor.
std::vector<double> scaled(double factor)
{
    std::vector<double> v = testSignal;
    for (auto& x : v)
        x *= factor;
    return v;
}

} // namespace

TEST(ChannelTapTest, SwappingProcessorReturnsTheInputOnEitherChannel)
{
    // With both inputs fed the same signal, a side swap returns that signal on either output.
    MixProcessor swap({0, 1, 1, 0});
    for (std::uint32_t channel : {0u, 1u}) {
        ChannelTap tap(&swap, channel, ChannelTap::leftInput | ChannelTap::rightInput);
        tap.prepare(48000, 4);
        EXPECT_EQ(tarnel::renderWhole(tap, testSignal, kelvane_test::configWithBlock(4), {}), testSignal)
            << "channel " << channel;
    }
}

TEST(ChannelTapTest, InputBitsAndChannelChooseThePath)
{
    // Left out = 2 L + 3 R, right out = 5 L + 7 R: each path has its own factor.
    MixProcessor mix({2, 3, 5, 7});
    // Bit 1 feeds the left input and bit 2 the right. For example, channel 1 with inputs 3 reads
    // the right output 5 L + 7 R, where L = R = x, giving 12x. Inputs 0 feeds nothing and gives
    // silence.
    struct Case {
        std::uint32_t channel, inputs;
        double factor;
    } cases[] = {
        {0, 1, 2}, {0, 2, 3}, {0, 3, 5}, {0, 0, 0},
        {1, 1, 5}, {1, 2, 7}, {1, 3, 12}, {1, 0, 0},
        {2, 3, 5},   // any channel other than 1 is the left output
    };
    for (const auto& c : cases) {
        ChannelTap tap(&mix, c.channel, c.inputs);
        tap.prepare(48000, 4);
        EXPECT_EQ(tarnel::renderWhole(tap, testSignal, kelvane_test::configWithBlock(4), {}), scaled(c.factor))
            << "channel " << c.channel << " inputs " << c.inputs;
    }
}

// The tap reports the inner latency unchanged, stays one channel, forwards prepare exactly once,
// and sizes its scratch to the prepared block size.
TEST(ChannelTapTest, PassesLatencyAndPreparationToTheInner)
{
    MixProcessor mix({1, 0, 0, 1});
    mix.latency = 77;
    ChannelTap tap(&mix, 0, 3);
    EXPECT_EQ(tap.latencySamples(), 77u);
    EXPECT_EQ(tap.channelCount(), 1);
    tap.prepare(44100, 128);
    ASSERT_EQ(mix.prepared.size(), 1u);
    EXPECT_EQ(mix.prepared[0], (std::pair<double, std::uint64_t>(44100, 128)));
    EXPECT_EQ(tap.scratch.size(), 128u);
}

// The tap is prepared for blocks of 2 but then given 6 samples, so the scratch must grow during
// processing. A later one-sample block leaves it at its larger size.
TEST(ChannelTapTest, ScratchGrowsForLargerBlocksAndNeverShrinks)
{
    MixProcessor mix({0, 1, 1, 0});
    ChannelTap tap(&mix, 1, 3);
    tap.prepare(48000, 2);
    std::vector<double> block = testSignal;
    tap.processMono(block.data(), block.size());
    EXPECT_EQ(block, testSignal);
    EXPECT_GE(tap.scratch.size(), testSignal.size());
    std::vector<double> small = {9.0};
    tap.processMono(small.data(), 1);
    EXPECT_EQ(small, std::vector<double>{9.0});
    EXPECT_GE(tap.scratch.size(), testSignal.size());
}

// Channel 1 with only the left input gives 5x. The right buffer starts as 100s and must be
// overwritten with the same tapped output.
TEST(ChannelTapTest, ProcessStereoCopiesTheTappedOutputToTheRight)
{
    MixProcessor mix({2, 3, 5, 7});
    ChannelTap tap(&mix, 1, 1);
    tap.prepare(48000, 6);
    std::vector<double> left = testSignal, right(6, 100.0);
    tap.processStereo(left.data(), right.data(), 6);
    EXPECT_EQ(left, scaled(5));
    EXPECT_EQ(right, scaled(5));
}

TEST(ChannelTapTest, RendersThroughTheInnerWholeSignalStereoPath)
{
    // A tap over a chain that holds a hardware insert: the chain renders both sides as whole
    // signals through the device; the tap picks its side.
    auto duplex = std::make_shared<kelvane_test::FakeDuplex>();
    duplex->latency = 50;
    tarnel::HardwareInsert insert;
    insert.duplex = duplex;
    insert.roundTripSamples = 50;
    insert.latencyMeasured = true;
    insert.channels = 2;
    MixProcessor mix({2, 3, 5, 7});
    tarnel::Chain chain;
    chain.addStage(&insert, "hw", false);
    chain.addStage(&mix, "mix", false);

    struct Case {
        std::uint32_t channel, inputs;
        double factor;
    } cases[] = {{0, 1, 2}, {0, 2, 3}, {1, 3, 12}, {1, 1, 5}};
    for (const auto& c : cases) {
        ChannelTap tap(&chain, c.channel, c.inputs);
        tap.prepare(48000, 4);
        // Reset for each case, so the check below shows exactly one stereo pass through the device
        // per tap render.
        duplex->stereoCalls = 0;
        EXPECT_EQ(tarnel::renderWhole(tap, testSignal, kelvane_test::configWithBlock(4), {}), scaled(c.factor))
            << "channel " << c.channel << " inputs " << c.inputs;
        EXPECT_EQ(duplex->stereoCalls, 1);
    }
}

// Over a plain processor both renders return false and out keeps its sentinel, so callers fall
// back to block rendering.
TEST(ChannelTapTest, DeclinesWholeSignalRenderingOverAPlainProcessor)
{
    MixProcessor mix({1, 0, 0, 1});
    ChannelTap tap(&mix, 0, 3);
    std::vector<double> out = {5.0}, outRight;
    EXPECT_FALSE(tap.renderMono(testSignal, out, {}, {}));
    EXPECT_EQ(out, std::vector<double>{5.0});
    EXPECT_FALSE(tap.renderStereo(testSignal, testSignal, out, outRight, {}, {}));
}
