#include "engine/probes/HarmonicsProbe.h"

#include "engine/Fft.h"
#include "engine/Render.h"
#include "fixtures/Fixture.h"
#include "ProbeTestDevices.h"

#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

using kelvane_test::errorText;

namespace {

constexpr double pi = std::numbers::pi;

// Memoryless processor: y = shape(x); counts latency queries to show the probe never asks.
template <typename Shape>
class Memoryless : public tarnel::Processor {
public:
    explicit Memoryless(Shape function) : shape(function) {}
    Shape shape;
    int latencyQueries = 0;
    int prepares = 0;
    std::uint64_t latencySamples() override
    {
        ++latencyQueries;
        return 0;
    }
    void prepare(double, std::uint64_t) override { ++prepares; }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = shape(block[i]);
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

template <typename Shape>
Memoryless<Shape> memoryless(Shape shape)
{
    return Memoryless<Shape>(shape);
}

// Adds steady sines at fixed frequencies to its input, independent of the input.
class AddsTones : public tarnel::Processor {
public:
    struct Tone {
        double hz;
        double amplitude;
    };
    std::vector<Tone> tones;
    double rate = 48000.0;
    std::uint64_t position = 0;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double sampleRate, std::uint64_t) override
    {
        rate = sampleRate;
        position = 0;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i, ++position)
            for (const Tone& t : tones)
                block[i] += t.amplitude * std::sin(2.0 * pi * t.hz * static_cast<double>(position) / rate);
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// Fourier sine coefficient of order n of the odd periodic function tanh(drive A sin t) / drive,
// by the trapezoid rule over one period (exact to rounding for this smooth periodic integrand).
double tanhHarmonic(double drive, double amplitude, int order)
{
    const int points = 8192;
    double sum = 0.0;
    for (int i = 0; i < points; ++i) {
        const double t = 2.0 * pi * i / points;
        sum += std::tanh(drive * amplitude * std::sin(t)) / drive * std::sin(order * t);
    }
    return 2.0 * sum / points;
}

// Whether harmonic bin j's power is at least 100 times (20 dB) the median power of the bins within 8 of
// it that are not multiples of the tone's bin k: only then is it a harmonic rather than part of a spread.
bool standsOut(const std::vector<std::complex<double>>& x, std::size_t j, std::size_t k)
{
    std::vector<double> around;
    for (std::size_t i = j > 8 ? j - 8 : 1; i <= j + 8 && i < x.size() / 2; ++i)
        if (i % k != 0)
            around.push_back(std::norm(x[i]));
    std::sort(around.begin(), around.end());
    return around.empty() || std::norm(x[j]) >= 100.0 * around[around.size() / 2];
}

// The analysis worked out here: the bin-centred tone from rest (as the probe plays it), `lead` samples,
// then the next fftSize output samples transformed; every in-band bin in dBFS, THD (over the harmonics
// that stand out) and THD+N.
struct HandAnalysis {
    std::vector<std::pair<double, double>> spectrum;
    double thd = 0.0;
    double thdN = 0.0;
};

// The tone's sample at q whole quarter periods: 0, 1, 0, -1, exactly.
double quarterSine(std::size_t q)
{
    return q % 2 == 0 ? 0.0 : (q % 4 == 1 ? 1.0 : -1.0);
}

HandAnalysis analyseAfter(tarnel::Processor& device, const tarnel::MeasurementConfig& config, std::size_t lead)
{
    const double fs = config.sampleRate;
    const std::size_t n = config.fftSize;
    const auto k = static_cast<std::size_t>(std::llround(static_cast<double>(n) * config.toneHz / fs));
    const double step = 2.0 * pi * (static_cast<double>(k) * fs / static_cast<double>(n)) / fs;
    device.prepare(fs, config.blockSize);
    std::vector<double> tone(lead + n);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = (i * k % (n / 4) == 0 ? quarterSine(i * k / (n / 4)) : std::sin(static_cast<double>(i) * step)) *
                  tarnel::dbToGain(config.levelDbfs);
    const std::vector<double> out = tarnel::renderWhole(device, tone, config, {});
    const auto x = tarnel::realFft(std::vector<double>(out.begin() + static_cast<std::ptrdiff_t>(lead), out.end()));
    HandAnalysis result;
    const double fundamental = 2.0 * std::abs(x[k]) / static_cast<double>(n);
    double harmonics = 0.0, noise = 0.0;
    for (std::size_t j = 1; j < n / 2; ++j) {
        const double f = static_cast<double>(j) * fs / static_cast<double>(n);
        if (f < config.bandLowHz || f > config.bandHighHz)
            continue;
        const double a = 2.0 * std::abs(x[j]) / static_cast<double>(n);
        result.spectrum.emplace_back(f, 20.0 * std::log10(std::max(a, 1e-15)));
        if (j == k)
            continue;
        noise += a * a;
        if (j > k && j % k == 0 && standsOut(x, j, k))
            harmonics += a * a;
    }
    result.thd = std::sqrt(harmonics) / fundamental;
    result.thdN = std::sqrt(noise) / fundamental;
    return result;
}

} // namespace

TEST(HarmonicsProbeTest, UnityAtDefaultsShowsTheInputAndNoDistortion)
{
    auto unity = memoryless([](double x) { return x; });
    const tarnel::MeasurementConfig config; // 48000 Hz, -18 dBFS, 997 Hz, N 32768, band 20..20000
    const tarnel::HarmonicsResult r = tarnel::measureHarmonics(unity, config, {});

    EXPECT_EQ(r.toneHz, 681.0 * 48000.0 / 32768.0); // 997 Hz snapped to bin 681
    EXPECT_NEAR(r.toneHz, 997.559, 0.001);
    EXPECT_NEAR(r.fundamental, std::pow(10.0, -18.0 / 20.0), 1e-12);
    EXPECT_LT(r.thd, 1e-10);
    EXPECT_LT(r.thdN, 1e-10);
    // Multiples 2..20 of 997.56 Hz lie inside 20 kHz: 19 harmonic bins.
    EXPECT_EQ(r.harmonicCount, 19);
    // Bins 14 (20.5 Hz) .. 13653 (19999.5 Hz).
    ASSERT_EQ(r.spectrum.size(), 13653u - 14u + 1u);
    EXPECT_DOUBLE_EQ(r.spectrum.front().first, 14.0 * 48000.0 / 32768.0);
    EXPECT_DOUBLE_EQ(r.spectrum.back().first, 13653.0 * 48000.0 / 32768.0);
    for (const auto& [hz, db] : r.spectrum) {
        if (hz == r.toneHz)
            EXPECT_NEAR(db, -18.0, 1e-9);
        else
            EXPECT_LT(db, -180.0) << hz;
    }
    EXPECT_EQ(unity.latencyQueries, 0);
    EXPECT_EQ(unity.prepares, 1);
}

TEST(HarmonicsProbeTest, TanhSaturatorMatchesItsFourierSeries)
{
    const double drive = 3.0;
    auto saturator = memoryless([drive](double x) { return std::tanh(drive * x) / drive; });
    for (double level : {-18.0, -6.0, 0.0}) {
        tarnel::MeasurementConfig config;
        config.levelDbfs = level;
        config.fftSize = 8192;
        config.settleSeconds = 0.0;
        const tarnel::HarmonicsResult r = tarnel::measureHarmonics(saturator, config, {});
        const double a = std::pow(10.0, level / 20.0);

        // Bin 170 of 8192 at 48 kHz: 996.09 Hz; harmonics 2..20 stay inside 20 kHz.
        ASSERT_EQ(r.toneHz, 170.0 * 48000.0 / 8192.0);
        const double b1 = tanhHarmonic(drive, a, 1);
        double harmonics = 0.0;
        for (int order = 2; order <= 20; ++order)
            harmonics += std::pow(tanhHarmonic(drive, a, order), 2);
        const double thd = std::sqrt(harmonics) / b1;

        EXPECT_NEAR(r.fundamental, b1, 1e-9 * b1) << level;
        EXPECT_NEAR(r.thd, thd, 1e-6 * thd + 1e-12) << level;
        EXPECT_EQ(r.harmonicCount, 19);
        // Harmonics above Nyquist fold onto non-harmonic bins; they are far too weak to matter here.
        EXPECT_GE(r.thdN, r.thd);
        EXPECT_NEAR(r.thdN, r.thd, 1e-6 * thd + 1e-9) << level;
    }
}

TEST(HarmonicsProbeTest, OnlyInBandBinsCountAndBinsBelowTheToneAreNoise)
{
    // 256-point FFT at 48 kHz: bins are 187.5 Hz apart. Tone on bin 4 (750 Hz), band bins 2..8 inclusive.
    AddsTones adder;
    adder.tones = {{375.0, 0.01}, {1500.0, 0.02}, {1687.5, 0.5}, {3750.0, 0.3}};
    tarnel::MeasurementConfig config;
    config.fftSize = 256;
    config.toneHz = 750.0;
    config.levelDbfs = -6.0;
    config.bandLowHz = 375.0;
    config.bandHighHz = 1500.0;
    config.settleSeconds = 0.01;
    const tarnel::HarmonicsResult r = tarnel::measureHarmonics(adder, config, {});

    const double a = std::pow(10.0, -6.0 / 20.0);
    EXPECT_EQ(r.toneHz, 750.0);
    EXPECT_NEAR(r.fundamental, a, 1e-12);
    ASSERT_EQ(r.spectrum.size(), 7u);
    for (std::size_t i = 0; i < r.spectrum.size(); ++i)
        EXPECT_DOUBLE_EQ(r.spectrum[i].first, 187.5 * static_cast<double>(i + 2));
    EXPECT_NEAR(r.spectrum[0].second, -40.0, 1e-9);                        // 375 Hz, 0.01
    EXPECT_NEAR(r.spectrum[2].second, 20.0 * std::log10(a), 1e-9);         // the tone
    EXPECT_NEAR(r.spectrum[6].second, 20.0 * std::log10(0.02), 1e-9);      // 1500 Hz, 0.02
    EXPECT_EQ(r.harmonicCount, 1); // only bin 8 is a multiple of 4 inside the band
    EXPECT_NEAR(r.thd, 0.02 / a, 1e-9);
    EXPECT_NEAR(r.thdN, std::sqrt(0.01 * 0.01 + 0.02 * 0.02) / a, 1e-9);
}

TEST(HarmonicsProbeTest, HarmonicsAboveTheBandAreNotCounted)
{
    auto saturator = memoryless([](double x) { return std::tanh(3.0 * x) / 3.0; });
    tarnel::MeasurementConfig config;
    config.fftSize = 4096;
    config.settleSeconds = 0.0;
    config.bandHighHz = 1500.0;
    const tarnel::HarmonicsResult r = tarnel::measureHarmonics(saturator, config, {});
    EXPECT_EQ(r.harmonicCount, 0);
    EXPECT_EQ(r.thd, 0.0);
    EXPECT_GT(r.fundamental, 0.1);
}

TEST(HarmonicsProbeTest, ToneSnapsToTheNearestBinWithHalvesAwayFromZero)
{
    auto unity = memoryless([](double x) { return x; });
    tarnel::MeasurementConfig config;
    config.fftSize = 256;
    config.settleSeconds = 0.0;
    config.toneHz = 10.5 * 48000.0 / 256.0; // exactly between bins 10 and 11
    EXPECT_EQ(tarnel::measureHarmonics(unity, config, {}).toneHz, 11.0 * 187.5);
    config.toneHz = 10.49 * 187.5;
    EXPECT_EQ(tarnel::measureHarmonics(unity, config, {}).toneHz, 10.0 * 187.5);
    // The band limits are included.
    config.toneHz = 2062.5;
    config.bandLowHz = 2062.5;
    config.bandHighHz = 2062.5 + 1e-9;
    EXPECT_NO_THROW(tarnel::measureHarmonics(unity, config, {}));
}

TEST(HarmonicsProbeTest, FailuresCarryTheirTexts)
{
    auto unity = memoryless([](double x) { return x; });
    auto mute = memoryless([](double) { return 0.0; });
    struct Case {
        const char* what;
        tarnel::MeasurementConfig config;
        bool muted;
        std::string text;
    };
    auto with = [](auto change) {
        tarnel::MeasurementConfig c;
        c.fftSize = 256;
        c.settleSeconds = 0.0;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"fft size not a power of two", with([](auto& c) { c.fftSize = 3000; }), false,
         "Invalid measurement configuration"},
        {"rounds to bin 0", with([](auto& c) { c.toneHz = 90.0; }), false, "Tone outside FFT range"},
        {"rounds to bin N/2", with([](auto& c) { c.toneHz = 23950.0; }), false, "Tone outside FFT range"},
        {"below the band", with([](auto& c) { c.toneHz = 1000.0; c.bandLowHz = 1000.0; }), false,
         "Tone outside measurement bandwidth"}, // played at 937.5 Hz
        {"above the band", with([](auto& c) { c.toneHz = 1000.0; c.bandHighHz = 900.0; }), false,
         "Tone outside measurement bandwidth"},
        {"muted output", with([](auto&) {}), true, "No measurable fundamental"},
    };
    for (const Case& c : cases) {
        tarnel::Processor& p = c.muted ? static_cast<tarnel::Processor&>(mute) : unity;
        EXPECT_EQ(errorText([&] { tarnel::measureHarmonics(p, c.config, {}); }), c.text) << c.what;
    }
    // Kinds: configuration and tone problems are invalid arguments, a missing fundamental a run-time error.
    EXPECT_THROW(tarnel::measureHarmonics(unity, with([](auto& c) { c.toneHz = 90.0; }), {}), std::invalid_argument);
    EXPECT_THROW(tarnel::measureHarmonics(mute, with([](auto&) {}), {}), std::runtime_error);
    EXPECT_EQ(errorText([&] { tarnel::measureHarmonics(unity, with([](auto&) {}), [] { return true; }); }),
              "Measurement cancelled");
}

