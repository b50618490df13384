/*
 * Tests the aliasing probe from end to end: a device is run through measureAliasing, and the
 * returned sweep spectrogram, the tone spectrum and the markers are checked against values worked
 * out independently. The local helpers rebuild those values. foldedHz mirrors a harmonic into the
 * band below Nyquist, and sineCoefficient integrates a waveshaper's harmonic amplitudes
 * numerically. The sweep tests recompute the swept frequency at each spectrogram column from the
 * 529-sample hop and the 4 s linear sweep from 20 Hz to 24 kHz. Further tests cover the frame
 * length per sample rate, the process-wide spectrogram serial counter, strongestThree, and the
 * texts of the errors thrown for bad input, excess latency, cancellation and silence.
 */
#include "engine/probes/AliasingProbe.h"

#include "cli/Fixture.h"
#include "ProbeTestDevices.h"

#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

using tarnel::AliasingResult;
using tarnel::MeasurementConfig;
using tarnel::SpectrumMarker;
using kelvane_test::expectThrowText;

namespace {

constexpr double pi = 3.141592653589793238462643383279502884;

// y = x + a2 x^2 + a3 x^3 + a5 x^5, memoryless.
class Polynomial : public tarnel::Processor {
public:
    Polynomial(double a2, double a3, double a5) : a2(a2), a3(a3), a5(a5) {}
    // Coefficients of the even, cubic and fifth-order terms; the linear term is fixed at 1.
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
    // Only the left buffer is shaped, matching the single channel that channelCount reports.
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// Where harmonic order n of f lands after sampling at fs.
double foldedHz(double f, int n, double fs)
{
    // Example: f = 4999.51 Hz, n = 5, fs = 48000 gives 24997.56, which is above 24000, so the
    // result is 48000 - 24997.56 = 23002.44 Hz.
    double r = std::fmod(n * f, fs);
    return r > fs / 2.0 ? fs - r : r;
}

// Sine-series coefficient of order n of g(A sin t), by numerical integration over one period.
template <class G>
double sineCoefficient(G g, double amplitude, int n)
{
    // Rectangle rule over 8192 equally spaced phases; 2/m times the sum approximates (1/pi) times
    // the integral over one period of g(A sin t) sin(nt).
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
    // Returns the first marker whose label matches, or nullptr if none does.
    for (const SpectrumMarker& m : markers)
        if (m.label == label)
            return &m;
    return nullptr;
}

MeasurementConfig quickConfig()
{
    MeasurementConfig config;
    // Shortens the settle time to 0.1 s to keep the tests quick; every other field keeps its
    // default.
    config.settleSeconds = 0.1;
    return config;
}

} // namespace

TEST(AliasingProbeTest, UnityShowsTheSweepAndNoAliasing)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    const AliasingResult r = tarnel::measureAliasing(unity, quickConfig(), {});
    const tarnel::SpectrogramGrid& g = r.sweep;
    // Grid is 360 by 360, stored row-major, so cell (row, c) is at row * 360 + c and the total is
    // 129600 cells.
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
            top = std::max(top, g.levels[row * 360 + c]);
            if (g.levels[row * 360 + c] > g.levels[best * 360 + c])
                best = row;
            // A cellClass of 1 marks a mirror cell and 0 any other cell, so the sum counts the
            // mirror cells.
            mirrorCells += g.cellClass[row * 360 + c];
        }
        // Sweep frequency at the frame centre: 20 Hz plus 5995 Hz per second times (c * 529 +
        // 1024) / 48000 s. At c = 359 the time is 3.978 s, giving about 23867 Hz, which is row
        // 358.
        const double s = 20.0 + (23980.0 / 4.0) * (c * 529.0 + 1024.0) / 48000.0;
        // The first and last columns are skipped because their frames reach the ends of the sweep.
        if (c > 0 && c < 359) {
            EXPECT_NEAR(best, std::floor(s / (24000.0 / 360.0)), 1.0) << c;
        }
        EXPECT_EQ(g.cellClass[best * 360 + c], 0) << c;
    }
    // Levels are normalised so that the brightest cell of the grid is exactly 0 dB.
    EXPECT_EQ(top, 0.0f);
    EXPECT_GT(mirrorCells, 0);

    EXPECT_TRUE(r.sweepMarkers.empty());
    EXPECT_TRUE(r.toneMarkers.empty());
    // -300 dB is the value reported when no alias is found.
    EXPECT_EQ(r.aliasTotalDb, -300.0);
    EXPECT_EQ(r.worstAliasDb, -300.0);
    EXPECT_EQ(r.worstAliasOrder, 0);
    EXPECT_EQ(r.sweepSeconds, 4.0);

    // 997 Hz is played on bin 681 of 32768.
    EXPECT_DOUBLE_EQ(r.toneHz, 681.0 * 48000.0 / 32768.0);
    // Bins 14 through 16383 inclusive make 16370 entries, with frequency = bin * 48000 / 32768.
    ASSERT_EQ(r.toneSpectrum.size(), 16383u - 13u);
    EXPECT_DOUBLE_EQ(r.toneSpectrum.front().first, 14.0 * 48000.0 / 32768.0);
    EXPECT_DOUBLE_EQ(r.toneSpectrum.back().first, 16383.0 * 48000.0 / 32768.0);
    // Index 681 - 14 holds the tone's own bin, normalised to 0 dB.
    EXPECT_NEAR(r.toneSpectrum[681 - 14].second, 0.0, 1e-9);
}

