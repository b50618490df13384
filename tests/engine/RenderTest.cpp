/*
 * Tests of the render helpers. renderBlocks and renderBlocksStereo cut a signal into blocks of the
 * configured size and zero-pad the last block. They check cancel before each block, reject
 * non-finite output in real samples but not in padding, and return the input's length. BlockStream
 * renders a signal in arbitrary pieces without processing any block twice. renderWhole checks
 * cancel once, then either takes a whole-signal answer from the processor, checked for length and
 * finiteness, or falls back to blocks. containsHardwareInsert is tested on plain processors,
 * chains and taps. CallLoggingProcessor records each block it receives; WholeSignalProcessor
 * answers whole signals itself.
 */
#include "engine/Render.h"

#include "engine/Chain.h"
#include "engine/ChannelTap.h"
#include "engine/HardwareInsert.h"
#include "tests/support/EngineFixtures.h"
#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using kelvane_test::CallLoggingProcessor;
using kelvane_test::configWithBlock;
using kelvane_test::errorText;
using kelvane_test::ramp;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// A processor that renders whole signals itself, returning a prepared answer.
class WholeSignalProcessor : public CallLoggingProcessor {
public:
    // Returned as the output whatever the input; tests vary its length and values to exercise
    // renderWhole's checks.
    std::vector<double> answer;
    // Counts whole-signal calls, so a test can show that a cancellation came before the processor
    // was asked.
    int renderCalls = 0;
    // Ignores the input and the cancel check and returns true; renderWhole then uses the answer
    // and renders no blocks.
    bool renderMono(const std::vector<double>&, std::vector<double>& output, const tarnel::MeasurementConfig&,
                    tarnel::CancelCheck) override
    {
        ++renderCalls;
        output = answer;
        return true;
    }
};

} // namespace

TEST(RenderBlocksTest, FinalBlockIsZeroPaddedAndResultHasInputLength)
{
    CallLoggingProcessor p;
    p.gain = 2.0;
    const auto input = ramp(1000);
    const auto out = tarnel::renderBlocks(p, input, configWithBlock(256), {});
    // 1000 samples in blocks of 256: three full blocks (768 samples) and a fourth that holds 232
    // real samples and 24 zeros.
    ASSERT_EQ(p.monoBlocks.size(), 4u);
    for (const auto& block : p.monoBlocks)
        EXPECT_EQ(block.size(), 256u);
    const auto& last = p.monoBlocks[3];
    for (std::size_t i = 0; i < 232; ++i)
        ASSERT_EQ(last[i], input[768 + i]) << i;
    for (std::size_t i = 232; i < 256; ++i)
        ASSERT_EQ(last[i], 0.0) << "padding sample " << i;
    ASSERT_EQ(out.size(), 1000u);
    // The padding is dropped: the result has the input's 1000 samples, each doubled by the gain.
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(out[i], 2.0 * input[i]) << i;
    EXPECT_EQ(p.prepareCount, 0) << "rendering never prepares";
}

TEST(RenderBlocksTest, PaddingIsZeroEvenAfterAProcessorDirtiedTheBlock)
{
    // The processor writes garbage into the whole block; the next padded block must still be clean.
    CallLoggingProcessor p;
    // Fills the whole block, padding included, with 99 after each call.
    p.afterMono = [](double* block, std::uint64_t n) {
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = 99.0;
    };
    tarnel::renderBlocks(p, ramp(6), configWithBlock(4), {});
    ASSERT_EQ(p.monoBlocks.size(), 2u);
    // 6 samples in blocks of 4: the second block is 5, 6 and then fresh zeros, not the 99s left by
    // the first call.
    EXPECT_EQ(p.monoBlocks[1], (std::vector<double>{5.0, 6.0, 0.0, 0.0}));
}

