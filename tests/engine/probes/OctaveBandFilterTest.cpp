#include "engine/probes/DecayMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// The filter written plainly: each biquad section (transposed direct form II, input and state below
// 1e-280 flushed to zero) run over the whole signal before the next, as a textbook cascade does.
void plainSection(std::vector<double>& x, double cornerHz, double fs, double q, bool highPass)
{
    const double w = 2.0 * pi * cornerHz / fs;
    const double cosW = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double b0 = (highPass ? (1.0 + cosW) : (1.0 - cosW)) / 2.0 / a0;
    const double b1 = highPass ? -(1.0 + cosW) / a0 : (1.0 - cosW) / a0;
    const double a1 = -2.0 * cosW / a0;
    const double a2 = (1.0 - alpha) / a0;
    double z1 = 0.0, z2 = 0.0;
    for (double& v : x) {
        const double in = std::fabs(v) < 1e-280 ? 0.0 : v;
        const double y = b0 * in + z1;
        z1 = b1 * in - a1 * y + z2;
        z2 = b0 * in - a2 * y;
        if (std::fabs(z1) < 1e-280)
            z1 = 0.0;
        if (std::fabs(z2) < 1e-280)
            z2 = 0.0;
        v = y;
    }
}

std::vector<double> plainOctaveBand(std::vector<double> x, double centre, double fs)
{
    const double root2 = std::sqrt(2.0);
    for (double q : {0.5411961, 1.306563})
        plainSection(x, centre / root2, fs, q, true);
    if (root2 * centre < 0.45 * fs)
        for (double q : {0.5411961, 1.306563})
            plainSection(x, root2 * centre, fs, q, false);
    return x;
}

// Noise, then an impulse, then a decaying tone that falls through the flush level, then silence.
std::vector<double> testSignal(std::size_t n, std::uint32_t seed)
{
    std::vector<double> x(n, 0.0);
    for (std::size_t i = 0; i < n / 4; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x[i] = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    }
    x[n / 4] = 1.0;
    for (std::size_t i = n / 4 + 1; i < n / 2; ++i)
        x[i] = std::sin(0.01 * static_cast<double>(i)) * std::exp(-0.02 * static_cast<double>(i - n / 4));
    return x;
}

std::size_t differences(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return a.size() + b.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        count += std::memcmp(&a[i], &b[i], sizeof(double)) != 0;
    return count;
}

} // namespace

TEST(OctaveBandFilterTest, EveryFormGivesTheNumbersOfThePlainCascade)
{
    const std::vector<double> octaves = {63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0};
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        for (std::size_t n : {std::size_t{1}, std::size_t{300}, std::size_t{40000}}) {
            const std::vector<double> x = testSignal(n, static_cast<std::uint32_t>(static_cast<double>(n) + fs));
            // All bands at once, some of them (an odd count), and each on its own.
            for (const std::vector<double>& centres :
                 {octaves, std::vector<double>{125.0, 1000.0, 16000.0, 63.0, 4000.0}, std::vector<double>{}}) {
                const std::vector<std::vector<double>> bands = tarnel::octaveBandFilters(x, centres, fs);
                ASSERT_EQ(bands.size(), centres.size());
                for (std::size_t b = 0; b < centres.size(); ++b) {
                    const std::vector<double> expected = plainOctaveBand(x, centres[b], fs);
                    EXPECT_EQ(differences(bands[b], expected), 0u) << fs << " Hz, " << n << " samples, band " << centres[b];
                    EXPECT_EQ(differences(tarnel::octaveBandFilter(x, centres[b], fs), expected), 0u)
                        << fs << " Hz, " << n << " samples, band " << centres[b];
                    std::vector<double> inPlace = x;
                    tarnel::octaveBandFilterInPlace(inPlace, centres[b], fs);
                    EXPECT_EQ(differences(inPlace, expected), 0u) << fs << " Hz, " << n << " samples, band " << centres[b];
                }
            }
        }
    }
}

TEST(OctaveBandFilterTest, ATailBelowTheFlushLevelComesOutAsPlusZero)
{
    // A single impulse: the response dies away, is flushed and stays exactly +0 to the end.
    std::vector<double> x(480000, 0.0);
    x[0] = 1.0;
    x[1] = -0.0;
    const std::vector<double> y = tarnel::octaveBandFilter(x, 8000.0, 48000.0);
    EXPECT_NE(y[0], 0.0);
    EXPECT_EQ(y.back(), 0.0);
    EXPECT_FALSE(std::signbit(y.back()));
    EXPECT_EQ(differences(y, plainOctaveBand(x, 8000.0, 48000.0)), 0u);

    // Bands filtered side by side die away at different times (the high ones first): each is still exact.
    const std::vector<double> centres = {63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0};
    const std::vector<std::vector<double>> bands = tarnel::octaveBandFilters(x, centres, 48000.0);
    for (std::size_t b = 0; b < centres.size(); ++b)
        EXPECT_EQ(differences(bands[b], plainOctaveBand(x, centres[b], 48000.0)), 0u) << centres[b];
}
