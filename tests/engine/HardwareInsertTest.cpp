/*
 * Tests of HardwareInsert, which plays a whole signal through a duplex audio device and hands back
 * the recording with the round trip cut off. Each test builds a Rig that wires a FakeDuplex into
 * an insert and marks its latency as measured. It then calls renderMono, renderStereo or
 * renderWhole and inspects the played buffers, rates and call counts the fake kept, and the
 * output. What is played is the input, then tailSeconds of silence truncated to whole samples,
 * then roundTripSamples more silence. The output is the recording from the round trip on, with the
 * input's length.
 */
#include "engine/HardwareInsert.h"

#include "engine/Render.h"
#include "tests/support/EngineFixtures.h"
#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using kelvane_test::FakeDuplex;
using tarnel::HardwareInsert;
using kelvane_test::errorText;
using kelvane_test::ramp;

namespace {

// Shares the fake device with the insert and gives both the same round trip, so the fake's
// recording arrives exactly where the insert cuts; the default of 0 suits tests that never reach
// the audio.
struct Rig {
    std::shared_ptr<FakeDuplex> duplex = std::make_shared<FakeDuplex>();
    HardwareInsert insert;
    explicit Rig(std::uint64_t roundTrip = 0)
    {
        insert.duplex = duplex;
        insert.roundTripSamples = roundTrip;
        // Rendering refuses to run while this is false, as the error test shows.
        insert.latencyMeasured = true;
        duplex->latency = roundTrip;
    }
};

} // namespace

// A fresh insert has no device, an unmeasured latency, a half-second tail and one channel;
// channelCount follows the channels field.
TEST(HardwareInsertTest, NewInsertDefaults)
{
    HardwareInsert insert;
    EXPECT_FALSE(insert.duplex);
    EXPECT_EQ(insert.roundTripSamples, 0u);
    EXPECT_FALSE(insert.latencyMeasured);
    EXPECT_EQ(insert.tailSeconds, 0.5);
    EXPECT_EQ(insert.channels, 1);
    EXPECT_EQ(insert.latencySamples(), 0u);
    EXPECT_EQ(insert.channelCount(), 1);
    insert.channels = 2;
    EXPECT_EQ(insert.channelCount(), 2);
}

TEST(HardwareInsertTest, PlaysInputPlusTailPlusRoundTripAndCutsTheRoundTrip)
{
    Rig rig(300);
    // The recording is the sample index, so the cut position shows directly.
    rig.duplex->recordingOverride = [](std::size_t i) { return static_cast<double>(i); };
    const auto input = ramp(1000);
    std::vector<double> output;
    tarnel::MeasurementConfig config; // 48000 Hz
    ASSERT_TRUE(rig.insert.renderMono(input, output, config, {}));
    ASSERT_EQ(rig.duplex->monoCalls, 1);
    const auto& played = rig.duplex->played.at(0);
    // 1000 input samples, plus 0.5 s x 48000 Hz = 24000 tail samples, plus the 300-sample round
    // trip: 25300 in all, with silence after the input.
    ASSERT_EQ(played.size(), 1000u + 24000u + 300u);
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(played[i], input[i]);
    for (std::size_t i = 1000; i < played.size(); ++i)
        ASSERT_EQ(played[i], 0.0);
    EXPECT_EQ(rig.duplex->rates.at(0), 48000.0);
    ASSERT_EQ(output.size(), 1000u);
    // Since the recording holds its own index, output[k] = 300 + k shows that the cut starts at
    // the round trip and keeps the input's length.
    for (std::size_t k = 0; k < 1000; ++k)
        ASSERT_EQ(output[k], 300.0 + static_cast<double>(k));
}

