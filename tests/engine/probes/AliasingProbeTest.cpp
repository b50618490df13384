#include "engine/probes/AliasingProbe.h"

#include "engine/Fft.h"
#include "engine/Render.h"

#include "fixtures/Fixture.h"
#include "ProbeTestDevices.h"

#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <functional>
#include <memory>

using tarnel::AliasingResult;
using tarnel::MeasurementConfig;
using tarnel::SpectrumMarker;
using kelvane_test::expectThrowText;

namespace {

constexpr double pi = std::numbers::pi;

// The index of a cell of the 360 x 360 sweep grid.
std::size_t cell(int row, int column)
{
    return static_cast<std::size_t>(row * 360 + column);
}

// y = x + a2 x^2 + a3 x^3 + a5 x^5, memoryless.
class Polynomial : public tarnel::Processor {
public:
    Polynomial(double square, double cube, double fifth) : a2(square), a3(cube), a5(fifth) {}
    double a2, a3, a5;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            const double x = block[i];
            block[i] = x + a2 * x * x + a3 * x * x * x + a5 * x * x * x * x * x;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// Where harmonic order n of f lands after sampling at fs.
double foldedHz(double f, int n, double fs)
{
    double r = std::fmod(n * f, fs);
    return r > fs / 2.0 ? fs - r : r;
}

// Sine-series coefficient of order n of g(A sin t), by numerical integration over one period.
template <class G>
double sineCoefficient(G g, double amplitude, int n)
{
    const int m = 8192;
    double sum = 0.0;
    for (int i = 0; i < m; ++i) {
        const double t = 2.0 * pi * i / m;
        sum += g(amplitude * std::sin(t)) * std::sin(n * t);
    }
    return 2.0 * sum / m;
}

const SpectrumMarker* findMarker(const std::vector<SpectrumMarker>& markers, const std::string& label)
{
    for (const SpectrumMarker& m : markers)
        if (m.label == label)
            return &m;
    return nullptr;
}

// A delay line with feedback: y[n] = x[n] + echo x[n - delay] + feedback y[n - delay]. Linear, with a
// memory as long as its echoes last.
class EchoDevice : public tarnel::Processor {
public:
    EchoDevice(double delay, double echoGain, double feedbackGain)
        : delaySeconds(delay), echo(echoGain), feedback(feedbackGain) {}
    double delaySeconds, echo, feedback;
    std::vector<double> input, output;
    std::size_t position = 0;
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double sampleRate, std::uint64_t) override
    {
        const std::size_t length = static_cast<std::size_t>(delaySeconds * sampleRate);
        input.assign(length, 0.0);
        output.assign(length, 0.0);
        position = 0;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            const double y = block[i] + echo * input[position] + feedback * output[position];
            input[position] = block[i];
            output[position] = y;
            position = (position + 1) % input.size();
            block[i] = y;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// The tone analysis of a device that settles at once, worked out here: the tone from a fresh start for
// the lead-in (latency plus the settle time, at most 0.3 s) and one transform length, the last 32768
// output samples transformed, each bin in dB re the tone bin k.
std::vector<double> toneLevelsAfterShortLeadIn(tarnel::Processor& device, const MeasurementConfig& config, std::size_t k)
{
    const double fs = config.sampleRate;
    const double hz = static_cast<double>(k) * fs / 32768.0;
    device.prepare(fs, config.blockSize);
    const std::size_t lead = device.latencySamples() + static_cast<std::size_t>(std::min(config.settleSeconds, 0.3) * fs);
    std::vector<double> tone(lead + 32768);
    for (std::size_t j = 0; j < tone.size(); ++j)
        tone[j] = (j * k % 8192 == 0 ? (j * k / 8192 % 2 == 0 ? 0.0 : (j * k / 8192 % 4 == 1 ? 1.0 : -1.0))
                                     : std::sin(static_cast<double>(j) * 2.0 * pi * hz / fs)) *
                  std::pow(10.0, config.levelDbfs / 20.0);
    const std::vector<double> out = tarnel::renderWhole(device, tone, config, {});
    const auto x = tarnel::realFft(std::vector<double>(out.begin() + static_cast<std::ptrdiff_t>(lead), out.end()));
    std::vector<double> levels(16384, -300.0);
    for (std::size_t j = 1; j < 16384; ++j)
        levels[j] = 20.0 * std::log10(std::max(std::abs(x[j]) / std::abs(x[k]), 1e-15));
    return levels;
}

MeasurementConfig quickConfig()
{
    MeasurementConfig config;
    config.settleSeconds = 0.1;
    return config;
}

} // namespace

TEST(AliasingProbeTest, UnityShowsTheSweepAndNoAliasing)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    const AliasingResult r = tarnel::measureAliasing(unity, quickConfig(), {});
    const tarnel::SpectrogramGrid& g = r.sweep;
    ASSERT_EQ(g.columns, 360);
    ASSERT_EQ(g.rows, 360);
    EXPECT_EQ(g.xMin, 20.0);
    EXPECT_EQ(g.xMax, 24000.0);
    EXPECT_EQ(g.yMin, 0.0);
    EXPECT_EQ(g.yMax, 24000.0);
    ASSERT_EQ(g.levels.size(), 129600u);
    ASSERT_EQ(g.cellClass.size(), 129600u);
    EXPECT_GT(g.serial, 0);

