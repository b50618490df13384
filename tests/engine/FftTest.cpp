#include "engine/Fft.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

using Complex = std::complex<double>;
using Spectrum = std::vector<Complex>;

namespace {

constexpr double pi = std::numbers::pi;

// The definition, summed directly: X[k] = sum x[n] e^(-+2 pi i k n / N), angles reduced exactly.
Spectrum naiveDft(const Spectrum& x, bool inverse)
{
    const std::size_t n = x.size();
    Spectrum out(n);
    const double sign = inverse ? 1.0 : -1.0;
    for (std::size_t k = 0; k < n; ++k) {
        Complex sum = 0.0;
        for (std::size_t m = 0; m < n; ++m) {
            const std::size_t phase = (k * m) % n;
            sum += x[m] * std::polar(1.0, sign * 2.0 * pi * static_cast<double>(phase) / static_cast<double>(n));
        }
        out[k] = sum;
    }
    return out;
}

Spectrum pseudoRandom(std::size_t n, std::uint32_t seed)
{
    Spectrum v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        const double re = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        seed = seed * 1664525u + 1013904223u;
        const double im = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        x = Complex(re, im);
    }
    return v;
}

double maxError(const Spectrum& a, const Spectrum& b)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// The transform written plainly: bit reversal, then butterflies whose twiddles start at 1 in
// every block and advance by one complex product per butterfly.
void plainRecurrenceFft(Spectrum& a, bool inverse)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double theta = (inverse ? 2.0 * pi : -2.0 * pi) / static_cast<double>(len);
        const double wr = std::cos(theta), wi = std::sin(theta);
        for (std::size_t s = 0; s < n; s += len) {
            double cr = 1.0, ci = 0.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[s + k], y = a[s + k + len / 2];
                const Complex v(y.real() * cr - y.imag() * ci, y.real() * ci + y.imag() * cr);
                a[s + k] = Complex(u.real() + v.real(), u.imag() + v.imag());
                a[s + k + len / 2] = Complex(u.real() - v.real(), u.imag() - v.imag());
                const double nr = cr * wr - ci * wi;
                ci = cr * wi + ci * wr;
                cr = nr;
            }
        }
    }
}

} // namespace

TEST(FftTest, SizesThatAreNoPowerOfTwoThrowAndLeaveTheVectorUnchanged)
{
    for (std::size_t n : {0u, 1u, 3u, 6u, 12u, 1000u, 1023u, 1025u}) {
        const Spectrum original = pseudoRandom(n, 7);
        for (bool inverse : {false, true}) {
            Spectrum data = original;
            try {
                tarnel::fftInPlace(data, inverse);
                ADD_FAILURE() << "size " << n << " accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "FFT size must be a power of two");
            }
            ASSERT_EQ(data.size(), n);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(data[i], original[i]) << "size " << n << " element " << i;
        }
    }
    EXPECT_THROW(tarnel::realFft(std::vector<double>(6, 1.0)), std::invalid_argument);
}

TEST(FftTest, SizeTwoIsOneButterfly)
{
    Spectrum data = {Complex(3, 1), Complex(1, -2)};
    tarnel::fftInPlace(data, false);
    EXPECT_EQ(data[0], Complex(4, -1));
    EXPECT_EQ(data[1], Complex(2, 3));
}

TEST(FftTest, ImpulseAtZeroGivesAllOnes)
{
    for (std::size_t n : {2u, 8u, 64u, 4096u}) {
        for (bool inverse : {false, true}) {
            Spectrum data(n);
            data[0] = 1.0;
            tarnel::fftInPlace(data, inverse);
            for (std::size_t k = 0; k < n; ++k)
                ASSERT_EQ(data[k], Complex(1.0, 0.0)) << "size " << n << " bin " << k;
        }
    }
}

TEST(FftTest, ImpulseAtOneGivesTheTwiddles)
{
    Spectrum forward(8), inverse(8);
    forward[1] = inverse[1] = 1.0;
    tarnel::fftInPlace(forward, false);
    tarnel::fftInPlace(inverse, true);
    const double h = std::sqrt(0.5);
    // e^(-2 pi i k / 8), written out.
    const Spectrum expected = {{1, 0}, {h, -h}, {0, -1}, {-h, -h}, {-1, 0}, {-h, h}, {0, 1}, {h, h}};
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_NEAR(std::abs(forward[k] - expected[k]), 0.0, 1e-15) << k;
        EXPECT_NEAR(std::abs(inverse[k] - std::conj(expected[k])), 0.0, 1e-15) << k;
    }
}

TEST(FftTest, CosineOfWholeCyclesLandsInTwoBinsUnscaled)
{
    const std::size_t n = 1024;
    for (std::size_t cycles : {1u, 5u, 100u, 511u}) {
        std::vector<double> signal(n);
        for (std::size_t i = 0; i < n; ++i)
            signal[i] = std::cos(2.0 * pi * static_cast<double>(cycles * i % n) / static_cast<double>(n));
        const Spectrum spectrum = tarnel::realFft(signal);
        ASSERT_EQ(spectrum.size(), n);
        for (std::size_t k = 0; k < n; ++k) {
            const double expected = (k == cycles || k == n - cycles) ? n / 2.0 : 0.0;
            ASSERT_NEAR(spectrum[k].real(), expected, 1e-9) << cycles << " cycles, bin " << k;
            ASSERT_NEAR(spectrum[k].imag(), 0.0, 1e-9) << cycles << " cycles, bin " << k;
        }
    }
    // Nyquist: alternating signs put N into bin N/2 alone.
    std::vector<double> alternating(16);
    for (std::size_t i = 0; i < 16; ++i)
        alternating[i] = i % 2 ? -1.0 : 1.0;
    const Spectrum s = tarnel::realFft(alternating);
    EXPECT_NEAR(s[8].real(), 16.0, 1e-12);
    EXPECT_NEAR(std::abs(s[7]), 0.0, 1e-12);
}