TEST(RenderBlocksTest, EmptyInputNeverCallsTheProcessor)
{
    CallLoggingProcessor p;
    int cancelCalls = 0;
    auto cancel = [&] { ++cancelCalls; return false; };
    // Empty input: renderBlocks never consults cancel, while renderWhole consults it once; neither
    // reaches the processor.
    EXPECT_TRUE(tarnel::renderBlocks(p, {}, configWithBlock(256), cancel).empty());
    EXPECT_EQ(cancelCalls, 0);
    EXPECT_TRUE(tarnel::renderWhole(p, {}, configWithBlock(256), cancel).empty());
    EXPECT_EQ(cancelCalls, 1) << "renderWhole checks cancel once before anything";
    EXPECT_TRUE(p.log->empty());
    std::vector<double> left, right;
    tarnel::renderBlocksStereo(p, left, right, 256, cancel);
    EXPECT_TRUE(p.log->empty());
}

TEST(RenderBlocksTest, NonFiniteOnlyInPaddingIsAccepted)
{
    // 7 samples in blocks of 4: the second block holds 3 real samples and one padding sample.
    for (double bad : {notANumber, infinity, -infinity}) {
        CallLoggingProcessor p;
        int calls = 0;
        // 7 samples in blocks of 4, so index 3 of the second block is padding; the bad value there
        // goes unchecked.
        p.afterMono = [&](double* block, std::uint64_t) {
            if (++calls == 2)
                block[3] = bad;
        };
        const auto out = tarnel::renderBlocks(p, ramp(7), configWithBlock(4), {});
        EXPECT_EQ(out, ramp(7));
    }
}

TEST(RenderBlocksTest, NonFiniteRealSampleFails)
{
    struct Case {
        std::size_t call, index;
    };
    // Call 1 at indices 0 and 3 and call 2 at index 2 are all real samples: the first block is
    // full, and index 2 of the second block is sample 7.
    for (const Case c : {Case{1, 0}, Case{1, 3}, Case{2, 2}}) {
        for (double bad : {notANumber, infinity, -infinity}) {
            CallLoggingProcessor p;
            std::size_t calls = 0;
            p.afterMono = [&](double* block, std::uint64_t) {
                if (++calls == c.call)
                    block[c.index] = bad;
            };
            EXPECT_EQ(errorText<std::runtime_error>([&] { tarnel::renderBlocks(p, ramp(7), configWithBlock(4), {}); }),
                      "Non-finite plugin output")
                << "call " << c.call << " index " << c.index;
        }
    }
}

TEST(RenderBlocksTest, CancelIsCheckedBeforeEveryBlock)
{
    CallLoggingProcessor p;
    int cancelCalls = 0;
    // The check answers true on its third call: blocks 1 and 2 have run, and block 3 never starts.
    auto cancel = [&] { return ++cancelCalls == 3; };
    EXPECT_EQ(errorText<std::runtime_error>([&] { tarnel::renderBlocks(p, ramp(10), configWithBlock(2), cancel); }),
              "Measurement cancelled");
    EXPECT_EQ(cancelCalls, 3);
    EXPECT_EQ(p.monoBlocks.size(), 2u) << "two blocks ran before the third check stopped the rendering";

    CallLoggingProcessor q;
    cancelCalls = 0;
    auto never = [&] { ++cancelCalls; return false; };
    // 10 samples in blocks of 4 make 3 blocks, hence 3 checks.
    tarnel::renderBlocks(q, ramp(10), configWithBlock(4), never);
    EXPECT_EQ(cancelCalls, 3) << "one check per block";
}

TEST(RenderBlocksTest, ExactMultipleOfBlockSizeHasNoExtraBlock)
{
    CallLoggingProcessor p;
    tarnel::renderBlocks(p, ramp(512), configWithBlock(256), {});
    EXPECT_EQ(p.monoBlocks.size(), 2u);
    CallLoggingProcessor q;
    // 3 samples with a block of 8192 still run one full-size block, padded with 8189 zeros, and
    // come back as 3 samples.
    EXPECT_EQ(tarnel::renderBlocks(q, ramp(3), configWithBlock(8192), {}), ramp(3));
    ASSERT_EQ(q.monoBlocks.size(), 1u);
    EXPECT_EQ(q.monoBlocks[0].size(), 8192u);
}

