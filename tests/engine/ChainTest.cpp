/*
 * These tests exercise tarnel::Chain, a list of named stages that can each be muted. They check
 * that a chain holds at most eight stages and keeps their order. Channel count and latency are
 * worked out from the unmuted stages only. Blocks pass through the unmuted stages in order, each
 * stage running on the one before's output. A stage's exception reaches the caller, and whatever
 * earlier stages wrote stays in the block. The logging and mixing fixtures record every call and
 * block a stage receives, so the tests can check order as well as output.
 */
#include "engine/Chain.h"

#include "engine/Render.h"
#include "tests/support/EngineFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using kelvane_test::CallLoggingProcessor;
using kelvane_test::MixProcessor;
using tarnel::Chain;

namespace {

// Mixed signs, a zero and values above one, so any gain, clipping or reordering by a stage changes
// the block.
const std::vector<double> someBlock = {0.5, -0.25, 1.0, 0.0, 3.0};

// Shared checks for a chain that acts as if it had no stages: zero latency, one channel, and mono
// and stereo blocks left exactly as given. Both whole-signal renders must decline and leave their
// outputs unwritten.
void expectBehavesEmpty(Chain& chain)
{
    EXPECT_EQ(chain.latencySamples(), 0u);
    EXPECT_EQ(chain.channelCount(), 1);
    std::vector<double> block = someBlock;
    chain.prepare(48000, block.size());
    chain.processMono(block.data(), block.size());
    EXPECT_EQ(block, someBlock);
    std::vector<double> left = someBlock, right = someBlock;
    // The right side differs from the left, so copying one side into the other would be caught.
    right[0] = 7.0;
    const std::vector<double> rightBefore = right;
    chain.processStereo(left.data(), right.data(), left.size());
    EXPECT_EQ(left, someBlock);
    EXPECT_EQ(right, rightBefore);

    // Outputs hold sentinel values; a declined render must not resize or overwrite them.
    std::vector<double> out = {42.0}, outRight = {43.0};
    EXPECT_FALSE(chain.renderMono(someBlock, out, {}, {}));
    EXPECT_FALSE(chain.renderStereo(someBlock, someBlock, out, outRight, {}, {}));
    EXPECT_EQ(out, std::vector<double>{42.0});
    EXPECT_EQ(outRight, std::vector<double>{43.0});
}

} // namespace

TEST(ChainTest, EmptyChainIsTransparent)
{
    Chain chain;
    EXPECT_TRUE(chain.stages().empty());
    expectBehavesEmpty(chain);
    // Rendering falls back to blocks and leaves the signal unchanged.
    EXPECT_EQ(tarnel::renderWhole(chain, someBlock, kelvane_test::configWithBlock(2), {}), someBlock);
}

// The muted stage reports gain 5, latency 100 and two channels, so counting or calling it in any
// way would break one of the empty-chain checks.
TEST(ChainTest, OnlyMutedStageBehavesLikeEmptyChain)
{
    CallLoggingProcessor p("p");
    p.gain = 5.0;
    p.latency = 100;
    p.channels = 2;
    Chain chain;
    chain.addStage(&p, "muted", true);
    expectBehavesEmpty(chain);
    // The streamed text is only evaluated when the check fails, so front() is read only on a
    // non-empty log.
    EXPECT_TRUE(p.log->empty()) << "a muted stage must never be called, first call: " << p.log->front();
}

TEST(ChainTest, NinthStageThrowsAndLeavesEight)
{
    CallLoggingProcessor p;
    Chain chain;
    // The same processor is added eight times with every even stage muted, which shows that muted
    // stages count toward the limit.
    for (int i = 0; i < 8; ++i)
        chain.addStage(&p, "stage " + std::to_string(i), i % 2 == 0);
    try {
        chain.addStage(&p, "ninth", false);
        FAIL() << "ninth stage accepted";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "A chain holds at most eight stages");
    }
    // The rejected ninth add must leave the list exactly as before, with stage 7 still last.
    ASSERT_EQ(chain.stages().size(), 8u);
    EXPECT_EQ(chain.stages().back().name, "stage 7");
}

TEST(ChainTest, StagesKeepOrderNameAndMuteFlag)
{
    CallLoggingProcessor a("a"), b("b");
    Chain chain;
    chain.addStage(&a, "first", false);
    chain.addStage(&b, "second", true);
    ASSERT_EQ(chain.stages().size(), 2u);
    EXPECT_EQ(chain.stages()[0].processor, &a);
    EXPECT_EQ(chain.stages()[0].name, "first");
    EXPECT_FALSE(chain.stages()[0].muted);
    EXPECT_EQ(chain.stages()[1].processor, &b);
    EXPECT_TRUE(chain.stages()[1].muted);
}