TEST(AliasingProbeTest, MirrorCellsSitWhereFoldedHarmonicsLand)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    const AliasingResult r = tarnel::measureAliasing(unity, quickConfig(), {});
    const double rowHz = 24000.0 / 360.0;
    for (int c : {200, 250, 300, 350}) {
        // Example: at c = 200, s is about 13362 Hz. 2s = 26724 folds to 21276 Hz, which is row
        // 319, and 3s = 40086 folds to 7914 Hz.
        const double s = 20.0 + (23980.0 / 4.0) * (c * 529.0 + 1024.0) / 48000.0;
        // Second harmonic above Nyquist folds to fs - 2s; third to |3s - fs| (or fs - that).
        for (int n : {2, 3}) {
            if (n * s <= 24000.0)
                continue;
            const double f = foldedHz(s, n, 48000.0);
            const int row = static_cast<int>(f / rowHz);
            bool nearUnfolded = false;
            // A folded harmonic within 400 Hz of an unfolded harmonic line may share its cell with
            // that bright line, so it is not checked.
            for (int j = 1; j * s <= 24000.0; ++j)
                nearUnfolded = nearUnfolded || std::fabs(j * s - f) < 400.0;
            if (!nearUnfolded) {
                EXPECT_EQ(r.sweep.cellClass[row * 360 + c], 1) << c << " order " << n;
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
    // -6 dBFS is an amplitude of about 0.501.
    const double amplitude = std::pow(10.0, -6.0 / 20.0);
    // The requested 5000 Hz is snapped to bin 3413, about 4999.51 Hz.
    const double f = 3413.0 * fs / 32768.0;
    EXPECT_DOUBLE_EQ(r.toneHz, f);

    auto curve = [](double x) { return std::tanh(3.0 * x) / 3.0; };
    const double b1 = sineCoefficient(curve, amplitude, 1);
    // Each harmonic is expressed in dB relative to the fundamental's coefficient b1.
    auto expectedDb = [&](int n) { return 20.0 * std::log10(std::fabs(sineCoefficient(curve, amplitude, n)) / b1); };

    // The third harmonic stays below Nyquist; from the fifth on the odd harmonics fold back.
    const SpectrumMarker* h3 = findMarker(r.toneMarkers, "H3");
    ASSERT_NE(h3, nullptr);
    EXPECT_FALSE(h3->aliased);
    EXPECT_NEAR(h3->x, 3.0 * f, 1e-9);
    EXPECT_NEAR(h3->y, expectedDb(3), 0.05);

    double aliasPower = 0.0;
    int mirrors = 0;
    // Only odd orders are tried, since the curve is odd; the loop stops once a harmonic drops to
    // -139 dB. All such harmonics count toward the total, but a marker is required only at -124 dB
    // or above.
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
    // 5 * 4999.51 = 24997.56 Hz, which folds to 48000 - 24997.56 = 23002.44 Hz.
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
        const SpectrumMarker& m = r.sweepMarkers[i];
        EXPECT_EQ(m.label, labels[i]);
        // Orders cycle 3, 5, 7 for the harmonic markers and then again for the mirror markers.
        const int n = 3 + 2 * (i % 3);
        if (i < 3) {
            EXPECT_FALSE(m.aliased);
            // The harmonic marker of order n sits at the sweep frequency where n times it reaches
            // 0.8 of Nyquist. For n = 3 that is x = 6400 Hz with y = 19200 Hz.
            EXPECT_DOUBLE_EQ(m.x, 0.8 * 24000.0 / n);
            EXPECT_DOUBLE_EQ(m.y, 0.8 * 24000.0);
        } else {
            EXPECT_TRUE(m.aliased);
            // The mirror marker of order n sits where n times the sweep frequency folds to 0.17 of
            // Nyquist, 4080 Hz. For n = 3 that gives x = (48000 - 4080) / 3 = 14640 Hz.
            EXPECT_DOUBLE_EQ(m.x, (48000.0 - 0.17 * 24000.0) / n);
            EXPECT_DOUBLE_EQ(m.y, 0.17 * 24000.0);
        }
    }

    // Every strong cell off the sweep and its unfolded harmonics is a cell where a mirror was expected.
    // The zone kept clear around harmonic j grows with the sweep's travel within one frame (256 Hz per
    // order), at least 12 bins; a row is added for the cell height.
    const tarnel::SpectrogramGrid& g = r.sweep;
    const double rowHz = 24000.0 / 360.0;
    // 12 bins of a 2048-point frame is 281.25 Hz. With 100 Hz for 1.5 rows, the clearance is
    // 381.25 Hz for j = 1 and 612 Hz for j = 2.
    auto clearance = [&](int j) { return rowHz * 1.5 + std::max(12.0 * 48000.0 / 2048.0, 256.0 * j); };
    int strongMirrorCells = 0;
    for (int c = 1; c < 359; ++c) {
        const double s = 20.0 + (23980.0 / 4.0) * (c * 529.0 + 1024.0) / 48000.0;
        for (int row = 0; row < 360; ++row) {
            // Cells quieter than -50 dB are not classified here.
            if (g.levels[row * 360 + c] < -50.0f)
                continue;
            bool nearHarmonic = false;
            // Harmonics up to one row above Nyquist are included, because they still light the top
            // row.
            for (int j = 1; j * s <= 24000.0 + rowHz; ++j)
                nearHarmonic = nearHarmonic || std::fabs(row * rowHz + rowHz / 2 - j * s) < clearance(j);
            if (nearHarmonic)
                continue;
            EXPECT_EQ(g.cellClass[row * 360 + c], 1) << "column " << c << " row " << row;
            ++strongMirrorCells;
        }
    }
    // More than 100 strong off-line cells must have been checked, so that the loop cannot pass
    // vacuously.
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
    // Fundamental amplitude from sin^3 = (3 sin t - sin 3t) / 4 and sin^5 = (10 sin t - 5 sin 3t +
    // sin 5t) / 16.
    const double c1 = a + 3.0 * a3 * a * a * a / 4.0 + 10.0 * a5 * std::pow(a, 5) / 16.0;
    // x^2 gives A^2 (1 - cos 2t) / 2, so the second harmonic has magnitude a2 A^2 / 2.
    const double c2 = a2 * a * a / 2.0;
    // c3 is negative and c5 positive. The fifth harmonic folds from 42000 Hz by fs - r, which
    // flips its sign, so the sum at 6000 Hz is c3 - c5.
    const double c3 = -a3 * a * a * a / 4.0 - 5.0 * a5 * std::pow(a, 5) / 16.0;
    const double c5 = a5 * std::pow(a, 5) / 16.0;
    const double level2 = 20.0 * std::log10(c2 / c1);
    const double level35 = 20.0 * std::log10(std::fabs(c3 - c5) / c1);

    std::vector<const SpectrumMarker*> mirrors;
    for (const SpectrumMarker& m : r.toneMarkers)
        if (m.aliased)
            mirrors.push_back(&m);
    // Orders 3 and 5 share one bin and yield a single marker labelled with the lower order, so
    // only two mirror markers remain.
    ASSERT_EQ(mirrors.size(), 2u);
    EXPECT_EQ(mirrors[0]->label, "2\xC3\x97");
    EXPECT_NEAR(mirrors[0]->x, 12000.0, 1e-9);
    EXPECT_NEAR(mirrors[0]->y, level2, 1e-6);
    EXPECT_EQ(mirrors[1]->label, "3\xC3\x97");
    EXPECT_NEAR(mirrors[1]->x, 6000.0, 1e-9);
    EXPECT_NEAR(mirrors[1]->y, level35, 1e-6);
    EXPECT_EQ(r.worstAliasOrder, 2);
    EXPECT_NEAR(r.worstAliasDb, level2, 1e-6);
    // The total adds the powers of the two distinct mirror bins, with the merged 3/5 bin counted
    // once.
    EXPECT_NEAR(r.aliasTotalDb, 10.0 * std::log10(std::pow(10.0, level2 / 10.0) + std::pow(10.0, level35 / 10.0)),
                1e-6);
}

TEST(AliasingProbeTest, ToneNearNyquistIsPulledDown)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    MeasurementConfig config = quickConfig();
    config.toneHz = 23500.0;
    const AliasingResult r = tarnel::measureAliasing(unity, config, {});
    // The tone is limited to 0.95 of Nyquist, 22800 Hz; 22800 * 32768 / 48000 = 15564.8 rounds to
    // bin 15565.
    EXPECT_DOUBLE_EQ(r.toneHz, 15565.0 * 48000.0 / 32768.0); // the bin nearest 22800 Hz
}