    // One bright line: in each column the strongest row is the sweep's own frequency at the frame centre,
    // never a mirror cell. Hop (192000 - 2048) / 359 = 529 samples.
    float top = -1000.0f;
    int mirrorCells = 0;
    for (int c = 0; c < 360; ++c) {
        int best = 0;
        for (int row = 0; row < 360; ++row) {
            top = std::max(top, g.levels[cell(row, c)]);
            if (g.levels[cell(row, c)] > g.levels[cell(best, c)])
                best = row;
            mirrorCells += g.cellClass[cell(row, c)];
        }
        const double s = 20.0 + (23980.0 / 4.0) * (c * 529.0 + 1024.0) / 48000.0;
        if (c > 0 && c < 359) {
            EXPECT_NEAR(best, std::floor(s / (24000.0 / 360.0)), 1.0) << c;
        }
        EXPECT_EQ(g.cellClass[cell(best, c)], 0) << c;
    }
    EXPECT_EQ(top, 0.0f);
    EXPECT_GT(mirrorCells, 0);

    EXPECT_TRUE(r.sweepMarkers.empty());
    EXPECT_TRUE(r.toneMarkers.empty());
    EXPECT_EQ(r.aliasTotalDb, -300.0);
    EXPECT_EQ(r.worstAliasDb, -300.0);
    EXPECT_EQ(r.worstAliasOrder, 0);
    EXPECT_EQ(r.sweepSeconds, 4.0);

    // 997 Hz is played on bin 681 of 32768.
    EXPECT_DOUBLE_EQ(r.toneHz, 681.0 * 48000.0 / 32768.0);
    ASSERT_EQ(r.toneSpectrum.size(), 16383u - 13u);
    EXPECT_DOUBLE_EQ(r.toneSpectrum.front().first, 14.0 * 48000.0 / 32768.0);
    EXPECT_DOUBLE_EQ(r.toneSpectrum.back().first, 16383.0 * 48000.0 / 32768.0);
    EXPECT_NEAR(r.toneSpectrum[681 - 14].second, 0.0, 1e-9);
}

TEST(AliasingProbeTest, MirrorCellsSitWhereFoldedHarmonicsLand)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    const AliasingResult r = tarnel::measureAliasing(unity, quickConfig(), {});
    const double rowHz = 24000.0 / 360.0;
    for (int c : {200, 250, 300, 350}) {
        const double s = 20.0 + (23980.0 / 4.0) * (c * 529.0 + 1024.0) / 48000.0;
        // Second harmonic above Nyquist folds to fs - 2s; third to |3s - fs| (or fs - that).
        for (int n : {2, 3}) {
            if (n * s <= 24000.0)
                continue;
            const double f = foldedHz(s, n, 48000.0);
            const int row = static_cast<int>(f / rowHz);
            bool nearUnfolded = false;
            for (int j = 1; j * s <= 24000.0; ++j)
                nearUnfolded = nearUnfolded || std::fabs(j * s - f) < 400.0;
            if (!nearUnfolded) {
                EXPECT_EQ(r.sweep.cellClass[cell(row, c)], 1) << c << " order " << n;
            }
        }
    }
}

