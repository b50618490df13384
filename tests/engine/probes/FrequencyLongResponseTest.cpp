// The Frequency probe on responses longer than its FFT: echo trains whose transfer function is known in
// closed form, a sparse FIR and an echo train sinking into noise.

#include "engine/Fft.h"
#include "fixtures/Fixture.h"
#include "engine/MeasurementConfig.h"
#include "engine/probes/FrequencyProbe.h"
#include "tests/engine/probes/FrequencyTailDevices.h"
#include "tests/engine/probes/FrequencyTruth.h"
#include "tests/engine/probes/LongMemoryDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using probe_test::expectTransfer;
using tarnel::FrequencyResult;
using tarnel::MeasurementConfig;

constexpr double pi = std::numbers::pi;

// Samples a fresh block-rendered processor handles for the settle time and one capture of n samples.
std::uint64_t oneCaptureSamples(const MeasurementConfig& config)
{
    const auto blocks = [&](double samples) {
        return static_cast<std::uint64_t>(std::ceil(samples / static_cast<double>(config.blockSize))) *
               config.blockSize;
    };
    return blocks(std::floor(config.sampleRate * config.settleSeconds)) + blocks(static_cast<double>(config.fftSize));
}

TEST(FrequencyLongResponseTest, FeedbackDelayLongerThanTheFftReadsItsTransferFunction)
{
    // 160 ms at 48 kHz, feedback 0.9, fully wet: echoes of 0.9^(k-1) at k x 7680 samples. The first 32768
    // samples hold only four of them, three quarters of the response's energy.
    probe_test::FeedbackDelayDevice device(7680, 0.9);
    const MeasurementConfig config; // the defaults: 32768 points at 48 kHz, -18 dBFS
    const FrequencyResult r = tarnel::measureFrequencyResponse(device, config, {});
    EXPECT_FALSE(r.responseCut);
    EXPECT_GT(r.responseSamples, config.fftSize);
    EXPECT_EQ(r.responseSamples % config.fftSize, 0u);
    expectTransfer(r.magnitude, r.phase, config, [&](double f) { return device.transfer(f, config.sampleRate); });
    // Bin 2633 (3856.93 Hz): the delay turns by 2633 x 15 / 64 turns, 7/64 past a whole number, so
    // |H| = 1 / |1 - 0.9 e^(-i 2 pi 7 / 64)|.
    const double theta = 2.0 * pi * 7.0 / 64.0;
    const double expected = -10.0 * std::log10(1.81 - 1.8 * std::cos(theta));
    ASSERT_EQ(r.magnitude[2633 - 14].first, 2633 * 48000.0 / 32768);
    EXPECT_NEAR(r.magnitude[2633 - 14].second, expected, 1e-8);
}

TEST(FrequencyLongResponseTest, ContinuedCaptureKeepsItsPlaceWithALatencyOfNoWholeBlocks)
{
    // Reports 100 samples of latency it does not have: the probe drops the first 100 output samples, so
    // the echoes arrive 100 samples early, H(f) e^(+i w 100). The excitation (100 + 32768 samples) is no
    // whole number of 256-sample blocks; the capture that goes on must neither lose nor repeat a sample.
    probe_test::FeedbackDelayDevice device(7680, 0.9, 0.0, 0, 100);
    const MeasurementConfig config;
    const FrequencyResult r = tarnel::measureFrequencyResponse(device, config, {});
    EXPECT_EQ(r.latencySamples, 100u);
    EXPECT_FALSE(r.responseCut);
    expectTransfer(r.magnitude, r.phase, config, [&](double f) {
        return device.transfer(f, config.sampleRate) * std::polar(1.0, 2.0 * pi * f * 100.0 / config.sampleRate);
    });
}