TEST(FftTest, ForwardThenInverseGivesNTimesTheInput)
{
    for (std::size_t n : {2u, 4u, 16u, 1024u, 65536u}) {
        const Spectrum original = pseudoRandom(n, 99);
        Spectrum data = original;
        tarnel::fftInPlace(data, false);
        tarnel::fftInPlace(data, true);
        double worst = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            worst = std::max(worst, std::abs(data[i] - static_cast<double>(n) * original[i]));
        // Twiddles made by recurrence drift by about one rounding step per butterfly of a block.
        EXPECT_LT(worst / static_cast<double>(n), 1e-10) << "size " << n;
    }
}

TEST(FftTest, MatchesTheDirectSumOfTheDefinition)
{
    for (std::size_t n : {2u, 4u, 8u, 32u, 256u, 1024u}) {
        const Spectrum x = pseudoRandom(n, static_cast<std::uint32_t>(n));
        for (bool inverse : {false, true}) {
            Spectrum fast = x;
            tarnel::fftInPlace(fast, inverse);
            EXPECT_LT(maxError(fast, naiveDft(x, inverse)), 1e-12 * static_cast<double>(n))
                << "size " << n << (inverse ? " inverse" : " forward");
        }
    }
}

TEST(FftTest, RealFftKeepsLengthAndZeroImaginaryInput)
{
    const std::vector<double> signal = {1.0, 2.0, 3.0, 4.0};
    const Spectrum s = tarnel::realFft(signal);
    const Spectrum expected = naiveDft({1.0, 2.0, 3.0, 4.0}, false);   // {10, -2+2i, -2, -2-2i}
    ASSERT_EQ(s.size(), 4u);
    EXPECT_LT(maxError(s, expected), 1e-14);
    EXPECT_EQ(s[0], Complex(10.0, 0.0));
}

// Both directions of x through the engine's transform and the plain recurrence: no bit may differ.
static void expectBitsOfThePlainRecurrence(const Spectrum& x)
{
    for (bool inverse : {false, true}) {
        Spectrum fast = x, plain = x;
        tarnel::fftInPlace(fast, inverse);
        plainRecurrenceFft(plain, inverse);
        std::size_t differences = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            differences += fast[i] != plain[i];
        EXPECT_EQ(differences, 0u) << "size " << x.size() << (inverse ? " inverse" : " forward");
    }
}

TEST(FftTest, TwiddlesComeFromTheRecurrence)
{
    // However the loops are arranged, every value must be the one the plain recurrence gives.
    // Sizes on either side of the in-cache block, of the kept twiddle tables and of the chunked stages.
    for (std::size_t n : {2u, 4u, 8u, 16u, 1024u, 2048u, 4096u, 8192u, 32768u, 65536u, 131072u, 262144u}) {
        const Spectrum x = pseudoRandom(n, 5);
        expectBitsOfThePlainRecurrence(x);
    }
}

TEST(FftTest, RealSignalsAndRepeatedCallsMatchThePlainRecurrenceBitForBit)
{
    // Real input (zero imaginary parts) as the probes pass it, values of very different sizes, and the
    // same sizes again in both directions, so no state is left over from a call before.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t n : {64u, 4096u, 32768u, 1048576u}) {
            Spectrum x = pseudoRandom(n, static_cast<std::uint32_t>(17 + n + static_cast<std::size_t>(round)));
            for (std::size_t i = 0; i < n; ++i)
                x[i] = Complex(x[i].real() * std::ldexp(1.0, static_cast<int>(i % 97) - 48), 0.0);
            expectBitsOfThePlainRecurrence(x);
        }
    }
}

// The first transforms of a process, started at once from several threads in both directions and in
// different orders of size: the number of results that differ from the plain recurrence's in any bit.
int firstTransformsFromSeveralThreads()
{
    const std::vector<std::size_t> sizes = {65536u, 2u, 4096u, 131072u, 32768u, 512u, 16384u, 8u};
    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (std::size_t k = 0; k < sizes.size(); ++k) {
                const std::size_t n = sizes[t % 2 == 0 ? k : sizes.size() - 1 - k];
                const bool inverse = (t / 2 + static_cast<int>(k)) % 2 == 1;
                const Spectrum x = pseudoRandom(n, static_cast<std::uint32_t>(n + static_cast<std::size_t>(t)));
                Spectrum fast = x, plain = x;
                tarnel::fftInPlace(fast, inverse);
                plainRecurrenceFft(plain, inverse);
                for (std::size_t i = 0; i < n; ++i)
                    if (std::memcmp(&fast[i], &plain[i], sizeof(Complex)) != 0) {
                        ++mismatches;
                        break;
                    }
            }
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    return mismatches.load();
}

// Each stage's twiddles are made the first time a transform reaches it, exactly once and complete, however
// many threads arrive at once. Run in a fresh process (the death-test child re-runs this test alone), so no
// transform before it has made any stage yet.
TEST(FftTest, FirstTransformsFromSeveralThreadsAtOnceMatchThePlainRecurrence)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(firstTransformsFromSeveralThreads() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
