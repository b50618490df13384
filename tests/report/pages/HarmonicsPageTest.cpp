#include "fixtures/Fixture.h"
#include "report/PageBuilder.h"
#include "report/pages/PageBuilders.h"

#include "tests/engine/probes/ProbeTestDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using tarnel::HarmonicsResult;
using tarnel::MeasurementConfig;
using tarnel::Page;
using tarnel::PlotMarker;

const char* const noAliasing = "No aliasing visible (harmonics above {0} Hz would show in red).";
const char* const aliasingFound = "Red: aliasing. Harmonics above {0} Hz (Nyquist) fold back into the audio band; the "
                                  "label gives the harmonic (7\xC3\x97 = seventh). Details on the Aliasing page.";

// The in-band bins of an N-point analysis at fs, all at -200 dBFS; the probe counted harmonics 2..10.
HarmonicsResult quietSpectrum(double sampleRate, std::uint64_t fftSize, double toneBin)
{
    HarmonicsResult r;
    r.harmonicOrders = {2, 3, 4, 5, 6, 7, 8, 9, 10};
    r.toneHz = toneBin * sampleRate / static_cast<double>(fftSize);
    for (std::uint64_t j = 1; j < fftSize / 2; ++j) {
        const double f = static_cast<double>(j) * sampleRate / static_cast<double>(fftSize);
        if (f >= 20.0 && f <= 20000.0)
            r.spectrum.emplace_back(f, -200.0);
    }
    return r;
}

// Sets the level of the bin at hz (bins are exact in these tests).
void setBin(HarmonicsResult& r, double hz, double db)
{
    for (auto& p : r.spectrum)
        if (std::fabs(p.first - hz) < 1e-6) {
            p.second = db;
            return;
        }
    FAIL() << "no bin at " << hz;
}

std::vector<std::string> labels(const std::vector<PlotMarker>& markers)
{
    std::vector<std::string> out;
    for (const auto& m : markers)
        out.push_back(m.label);
    return out;
}

} // namespace

TEST(HarmonicsPageTest, FoldFrequency)
{
    EXPECT_EQ(tarnel::foldFrequency(70000.0, 48000.0), 22000.0);
    EXPECT_EQ(tarnel::foldFrequency(30000.0, 48000.0), 18000.0);
    EXPECT_EQ(tarnel::foldFrequency(24000.0, 48000.0), 24000.0);
    EXPECT_EQ(tarnel::foldFrequency(1000.0, 48000.0), 1000.0);
    EXPECT_EQ(tarnel::foldFrequency(-1000.0, 48000.0), 1000.0);
    EXPECT_EQ(tarnel::foldFrequency(96000.0, 48000.0), 0.0);
}