TEST(FrequencyLongResponseTest, WholeSignalRendererIsTakenAgainLonger)
{
    // A device that renders whole takes only (as a hardware insert) cannot be continued: the response is
    // taken again, 4, 16 and 64 times the 32768 samples; the 0.9 feedback falls silent within the last
    // (2097152 samples, 43.7 s), so a fourth take is not needed.
    probe_test::FeedbackDelayDevice inner(7680, 0.9);
    probe_test::WholeTakeDevice device(inner);
    const MeasurementConfig config;
    const FrequencyResult r = tarnel::measureFrequencyResponse(device, config, {});
    EXPECT_FALSE(r.responseCut);
    const std::vector<std::size_t> takes = {48000, 32768, 48000, 4 * 32768, 48000, 16 * 32768, 48000, 64 * 32768};
    EXPECT_EQ(device.takes, takes);
    expectTransfer(r.magnitude, r.phase, config, [&](double f) { return inner.transfer(f, config.sampleRate); });
}

TEST(FrequencyLongResponseTest, BuiltInReverbReadsItsTransferFunction)
{
    // The built-in reverb at 48 kHz: a 20 ms pre-delay (960 samples), six parallel combs 1 / (1 - c z^-D)
    // averaged, then two all-passes (z^-D - 0.5) / (1 - 0.5 z^-D); the comb lengths are the 44.1 kHz ones
    // scaled to the rate, their feedback 10^(-3 D / (fs RT60)) with RT60 1.2 s. Its tail is 34 dB down
    // at the end of the first 32768 samples.
    tarnel::Fixture device(tarnel::FixtureKind::Reverb);
    const MeasurementConfig config;
    const FrequencyResult r = tarnel::measureFrequencyResponse(device, config, {});
    EXPECT_FALSE(r.responseCut);
    const double fs = config.sampleRate;
    const auto scaled = [&](double base) { return static_cast<double>(std::llround(base * fs / 44100.0)); };
    expectTransfer(r.magnitude, r.phase, config, [&](double f) {
        const auto z = [&](double d) { return std::polar(1.0, -2.0 * pi * f * d / fs); };
        std::complex<double> combs = 0.0;
        for (double base : {1557.0, 1617.0, 1491.0, 1422.0, 1277.0, 1356.0}) {
            const double d = scaled(base);
            combs += 1.0 / (1.0 - std::pow(10.0, -3.0 * d / (fs * 1.2)) * z(d));
        }
        std::complex<double> h = z(960.0) * combs / 6.0;
        for (double base : {225.0, 556.0})
            h *= (z(scaled(base)) - 0.5) / (1.0 - 0.5 * z(scaled(base)));
        return h;
    }, 1.0);
}

TEST(FrequencyLongResponseTest, ResponseCutByTheBoundIsTheCapturedEchoesAndSaysSo)
{
    // 100 ms, feedback 0.99: still -52 dB after a minute. The capture stops after 88 stretches of 32768
    // samples (2883584 samples, the first whole number of stretches covering 60 s), which hold echoes 1 to
    // 600 (600 x 4800 = 2880000). The last stretch starts at 2850816; its first echo is number 594.
    probe_test::FeedbackDelayDevice device(4800, 0.99);
    const MeasurementConfig config;
    const FrequencyResult r = tarnel::measureFrequencyResponse(device, config, {});
    EXPECT_TRUE(r.responseCut);
    EXPECT_EQ(r.responseSamples, 2883584u);
    EXPECT_NEAR(r.cutLevelDb, 593.0 * 20.0 * std::log10(0.99), 1e-9);
    // The captured part: sum of 0.99^(k-1) z^-(kD) for k = 1 .. 600, a geometric sum.
    expectTransfer(r.magnitude, r.phase, config, [&](double f) {
        const std::complex<double> zd = std::polar(1.0, -2.0 * pi * f * 4800.0 / 48000.0);
        return zd * (1.0 - std::pow(0.99 * zd, 600)) / (1.0 - 0.99 * zd);
    }, 2.0);
}

