#include "report/NoteRendering.h"
#include "report/PointList.h"
#include "report/ReportComparison.h"
#include "tests/support/SpectrumPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

using namespace tarnel;

namespace {

Series curve(const std::string& name, double offsetDb, int channel = 0)
{
    Series s;
    s.name = name;
    s.channel = channel;
    for (double f = 20.0; f <= 20000.0; f *= 1.5)
        s.points.emplace_back(f, offsetDb + 0.001 * f / 1000.0);
    return s;
}

Page frequencyPage(double offsetDb, bool stereo = false)
{
    Page page;
    page.kind = PageKind::Frequency;
    page.title = "Frequency response";
    Plot mag("Magnitude", "Frequency / Hz", "Gain / dB", true);
    mag.levelMatch = true;
    Plot phase("Phase", "Frequency / Hz", "Phase / degrees", true);
    if (stereo) {
        mag.series = {curve("Magnitude", offsetDb, 1), curve("Magnitude", offsetDb + 1.0, 2)};
        phase.series = {curve("Unwrapped phase", 0.0, 1), curve("Unwrapped phase", 0.0, 2)};
    } else {
        mag.series = {curve("Magnitude", offsetDb)};
        phase.series = {curve("Unwrapped phase", 0.0)};
    }
    mag.autoRange(12, 0.08);
    phase.autoRange(90, 0.08);
    page.plots = {mag, phase};
    page.notes = {Note("Stereo: left and right measured separately.", {})};
    return page;
}

double maxAbsY(const Plot& p)
{
    double m = 0.0;
    for (const auto& s : p.series)
        for (const auto& pt : s.points)
            m = std::max(m, std::fabs(pt.second));
    return m;
}

} // namespace

TEST(ReportComparisonTest, LevelMatchShiftsBOntoA)
{
    const Page result = compareReports(frequencyPage(0.0), frequencyPage(-3.0), CompareOptions{});
    EXPECT_TRUE(result.comparison);
    EXPECT_EQ(result.title, "Frequency response");
    EXPECT_EQ(result.titleSuffix, ": A vs B");
    // Overlay magnitude, its difference, overlay phase, its difference.
    ASSERT_EQ(result.plots.size(), 4u);
    EXPECT_FALSE(result.plots[0].difference);
    EXPECT_TRUE(result.plots[1].difference);
    EXPECT_EQ(result.plots[1].differenceSubject, "A - B");
    EXPECT_FLOAT_EQ(result.plots[1].heightWeight, 0.55f);
    EXPECT_LT(maxAbsY(result.plots[1]), 1e-9) << "B lies on A after the shift";

    const Plot& overlay = result.plots[0];
    ASSERT_EQ(overlay.series.size(), 2u);
    EXPECT_EQ(overlay.series[0].prefix, "A");
    EXPECT_EQ(overlay.series[0].name, "");
    EXPECT_EQ(overlay.series[0].colourIndex, 0);
    EXPECT_FALSE(overlay.series[0].secondary);
    EXPECT_EQ(overlay.series[1].prefix, "B");
    EXPECT_EQ(overlay.series[1].colourIndex, 1);
    EXPECT_FALSE(overlay.series[1].secondary);
    EXPECT_NEAR(overlay.series[1].points[0].second, overlay.series[0].points[0].second, 1e-9);

    const Plot& diff = result.plots[1];
    ASSERT_EQ(diff.series.size(), 1u);
    EXPECT_EQ(diff.series[0].prefix, "A - B");
    EXPECT_EQ(diff.series[0].colourIndex, 2);
    EXPECT_EQ(diff.yMin, -diff.yMax);

    std::vector<std::string> rendered;
    for (const auto& n : result.notes)
        rendered.push_back(localizeNote(n, Language::English));
    ASSERT_GE(rendered.size(), 5u);
    EXPECT_EQ(rendered[1], "A and B measured with the same stimulus, one after the other.");
    EXPECT_EQ(rendered[2], "Difference = A - B, B interpolated on the x values of A.");
    EXPECT_EQ(rendered[3], "Magnitude: B shifted by +3.00 dB to match A (200 Hz - 5 kHz).");
    EXPECT_EQ(rendered[4], "A: Stereo: left and right measured separately.");
    EXPECT_EQ(result.notes[0].pattern, "Largest difference {0} - {1}:");
    EXPECT_EQ(result.notes[0].children.size(), 2u);
}