TEST(HarmonicsProbeTest, DevicesThatSettleWithinTheLeadInKeepTheirResultExactly)
{
    // Every bin, THD and THD+N exactly as one second of tone from rest and one transform give them.
    struct Case {
        const char* name;
        tarnel::FixtureKind kind;
    };
    const Case cases[] = {{"unity", tarnel::FixtureKind::Unity},
                          {"low-pass", tarnel::FixtureKind::Lowpass},
                          {"saturator", tarnel::FixtureKind::Saturator},
                          {"compressor", tarnel::FixtureKind::Compressor}};
    for (const Case& c : cases)
        for (double level : {-18.0, 0.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(level) + " dBFS");
            tarnel::Fixture device(c.kind);
            tarnel::MeasurementConfig config;
            config.levelDbfs = level;
            const tarnel::HarmonicsResult r = tarnel::measureHarmonics(device, config, {});
            EXPECT_TRUE(r.settled);
            EXPECT_EQ(r.leadSeconds, 1.0);
            const HandAnalysis expected = analyseAfter(device, config, 48000);
            EXPECT_EQ(r.thd, expected.thd);
            EXPECT_EQ(r.thdN, expected.thdN);
            ASSERT_EQ(r.spectrum.size(), expected.spectrum.size());
            for (std::size_t i = 0; i < r.spectrum.size(); ++i)
                ASSERT_EQ(r.spectrum[i], expected.spectrum[i]) << i;
        }
}

