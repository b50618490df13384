#include "engine/probes/OutputSilence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Two outputs: left = leftGain x the input `leftDelay` samples before, right = rightGain x the input
// `rightDelay` samples before; both held back by `latency` samples, which the device reports.
class TwoOutputs : public tarnel::Processor {
public:
    TwoOutputs(double left, double right, std::size_t delay = 0, std::uint64_t reported = 0, std::size_t early = 0)
        : leftGain(left), rightGain(right), leftDelay(early), rightDelay(delay), latency(reported)
    {
    }
    double leftGain, rightGain;
    std::size_t leftDelay, rightDelay;
    std::uint64_t latency;

    std::uint64_t latencySamples() override { return latency; }
    void prepare(double, std::uint64_t) override { played.clear(); }
    void processMono(double* block, std::uint64_t n) override
    {
        std::vector<double> right(block, block + n);
        processStereo(block, right.data(), n);
    }
    std::int32_t channelCount() override { return 2; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            played.push_back(left[i]);
            const std::size_t now = played.size() - 1;
            const auto heard = [&](std::size_t back) { return now >= back ? played[now - back] : 0.0; };
            left[i] = leftGain * heard(latency + leftDelay);
            right[i] = rightGain * heard(latency + rightDelay);
        }
    }

private:
    std::vector<double> played;
};

} // namespace

TEST(OutputSilenceTest, AnOutputIsSilentWhenItGivesBackNothingButZeros)
{
    // The noise lasts 0.5 s and the capture goes on while an output still sounds, and 0.25 s more past the
    // reported latency: an output that answers late within that, however faintly, is heard; only exact
    // zeros are silence.
    struct Case {
        const char* name;
        TwoOutputs device;
        bool leftSilent, rightSilent;
    };
    Case cases[] = {
        {"right never written", TwoOutputs(1.0, 0.0), false, true},
        {"left never written", TwoOutputs(0.0, 1.0), true, false},
        {"both silent", TwoOutputs(0.0, 0.0), true, true},
        {"both answer", TwoOutputs(1.0, 0.5), false, false},
        {"right answers at -3000 dB", TwoOutputs(1.0, 1e-150), false, false},
        {"right answers 0.6 s late", TwoOutputs(1.0, 1.0, 28800), false, false},
        {"both answer after a reported second", TwoOutputs(1.0, 1.0, 0, 48000), false, false},
        // A ping-pong delay, wet only: the left output echoes after 0.5 s, the right after 1 s and for 0.5 s
        // more; it is heard because the left still sounds when the quarter of a second has passed.
        {"right answers a second late, after the left's echo", TwoOutputs(1.0, 1.0, 48000, 0, 24000), false, false},
        {"right never written behind a late left echo", TwoOutputs(1.0, 0.0, 0, 0, 24000), false, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tarnel::SilentOutputs silent = tarnel::findSilentOutputs(c.device, tarnel::MeasurementConfig(), {});
        EXPECT_EQ(silent.left, c.leftSilent);
        EXPECT_EQ(silent.right, c.rightSilent);
    }
}