TEST(AliasingProbeTest, SaturatorFoldsHarmonicsWhereFoldingPredicts)
{
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator); // tanh(3x) / 3
    MeasurementConfig config = quickConfig();
    config.toneHz = 5000.0;
    config.levelDbfs = -6.0;
    const AliasingResult r = tarnel::measureAliasing(saturator, config, {});
    const double fs = 48000.0;
    const double amplitude = std::pow(10.0, -6.0 / 20.0);
    const double f = 3413.0 * fs / 32768.0;
    EXPECT_DOUBLE_EQ(r.toneHz, f);

    auto curve = [](double x) { return std::tanh(3.0 * x) / 3.0; };
    const double b1 = sineCoefficient(curve, amplitude, 1);
    auto expectedDb = [&](int n) { return 20.0 * std::log10(std::fabs(sineCoefficient(curve, amplitude, n)) / b1); };

    // The third harmonic stays below Nyquist; from the fifth on the odd harmonics fold back.
    const SpectrumMarker* h3 = findMarker(r.toneMarkers, "H3");
    ASSERT_NE(h3, nullptr);
    EXPECT_FALSE(h3->aliased);
    EXPECT_NEAR(h3->x, 3.0 * f, 1e-9);
    EXPECT_NEAR(h3->y, expectedDb(3), 0.05);

    double aliasPower = 0.0;
    int mirrors = 0;
    for (int n = 5; n <= 60; n += 2) {
        const double level = expectedDb(n);
        if (level <= -139.0)
            break;
        aliasPower += std::pow(10.0, level / 10.0);
        const SpectrumMarker* m = findMarker(r.toneMarkers, std::to_string(n) + "\xC3\x97");
        if (level < -124.0)
            continue;
        ASSERT_NE(m, nullptr) << n;
        ++mirrors;
        EXPECT_TRUE(m->aliased);
        EXPECT_NEAR(m->x, foldedHz(f, n, fs), 1e-6) << n;
        EXPECT_NEAR(m->y, level, 0.05) << n;
    }
    EXPECT_GE(mirrors, 4);
    EXPECT_EQ(r.worstAliasOrder, 5);
    EXPECT_NEAR(r.worstAliasHz, foldedHz(f, 5, fs), 1e-6);
    EXPECT_NEAR(r.worstAliasHz, 23002.44, 0.01);
    EXPECT_NEAR(r.worstAliasDb, expectedDb(5), 0.05);
    EXPECT_NEAR(r.aliasTotalDb, 10.0 * std::log10(aliasPower), 0.05);
    // An odd curve has no even harmonics.
    EXPECT_EQ(findMarker(r.toneMarkers, "H2"), nullptr);
    EXPECT_EQ(findMarker(r.toneMarkers, "6\xC3\x97"), nullptr);
    // Harmonic markers first, then mirror markers by level.
    bool seenMirror = false;
    double lastMirror = 1e9;
    for (const SpectrumMarker& m : r.toneMarkers) {
        if (m.aliased) {
            seenMirror = true;
            EXPECT_LE(m.y, lastMirror);
            lastMirror = m.y;
        } else {
            EXPECT_FALSE(seenMirror);
        }
    }

    // The sweep shows the odd harmonic lines and their mirrors, strongest first.
    ASSERT_EQ(r.sweepMarkers.size(), 6u);
    const char* labels[] = {"H3", "H5", "H7", "3\xC3\x97", "5\xC3\x97", "7\xC3\x97"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const SpectrumMarker& m = r.sweepMarkers[static_cast<std::size_t>(i)];
        EXPECT_EQ(m.label, labels[i]);
        const int n = 3 + 2 * (i % 3);
        if (i < 3) {
            EXPECT_FALSE(m.aliased);
            EXPECT_DOUBLE_EQ(m.x, 0.8 * 24000.0 / n);
            EXPECT_DOUBLE_EQ(m.y, 0.8 * 24000.0);
        } else {
            EXPECT_TRUE(m.aliased);
            EXPECT_DOUBLE_EQ(m.x, (48000.0 - 0.17 * 24000.0) / n);
            EXPECT_DOUBLE_EQ(m.y, 0.17 * 24000.0);
        }
    }

    // Every strong cell off the sweep and its unfolded harmonics is a cell where a mirror was expected.
    // The zone kept clear around harmonic j grows with the sweep's travel within one frame (256 Hz per
    // order), at least 12 bins; a row is added for the cell height.
    const tarnel::SpectrogramGrid& g = r.sweep;
    const double rowHz = 24000.0 / 360.0;
    auto clearance = [&](int j) { return rowHz * 1.5 + std::max(12.0 * 48000.0 / 2048.0, 256.0 * j); };
    int strongMirrorCells = 0;
    for (int c = 1; c < 359; ++c) {
        const double s = 20.0 + (23980.0 / 4.0) * (c * 529.0 + 1024.0) / 48000.0;
        for (int row = 0; row < 360; ++row) {
            if (g.levels[cell(row, c)] < -50.0f)
                continue;
            bool nearHarmonic = false;
            for (int j = 1; j * s <= 24000.0 + rowHz; ++j)
                nearHarmonic = nearHarmonic || std::fabs(row * rowHz + rowHz / 2 - j * s) < clearance(j);
            if (nearHarmonic)
                continue;
            EXPECT_EQ(g.cellClass[cell(row, c)], 1) << "column " << c << " row " << row;
            ++strongMirrorCells;
        }
    }
    EXPECT_GT(strongMirrorCells, 100);
}