TEST(HarmonicsPageTest, HarmonicAndMirrorMarkers)
{
    // 997 Hz at 48 kHz, N 32768: the tone is bin 681. Harmonic n stands on bin n x 681; from n = 29 on
    // (first fold below 20 kHz) harmonic n folds onto bin 32768 - n x 681 (n <= 48) or n x 681 - 32768.
    const MeasurementConfig config;
    HarmonicsResult r = quietSpectrum(48000.0, 32768, 681);
    const double bin = 48000.0 / 32768.0;
    setBin(r, r.toneHz, -18.0);
    for (int n = 2; n <= 10; ++n)
        setBin(r, n * 681 * bin, -60.0 - n);
    setBin(r, 5 * 681 * bin, -131.0);             // too low for a harmonic marker
    setBin(r, (3 * 681 + 4) * bin, -64.0);        // H3 is not isolated
    for (int n = 29; n <= 48; ++n)                // 20 mirrors, the louder the higher n
        setBin(r, (32768 - n * 681) * bin, -150.0 + n);
    r.thd = 0.0123456;
    r.thdN = 0.0234567;
    r.harmonicCount = 19;

    Page page;
    tarnel::buildHarmonicsPage(page, r, config);
    EXPECT_EQ(page.title, "Harmonics");
    EXPECT_FALSE(page.provisional);
    ASSERT_EQ(page.plots.size(), 1u);
    const tarnel::Plot& plot = page.plots[0];
    EXPECT_EQ(plot.title, "Spectrum");
    EXPECT_EQ(plot.xLabel, "Frequency / Hz");
    EXPECT_EQ(plot.yLabel, "Level / dBFS peak");
    EXPECT_TRUE(plot.logX);
    ASSERT_EQ(plot.series.size(), 1u);
    EXPECT_EQ(plot.series[0].name, "Output spectrum");
    EXPECT_EQ(plot.series[0].points, r.spectrum);
    EXPECT_EQ(plot.xMin, r.spectrum.front().first);
    EXPECT_EQ(plot.xMax, r.spectrum.back().first);
    EXPECT_EQ(plot.yMin, -150.0);
    EXPECT_EQ(plot.yMax, 6.0);
    EXPECT_EQ(plot.xMarkers, std::vector<double>{r.toneHz});

    // H2, H4, H6..H10, then the 12 loudest mirrors (n = 48 down to 37).
    std::vector<std::string> expected = {"H2", "H4", "H6", "H7", "H8", "H9", "H10"};
    for (int n = 48; n >= 37; --n)
        expected.push_back(std::to_string(n) + "\xC3\x97");
    EXPECT_EQ(labels(plot.markers), expected);
    EXPECT_EQ(plot.markers[0].x, 2 * 681 * bin);
    EXPECT_EQ(plot.markers[0].y, -62.0);
    EXPECT_FALSE(plot.markers[0].aliased);
    EXPECT_EQ(plot.markers[7].x, (32768 - 48 * 681) * bin);
    EXPECT_EQ(plot.markers[7].y, -102.0);
    EXPECT_TRUE(plot.markers[7].aliased);

    ASSERT_EQ(page.notes.size(), 3u);
    EXPECT_EQ(page.notes[0].pattern, "THD {0} % | THD+N {1} % | tone {2} Hz | {3} harmonics in {4}-{5} Hz");
    EXPECT_EQ(page.notes[0].args,
              (std::vector<std::string>{"1.23456", "2.34567", "997.559", "19", "20", "20000"}));
    EXPECT_EQ(page.notes[1].pattern,
              "Ratios refer to the OUTPUT fundamental; RMS summation; rectangular window on a coherent tone.");
    EXPECT_TRUE(page.notes[1].args.empty());
    EXPECT_EQ(page.notes[2].pattern, aliasingFound);
    EXPECT_EQ(page.notes[2].args, std::vector<std::string>{"24000"});
}

TEST(HarmonicsPageTest, MirrorsBelowTheirFloorOrOnHarmonicsAreNotMarked)
{
    const MeasurementConfig config;
    HarmonicsResult r = quietSpectrum(48000.0, 32768, 681);
    const double bin = 48000.0 / 32768.0;
    setBin(r, (32768 - 29 * 681) * bin, -126.0); // below -125
    Page page;
    tarnel::buildHarmonicsPage(page, r, config);
    EXPECT_TRUE(page.plots[0].markers.empty());
    EXPECT_EQ(page.notes[2].pattern, noAliasing);

    // A 1 kHz tone on a 1 Hz grid: every fold lands on a multiple of the tone, so nothing is a mirror.
    HarmonicsResult k;
    k.toneHz = 1000.0;
    k.harmonicOrders = {2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int f = 20; f <= 20000; ++f)
        k.spectrum.emplace_back(f, f % 1000 == 0 ? -40.0 : -200.0);
    Page kilo;
    tarnel::buildHarmonicsPage(kilo, k, config);
    EXPECT_EQ(labels(kilo.plots[0].markers),
              (std::vector<std::string>{"H2", "H3", "H4", "H5", "H6", "H7", "H8", "H9", "H10"}));
    EXPECT_EQ(kilo.notes[2].pattern, noAliasing);
    EXPECT_EQ(kilo.notes[2].args, std::vector<std::string>{"24000"});
}

TEST(HarmonicsPageTest, OnlyHarmonicsThatEnteredThdAreMarked)
{
    // H2..H4 all stand as isolated peaks on the plot, but the probe counted only H3 (the others did not
    // stand out of the bins beside them in its analysis): H3 alone is marked.
    const MeasurementConfig config;
    HarmonicsResult r = quietSpectrum(48000.0, 32768, 681);
    r.harmonicOrders = {3};
    const double bin = 48000.0 / 32768.0;
    setBin(r, r.toneHz, -18.0);
    for (int n = 2; n <= 4; ++n)
        setBin(r, n * 681 * bin, -70.0);
    Page page;
    tarnel::buildHarmonicsPage(page, r, config);
    EXPECT_EQ(labels(page.plots[0].markers), std::vector<std::string>{"H3"});
}