TEST(HarmonicsProbeTest, ALinearReverbIsMeasuredAfterItsBuildUp)
{
    // The built-in reverb (RT60 1.2 s) is linear: once settled, all that stands beside the tone is the
    // rounding of the arithmetic, THD+N about 3e-12. One second after the tone starts its build-up still
    // stands 60 dB above that (THD+N 7e-4). Its settled value, worked out here from 6 s of tone from rest,
    // must be met within 10 %.
    for (double level : {-18.0, -6.0}) {
        SCOPED_TRACE(level);
        tarnel::Fixture reverb(tarnel::FixtureKind::Reverb);
        tarnel::MeasurementConfig config;
        config.levelDbfs = level;
        const tarnel::HarmonicsResult r = tarnel::measureHarmonics(reverb, config, {});
        const double settledThdN = analyseAfter(reverb, config, 6 * 48000).thdN;
        ASSERT_LT(settledThdN, 1e-10);
        EXPECT_NEAR(r.thdN, settledThdN, 0.1 * settledThdN);
        EXPECT_TRUE(r.settled);
        // Whole steps of 32768 samples beyond the one-second lead-in.
        EXPECT_GT(r.leadSeconds, 1.0);
        const double steps = (r.leadSeconds - 1.0) * 48000.0 / 32768.0;
        EXPECT_NEAR(steps, std::round(steps), 1e-9);
    }
}