TEST(AliasingProbeTest, OrdersLandingOnOneBinCountOnce)
{
    // A tone on bin 12288 (18000 Hz): H2 folds to bin 8192 (12000 Hz); H3 and H5 both fold to bin 4096
    // (6000 Hz), where their sine coefficients add with opposite signs.
    const double a2 = 0.1, a3 = 0.1, a5 = 0.1;
    Polynomial device(a2, a3, a5);
    MeasurementConfig config = quickConfig();
    config.toneHz = 18000.0;
    config.levelDbfs = -6.0;
    const AliasingResult r = tarnel::measureAliasing(device, config, {});
    EXPECT_DOUBLE_EQ(r.toneHz, 18000.0);

    const double a = std::pow(10.0, -6.0 / 20.0);
    const double c1 = a + 3.0 * a3 * a * a * a / 4.0 + 10.0 * a5 * std::pow(a, 5) / 16.0;
    const double c2 = a2 * a * a / 2.0;
    const double c3 = -a3 * a * a * a / 4.0 - 5.0 * a5 * std::pow(a, 5) / 16.0;
    const double c5 = a5 * std::pow(a, 5) / 16.0;
    const double level2 = 20.0 * std::log10(c2 / c1);
    const double level35 = 20.0 * std::log10(std::fabs(c3 - c5) / c1);

    std::vector<const SpectrumMarker*> mirrors;
    for (const SpectrumMarker& m : r.toneMarkers)
        if (m.aliased)
            mirrors.push_back(&m);
    ASSERT_EQ(mirrors.size(), 2u);
    EXPECT_EQ(mirrors[0]->label, "2\xC3\x97");
    EXPECT_NEAR(mirrors[0]->x, 12000.0, 1e-9);
    EXPECT_NEAR(mirrors[0]->y, level2, 1e-6);
    EXPECT_EQ(mirrors[1]->label, "3\xC3\x97");
    EXPECT_NEAR(mirrors[1]->x, 6000.0, 1e-9);
    EXPECT_NEAR(mirrors[1]->y, level35, 1e-6);
    EXPECT_EQ(r.worstAliasOrder, 2);
    EXPECT_NEAR(r.worstAliasDb, level2, 1e-6);
    EXPECT_NEAR(r.aliasTotalDb, 10.0 * std::log10(std::pow(10.0, level2 / 10.0) + std::pow(10.0, level35 / 10.0)),
                1e-6);
}

TEST(AliasingProbeTest, ToneNearNyquistIsPulledDown)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    MeasurementConfig config = quickConfig();
    config.toneHz = 23500.0;
    const AliasingResult r = tarnel::measureAliasing(unity, config, {});
    EXPECT_DOUBLE_EQ(r.toneHz, 15565.0 * 48000.0 / 32768.0); // the bin nearest 22800 Hz
}

TEST(AliasingProbeTest, FrameLengthPerSampleRate)
{
    const std::pair<double, std::size_t> cases[] = {{8000, 2048},  {44100, 2048},  {48000, 2048},
                                                    {48001, 4096}, {96000, 4096},  {96001, 8192},
                                                    {192000, 8192}, {192001, 16384}, {384000, 16384}};
    for (const auto& [rate, length] : cases)
        EXPECT_EQ(tarnel::aliasingFrameLength(rate), length) << rate;
}

TEST(AliasingProbeTest, SerialNumbersAreProcessWideAndUnique)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    const std::int32_t first = tarnel::measureAliasing(unity, quickConfig(), {}).sweep.serial;
    const std::int32_t second = tarnel::measureAliasing(unity, quickConfig(), {}).sweep.serial;
    EXPECT_EQ(second, first + 1);

    std::vector<std::vector<std::int32_t>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& list : drawn)
        threads.emplace_back([&list] {
            for (int i = 0; i < 2000; ++i)
                list.push_back(tarnel::nextSpectrogramSerial());
        });
    for (auto& t : threads)
        t.join();
    std::set<std::int32_t> unique;
    for (const auto& list : drawn)
        unique.insert(list.begin(), list.end());
    EXPECT_EQ(unique.size(), 8000u);
    EXPECT_EQ(*unique.begin(), second + 1);
    EXPECT_EQ(*unique.rbegin(), second + 8000);
}