// A stream rendered in pieces hands out what one rendering of the whole length gives, and processes no
// block twice. The device sums its input; the input is 1, 2, ..., S, then silence, so the output at
// sample j is m (m + 1) / 2 with m = min(j + 1, S), whatever the pieces and the block size.
TEST(BlockStreamTest, PiecesHandOutOneRenderingOfTheWholeLength)
{
    struct Case {
        std::uint64_t block;
        std::uint64_t signal;
        std::vector<std::uint64_t> ends;
    };
    // Piece ends that fall inside blocks (1, 7, 1001), that repeat a position's neighbour, or that
    // run past the signal (30 against 6).
    const Case cases[] = {
        {4, 6, {1, 7, 8, 30}},
        {256, 600, {1000, 1001, 1300, 2100}},
        {1, 3, {5, 9}},
        {7, 20, {7, 14, 15, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        CallLoggingProcessor p;
        double sum = 0.0;
        p.afterMono = [&](double* block, std::uint64_t n) {
            for (std::uint64_t i = 0; i < n; ++i) {
                sum += block[i];
                block[i] = sum;
            }
        };
        // The fill callback writes only samples inside the signal, yet the output holds its final
        // sum past the signal end, so the stream must pass the callback a zeroed block.
        tarnel::BlockStream stream(p, c.block, {}, [&](std::uint64_t start, double* block) {
            for (std::uint64_t i = 0; i < c.block && start + i < c.signal; ++i)
                block[i] = static_cast<double>(start + i + 1);
        });
        std::vector<double> out;
        for (std::uint64_t end : c.ends) {
            // Renders up to the absolute sample position end and hands the new samples to the
            // sink, possibly as part of a block already processed.
            stream.renderTo(end, [&](const double* samples, std::size_t count) { out.insert(out.end(), samples, samples + count); });
            EXPECT_EQ(stream.position(), end);
        }
        ASSERT_EQ(out.size(), c.ends.back());
        for (std::size_t j = 0; j < out.size(); ++j) {
            const double m = static_cast<double>(std::min<std::uint64_t>(j + 1, c.signal));
            // For block 4 and signal 6: j = 0 gives 1, j = 2 gives 6, and every j from 5 on gives
            // 21.
            ASSERT_EQ(out[j], m * (m + 1.0) / 2.0) << j;
        }
        // Blocks processed equal ceil(last end / block), e.g. 30 samples in blocks of 4 make 8, so
        // no block ran twice.
        EXPECT_EQ(p.monoBlocks.size(), (c.ends.back() + c.block - 1) / c.block);
    }
}

TEST(RenderBlocksStereoTest, BothSidesPaddedCheckedAndWrittenBack)
{
    CallLoggingProcessor p;
    p.gain = -1.0;
    auto left = ramp(5), right = ramp(5, 100.0);
    // 5 samples in blocks of 4 give two blocks, the second holding one real sample per side; the
    // results go back into left and right in place.
    tarnel::renderBlocksStereo(p, left, right, 4, {});
    ASSERT_EQ(p.stereoBlocks.size(), 2u);
    EXPECT_EQ(p.stereoBlocks[1].first, (std::vector<double>{5.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(p.stereoBlocks[1].second, (std::vector<double>{104.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(left, (std::vector<double>{-1, -2, -3, -4, -5}));
    EXPECT_EQ(right, (std::vector<double>{-100, -101, -102, -103, -104}));
    // Stereo rendering never falls back to mono calls.
    EXPECT_EQ(p.countCalls("p.processMono"), 0u);
}

TEST(RenderBlocksStereoTest, NonFiniteOnEitherRealSideFailsButPaddingDoesNot)
{
    // A stereo mix that turns the right side into NaN where the left input is exactly 2.
    class NanWhereTwo : public kelvane_test::MixProcessor {
    public:
        NanWhereTwo() : MixProcessor({1, 0, 0, 1}) {}
        void processStereo(double* l, double* r, std::uint64_t n) override
        {
            for (std::uint64_t i = 0; i < n; ++i)
                if (l[i] == 2.0)
                    r[i] = notANumber;
                else if (l[i] == 0.0)
                    l[i] = infinity;   // padding only: every real left sample is non-zero
        }
    } p;
    // The left input 1, 2, 3 holds a 2, so the real right sample at index 1 becomes NaN and the
    // rendering fails.
    auto left = ramp(3), right = ramp(3);
    EXPECT_EQ(errorText<std::runtime_error>([&] { tarnel::renderBlocksStereo(p, left, right, 4, {}); }), "Non-finite plugin output");
    auto left2 = ramp(3, 5.0), right2 = ramp(3);
    // A left input of 5, 6, 7 has no 2 and no 0, so only padding turns infinite; it passes, and
    // the real left samples are unchanged.
    tarnel::renderBlocksStereo(p, left2, right2, 4, {});
    EXPECT_EQ(left2, ramp(3, 5.0));
}

TEST(RenderBlocksStereoTest, BlockCountFollowsTheLeftSignal)
{
    CallLoggingProcessor p;
    // The left signal's 4 samples in blocks of 2 decide the block count; the right signal's last 5
    // samples are never processed.
    auto left = ramp(4), right = ramp(9);
    int cancelCalls = 0;
    tarnel::renderBlocksStereo(p, left, right, 2, [&] { ++cancelCalls; return false; });
    EXPECT_EQ(p.stereoBlocks.size(), 2u);
    EXPECT_EQ(cancelCalls, 2);
    EXPECT_EQ(right, ramp(9)) << "samples beyond the left signal's length are left alone";
}

TEST(RenderBlocksStereoTest, CancelStopsBeforeTheNextBlock)
{
    CallLoggingProcessor p;
    auto left = ramp(6), right = ramp(6);
    int cancelCalls = 0;
    EXPECT_EQ(errorText<std::runtime_error>([&] {
                  // True at the second check, so only the first block runs.
                  tarnel::renderBlocksStereo(p, left, right, 2, [&] { return ++cancelCalls == 2; });
              }),
              "Measurement cancelled");
    EXPECT_EQ(p.stereoBlocks.size(), 1u);
}

TEST(RenderWholeTest, CancelledBeforeAnything)
{
    CallLoggingProcessor p;
    // The opening check fires before any block, so the processor logs nothing.
    EXPECT_EQ(errorText<std::runtime_error>([&] { tarnel::renderWhole(p, ramp(10), configWithBlock(4), [] { return true; }); }),
              "Measurement cancelled");
    EXPECT_TRUE(p.log->empty());
}

TEST(RenderWholeTest, PlainProcessorIsRenderedInBlocks)
{
    CallLoggingProcessor p;
    p.gain = 0.5;
    // 3 samples in blocks of 2 give two calls of size 2, the last one padded.
    EXPECT_EQ(tarnel::renderWhole(p, {2.0, 4.0, 6.0}, configWithBlock(2), {}), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(p.countCalls("p.processMono 2"), 2u);
}

TEST(RenderWholeTest, WholeSignalAnswerIsCheckedForLengthAndFiniteness)
{
    WholeSignalProcessor p;
    p.answer = {1.0, 2.0, 3.0};
    // A whole-signal answer of the input's length is returned as it is, and no blocks are
    // rendered.
    EXPECT_EQ(tarnel::renderWhole(p, {0.0, 0.0, 0.0}, configWithBlock(2), {}), p.answer);
    EXPECT_TRUE(p.monoBlocks.empty());

    // Answers shorter or longer than the 3-sample input are rejected with the same message.
    p.answer = {1.0, 2.0};
    EXPECT_EQ(errorText<std::runtime_error>([&] { tarnel::renderWhole(p, {0.0, 0.0, 0.0}, configWithBlock(2), {}); }),
              "Device returned a signal of the wrong length");
    p.answer = {1.0, 2.0, 3.0, 4.0};
    EXPECT_EQ(errorText<std::runtime_error>([&] { tarnel::renderWhole(p, {0.0, 0.0, 0.0}, configWithBlock(2), {}); }),
              "Device returned a signal of the wrong length");
    for (double bad : {notANumber, infinity, -infinity}) {
        p.answer = {1.0, 2.0, bad};
        EXPECT_EQ(errorText<std::runtime_error>([&] { tarnel::renderWhole(p, {0.0, 0.0, 0.0}, configWithBlock(2), {}); }),
                  "Non-finite plugin output");
    }
    EXPECT_TRUE(p.monoBlocks.empty()) << "a whole-signal answer is never followed by block rendering";
}

TEST(RenderWholeTest, OnlyTheAfterCancelCheckVariantSkipsTheOpeningCheck)
{
    WholeSignalProcessor p;
    p.answer = {1.0, 2.0};
    int checks = 0;
    const tarnel::CancelCheck cancelled = [&] {
        ++checks;
        return true;
    };
    // renderWhole checks cancel before asking the processor, so renderMono is never called.
    EXPECT_EQ(errorText<std::runtime_error>([&] { tarnel::renderWhole(p, {0.0, 0.0}, configWithBlock(2), cancelled); }),
              "Measurement cancelled");
    EXPECT_EQ(p.renderCalls, 0);
    EXPECT_EQ(checks, 1);

    // The whole-signal processor never asks: the answer comes back, and still checked.
    EXPECT_EQ(tarnel::renderWholeAfterCancelCheck(p, {0.0, 0.0}, configWithBlock(2), cancelled), p.answer);
    EXPECT_EQ(p.renderCalls, 1);
    EXPECT_EQ(checks, 1);
    p.answer = {1.0, notANumber};
    EXPECT_EQ(errorText<std::runtime_error>(
                  [&] { tarnel::renderWholeAfterCancelCheck(p, {0.0, 0.0}, configWithBlock(2), cancelled); }),
              "Non-finite plugin output");

    // Block rendering still stops at its own check before the first block.
    CallLoggingProcessor blocks;
    // A block-rendered processor still meets a cancel check before its first block, so the variant
    // does not skip cancellation for blocks.
    EXPECT_EQ(errorText<std::runtime_error>(
                  [&] { tarnel::renderWholeAfterCancelCheck(blocks, {0.0, 0.0}, configWithBlock(2), cancelled); }),
              "Measurement cancelled");
    EXPECT_EQ(blocks.countCalls("p.processMono"), 0u);
}

TEST(ContainsHardwareInsertTest, Table)
{
    tarnel::HardwareInsert insert;
    CallLoggingProcessor plain;
    tarnel::Chain withInsert, withMutedInsert, nested, empty, nestedMuted;
    withInsert.addStage(&plain, "plain", false);
    withInsert.addStage(&insert, "hw", false);
    withMutedInsert.addStage(&plain, "plain", false);
    withMutedInsert.addStage(&insert, "hw", true);
    nested.addStage(&withInsert, "inner chain", false);
    nestedMuted.addStage(&withInsert, "inner chain", true);
    tarnel::ChannelTap tapOverInsertChain(&withInsert, 0, 3);

    struct Case {
        const char* what;
        const tarnel::Processor* processor;
        bool expected;
    } cases[] = {
        {"hardware insert", &insert, true},
        {"plain processor", &plain, false},
        {"empty chain", &empty, false},
        {"chain with an insert", &withInsert, true},
        {"chain with a muted insert", &withMutedInsert, false},
        {"chain inside a chain", &nested, true},
        {"muted chain inside a chain", &nestedMuted, false},
        {"channel tap is not looked into", &tapOverInsertChain, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarnel::containsHardwareInsert(*c.processor), c.expected) << c.what;
}
