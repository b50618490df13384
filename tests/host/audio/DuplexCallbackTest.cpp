// The counting operator new below forwards to malloc; GCC flags the matching free() in
// inlined deletes as a mismatch, which it is not.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "host/audio/DuplexCallback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// Counts allocations made on a thread that asks for it, so the callback can be shown to
// allocate nothing.
namespace {
// Shared total of allocations made while any thread had its flag set; reset before each measured
// stretch.
std::atomic<long> countedAllocations{0};
// thread_local, so only allocations on a thread that switched it on are counted.
thread_local bool countAllocations = false;
// Resized during the self-check at the end of AllocatesNothing, to force a real allocation while
// counting is on.
std::vector<int> allocationSink;
} // namespace

// Replaces the global operator new for the whole test binary. A zero-byte request asks malloc for
// one byte, and failure throws std::bad_alloc.
void* operator new(std::size_t size)
{
    if (countAllocations)
        ++countedAllocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both deletes free with free(), matching the malloc in operator new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using pk_io::DuplexRunState;
using pk_io::duplexCallback;

// Owns the signals and recordings plus a DuplexRunState that holds raw pointers into them. A copy
// of a CallbackRun would keep pointing at the original's vectors.
struct CallbackRun {
    std::vector<double> left, right, recLeft, recRight;
    DuplexRunState state;

    CallbackRun(std::vector<double> l, std::vector<double> r, std::uint64_t offset, std::uint32_t out, std::uint32_t in,
        bool recordRight)
        : left(std::move(l)), right(std::move(r))
    {
        // Both recordings are sized to the left signal and zero-filled, so frames the callback
        // never writes read as 0.
        recLeft.assign(left.size(), 0.0);
        recRight.assign(left.size(), 0.0);
        state.signalL = &left;
        // An empty right signal becomes a null pointer, the mono case.
        state.signalR = right.empty() ? nullptr : &right;
        state.recordL = &recLeft;
        state.recordR = recordRight ? &recRight : nullptr;
        state.offset = offset;
        state.length = left.size();
        state.outChannels = out;
        state.inChannels = in;
    }

    // Feeds n frames; input sample (frame f, channel c) = 100 * (absolute frame + 1) + c.
    std::vector<float> feed(unsigned int n, unsigned int status = 0, bool withInput = true)
    {
        // Output is prefilled with -1, so any sample the callback leaves unwritten shows up in the
        // expected vectors.
        std::vector<float> out(std::size_t{n} * state.outChannels, -1.0f);
        std::vector<float> in(std::size_t{n} * state.inChannels);
        // For example, with state.counter 3, frame 0 of channel 1 gets 100 × 4 + 1 = 401.
        for (unsigned int f = 0; f < n; ++f)
            for (std::uint32_t c = 0; c < state.inChannels; ++c)
                in[std::size_t{f} * state.inChannels + c] = static_cast<float>(100 * (state.counter + f + 1) + c);
        // Each call must return 0. The callback advances state.counter, which the next feed uses
        // to number its input.
        EXPECT_EQ(duplexCallback(out.data(), withInput ? in.data() : nullptr, n, 0.0, status, &state), 0);
        return out;
    }
};

} // namespace

// Offset 3 places the signal at absolute frames 3–6. Blocks of 2, 3 and 1 frames end at frame 5,
// so done stays false. The final 3-frame block plays frame 6 and then two zeros, sets done, and
// leaves the counter at 2 + 3 + 1 + 3 = 9.
TEST(DuplexCallbackTest, PlaysAndRecordsOnlyInsideTheWindow)
{
    // Lead-in of 3 frames, a 4-frame signal; buffers that straddle both window edges.
    CallbackRun run({0.5, -0.25, 0.125, 1.0}, {}, 3, 1, 1, false);
    std::vector<float> played;
    for (unsigned int n : {2u, 3u, 1u}) {
        std::vector<float> out = run.feed(n);
        played.insert(played.end(), out.begin(), out.end());
        EXPECT_FALSE(run.state.done.load()) << "after " << run.state.counter << " frames";
    }
    std::vector<float> out = run.feed(3);
    played.insert(played.end(), out.begin(), out.end());
    EXPECT_TRUE(run.state.done.load());
    EXPECT_EQ(run.state.counter, 9u);

    EXPECT_EQ(played, (std::vector<float>{0, 0, 0, 0.5f, -0.25f, 0.125f, 1.0f, 0, 0}));
    // Frames 3..6 (absolute) were recorded, input channel 0.
    EXPECT_EQ(run.recLeft, (std::vector<double>{400, 500, 600, 700}));
    // Status 0 on every block never raises a dropout.
    EXPECT_FALSE(run.state.dropout.load());
}