TEST(HardwareInsertTest, DelayedLoopComesBackAligned)
{
    // With a 6100-sample round trip and a gain of 0.5, renderWhole returns exactly half of each
    // input sample, so the delay is removed to the sample.
    Rig rig(6100);
    rig.duplex->gain = 0.5;
    const auto input = ramp(2000);
    tarnel::MeasurementConfig config;
    const auto out = tarnel::renderWhole(rig.insert, input, config, {});
    ASSERT_EQ(out.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(out[i], 0.5 * input[i]);
}

TEST(HardwareInsertTest, TailIsTruncatedToWholeSamples)
{
    // Tail length is floor(tailSeconds x sampleRate): 0.5 x 44101 = 22050.5 gives 22050, and
    // 0.00001 x 48000 = 0.48 gives 0.
    struct Case {
        double tailSeconds, sampleRate;
        std::size_t tail;
    } cases[] = {
        {0.5, 44101.0, 22050},   // 22050.5 truncates
        {0.5, 48000.0, 24000},
        {0.0, 48000.0, 0},
        {0.00001, 48000.0, 0},  // 0.48 of a sample
        {1.0, 96000.0, 96000},
    };
    for (const auto& c : cases) {
        Rig rig(7);
        rig.insert.tailSeconds = c.tailSeconds;
        tarnel::MeasurementConfig config;
        config.sampleRate = c.sampleRate;
        std::vector<double> output;
        rig.insert.renderMono(ramp(10), output, config, {});
        EXPECT_EQ(rig.duplex->played.at(0).size(), 10 + c.tail + 7) << c.tailSeconds << " s at " << c.sampleRate;
        // The output matches the input whatever the tail, so the tail only lengthens what is
        // played.
        EXPECT_EQ(output, ramp(10));
    }
}

TEST(HardwareInsertTest, ErrorsComeBeforeAnythingIsPlayed)
{
    HardwareInsert noDevice;
    noDevice.latencyMeasured = false;   // both faults: the missing device is reported first
    std::vector<double> out, outRight;
    EXPECT_EQ(errorText<std::runtime_error>([&] { noDevice.renderMono(ramp(4), out, {}, {}); }),
              "Hardware insert has no audio interface");
    EXPECT_EQ(errorText<std::runtime_error>([&] { noDevice.renderStereo(ramp(4), ramp(4), out, outRight, {}, {}); }),
              "Hardware insert has no audio interface");

    // Only the unmeasured latency is wrong here, so its own message is reported.
    Rig rig(10);
    rig.insert.latencyMeasured = false;
    EXPECT_EQ(errorText<std::runtime_error>([&] { rig.insert.renderMono(ramp(4), out, {}, {}); }),
              "Hardware insert latency not measured: use Detect latency first");
    EXPECT_EQ(errorText<std::runtime_error>([&] { rig.insert.renderStereo(ramp(4), ramp(4), out, outRight, {}, {}); }),
              "Hardware insert latency not measured: use Detect latency first");
    // No error path played anything or wrote into the output.
    EXPECT_TRUE(rig.duplex->played.empty());
    EXPECT_TRUE(out.empty());
}

TEST(HardwareInsertTest, RecordingOfTheWrongLengthFails)
{
    // A recording one sample short or one sample long of what was played is rejected, in mono and
    // in stereo alike.
    for (std::int64_t extra : {-1, 1}) {
        Rig rig(5);
        rig.duplex->extraSamples = extra;
        std::vector<double> out, outRight;
        EXPECT_EQ(errorText<std::runtime_error>([&] { rig.insert.renderMono(ramp(4), out, {}, {}); }),
                  "Audio interface returned a recording of the wrong length");
        EXPECT_EQ(errorText<std::runtime_error>([&] { rig.insert.renderStereo(ramp(4), ramp(4), out, outRight, {}, {}); }),
                  "Audio interface returned a recording of the wrong length");
    }
}

TEST(HardwareInsertTest, BlockProcessingIsAContractError)
{
    Rig rig;
    std::vector<double> left = {1.0, 2.0}, right = {3.0, 4.0};
    EXPECT_EQ(errorText<std::logic_error>([&] { rig.insert.processMono(left.data(), 2); }),
              "Hardware insert must be rendered as a whole signal");
    EXPECT_EQ(errorText<std::logic_error>([&] { rig.insert.processStereo(left.data(), right.data(), 2); }),
              "Hardware insert must be rendered as a whole signal");
    // The right buffer is left as it was, so the throw comes before any sample is touched.
    EXPECT_EQ(right, (std::vector<double>{3.0, 4.0}));
    EXPECT_TRUE(rig.duplex->played.empty());
}

TEST(HardwareInsertTest, StereoPlaysBothSidesAndCutsBoth)
{
    Rig rig(3);
    rig.insert.channels = 2;
    rig.insert.tailSeconds = 0.0001;   // 4.8 samples -> 4
    std::vector<double> outLeft, outRight;
    ASSERT_TRUE(rig.insert.renderStereo(ramp(5), ramp(5, 10.0), outLeft, outRight, {}, {}));
    EXPECT_EQ(rig.duplex->stereoCalls, 1);
    ASSERT_EQ(rig.duplex->played.size(), 2u);
    // 5 input samples, plus 4 tail samples, plus 3 round-trip samples: 12 per side, with the right
    // side starting at 10.
    EXPECT_EQ(rig.duplex->played[0], (std::vector<double>{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rig.duplex->played[1], (std::vector<double>{10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(outLeft, ramp(5));
    EXPECT_EQ(outRight, ramp(5, 10.0));
}

// A check that always answers true is consulted exactly once before rendering stops with the
// cancellation message.
TEST(HardwareInsertTest, CancelReachesTheDevice)
{
    Rig rig(2);
    std::vector<double> out;
    int calls = 0;
    EXPECT_EQ(errorText<std::runtime_error>(
                  [&] { rig.insert.renderMono(ramp(4), out, {}, [&] { ++calls; return true; }); }),
              "Measurement cancelled");
    EXPECT_EQ(calls, 1);
}