TEST(HarmonicsProbeTest, ADeviceStillChangingAtTheCapIsSaidToBeUnsettled)
{
    // A tremolo of 0.5 Hz moves the level of its spread from window to window: after the longest
    // lead-in (one second and eight steps of 32768 samples) it still has not settled. At 5 Hz it repeats
    // within each window, but not wholly: the 0.41 period left over moves the mean gain, and with it the
    // tone's own bin, by up to 4.3 % (0.5 x (1 - cos(0.82 pi)) / (2 pi x 3.41)) from window to window, up to
    // a factor 1.19 in power between two windows. The ratios refer to that bin, so it must hold as the
    // spread does (within a factor 1.1): the first windows differ by more, later ones agree.
    probe_test::TremoloDevice slow(0.5);
    const tarnel::HarmonicsResult r = tarnel::measureHarmonics(slow, tarnel::MeasurementConfig{}, {});
    EXPECT_FALSE(r.settled);
    EXPECT_NEAR(r.leadSeconds, 1.0 + 8.0 * 32768.0 / 48000.0, 1e-9);
    probe_test::TremoloDevice fast(5.0);
    const tarnel::HarmonicsResult q = tarnel::measureHarmonics(fast, tarnel::MeasurementConfig{}, {});
    EXPECT_TRUE(q.settled);
    EXPECT_GT(q.leadSeconds, 1.0);
    // Sidebands of depth / 2 each at 998 +- 5 Hz: THD+N = sqrt(2) x 0.25, less what the window's 3.4
    // periods leave of the modulation in the tone's own bin.
    EXPECT_NEAR(q.thdN, std::sqrt(2.0) * 0.25, 0.03);
}