TEST(FrequencyLongResponseTest, ShortResponsesAreTheTransformOfTheirFirstCapture)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, double>> taps;
        int extraStretches; // stretches of 32768 samples captured after the first
    };
    const Case cases[] = {
        {"ends in the first half", {{0, 0.5}, {37, -0.25}, {16000, 0.125}}, 0},
        {"ends in the second half", {{0, 0.5}, {3, 0.3}, {20000, -0.2}, {32767, 0.1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe_test::SparseFirDevice device(c.taps);
        const MeasurementConfig config;
        const FrequencyResult r = tarnel::measureFrequencyResponse(device, config, {});
        EXPECT_FALSE(r.responseCut);
        EXPECT_EQ(r.responseSamples, (1u + static_cast<unsigned>(c.extraStretches)) * config.fftSize);
        // Only a response still sounding in the second half of the capture costs more audio.
        EXPECT_EQ(device.processedSamples,
                  oneCaptureSamples(config) + static_cast<std::uint64_t>(c.extraStretches) * config.fftSize);
        expectTransfer(r.magnitude, r.phase, config, [&](double f) { return device.transfer(f, config.sampleRate); });

        // Bit for bit the transform of the response's first 32768 samples, as before any capture went on.
        const double a = std::pow(10.0, config.levelDbfs / 20.0);
        std::vector<double> response(config.fftSize, 0.0);
        for (const auto& [offset, gain] : c.taps)
            response[offset] = gain * a;
        const std::vector<std::complex<double>> spectrum = tarnel::realFft(response);
        for (const auto& [f, db] : r.magnitude) {
            const auto j = static_cast<std::size_t>(std::lround(f * 32768.0 / 48000.0));
            ASSERT_EQ(db, 20.0 * std::log10(std::max(std::hypot(spectrum[j].real(), spectrum[j].imag()) / a, 1e-15)));
        }
    }
}

TEST(FrequencyLongResponseTest, ResponseDyingAwayInTheFirstCaptureCostsNothingMore)
{
    // 10 ms at feedback 0.5: echo k is 0.5^(k-1), still 0.5^34 (-205 dB) at 16800 samples, in the second
    // half of the first capture, but halving every 480 samples: all after the first 32768 samples sums to
    // 2 x 0.5^68 (-407 dB) and cannot change a digit. Nothing more is captured.
    probe_test::NoisyEchoDevice device(480, 0.5, 0.0);
    const MeasurementConfig config;
    const FrequencyResult r = tarnel::measureFrequencyResponse(device, config, {});
    EXPECT_FALSE(r.responseCut);
    EXPECT_EQ(r.responseSamples, config.fftSize);
    EXPECT_EQ(device.processedSamples, oneCaptureSamples(config));
    expectTransfer(r.magnitude, r.phase, config, [&](double f) { return device.transfer(f, config.sampleRate); });
}

TEST(FrequencyLongResponseTest, EchoesSinkingIntoNoiseStopAtTheFloor)
{
    const MeasurementConfig config;
    const double a = std::pow(10.0, config.levelDbfs / 20.0);
    // Noise 140 dB below the impulse: the echoes (100 ms, feedback 0.5) reach it after about 24 echoes.
    probe_test::NoisyEchoDevice device(4800, 0.5, 1e-7 * a);
    const FrequencyResult r = tarnel::measureFrequencyResponse(device, config, {});
    EXPECT_FALSE(r.responseCut);
    EXPECT_GT(r.responseSamples, config.fftSize);
    EXPECT_LE(r.responseSamples, 8u * config.fftSize);
    // The folded noise (at most 1e-7 per sample over a few hundred thousand samples) moves no bin by more
    // than a thousandth of a dB; the first capture alone misses 0.5^6 of the echoes (up to 0.14 dB).
    const std::size_t n = config.fftSize;
    std::size_t k = 0;
    for (std::size_t j = 14; k < r.magnitude.size(); ++j, ++k) {
        const double f = static_cast<double>(j) * config.sampleRate / static_cast<double>(n);
        ASSERT_EQ(r.magnitude[k].first, f);
        EXPECT_NEAR(r.magnitude[k].second, 20.0 * std::log10(std::abs(device.transfer(f, config.sampleRate))), 1e-3);
    }

    // Noise alone after a one-sample response: the floor is there at once, and nothing more is captured.
    probe_test::NoisyEchoDevice plain(1, 0.0, 1e-5 * a);
    const FrequencyResult flat = tarnel::measureFrequencyResponse(plain, config, {});
    EXPECT_FALSE(flat.responseCut);
    EXPECT_EQ(flat.responseSamples, config.fftSize);
    EXPECT_EQ(plain.processedSamples, oneCaptureSamples(config));
}

} // namespace