// The channel count is the largest reported by any unmuted stage, whatever the order. It stays at
// least one even when the only stage reports zero.
TEST(ChainTest, ChannelCountIsLargestOfActiveStages)
{
    CallLoggingProcessor mono("mono");
    MixProcessor stereo({1, 0, 0, 1});
    Chain chain;
    chain.addStage(&mono, "mono", false);
    chain.addStage(&stereo, "stereo", false);
    EXPECT_EQ(chain.channelCount(), 2);
    chain.stages()[1].muted = true;
    EXPECT_EQ(chain.channelCount(), 1);

    Chain stereoFirst;
    stereoFirst.addStage(&stereo, "stereo", false);
    stereoFirst.addStage(&mono, "mono", false);
    EXPECT_EQ(stereoFirst.channelCount(), 2);
    mono.channels = 0;   // a stage that reports nothing still leaves at least one channel
    Chain odd;
    odd.addStage(&mono, "mono", false);
    EXPECT_EQ(odd.channelCount(), 1);
}

TEST(ChainTest, LatencyIsSumOfActiveStages)
{
    CallLoggingProcessor a("a"), b("b"), c("c");
    a.latency = 10;
    b.latency = 200;
    c.latency = 3000;
    Chain chain;
    chain.addStage(&a, "a", false);
    chain.addStage(&b, "b", true);
    chain.addStage(&c, "c", false);
    // 10 + 3000 = 3010; b's 200 samples are skipped because b is muted.
    EXPECT_EQ(chain.latencySamples(), 3010u);
}

TEST(ChainTest, StagesRunInOrderOnThePreviousOutput)
{
    auto log = kelvane_test::makeCallLog();
    CallLoggingProcessor a("a", log), muted("m", log), b("b", log);
    a.gain = 2.0;
    muted.gain = 100.0;
    b.gain = 3.0;
    // b adds a marker after scaling, so its position in the order shows in the output.
    b.afterMono = [](double* block, std::uint64_t) { block[0] += 1.0; };
    Chain chain;
    chain.addStage(&a, "a", false);
    chain.addStage(&muted, "m", true);
    chain.addStage(&b, "b", false);

    chain.prepare(44100, 4);
    std::vector<double> block = {1.0, 2.0, 3.0, 4.0};
    chain.processMono(block.data(), 4);
    // First sample: 1 × 2 = 2, then × 3 = 6, then b's marker adds 1 to give 7. The rest are x × 6,
    // and the muted gain of 100 never appears.
    EXPECT_EQ(block, (std::vector<double>{7.0, 12.0, 18.0, 24.0}));
    ASSERT_EQ(b.monoBlocks.size(), 1u);
    // b received a's output {2, 4, 6, 8}, not the raw input, which shows stages are chained.
    EXPECT_EQ(b.monoBlocks[0], (std::vector<double>{2.0, 4.0, 6.0, 8.0}));

    std::vector<double> left = {1.0, 1.0, 1.0, 1.0}, right = {2.0, 2.0, 2.0, 2.0};
    chain.processStereo(left.data(), right.data(), 4);
    // The marker hooks only the mono path, so both sides are scaled by 2 × 3 alone: 1 becomes 6
    // and 2 becomes 12.
    EXPECT_EQ(left, (std::vector<double>(4, 6.0)));
    EXPECT_EQ(right, (std::vector<double>(4, 12.0)));

    // The muted stage is absent from the log for prepare as well as processing.
    const std::vector<std::string> expected = {"a.prepare 44100 4",   "b.prepare 44100 4",   "a.processMono 4",
                                               "b.processMono 4",     "a.processStereo 4", "b.processStereo 4"};
    EXPECT_EQ(*log, expected);
}

TEST(ChainTest, StageExceptionPassesThroughAfterEarlierStagesProcessed)
{
    CallLoggingProcessor a("a"), b("b"), c("c");
    a.gain = 2.0;
    b.throwText = "stage b failed";
    Chain chain;
    chain.addStage(&a, "a", false);
    chain.addStage(&b, "b", false);
    chain.addStage(&c, "c", false);
    std::vector<double> block = {1.0, 2.0};
    try {
        chain.processMono(block.data(), 2);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "stage b failed");
    }
    // a's doubling, {1, 2} to {2, 4}, stays in the block after b throws, and c is never reached.
    EXPECT_EQ(block, (std::vector<double>{2.0, 4.0}));
    EXPECT_TRUE(c.monoBlocks.empty());
}
