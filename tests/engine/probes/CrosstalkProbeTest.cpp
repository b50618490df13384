/*
 * Checks measureCrosstalk against a stereo processor whose left-to-right leak is set per case. The
 * crosstalk figure comes back in dB, and the rate and block size the device is prepared with are
 * verified. The test also checks how many blocks are played and which block carries the left
 * impulse, and that an exception thrown by the processor reaches the caller.
 */
#include "engine/probes/CrosstalkProbe.h"

#include "fixtures/Fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// A stereo processor: right output = rightGain x right input + leak x left input; left output =
// leftGain x left input. Remembers the blocks it saw.
class StereoMix : public tarnel::Processor {
public:
    StereoMix(double left, double right, double leftToRight) : leftGain(left), rightGain(right), leak(leftToRight) {}
    double leftGain, rightGain, leak;
    double preparedRate = 0.0;
    std::uint64_t preparedBlock = 0;
    int blocks = 0;
    // Stays -1 until a nonzero left sample arrives. With `impulse`, it records the last nonzero
    // left input and the block it came in, counted from the last preparation.
    int impulseBlock = -1;
    double impulse = 0.0;
    bool throwOnProcess = false;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double rate, std::uint64_t block) override
    {
        preparedRate = rate;
        preparedBlock = block;
        // Resetting the block count on prepare makes `blocks` and `impulseBlock` count from the
        // probe's own preparation.
        blocks = 0;
    }
    void processMono(double*, std::uint64_t) override {}
    std::int32_t channelCount() override { return 2; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        if (throwOnProcess)
            throw std::runtime_error("device failed");
        for (std::uint64_t i = 0; i < n; ++i) {
            if (left[i] != 0.0) {
                impulseBlock = blocks;
                impulse = left[i];
            }
            // Both inputs are read before either output is written, so the leak is taken from the
            // left input rather than the already scaled left output.
            const double l = left[i], r = right[i];
            left[i] = leftGain * l;
            right[i] = rightGain * r + leak * l;
        }
        ++blocks;
    }
};

} // namespace

TEST(CrosstalkProbeTest, IndependentLinkedAndSilentChannels)
{
    tarnel::MeasurementConfig config;
    struct Case {
        double leftGain, leak;
        double expected;
    };
    // The expected figures follow 20 log10(leak / leftGain). For example, 0.01 gives -40 and 0.5 /
    // 0.5 gives 0. Below -200 the figure is clamped there (1e-12 would be -240), and a silent left
    // output gives -300.
    for (const Case& c : {Case{1.0, 0.0, -200.0}, Case{1.0, 1.0, 0.0}, Case{1.0, 0.01, -40.0}, Case{0.5, 0.5, 0.0},
                          Case{0.0, 1.0, -300.0}, Case{1.0, 1e-12, -200.0}}) {
        StereoMix device(c.leftGain, 1.0, c.leak);
        EXPECT_NEAR(tarnel::measureCrosstalk(device, config), c.expected, 1e-9) << c.leak;
    }

    // A mono processor used in stereo copies its left output to the right: fully linked.
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    EXPECT_NEAR(tarnel::measureCrosstalk(unity, config), 0.0, 1e-12);
}

TEST(CrosstalkProbeTest, ImpulseInTheSecondBlockOverAtLeastFifthOfASecond)
{
    struct Case {
        double rate;
        std::uint64_t block;
        int blocks;
    };
    // K = max(4, floor(0.2 fs) / B + 1).
    for (const Case& c : {Case{48000, 256, 38}, Case{48000, 8192, 4}, Case{44100, 1000, 9}, Case{8000, 1, 1601}}) {
        StereoMix device(1.0, 1.0, 0.0);
        tarnel::MeasurementConfig config;
        config.sampleRate = c.rate;
        config.blockSize = c.block;
        config.levelDbfs = -6.0;
        tarnel::measureCrosstalk(device, config);
        EXPECT_EQ(device.preparedRate, c.rate);
        EXPECT_EQ(device.preparedBlock, c.block);
        EXPECT_EQ(device.blocks, c.blocks) << c.rate << " " << c.block;
        // Block index 1 is the second block. The impulse's height is the configured level, -6
        // dBFS, as a linear amplitude of about 0.501.
        EXPECT_EQ(device.impulseBlock, 1);
        EXPECT_DOUBLE_EQ(device.impulse, std::pow(10.0, -6.0 / 20.0));
    }
}

TEST(CrosstalkProbeTest, ProcessorFailurePassesThrough)
{
    StereoMix device(1.0, 1.0, 0.0);
    device.throwOnProcess = true;
    // A default configuration is enough here, because the device throws on its first processed
    // block.
    EXPECT_THROW(tarnel::measureCrosstalk(device, {}), std::runtime_error);
}