TEST(AliasingProbeTest, StrongestThree)
{
    const auto top = tarnel::strongestThree({{2, -50.0}, {3, -20.0}, {4, -80.0}, {5, -30.0}});
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].first, 3);
    EXPECT_EQ(top[1].first, 5);
    EXPECT_EQ(top[2].first, 2);
    EXPECT_EQ(tarnel::strongestThree({{7, -1.0}}).size(), 1u);
    EXPECT_TRUE(tarnel::strongestThree({}).empty());
}

TEST(AliasingProbeTest, Failures)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    MeasurementConfig badTone = quickConfig();
    badTone.toneHz = 24000.0;
    expectThrowText([&] { tarnel::measureAliasing(unity, badTone, {}); }, "Invalid measurement configuration");

    probe_test::FirDevice farLatency = probe_test::FirDevice::delay(0, 480001);
    expectThrowText([&] { tarnel::measureAliasing(farLatency, quickConfig(), {}); },
                    "Reported latency exceeds ten seconds");

    // A latency that grows out of range at the tone's preparation is refused as well, before anything
    // of that length is allocated.
    probe_test::ScriptedLatencyDevice grows({0, 480001});
    expectThrowText([&] { tarnel::measureAliasing(grows, quickConfig(), {}); }, "Reported latency exceeds ten seconds");
    probe_test::ScriptedLatencyDevice huge({0, 4000000000ull});
    expectThrowText([&] { tarnel::measureAliasing(huge, quickConfig(), {}); }, "Reported latency exceeds ten seconds");

    // Rendering the sweep checks the cancel 751 times (once, then per block); the spectrogram has its own text.
    int calls = 0;
    expectThrowText([&] { tarnel::measureAliasing(unity, quickConfig(), [&] { return ++calls > 751; }); },
                    "Cancelled");
    calls = 0;
    expectThrowText([&] { tarnel::measureAliasing(unity, quickConfig(), [&] { return ++calls > 5; }); },
                    "Measurement cancelled");

    probe_test::SilentDevice silent;
    expectThrowText([&] { tarnel::measureAliasing(silent, quickConfig(), {}); }, "No measurable fundamental");
}

TEST(AliasingProbeTest, LinearDevicesWithLongMemoriesShowNoAliasingAtAnyLevel)
{
    // A linear device folds nothing; what the tone meets while the device still builds up is no aliasing.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<tarnel::Processor>()> make;
    };
    const Case cases[] = {
        {"built-in reverb", [] { return std::make_unique<tarnel::Fixture>(tarnel::FixtureKind::Reverb); }},
        {"single echo after 1 s", [] { return std::make_unique<EchoDevice>(1.0, 0.5, 0.0); }},
        {"echoes every 0.25 s, feedback 0.3", [] { return std::make_unique<EchoDevice>(0.25, 0.0, 0.3); }},
    };
    for (const Case& c : cases)
        for (double level : {-40.0, -18.0, -6.0, 0.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(level) + " dBFS");
            const std::unique_ptr<tarnel::Processor> device = c.make();
            MeasurementConfig config;
            config.levelDbfs = level;
            const AliasingResult r = tarnel::measureAliasing(*device, config, {});
            EXPECT_TRUE(r.toneSettled);
            EXPECT_LE(r.aliasTotalDb, -120.0);
            EXPECT_LE(r.worstAliasDb, -120.0);
            for (const SpectrumMarker& m : r.toneMarkers)
                EXPECT_FALSE(m.aliased) << m.label;
            // Nor on the sweep: a reverb's tail of the frequencies swept before is no mirror line.
            for (const SpectrumMarker& m : r.sweepMarkers)
                EXPECT_FALSE(m.aliased) << m.label;
            EXPECT_GT(r.toneLeadSeconds, 0.3);
            EXPECT_LT(r.toneLeadSeconds, 6.3);
        }
}