TEST(AliasingProbeTest, FrameLengthPerSampleRate)
{
    // The frame is 2048 samples up to 48 kHz and doubles each time the rate passes the next
    // doubling.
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
    // Serials are handed out in sequence, one per measurement.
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
    // Four threads drawing 2000 each must yield the 8000 values directly after the last
    // measurement's serial, with no gaps or duplicates.
    EXPECT_EQ(*unique.begin(), second + 1);
    EXPECT_EQ(*unique.rbegin(), second + 8000);
}

TEST(AliasingProbeTest, StrongestThree)
{
    // Pairs are ordered by level, strongest first, and cut to at most three; shorter input is
    // returned in full.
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
    // A tone at Nyquist is rejected outright rather than pulled down as in
    // ToneNearNyquistIsPulledDown.
    badTone.toneHz = 24000.0;
    expectThrowText([&] { tarnel::measureAliasing(unity, badTone, {}); }, "Invalid measurement configuration");

    // 480001 samples is one more than ten seconds at 48000 Hz.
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
    // The 752nd check is the first one after the sweep rendering, so this cancellation is raised
    // by the spectrogram step.
    expectThrowText([&] { tarnel::measureAliasing(unity, quickConfig(), [&] { return ++calls > 751; }); },
                    "Cancelled");
    calls = 0;
    // Here the sixth check comes while the sweep is still being rendered.
    expectThrowText([&] { tarnel::measureAliasing(unity, quickConfig(), [&] { return ++calls > 5; }); },
                    "Measurement cancelled");

    probe_test::SilentDevice silent;
    // A device that outputs nothing leaves no fundamental to measure against, so the probe throws.
    expectThrowText([&] { tarnel::measureAliasing(silent, quickConfig(), {}); }, "No measurable fundamental");
}
