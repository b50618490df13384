#include "engine/probes/ProbeSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A value no sample on a quarter period takes, different for every i, so a pass-through is told apart.
double marker(std::uint64_t i) { return 0.5 + 1e-6 * static_cast<double>(i); }

// Sample i worked out on its own: the phase divided out of i, exact on a whole quarter period.
double wholePeriodSine(std::uint64_t i, std::uint64_t cycles, std::uint64_t length, double sine)
{
    const std::uint64_t phase = (i % length) * (cycles % length) % length; // in 1/length of a period
    if ((4 * phase) % length == 0) {
        static constexpr double quarters[] = {0.0, 1.0, 0.0, -1.0};
        return quarters[4 * phase / length];
    }
    return sine;
}

// One sample of a fresh tone, as the probes' tones give it.
double steppedSample(std::uint64_t i, std::uint64_t cycles, std::uint64_t length, double sine)
{
    return tarnel::WholePeriodSteps(cycles, length).at(i, sine);
}

} // namespace

TEST(WholePeriodSine, SamplesOnAWholeQuarterPeriodAreExact)
{
    // One period in four samples: every sample lies on a quarter, 0 1 0 -1, whatever sine was computed.
    const double fourSamples[] = {0.0, 1.0, 0.0, -1.0, 0.0, 1.0};
    for (std::uint64_t i = 0; i < 6; ++i)
        EXPECT_EQ(steppedSample(i, 1, 4, marker(i)), fourSamples[i]) << i;
    // One period in six samples: only phases 0 and 3 (0 and half a period) are whole quarters.
    for (std::uint64_t i = 0; i < 12; ++i) {
        const double expected = i % 3 == 0 ? 0.0 : marker(i);
        EXPECT_EQ(steppedSample(i, 1, 6, marker(i)), expected) << i;
    }
    // Three periods in eight samples: phase 3 i mod 8; 2 and 6 are a quarter and three quarters.
    EXPECT_EQ(steppedSample(6, 3, 8, marker(6)), 1.0);  // phase 18 mod 8 = 2
    EXPECT_EQ(steppedSample(2, 3, 8, marker(2)), -1.0); // phase 6
    EXPECT_EQ(steppedSample(1, 3, 8, marker(1)), marker(1));
}

TEST(WholePeriodSine, StepsGiveTheSameSamplesInAnyOrderOfIndices)
{
    struct Case {
        std::uint64_t cycles, length;
    };
    // Lengths with and without whole quarters, more cycles than samples, none, and one sample.
    const Case cases[] = {{1, 4}, {1, 6}, {3, 8}, {11, 48000}, {997, 32768}, {5, 7}, {13, 5}, {0, 9}, {4, 1}, {3, 2}};
    for (const Case c : cases) {
        // A run from 0, a jump ahead, a run from there, a jump back and single indices far out.
        std::vector<std::uint64_t> indices;
        for (std::uint64_t i = 0; i < 3 * c.length + 5; ++i)
            indices.push_back(i);
        for (std::uint64_t i = 1000003; i < 1000003 + 2 * c.length + 3; ++i)
            indices.push_back(i);
        for (std::uint64_t i : {std::uint64_t{7}, std::uint64_t{8}, std::uint64_t{2}, std::uint64_t{123456789},
                                std::uint64_t{123456790}, std::uint64_t{0}})
            indices.push_back(i);
        tarnel::WholePeriodSteps steps(c.cycles, c.length);
        for (std::uint64_t i : indices)
            ASSERT_EQ(steps.at(i, marker(i)), wholePeriodSine(i, c.cycles, c.length, marker(i)))
                << c.cycles << " in " << c.length << ", i = " << i;
    }
}