TEST(AliasingProbeTest, DevicesThatSettleAtOnceKeepTheShortLeadIn)
{
    // The memoryless saturator at 0 dBFS: the strongest folded harmonic, the 25th, lands at 23061 Hz
    // (bin 15743 of 32768 at 48 kHz: 25 x 681 = 17025 folds to 32768 - 17025).
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
    MeasurementConfig loud;
    loud.levelDbfs = 0.0;
    const AliasingResult s = tarnel::measureAliasing(saturator, loud, {});
    EXPECT_TRUE(s.toneSettled);
    EXPECT_DOUBLE_EQ(s.toneLeadSeconds, 0.3);
    EXPECT_EQ(s.worstAliasOrder, 25);
    EXPECT_DOUBLE_EQ(s.worstAliasHz, 15743.0 * 48000.0 / 32768.0);
    EXPECT_NEAR(s.worstAliasDb, -109.2, 0.05);

    // Short memories (a one-pole low-pass, the saturator, a 5 ms echo): every bin exactly as the short
    // lead-in gives it.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<tarnel::Processor>()> make;
    };
    const Case cases[] = {
        {"low-pass", [] { return std::make_unique<tarnel::Fixture>(tarnel::FixtureKind::Lowpass); }},
        {"saturator", [] { return std::make_unique<tarnel::Fixture>(tarnel::FixtureKind::Saturator); }},
        {"5 ms echo", [] { return std::make_unique<EchoDevice>(0.005, 0.5, 0.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<tarnel::Processor> device = c.make();
        const MeasurementConfig config = loud;
        const AliasingResult r = tarnel::measureAliasing(*device, config, {});
        EXPECT_TRUE(r.toneSettled);
        EXPECT_DOUBLE_EQ(r.toneLeadSeconds, 0.3);
        const std::vector<double> expected = toneLevelsAfterShortLeadIn(*device, config, 681);
        ASSERT_FALSE(r.toneSpectrum.empty());
        const std::size_t firstBin = 16384 - r.toneSpectrum.size();
        for (std::size_t i = 0; i < r.toneSpectrum.size(); ++i)
            ASSERT_EQ(r.toneSpectrum[i].second, expected[firstBin + i]) << "bin " << firstBin + i;
    }
}

TEST(AliasingProbeTest, ADeviceStillBuildingUpAtTheCapIsSaidToBeUnsettled)
{
    // Echoes every 0.1 s losing 60 dB in 5 s: after the longest lead-in its build-up still stands about
    // 100 dB above where two windows would agree.
    EchoDevice device(0.1, 0.0, std::pow(10.0, -3.0 * 0.1 / 5.0));
    MeasurementConfig config;
    const AliasingResult r = tarnel::measureAliasing(device, config, {});
    EXPECT_FALSE(r.toneSettled);
    // 0.3 s, then eight steps of 32768 samples (0.68 s each) up to the 6 s cap.
    EXPECT_NEAR(r.toneLeadSeconds, 0.3 + 8.0 * 32768.0 / 48000.0, 1e-9);
}

TEST(AliasingProbeTest, AGainThatMovesIsNoAliasing)
{
    // A tremolo is linear: it folds nothing back, whatever its rate and the level. Its moving gain spreads
    // the tone over every bin of the unwindowed transform, the folded-harmonic bins as much as their
    // neighbours; none of them stands out as a folded harmonic does. At 5 Hz the gain repeats 3.4 times
    // within each 0.68 s window, so every window sees the same spread: that is its steady response. At
    // 0.05 to 1 Hz the spread rises and falls from window to window and never settles (at 0.7 and 1 Hz
    // its level holds between two windows by chance, never between three).
    struct Case {
        double rateHz;
        bool settles;
    };
    const Case cases[] = {{0.05, false}, {0.5, false}, {0.7, false}, {1.0, false}, {5.0, true}};
    for (const Case& c : cases)
        for (double level : {-40.0, -18.0, -6.0, 0.0}) {
            SCOPED_TRACE(std::to_string(c.rateHz) + " Hz at " + std::to_string(level) + " dBFS");
            probe_test::TremoloDevice tremolo(c.rateHz);
            MeasurementConfig config;
            config.levelDbfs = level;
            const AliasingResult r = tarnel::measureAliasing(tremolo, config, {});
            EXPECT_EQ(r.aliasTotalDb, -300.0);
            EXPECT_EQ(r.worstAliasDb, -300.0);
            EXPECT_EQ(r.worstAliasOrder, 0);
            for (const SpectrumMarker& m : r.toneMarkers)
                EXPECT_FALSE(m.aliased) << m.label;
            for (const SpectrumMarker& m : r.sweepMarkers)
                EXPECT_FALSE(m.aliased) << m.label;
            // Nor does a harmonic's bin stand out of the spread: no harmonic is marked on the tone.
            EXPECT_TRUE(r.toneMarkers.empty());
            EXPECT_EQ(r.toneSettled, c.settles);
            // Still changing at the cap: 0.3 s and eight steps of 32768 samples. At 5 Hz the 0.41 period
            // left over in each window moves the mean gain, and with it the fundamental every level refers
            // to, by up to a factor 1.19 in power between two windows: not at once, but later windows agree.
            if (c.settles) {
                EXPECT_GT(r.toneLeadSeconds, 0.3);
            } else {
                EXPECT_NEAR(r.toneLeadSeconds, 0.3 + 8.0 * 32768.0 / 48000.0, 1e-9);
            }
        }
}

TEST(AliasingProbeTest, AFoldedHarmonicCountsWhereItStandsAboveItsNeighbours)
{
    // y = x + 0.1 x^3 at 0 dBFS on a 17000 Hz tone (bin 11605): the third harmonic folds to bin
    // 3 x 11605 - 32768 = 2047 (2998.5 Hz). Its sine coefficient re the fundamental: x^3 = (3 sin t -
    // sin 3t) / 4, so b3 = -0.1 / 4 and b1 = 1 + 0.3 / 4.
    const double expected3 = 20.0 * std::log10((0.1 / 4.0) / (1.0 + 0.3 / 4.0));
    // Alone, and behind a 5 Hz tremolo of small depth whose spread reaches the other folded bins above
    // -125 dB but stands far below the mirror: the mirror counts either way, and only the mirror.
    for (double depth : {0.0, 0.01}) {
        SCOPED_TRACE(depth);
        Polynomial shape(0.0, 0.1, 0.0);
        probe_test::TremoloDevice tremolo(5.0, depth);
        struct Chain : tarnel::Processor {
            Polynomial& a;
            probe_test::TremoloDevice& b;
            Chain(Polynomial& first, probe_test::TremoloDevice& second) : a(first), b(second) {}
            std::uint64_t latencySamples() override { return 0; }
            void prepare(double fs, std::uint64_t n) override { a.prepare(fs, n); b.prepare(fs, n); }
            void processMono(double* block, std::uint64_t n) override { a.processMono(block, n); b.processMono(block, n); }
            std::int32_t channelCount() override { return 1; }
            void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
        } chain(shape, tremolo);
        MeasurementConfig config = quickConfig();
        config.levelDbfs = 0.0;
        config.toneHz = 17000.0;
        const AliasingResult r = tarnel::measureAliasing(chain, config, {});
        EXPECT_EQ(r.worstAliasOrder, 3);
        EXPECT_DOUBLE_EQ(r.worstAliasHz, 2047.0 * 48000.0 / 32768.0);
        EXPECT_NEAR(r.worstAliasDb, expected3, depth > 0.0 ? 0.2 : 0.01);
        EXPECT_NEAR(r.aliasTotalDb, expected3, depth > 0.0 ? 0.2 : 0.01);
        // The one mirror; the tremolo's spread on the other folded bins is none.
        int mirrors = 0;
        for (const SpectrumMarker& m : r.toneMarkers)
            mirrors += m.aliased ? 1 : 0;
        EXPECT_EQ(mirrors, 1);
    }
}

TEST(AliasingProbeTest, ABuildUpBelowWhatThePageShowsIsSettled)
{
    // A build-up that halves every step (6 dB per 32768 samples) on bin 1000, beside a tone on bin 681 at
    // -18 dBFS through a unity path. Its remaining change between the last two windows at the cap (0.3 s
    // and eight steps) is set by hand (buildUpStart). At -159 dB re fundamental (19 dB under the page's
    // floor of -140 dB) and at -150 dB the component itself stays under that floor in both windows: it is
    // neither drawn nor counted, nothing the page reports moves, the tone is settled. At -130 dB it stands
    // above the floor and moves by 6 dB.
    struct Case {
        double changeDb; // re the fundamental, between the last two windows
        bool settled;
    };
    const Case cases[] = {{-159.0, true}, {-150.0, true}, {-130.0, false}};
    const std::size_t step = 32768;
    const std::size_t lastStart = 14400 + 7 * step; // the earlier of the last two windows
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changeDb);
        MeasurementConfig config; // 48 kHz, -18 dBFS, 997 Hz on bin 681
        const double fundamental = std::pow(10.0, -18.0 / 20.0);
        const double level = 2.0 * fundamental * std::pow(10.0, c.changeDb / 20.0); // change = level / 2
        probe_test::BuildUpDevice device(probe_test::buildUpStart(level, 0.5, step, lastStart, 32768), 0.5, step,
                                         1000, 32768);
        const AliasingResult r = tarnel::measureAliasing(device, config, {});
        EXPECT_EQ(r.toneSettled, c.settled);
        EXPECT_NEAR(r.toneLeadSeconds, 0.3 + 8.0 * 32768.0 / 48000.0, 1e-9);
        EXPECT_EQ(r.aliasTotalDb, -300.0);
        // The kept window's component on bin 1000 reads the change (half the earlier window's level).
        ASSERT_FALSE(r.toneSpectrum.empty());
        const std::size_t firstBin = 16384 - r.toneSpectrum.size();
        EXPECT_NEAR(r.toneSpectrum[1000 - firstBin].second, c.changeDb, 0.1);
    }
}