TEST(HarmonicsProbeTest, AMovingGainIsNoDistortion)
{
    // A tremolo is linear: its output holds no harmonic of the tone, only the tone times a moving gain. In
    // the unwindowed transform that spreads smoothly over every bin, the harmonics' bins no higher than
    // their neighbours, so no harmonic enters THD (it stays at its floor, 0) and none is marked. THD+N
    // keeps the spread; from 0.05 to 1 Hz it changes from window to window up to the cap and is said to
    // be unsettled (at 0.1 and 0.3 Hz its level holds between two windows by chance, never between
    // three), at 5 Hz the gain repeats 3.4 times within each window and the response is steady.
    struct Case {
        double rateHz;
        bool settles;
    };
    const Case cases[] = {{0.05, false}, {0.1, false}, {0.3, false}, {0.5, false}, {1.0, false}, {5.0, true}};
    for (const Case& c : cases)
        for (double level : {-18.0, -6.0}) {
            SCOPED_TRACE(std::to_string(c.rateHz) + " Hz at " + std::to_string(level) + " dBFS");
            probe_test::TremoloDevice tremolo(c.rateHz);
            tarnel::MeasurementConfig config;
            config.levelDbfs = level;
            const tarnel::HarmonicsResult r = tarnel::measureHarmonics(tremolo, config, {});
            EXPECT_EQ(r.thd, 0.0);
            EXPECT_TRUE(r.harmonicOrders.empty());
            EXPECT_EQ(r.harmonicCount, 19); // looked at, none counted
            EXPECT_GT(r.thdN, 0.01);
            EXPECT_EQ(r.settled, c.settles);
        }
}