TEST(HarmonicsPageTest, MeasuredTremoloMarksNoHarmonic)
{
    // A tremolo's moving gain is no distortion: THD at its floor and no harmonic marked, at 5 Hz (settled)
    // as at 0.5 Hz (said to be unsettled, the note last).
    for (double rate : {0.5, 5.0}) {
        SCOPED_TRACE(rate);
        probe_test::TremoloDevice tremolo(rate);
        const Page page = tarnel::measurePage(tarnel::PageKind::Harmonics, tremolo, MeasurementConfig{}, {});
        ASSERT_EQ(page.plots.size(), 1u);
        EXPECT_TRUE(page.plots[0].markers.empty());
        EXPECT_EQ(page.notes[0].args[0], "0.00000");
        EXPECT_EQ(page.notes.back().pattern.rfind("The response to the tone had not settled", 0) == 0, rate < 1.0);
    }
}

TEST(HarmonicsPageTest, MeasuredSaturator)
{
    // tanh(3 x) / 3 at -6 dBFS: odd harmonics only, of which 3, 5, 7 and 9 stand above -130 dBFS;
    // nothing above Nyquist is strong enough to show.
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
    MeasurementConfig config;
    config.levelDbfs = -6.0;
    const Page page = tarnel::measurePage(tarnel::PageKind::Harmonics, saturator, config, {});
    EXPECT_EQ(page.kind, tarnel::PageKind::Harmonics);
    ASSERT_EQ(page.plots.size(), 1u);
    const auto& markers = page.plots[0].markers;
    EXPECT_EQ(labels(markers), (std::vector<std::string>{"H3", "H5", "H7", "H9"}));

    // Third harmonic of tanh(3 A sin t) / 3 from its Fourier sine coefficient (trapezoid rule).
    const double a = std::pow(10.0, -6.0 / 20.0);
    double b3 = 0.0;
    const int points = 8192;
    for (int i = 0; i < points; ++i) {
        const double t = 2.0 * 3.14159265358979323846 * i / points;
        b3 += std::tanh(3.0 * a * std::sin(t)) / 3.0 * std::sin(3.0 * t);
    }
    b3 = 2.0 * b3 / points;
    ASSERT_FALSE(markers.empty());
    EXPECT_DOUBLE_EQ(markers[0].x, 3.0 * 681.0 * 48000.0 / 32768.0);
    EXPECT_NEAR(markers[0].y, 20.0 * std::log10(std::fabs(b3)), 1e-6);
    EXPECT_EQ(page.notes[0].args[2], "997.559");
    EXPECT_EQ(page.notes[0].args[3], "19");
    EXPECT_EQ(page.notes[2].pattern, noAliasing);
}

TEST(HarmonicsPageTest, AnUnsettledResponseGetsItsNoteLast)
{
    const MeasurementConfig config;
    HarmonicsResult r = quietSpectrum(48000.0, 32768, 681);
    Page settled;
    tarnel::buildHarmonicsPage(settled, r, config);
    ASSERT_EQ(settled.notes.size(), 3u);

    r.settled = false;
    r.leadSeconds = 1.0 + 8.0 * 32768.0 / 48000.0;
    Page unsettled;
    tarnel::buildHarmonicsPage(unsettled, r, config);
    ASSERT_EQ(unsettled.notes.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(unsettled.notes[i].pattern, settled.notes[i].pattern);
        EXPECT_EQ(unsettled.notes[i].args, settled.notes[i].args);
    }
    EXPECT_EQ(unsettled.notes[3].pattern, "The response to the tone had not settled after a {0} s lead-in (the device's "
                                          "output still builds up or changes over time): THD+N counts the change as "
                                          "noise.");
    EXPECT_EQ(unsettled.notes[3].args, std::vector<std::string>{"6.5"});
    EXPECT_FALSE(unsettled.provisional);
}