// Channel 1 gets the right signal and every other output channel the left one. Frames past the
// signal end are zero on all channels.
TEST(DuplexCallbackTest, RightOnChannelOneLeftOnEveryOther)
{
    CallbackRun stereo({0.25, 0.5}, {-0.75, -1.0}, 0, 4, 1, false);
    EXPECT_EQ(stereo.feed(3), (std::vector<float>{0.25f, -0.75f, 0.25f, 0.25f,  //
                                                  0.5f, -1.0f, 0.5f, 0.5f,      //
                                                  0, 0, 0, 0}));
    // Without a right signal the left one is on every channel.
    CallbackRun mono({0.25, 0.5}, {}, 1, 3, 1, false);
    // With offset 1, the first frame is silent on all three channels.
    EXPECT_EQ(mono.feed(3), (std::vector<float>{0, 0, 0, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f}));
    // One output channel carries the left signal only.
    CallbackRun single({0.25}, {0.5}, 0, 1, 1, false);
    EXPECT_EQ(single.feed(1), (std::vector<float>{0.25f}));
}

TEST(DuplexCallbackTest, RightRecordingTakesChannelOneOrTheOnlyChannel)
{
    // Offset 1 records absolute frames 1–3: channel 0 reads 100(f + 1), giving 200, 300, 400, and
    // channel 1 is one higher.
    CallbackRun two({0, 0, 0}, {}, 1, 2, 2, true);
    two.feed(4);
    EXPECT_EQ(two.recLeft, (std::vector<double>{200, 300, 400}));
    EXPECT_EQ(two.recRight, (std::vector<double>{201, 301, 401}));

    // With a single input channel, the right recording repeats channel 0.
    CallbackRun one({0, 0}, {}, 0, 2, 1, true);
    one.feed(2);
    EXPECT_EQ(one.recLeft, (std::vector<double>{100, 200}));
    EXPECT_EQ(one.recRight, (std::vector<double>{100, 200}));

    // Two input channels but no right recording: only the left one is written.
    CallbackRun leftOnly({0, 0}, {}, 0, 1, 2, false);
    leftOnly.feed(2);
    EXPECT_EQ(leftOnly.recLeft, (std::vector<double>{100, 200}));
    EXPECT_EQ(leftOnly.recRight, (std::vector<double>{0, 0}));
}

TEST(DuplexCallbackTest, MissingInputBufferLeavesRecordingSilent)
{
    // With a null input pointer, playback and done still proceed after two frames, but the zeroed
    // recording stays untouched.
    CallbackRun run({0.5, 0.5}, {}, 0, 1, 1, true);
    EXPECT_EQ(run.feed(2, 0, false), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(run.recLeft, (std::vector<double>{0, 0}));
    EXPECT_TRUE(run.state.done.load());
}

TEST(DuplexCallbackTest, StreamStatusMarksADropoutAndTheRunGoesOn)
{
    // Status 1 and status 2 both set dropout, and it stays set. Recording continues through the
    // flagged block.
    CallbackRun run({0.5, 0.5, 0.5}, {}, 0, 1, 1, false);
    run.feed(1, 0);
    EXPECT_FALSE(run.state.dropout.load());
    run.feed(1, 1);  // input overflow
    EXPECT_TRUE(run.state.dropout.load());
    run.feed(1, 0);
    EXPECT_TRUE(run.state.dropout.load()) << "a dropout is never cleared";
    EXPECT_EQ(run.recLeft, (std::vector<double>{100, 200, 300}));
    EXPECT_TRUE(run.state.done.load());

    CallbackRun underflow({0.5}, {}, 0, 1, 1, false);
    underflow.feed(1, 2);
    EXPECT_TRUE(underflow.state.dropout.load());
}

TEST(DuplexCallbackTest, EmptySignalIsDoneAfterTheLeadIn)
{
    // With no signal, done is set once the counter reaches the 4-frame offset, not before.
    CallbackRun run({}, {}, 4, 1, 1, false);
    EXPECT_EQ(run.feed(3), (std::vector<float>{0, 0, 0}));
    EXPECT_FALSE(run.state.done.load());
    run.feed(1);
    EXPECT_TRUE(run.state.done.load());
}

TEST(DuplexCallbackTest, AllocatesNothing)
{
    // 1000 lead-in frames plus 4096 signal frames take ten 512-frame calls. Counting is on only
    // around that loop.
    CallbackRun run(std::vector<double>(4096, 0.25), std::vector<double>(4096, -0.25), 1000, 2, 2, true);
    std::vector<float> out(512 * 2), in(512 * 2, 0.5f);
    countedAllocations = 0;
    countAllocations = true;
    while (!run.state.done.load())
        duplexCallback(out.data(), in.data(), 512, 0.0, 0, &run.state);
    countAllocations = false;
    EXPECT_EQ(countedAllocations.load(), 0);
    // The constant 0.5 input reaching the last recorded frame shows the loop really ran to the
    // end.
    EXPECT_EQ(run.recLeft.back(), 0.5);

    // The counter itself works.
    countAllocations = true;
    // Growing to 1000 ints must allocate, so a positive count proves the replaced operator new is
    // in use.
    allocationSink.resize(1000);
    countAllocations = false;
    EXPECT_GT(countedAllocations.load(), 0);
}