TEST(AliasingProbeTest, NoiseRaisesTheFloorTheToneReaches)
{
    // Uniform noise of width a added to the output has variance a^2 / 12; on a bin of the unwindowed
    // 32768-point transform (scaled 2 |X| / N) its mean power is 4 (a^2 / 12) / N. A mirror counts only
    // 20 dB above the median of the bins beside its folded bin, so with noise at -120 dB re fundamental
    // the weakest mirror that would count everywhere lies near -100 dB (the median of 16 bins of noise
    // stands 1.6 dB under their mean, the largest of some fifty such medians a dB or two above it). With
    // noise at -180 dB the floor is the page's own, -140 dB.
    const double fundamental = std::pow(10.0, -18.0 / 20.0);
    for (double noiseDb : {-120.0, -180.0}) {
        SCOPED_TRACE(noiseDb);
        const double binPower = fundamental * fundamental * std::pow(10.0, noiseDb / 10.0);
        const double width = std::sqrt(12.0 * binPower * 32768.0 / 4.0);
        probe_test::NoisyDevice device(width);
        const AliasingResult r = tarnel::measureAliasing(device, MeasurementConfig{}, {});
        EXPECT_TRUE(r.toneSettled); // noise holds its level: settled after the short lead-in
        EXPECT_DOUBLE_EQ(r.toneLeadSeconds, 0.3);
        EXPECT_EQ(r.aliasTotalDb, -300.0);
        if (noiseDb > -140.0) {
            EXPECT_GT(r.toneFloorDb, noiseDb + 20.0 - 3.0);
            EXPECT_LT(r.toneFloorDb, noiseDb + 20.0 + 4.0);
        } else {
            EXPECT_EQ(r.toneFloorDb, -140.0);
        }
    }
    // A device without noise keeps the page's floor.
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    EXPECT_EQ(tarnel::measureAliasing(unity, MeasurementConfig{}, {}).toneFloorDb, -140.0);
}

