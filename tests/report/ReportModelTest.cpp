/*
 * Tests for the report model and its helpers. They cover how a Plot picks its axis range from its
 * series, how Series labels are built from prefix, name and channel, and how a Plot's title and
 * axis labels change with a qualifier or as a difference plot. They also cover the number
 * formatters and their handling of huge and non-finite values, axis-value formatting chosen by the
 * axis label, the parsing and naming of page kinds, and the default field values.
 */
#include "report/ReportModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <limits>

namespace {

using tarnel::Language;
using tarnel::PageKind;
using tarnel::Plot;
using tarnel::Point;
using tarnel::Series;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ReportModelTest, AutoRange)
{
    struct Case {
        const char* name;
        bool logX;
        std::vector<std::vector<Point>> series;
        double minSpan, margin;
        double xMin, xMax, yMin, yMax;
    };
    // Worked examples, with margin being a fraction of the y span added to y only. For a flat 0 dB
    // curve with minSpan 12, y widens to -6..6, and 0.08 * 12 = 0.96 gives -6.96..6.96. With no
    // usable point the range falls back to x 0..1 (20..20000 when log) and y -1..1. A single point
    // widens x to 5..6, or doubles it (1000..2000) when log.
    const Case cases[] = {
        {"log, only x <= 0", true, {{{0.0, 5.0}, {-10.0, 3.0}}}, 0.0, 0.08, 20.0, 20000.0, -1.16, 1.16},
        {"linear, no points", false, {}, 0.0, 0.0, 0.0, 1.0, -1.0, 1.0},
        {"log, single point widened", true, {{{1000.0, -3.0}}}, 12.0, 0.08, 1000.0, 2000.0, -9.96, 3.96},
        {"linear, single point", false, {{{5.0, 2.0}}}, 0.0, 0.08, 5.0, 6.0, 2.0, 2.0},
        {"flat 0 dB curve", true, {{{20.0, 0.0}, {20000.0, 0.0}}}, 12.0, 0.08, 20.0, 20000.0, -6.96, 6.96},
        {"non-finite points ignored",
         false,
         {{{nan, 1.0}, {10.0, inf}, {100.0, 5.0}, {-inf, 0.0}}, {{200.0, 7.0}, {300.0, nan}}},
         0.0, 0.5, 100.0, 200.0, 4.0, 8.0},
        {"span above the minimum keeps its bounds", false, {{{0.0, -50.0}, {1.0, 50.0}}}, 12.0, 0.1, 0.0, 1.0,
         -60.0, 60.0},
        {"log plot keeps positive x only", true, {{{-5.0, 100.0}, {10.0, 1.0}, {100.0, 2.0}}}, 0.0, 0.0, 10.0,
         100.0, 1.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plot plot("t", "x", "y", c.logX);
        for (const auto& points : c.series) {
            Series s;
            s.points = points;
            plot.series.push_back(s);
        }
        plot.autoRange(c.minSpan, c.margin);
        EXPECT_NEAR(plot.xMin, c.xMin, 1e-12);
        EXPECT_NEAR(plot.xMax, c.xMax, 1e-12);
        EXPECT_NEAR(plot.yMin, c.yMin, 1e-12);
        EXPECT_NEAR(plot.yMax, c.yMax, 1e-12);
    }
}

TEST(ReportModelTest, SeriesLabels)
{
    struct Case {
        const char* prefix;
        const char* name;
        int channel;
        const char* label;
        const char* suffix;
    };
    // Channel 1 adds "L" and channel 2 adds "R"; any other channel adds nothing. Prefix, name and
    // suffix are joined with single spaces, skipping the empty parts.
    const Case cases[] = {
        {"A", "Magnitude", 1, "A Magnitude L", "L"},
        {"B", "", 0, "B", ""},
        {"", "Magnitude", 2, "Magnitude R", "R"},
        {"", "", 1, "L", "L"},
        {"A", "", 2, "A R", "R"},
        {"", "", 0, "", ""},
        {"", "Magnitude", 3, "Magnitude", ""},
    };
    for (const Case& c : cases) {
        Series s;
        s.prefix = c.prefix;
        s.name = c.name;
        s.channel = c.channel;
        EXPECT_EQ(s.displayLabel(Language::English), c.label);
        EXPECT_EQ(s.csvLabel(), c.label);
        EXPECT_EQ(s.channelSuffix(), c.suffix);
    }
}

TEST(ReportModelTest, PlotDisplayTexts)
{
    Plot plot("Magnitude", "Frequency / Hz", "Gain / dB", true);
    EXPECT_EQ(plot.displayTitle(Language::English), "Magnitude");
    EXPECT_EQ(plot.displayXLabel(Language::English), "Frequency / Hz");
    EXPECT_EQ(plot.displayYLabel(Language::English), "Gain / dB");

    plot.titleQualifier = "B";
    // A qualifier is appended after ": ".
    EXPECT_EQ(plot.displayTitle(Language::English), "Magnitude: B");

    plot.difference = true;
    plot.differenceSubject = "A - B";
    // A difference plot puts its subject in front of the title, and the y label gains a prefix and
    // a space, while the x label stays the same.
    EXPECT_EQ(plot.displayTitle(Language::English), "Difference A - B: Magnitude"); // qualifier not used
    EXPECT_EQ(plot.displayYLabel(Language::English), "\xCE\x94 Gain / dB");
    EXPECT_EQ(plot.displayXLabel(Language::English), "Frequency / Hz");
}

TEST(ReportModelTest, NumberFormatting)
{
    EXPECT_EQ(tarnel::formatFixed(-18.0, 1), "-18.0");
    EXPECT_EQ(tarnel::formatFixed(48000.0, 0), "48000");
    EXPECT_EQ(tarnel::formatFixed(2.5, 0), "2");     // printf rounds halves to even
    // formatGeneral keeps nine significant digits in "%g" style, so 123456789012 turns to exponent
    // form.
    EXPECT_EQ(tarnel::formatGeneral(0.001), "0.001");
    EXPECT_EQ(tarnel::formatGeneral(1e-5), "1e-05");
    EXPECT_EQ(tarnel::formatGeneral(15000.0), "15000");
    EXPECT_EQ(tarnel::formatGeneral(123456789012.0), "1.23456789e+11");
    EXPECT_EQ(tarnel::formatSigned(0.0, 2), "+0.00");
    // Negative zero also prints with a plus sign.
    EXPECT_EQ(tarnel::formatSigned(-0.0, 2), "+0.00");
    EXPECT_EQ(tarnel::formatSigned(1.5, 1), "+1.5");
    EXPECT_EQ(tarnel::formatSigned(-1.234, 2), "-1.23");
    EXPECT_EQ(tarnel::formatSigned(nan, 2).substr(0, 1) == "+", false);
    // From 1e15 on, fixed decimals would print digits a double does not hold (309 of them near the
    // end of the range): such numbers are printed in exponent form, with at least two decimals.
    const struct {
        double value;
        int decimals;
        const char* text;
    } huge[] = {
        {999999999999999.0, 0, "999999999999999"}, {1e15, 0, "1.00e+15"},     {-1e15, 1, "-1.00e+15"},
        {1e300, 2, "1.00e+300"},                   {1.78e308, 3, "1.780e+308"}, {-1.7976931348623157e308, 1, "-1.80e+308"},
    };
    for (const auto& h : huge)
        EXPECT_EQ(tarnel::formatFixed(h.value, h.decimals), h.text) << h.value;
    EXPECT_EQ(tarnel::formatSigned(1.78e308, 2), "+1.78e+308");
    // Numbers longer than the 64-byte buffer are printed in full, as printf writes them.
    std::vector<char> full(400);
    std::snprintf(full.data(), full.size(), "%.*f", 60, 1.0 / 3.0);
    EXPECT_EQ(tarnel::formatFixed(1.0 / 3.0, 60), std::string(full.data()));
    // Sixty decimals of 1/3 give "0." plus 60 digits, 62 characters in all, past the 64-byte
    // buffer with its terminator.
    EXPECT_EQ(tarnel::formatFixed(1.0 / 3.0, 60).size(), 62u);
}

// A result that is not a finite number was not measurable: it prints as "-", never "inf" or "nan".
TEST(ReportModelTest, ResultsThatAreNotFiniteReadNotMeasurable)
{
    for (double v : {inf, -inf, nan, -nan}) {
        // Every sign of infinity and NaN prints as "-" in all three formatters.
        EXPECT_EQ(tarnel::formatFixed(v, 5), "-");
        EXPECT_EQ(tarnel::formatGeneral(v), "-");
        EXPECT_EQ(tarnel::formatSigned(v, 2), "-");
    }
}

TEST(ReportModelTest, AxisValues)
{
    struct Case {
        const char* label;
        double value;
        const char* text;
        const char* unit;
    };
    // Frequency axes ("/ Hz" or a bare "Frequency") switch to kHz from 1000 upward, with three
    // significant digits. 999.6 rounds to "1000" but stays in Hz because the value is below 1000.
    // "Input frequency / Hz" gets no unit, and "Gain / dB" keeps its value with no unit.
    const Case cases[] = {
        {"Frequency / Hz", 12345.0, "12.3", " kHz"},
        {"Frequency / Hz", 999.6, "1000", " Hz"},
        {"Frequency / Hz", 1500.0, "1.50", " kHz"},
        {"Frequency / Hz", 10000.0, "10.0", " kHz"},
        {"Frequency", 2000.0, "2.00", " kHz"},
        {"Input frequency / Hz", 1000.0, "1000", ""},
        {"Time / ms", 12.34, "12.3", " ms"},
        {"Input level / dBFS", -20.4, "-20", " dBFS"},
        {"Gain / dB", 0.1, "0.1", ""},
    };
    for (const Case& c : cases) {
        std::string text = "old", unit = "old";
        tarnel::formatAxisValue(c.label, c.value, text, unit);
        EXPECT_EQ(text, c.text) << c.label << " " << c.value;
        EXPECT_EQ(unit, c.unit) << c.label << " " << c.value;
    }
}

TEST(ReportModelTest, PageKindNames)
{
    struct Case {
        const char* text;
        bool ok;
        PageKind kind;
    };
    // Matching ignores case and accepts "pre-test" with or without its hyphen. It does not trim
    // spaces or accept prefixes, and "pre test" with a space fails.
    const Case cases[] = {
        {"frequency", true, PageKind::Frequency}, {"HARMONICS", true, PageKind::Harmonics},
        {"Impulse", true, PageKind::Impulse},     {"dynamics", true, PageKind::Dynamics},
        {"pretest", true, PageKind::PreTest},     {"pre-test", true, PageKind::PreTest},
        {"PRE-TEST", true, PageKind::PreTest},    {"PreTest", true, PageKind::PreTest},
        {"REVERB", true, PageKind::Reverb},       {"aliasing", true, PageKind::Aliasing},
        {"pre test", false, {}},                  {"", false, {}},
        {"frequency ", false, {}},                {"freq", false, {}},
    };
    for (const Case& c : cases) {
        PageKind kind = static_cast<PageKind>(99);
        EXPECT_EQ(tarnel::parsePageKind(c.text, kind), c.ok) << c.text;
        // On failure the kind is left as it was, so the sentinel 99 must survive.
        EXPECT_EQ(kind, c.ok ? c.kind : static_cast<PageKind>(99)) << c.text;
    }

    const char* names[] = {"Frequency", "Harmonics", "Impulse", "Dynamics", "Pre-Test", "Reverb", "Aliasing"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tarnel::pageKindName(static_cast<PageKind>(i)), names[i]);
    // Values outside 0..6 have no name and give "?", on both sides of the range.
    EXPECT_EQ(tarnel::pageKindName(static_cast<PageKind>(7)), "?");
    EXPECT_EQ(tarnel::pageKindName(static_cast<PageKind>(-1)), "?");
}

TEST(ReportModelTest, Defaults)
{
    const Plot plot("T", "X", "Y", true);
    EXPECT_TRUE(plot.logX);
    EXPECT_FALSE(plot.levelMatch);
    EXPECT_FLOAT_EQ(plot.heightWeight, 1.0f);
    EXPECT_EQ(plot.xMax, 1.0);
    const tarnel::Note note("p {0}", {"1"});
    // A new Note has a single space as both its first separator and its separator, and no label.
    EXPECT_EQ(note.firstSeparator, " ");
    EXPECT_EQ(note.separator, " ");
    EXPECT_TRUE(note.label.empty());
    const Series series;
    // A new Series has colour index -1 and channel 0, which means it has no channel suffix.
    EXPECT_EQ(series.colourIndex, -1);
    EXPECT_EQ(series.channel, 0);
}

} // namespace