TEST(ReportComparisonTest, TinyGainDifferenceIsNotMatched)
{
    const Page result = compareReports(frequencyPage(0.0), frequencyPage(-0.004), CompareOptions{});
    for (const auto& n : result.notes)
        EXPECT_EQ(n.pattern.find("shifted by"), std::string::npos);
    EXPECT_NEAR(maxAbsY(result.plots[1]), 0.004, 1e-12);
    const std::string child = localizeNote(result.notes[0].children[0], Language::English);
    EXPECT_EQ(child.rfind("Magnitude: max. 0.00 dB at ", 0), 0u) << child;
}

TEST(ReportComparisonTest, NoMatchKeepsTheOffsetAndNamesTheMaximum)
{
    CompareOptions options;
    options.levelMatch = false;
    options.nameA = "Before";
    options.nameB = "After";
    const Page result = compareReports(frequencyPage(0.0), frequencyPage(-3.0), options);
    EXPECT_NEAR(maxAbsY(result.plots[1]), 3.0, 1e-12);
    ASSERT_FALSE(result.notes.empty());
    EXPECT_EQ(localizeNote(result.notes[0], Language::English).rfind("Largest difference Before - After: Magnitude: max. 3.00 dB at ", 0), 0u);
}

TEST(ReportComparisonTest, KindAndLayoutErrors)
{
    Page harmonics, dynamics;
    harmonics.kind = PageKind::Harmonics;
    dynamics.kind = PageKind::Dynamics;
    harmonics.plots.resize(1);
    dynamics.plots.resize(1);
    try {
        compareReports(harmonics, dynamics, CompareOptions{});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Cannot compare Harmonics with Dynamics");
    }
    Page empty;
    try {
        compareReports(frequencyPage(0.0), empty, CompareOptions{});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Reports have different plot layouts");
    }
}

TEST(ReportComparisonTest, StereoPairsLeftWithLeft)
{
    CompareOptions options;
    options.levelMatch = false;
    const Page result = compareReports(frequencyPage(0.0, true), frequencyPage(0.0, true), options);
    const Plot& overlay = result.plots[0];
    ASSERT_EQ(overlay.series.size(), 4u);
    EXPECT_TRUE(overlay.series[2].secondary);
    EXPECT_EQ(overlay.series[0].colourIndex, 0);
    EXPECT_EQ(overlay.series[2].colourIndex, 0) << "equal names share a colour";
    const Plot& diff = result.plots[1];
    ASSERT_EQ(diff.series.size(), 2u);
    EXPECT_EQ(diff.series[0].channel, 1);
    EXPECT_EQ(diff.series[1].channel, 2);
    EXPECT_LT(maxAbsY(diff), 1e-12) << "left paired with left, right with right";
    const std::string child = localizeNote(result.notes[0].children[0], Language::English);
    // Equal everywhere: the first point of the left curve holds the maximum, and the note names its channel.
    EXPECT_NE(child.find("(Magnitude L)"), std::string::npos) << child;
}

// A stereo device whose two outputs are identical is shown as one merged series: it is set against
// each channel of a stereo device, and each channel of a stereo device against it.
TEST(ReportComparisonTest, AMergedStereoSeriesPairsWithEachChannel)
{
    CompareOptions options;
    options.levelMatch = false;
    struct Case {
        bool stereoA, stereoB;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        // The stereo side's right channel is 1 dB above its left; the merged side equals the left.
        const Page result = compareReports(frequencyPage(0.0, c.stereoA), frequencyPage(0.0, c.stereoB), options);
        ASSERT_GE(result.plots.size(), 2u);
        const Plot& diff = result.plots[1];
        ASSERT_TRUE(diff.difference);
        ASSERT_EQ(diff.series.size(), 2u) << c.stereoA;
        EXPECT_EQ(diff.series[0].channel, 1);
        EXPECT_EQ(diff.series[1].channel, 2);
        const double sign = c.stereoA ? 1.0 : -1.0; // A - B
        for (const auto& p : diff.series[0].points)
            EXPECT_NEAR(p.second, 0.0, 1e-12);
        for (const auto& p : diff.series[1].points)
            EXPECT_NEAR(p.second, sign * 1.0, 1e-12);
        const std::string child = localizeNote(result.notes[0].children[0], Language::English);
        EXPECT_NE(child.find("max. 1.00 dB"), std::string::npos) << child;
        EXPECT_NE(child.find("(Magnitude R)"), std::string::npos) << child;
    }
}