TEST(AliasingProbeTest, AChangeBelowTheFloorThatMovesTheNamedFloorIsNotSettled)
{
    // Noise that falls by 6 dB every step, at about -150 dB re fundamental per bin in the earlier of the
    // last two windows: every bin stays under the page's -140 dB in both, yet the floor the page names
    // (20 dB above the bins beside each folded bin) moves from about -130 dB to about -136 dB between
    // them. That is a reported figure still moving: the tone is not settled. (Per bin of a 32768-point
    // transform, 2 |X| / N, noise of variance s^2 reads 4 s^2 / N in power; uniform noise of width 2a
    // has s^2 = a^2 / 3, and over a window falling by 6 dB its power averages 0.54 of its start.)
    const double fundamental = std::pow(10.0, -18.0 / 20.0);
    const std::size_t step = 32768;
    const double lastStart = 14400.0 + 7.0 * 32768.0;
    const double perBin = fundamental * fundamental * std::pow(10.0, -150.0 / 10.0);
    const double atWindow = std::sqrt(perBin * 32768.0 / 4.0 * 3.0 / 0.54); // amplitude at the window's start
    probe_test::DyingNoiseDevice device(atWindow / std::pow(0.5, lastStart / 32768.0), 0.5, step);
    const AliasingResult r = tarnel::measureAliasing(device, MeasurementConfig{}, {});
    EXPECT_FALSE(r.toneSettled);
    EXPECT_NEAR(r.toneLeadSeconds, 0.3 + 8.0 * 32768.0 / 48000.0, 1e-9);
    // The window kept (the later one) still reads a floor above the page's own.
    EXPECT_GT(r.toneFloorDb, -140.0);
    EXPECT_EQ(r.aliasTotalDb, -300.0);
}