TEST(HarmonicsProbeTest, ASaturatorsHarmonicsCountAndItsMissingOnesDoNot)
{
    // tanh(3x) / 3 is odd: its even harmonics are zero, its odd ones fall from -39 dB (H3) to -224 dB
    // (H13) re the fundamental at -18 dBFS, from -18 dB to -145 dB (H19) at -6 dBFS (Fourier
    // coefficients by the trapezoid rule). Every odd harmonic above -240 dB stands out of the rounding
    // noise beside it and counts; no even one does.
    const double drive = 3.0;
    auto saturator = memoryless([drive](double x) { return std::tanh(drive * x) / drive; });
    for (double level : {-18.0, -6.0}) {
        SCOPED_TRACE(level);
        tarnel::MeasurementConfig config;
        config.levelDbfs = level;
        config.fftSize = 8192;
        config.settleSeconds = 0.0;
        const tarnel::HarmonicsResult r = tarnel::measureHarmonics(saturator, config, {});
        const double a = std::pow(10.0, level / 20.0);
        const double b1 = tanhHarmonic(drive, a, 1);
        for (int order = 2; order <= 20; ++order) {
            const bool counted = std::find(r.harmonicOrders.begin(), r.harmonicOrders.end(), order) !=
                                 r.harmonicOrders.end();
            if (order % 2 == 0) {
                EXPECT_FALSE(counted) << order;
            } else if (20.0 * std::log10(std::fabs(tanhHarmonic(drive, a, order)) / b1) > -240.0) {
                EXPECT_TRUE(counted) << order;
            }
        }
    }
}

TEST(HarmonicsProbeTest, ABuildUpBelowWhatThePageShowsIsSettled)
{
    // A build-up that halves every step (6 dB per 32768 samples) on bin 1000, beside a tone on bin 681
    // played at -18 dBFS through a unity path. At the cap (one second and eight steps) its remaining
    // change between the last two windows is set by hand (buildUpStart): 20 dB under the last digit the
    // page prints of THD+N (1e-7 of the fundamental), and -178 dBFS, under the plot's floor: nothing the
    // page reports can move, so the response is settled. 20 dB above that digit THD+N still moves.
    struct Case {
        double changeDb; // re the fundamental, between the last two windows
        bool settled;
    };
    const Case cases[] = {{-160.0, true}, {-120.0, false}};
    const std::size_t step = 32768;
    const std::size_t lastStart = 48000 + 7 * step; // the earlier of the last two windows
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changeDb);
        tarnel::MeasurementConfig config; // 48 kHz, -18 dBFS, 997 Hz on bin 681, 32768 points, 1 s
        const double fundamental = std::pow(10.0, -18.0 / 20.0);
        const double level = 2.0 * fundamental * std::pow(10.0, c.changeDb / 20.0); // change = level / 2
        probe_test::BuildUpDevice device(probe_test::buildUpStart(level, 0.5, step, lastStart, 32768), 0.5, step,
                                         1000, 32768);
        const tarnel::HarmonicsResult r = tarnel::measureHarmonics(device, config, {});
        EXPECT_EQ(r.settled, c.settled);
        EXPECT_NEAR(r.leadSeconds, 1.0 + 8.0 * 32768.0 / 48000.0, 1e-9);
        // The window kept is the last: the component reads half the level set for the one before, which is
        // the change (its leakage into the other bins adds 2 % of its power).
        EXPECT_NEAR(20.0 * std::log10(r.thdN), c.changeDb, 0.3);
    }
}

TEST(HarmonicsProbeTest, NoiseHoldsItsLevelAndIsSettledAtOnce)
{
    // Noise never repeats from window to window, but its power beside the tone holds: the response is
    // settled after the probe's own lead-in, and THD+N reads the noise. Uniform noise of width a has
    // variance a^2 / 12; over the in-band bins (13652 of them, each 4 sigma^2 / N on average) THD+N is
    // sqrt(13652 x 4 (a^2 / 12) / 32768) / fundamental.
    const double a = 1e-4;
    probe_test::NoisyDevice noisy(a);
    const tarnel::HarmonicsResult r = tarnel::measureHarmonics(noisy, tarnel::MeasurementConfig{}, {});
    EXPECT_TRUE(r.settled);
    EXPECT_EQ(r.leadSeconds, 1.0);
    const double expected = std::sqrt(13652.0 * 4.0 * (a * a / 12.0) / 32768.0) / std::pow(10.0, -18.0 / 20.0);
    EXPECT_NEAR(r.thdN, expected, 0.05 * expected);
    EXPECT_EQ(r.thd, 0.0);
}