TEST(ReportComparisonTest, TheLargestStereoDifferenceNamesItsChannel)
{
    CompareOptions options;
    options.levelMatch = false;
    Page b = frequencyPage(0.0, true);
    for (auto& p : b.plots[0].series[1].points)
        if (p.first < 50.0)
            p.second += 1.0; // right channel 1 dB louder at 20 and 30 Hz
    const Page result = compareReports(frequencyPage(0.0, true), b, options);
    const Note& child = result.notes[0].children[0];
    EXPECT_EQ(localizeNote(child, Language::English), "Magnitude: max. 1.00 dB at 20 Hz (Magnitude R)");
    EXPECT_EQ(localizeNote(child, Language::German), "Amplitudengang: max. 1,00 dB bei 20 Hz (Amplitudengang R)");
}

namespace {

// A one-curve spectrum page: the fundamental at -18 dBFS on 1 kHz, every other point at a numerical
// floor around floorDb that wanders by `ripple` dB from point to point.
Page spectrumPage(double floorDb, double ripple)
{
    std::vector<Point> points;
    int i = 0;
    for (double f = 20.0; f <= 20000.0; f *= 1.1, ++i)
        points.emplace_back(f, floorDb + ripple * std::sin(1.7 * i));
    points.emplace_back(1000.0, -18.0);
    std::sort(points.begin(), points.end());
    return kelvane_test::harmonicsSpectrumPage(std::move(points));
}

} // namespace

TEST(ReportComparisonTest, DifferencesBetweenTwoFloorsAreNoDifference)
{
    CompareOptions options;
    options.levelMatch = false;
    struct Case {
        const char* name;
        double floorA, rippleA, floorB, rippleB;
    };
    // Two unity pages whose floors lie far below the fundamental: rounding noise 230 dB down against the
    // -300 dB clamp, or two noise floors 160 and 200 dB down.
    const Case cases[] = {{"noise against the clamp", -250.0, 20.0, -300.0, 0.0},
                          {"two noise floors", -180.0, 5.0, -220.0, 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page result = compareReports(spectrumPage(c.floorA, c.rippleA), spectrumPage(c.floorB, c.rippleB), options);
        ASSERT_FALSE(result.notes.empty());
        ASSERT_EQ(result.notes[0].children.size(), 1u);
        EXPECT_EQ(localizeNote(result.notes[0].children[0], Language::English), "Spectrum: max. 0.00 dB at 1.00 kHz");
        // The difference curve itself keeps every point, floors included.
        ASSERT_EQ(result.plots.size(), 2u);
        ASSERT_EQ(result.plots[1].series.size(), 1u);
        EXPECT_EQ(result.plots[1].series[0].points.size(), spectrumPage(0.0, 0.0).plots[0].series[0].points.size());
        EXPECT_GT(maxAbsY(result.plots[1]), 20.0);
    }

}

TEST(ReportComparisonTest, AComponentAgainstTheOtherFloorCountsFromThatFloor)
{
    CompareOptions options;
    options.levelMatch = false;
    // Both pages peak at -18 dBFS (the fundamental), so each floor's top lies at -18 - 140 = -158 dB.
    // At 32.2 Hz (the sixth point, shown as "32 Hz") one page holds a harmonic, the other a level at or
    // under its floor: the note gives how far the harmonic stands above -158 dB, never the distance to
    // the floor's noise or to the clamp (182 dB here).
    struct Case {
        const char* name;
        double levelA, levelB, floorA, rippleA, floorB, rippleB;
        const char* note;
    };
    const Case cases[] = {
        // -118 dB (100 dB under the peak) against the clamp: -118 - (-158) = 40 dB.
        {"harmonic against the clamp", -118.0, -300.0, -300.0, 0.0, -300.0, 0.0, "Spectrum: max. 40.00 dB at 32 Hz"},
        {"clamp against a harmonic", -300.0, -118.0, -300.0, 0.0, -300.0, 0.0, "Spectrum: max. 40.00 dB at 32 Hz"},
        // Against rounding noise 230 dB down: the same 40 dB.
        {"harmonic against noise", -118.0, -250.0, -300.0, 0.0, -250.0, 20.0, "Spectrum: max. 40.00 dB at 32 Hz"},
        // -68 dB against the clamp: -68 - (-158) = 90 dB.
        {"strong harmonic", -68.0, -300.0, -300.0, 0.0, -300.0, 0.0, "Spectrum: max. 90.00 dB at 32 Hz"},
        // Both above their floors: the plain difference, -118 - (-130) = 12 dB.
        {"two harmonics", -118.0, -130.0, -300.0, 0.0, -300.0, 0.0, "Spectrum: max. 12.00 dB at 32 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page a = spectrumPage(c.floorA, c.rippleA);
        Page b = spectrumPage(c.floorB, c.rippleB);
        ASSERT_NEAR(a.plots[0].series[0].points[5].first, 20.0 * std::pow(1.1, 5), 1e-9);
        a.plots[0].series[0].points[5].second = c.levelA;
        b.plots[0].series[0].points[5].second = c.levelB;
        const Page result = compareReports(a, b, options);
        ASSERT_FALSE(result.notes.empty());
        ASSERT_EQ(result.notes[0].children.size(), 1u);
        EXPECT_EQ(localizeNote(result.notes[0].children[0], Language::English), c.note);
        // The plotted difference stays the plain one.
        ASSERT_EQ(result.plots.size(), 2u);
        EXPECT_DOUBLE_EQ(result.plots[1].series[0].points[5].second, c.levelA - c.levelB);
    }
}

// A difference near the end of the double range is printed in exponent form, not as 309 digits.
TEST(ReportComparisonTest, HugeDifferencesArePrintedInExponentForm)
{
    CompareOptions options;
    options.levelMatch = false;
    Page a = frequencyPage(0.0);
    a.plots[0].series[0].points[3].second = 1e308;
    const Page result = compareReports(a, frequencyPage(0.0), options);
    const std::string child = localizeNote(result.notes[0].children[0], Language::English);
    EXPECT_EQ(child.rfind("Magnitude: max. 1.00e+308 dB at ", 0), 0u) << child;
    // The exponent form is no plain decimal: no language turns its point into a comma.
    EXPECT_NE(localizeNote(result.notes[0].children[0], Language::German).find(" 1.00e+308 dB"), std::string::npos);
    EXPECT_EQ(formatFixed(-1e308, 1), "-1.00e+308");
    EXPECT_EQ(formatFixed(2.5, 2), "2.50");
}

TEST(ReportComparisonTest, SideBySideAndWaterfallCopies)
{
    Page a;
    a.kind = PageKind::Aliasing;
    Plot spec("Spectrogram", "Time / s", "Frequency / Hz", false);
    spec.compareSideBySide = true;
    spec.spectrogram.levels = {1.0f};
    Plot tone("Spectrum", "Frequency / Hz", "Level / dBFS", true);
    tone.compareSideBySide = true;
    tone.series = {curve("Spectrum", 0.0)};
    a.plots = {spec, tone};
    const Page result = compareReports(a, a, CompareOptions{});
    ASSERT_EQ(result.plots.size(), 4u);
    EXPECT_EQ(result.plots[0].titleQualifier, "A");
    EXPECT_EQ(result.plots[1].titleQualifier, "B");
    EXPECT_TRUE(result.plots[1].sameRow);
    EXPECT_EQ(result.plots[3].series[0].colourIndex, 1);
    EXPECT_EQ(result.notes.size(), 1u) << "no children, so no parent note";

    Page imp;
    imp.kind = PageKind::Impulse;
    Plot wf("Waterfall", "Frequency / Hz", "Level / dBFS", true);
    wf.waterfall = true;
    wf.heightWeight = 1.4f;
    Series slice = curve("0 ms", 0.0);
    slice.prefix = "x";
    wf.series = {slice};
    imp.plots = {wf};
    const Page w = compareReports(imp, imp, CompareOptions{});
    ASSERT_EQ(w.plots.size(), 2u);
    EXPECT_EQ(w.plots[0].titleQualifier, "A");
    EXPECT_EQ(w.plots[1].titleQualifier, "B");
    EXPECT_FLOAT_EQ(w.plots[0].heightWeight, 1.0f);
    EXPECT_TRUE(w.plots[1].series[0].prefix.empty());
}

TEST(ReportComparisonTest, NoDifferenceOption)
{
    CompareOptions options;
    options.difference = false;
    const Page result = compareReports(frequencyPage(0.0), frequencyPage(-1.0), options);
    ASSERT_EQ(result.plots.size(), 2u);
    for (const auto& p : result.plots)
        EXPECT_FALSE(p.difference);
    EXPECT_EQ(result.notes[0].children.size(), 2u) << "largest-difference notes are still written";
    for (const auto& n : result.notes)
        EXPECT_EQ(n.pattern.find("Difference ="), std::string::npos);
}

TEST(ReportComparisonTest, DynamicsRowsStandSideBySide)
{
    Page d;
    d.kind = PageKind::Dynamics;
    Plot attack("Attack", "Time / ms", "Gain / dB", false);
    attack.series = {curve("1 kHz", 0.0)};
    Plot release("Release", "Time / ms", "Gain / dB", false);
    release.sameRow = true;
    release.series = {curve("1 kHz", 0.0)};
    Plot stat("Static", "Input / dBFS", "Output / dBFS", false);
    stat.series = {curve("Static", 0.0)};
    d.plots = {attack, release, stat};
    const Page r = compareReports(d, d, CompareOptions{});
    ASSERT_EQ(r.plots.size(), 6u);
    EXPECT_EQ(r.plots[0].title, "Attack");
    EXPECT_FALSE(r.plots[0].difference);
    EXPECT_EQ(r.plots[1].title, "Release");
    EXPECT_FALSE(r.plots[1].difference);
    EXPECT_TRUE(r.plots[1].sameRow);
    EXPECT_TRUE(r.plots[2].difference);
    EXPECT_FALSE(r.plots[2].sameRow);
    EXPECT_TRUE(r.plots[3].difference);
    EXPECT_TRUE(r.plots[3].sameRow);
    EXPECT_EQ(r.plots[4].title, "Static");
    EXPECT_TRUE(r.plots[5].difference);
}

TEST(ReportComparisonTest, PlotsDroppedOnReadingArePairedByTitle)
{
    // B lost its first plot (it had no series when read back): Phase must meet Phase.
    Page a = frequencyPage(0.0);
    Page b = frequencyPage(0.0);
    b.plots.erase(b.plots.begin());
    const Page r = compareReports(a, b, CompareOptions{});
    ASSERT_EQ(r.plots.size(), 2u);
    EXPECT_EQ(r.plots[0].title, "Phase");
    EXPECT_LT(maxAbsY(r.plots[1]), 1e-12);
}

TEST(ReportComparisonTest, ASilentCurveIsNoMeasurement)
{
    // A page stored from a silent output (every level at the -300 dB clamp, as earlier releases wrote the
    // Frequency page of a silent channel): that curve is not drawn, nothing is matched or compared with it.
    const auto silence = [](Series& s) {
        for (auto& p : s.points)
            p.second = -300.0;
    };

    // Stereo: B's right output silent. Left is compared with left; right has nothing to be compared with.
    Page b = frequencyPage(-2.0, true);
    silence(b.plots[0].series[1]);
    Page result = compareReports(frequencyPage(0.0, true), b, CompareOptions{});
    const Plot& overlay = result.plots[0];
    ASSERT_EQ(overlay.series.size(), 3u);
    for (const Series& s : overlay.series)
        EXPECT_GT(largestLevel(s.points), -300.0) << s.prefix << " " << s.channel;
    const Plot& diff = result.plots[1];
    ASSERT_TRUE(diff.difference);
    ASSERT_EQ(diff.series.size(), 1u);
    EXPECT_EQ(diff.series[0].channel, 1);
    EXPECT_LT(maxAbsY(diff), 1e-9) << "B's left matched onto A's left by 2 dB";
    ASSERT_FALSE(result.notes.empty());
    for (const Note& child : result.notes[0].children)
        EXPECT_EQ(localizeNote(child, Language::English).find("(Magnitude R)"), std::string::npos);

    // Mono: B silent, or A silent. No difference plot and no largest difference for the magnitude; the
    // level is not matched on silence.
    for (const bool silentA : {false, true}) {
        SCOPED_TRACE(silentA ? "A silent" : "B silent");
        Page a = frequencyPage(0.0);
        Page m = frequencyPage(0.0);
        silence((silentA ? a : m).plots[0].series[0]);
        result = compareReports(a, m, CompareOptions{});
        ASSERT_EQ(result.plots.size(), 3u); // magnitude overlay; phase overlay and its difference
        EXPECT_EQ(result.plots[0].title, "Magnitude");
        EXPECT_FALSE(result.plots[0].difference);
        ASSERT_EQ(result.plots[0].series.size(), 1u);
        EXPECT_EQ(result.plots[0].series[0].prefix, silentA ? "B" : "A");
        EXPECT_EQ(result.plots[1].title, "Phase");
        for (const Note& note : result.notes) {
            const std::string text = localizeNote(note, Language::English);
            EXPECT_EQ(text.find("Magnitude: max."), std::string::npos) << text;
            EXPECT_EQ(text.find("shifted by"), std::string::npos) << text;
        }
    }
}
