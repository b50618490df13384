#include "ui/PlotAxes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

using tarnel::Plot;
using tarnel::Series;

Plot plotWithPoints(std::vector<tarnel::Point> points, std::string yLabel = "Magnitude / dB")
{
    Plot plot("Magnitude", "Frequency / Hz", std::move(yLabel), true);
    plot.xMin = 20.0;
    plot.xMax = 20000.0;
    Series series;
    series.name = "Magnitude";
    series.points = std::move(points);
    plot.series.push_back(series);
    return plot;
}

TEST(PlotAxes, FitYAxisRangeTable)
{
    struct Case {
        double min, max;
        bool degrees;
        double lo, hi;
    };
    const Case cases[] = {
        {-3.2, 1.1, false, -6.0, 6.0},        // span below 12 dB: a 12 dB window on the snapped centre
        {-40.0, 0.0, false, -72.0, 24.0},     // step 24, one spare step below
        {-170.0, 30.0, true, -270.0, 90.0},   // degrees, step 90
        {0.0, 2000.0, false, 0.0, 2000.0},    // no step fits: unchanged
        {-0.2, 0.3, false, -6.0, 6.0},        // flat response
        {-10.0, 5.0, false, -12.0, 12.0},     // step 6, spare candidate farther from the centre
        {-4.0, 2.0, false, -6.0, 6.0},
        {-23.6, 0.0, false, -36.0, 12.0},     // hand check: step 12 covers -36..12 in 4 steps, span 48
        {0.0, 10.0, true, -90.0, 90.0},       // below 180 degrees: window of 180 on the snapped centre 0
        {-5.5, -0.5, false, -9.0, 3.0},       // padded -6..0 needs centre -3: window -9..3
    };
    for (const Case& c : cases) {
        const auto [lo, hi] = fitYAxisRange(c.min, c.max, c.degrees);
        EXPECT_DOUBLE_EQ(lo, c.lo) << c.min << ".." << c.max;
        EXPECT_DOUBLE_EQ(hi, c.hi) << c.min << ".." << c.max;
    }
}

TEST(PlotAxes, FitYAxisRangeCentresTheSmallWindowOnTheSnappedCentre)
{
    // data 4..5.4 (padded 3.5..5.9): centre 4.7 snaps to 6 (4.7 / 3 rounds to 2), window 0..12.
    auto [lo, hi] = fitYAxisRange(4.0, 5.4, false);
    EXPECT_DOUBLE_EQ(lo, 0.0);
    EXPECT_DOUBLE_EQ(hi, 12.0);
    // data 7.6..10.4 (padded 7.1..10.9): centre 9 snaps to 9, window 3..15.
    std::tie(lo, hi) = fitYAxisRange(7.6, 10.4, false);
    EXPECT_DOUBLE_EQ(lo, 3.0);
    EXPECT_DOUBLE_EQ(hi, 15.0);
}

TEST(PlotAxes, NiceTicksTable)
{
    struct Case {
        double lo, hi;
        int target;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {20.0, 20000.0, 5, {5000, 10000, 15000, 20000}},
        {-48.0, 48.0, 4, {-25, 0, 25}},
        {0.0, 1.0, 4, {0, 0.25, 0.5, 0.75, 1}},
        {-0.3, 0.3, 2, {-0.2, 0, 0.2}},     // k = 2 gives one value (step 0.5); k = 3 gives step 0.2
        {1.0, 0.0, 4, {}},
        {0.0, 1.0, 0, {}},
        {std::nan(""), 1.0, 4, {}},
        {0.0, std::numeric_limits<double>::infinity(), 4, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> ticks = niceTicks(c.lo, c.hi, c.target);
        ASSERT_EQ(ticks.size(), c.expected.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.expected[i], 1e-12) << c.lo << ".." << c.hi << " #" << i;
    }
    // Zero is exactly zero, never a tiny rounding residue.
    for (double v : niceTicks(-0.3, 0.3, 2)) {
        if (std::fabs(v) < 1e-3) {
            EXPECT_EQ(v, 0.0);
        }
    }
}

TEST(PlotAxes, YGridTicks)
{
    const std::vector<double> fitted = yGridTicks({0, 0, 100, 200}, -24.0, 24.0, true);
    EXPECT_EQ(fitted, (std::vector<double>{-24, -12, 0, 12, 24}));
    const std::vector<double> small = yGridTicks({0, 0, 100, 80}, -24.0, 24.0, true);
    EXPECT_EQ(small, (std::vector<double>{-24, 0, 24}));
    EXPECT_EQ(yGridTicks({0, 0, 100, 200}, 0.0, 1.0, false), niceTicks(0.0, 1.0, 4));
}

TEST(PlotAxes, TickLabels)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {12400, "12k"}, {1500, "1.5k"}, {250, "250"}, {20, "20"}, {0.5, "0.5"}, {0.125, "0.12"},
        {99.5, "1e+02"}, {-12400, "-12k"}, {-3, "-3"}, {0, "0"}, {2000, "2.0k"}, {-0.25, "-0.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatTickLabel(c.value), c.text) << c.value;
    EXPECT_DOUBLE_EQ(roundToThreeDigits(1234.5), 1230.0);
    EXPECT_DOUBLE_EQ(roundToThreeDigits(0.0012345), 0.00123);
    EXPECT_DOUBLE_EQ(roundToThreeDigits(-99.96), -100.0);
    EXPECT_EQ(formatTickLabel(roundToThreeDigits(99.96)), "100");
    // Languages that write a decimal comma get it in the ticks, the kilo labels included.
    EXPECT_EQ(formatTickLabel(1500, tarnel::Language::German), "1,5k");
    EXPECT_EQ(formatTickLabel(2000, tarnel::Language::French), "2,0k");
    EXPECT_EQ(formatTickLabel(-0.25, tarnel::Language::Spanish), "-0,25");
    EXPECT_EQ(formatTickLabel(12400, tarnel::Language::Italian), "12k");
    EXPECT_EQ(formatTickLabel(1500, tarnel::Language::English), "1.5k");
}

// A time axis in milliseconds reads seconds from one second on: an energy decay over 6 s is labelled
// 0, 1 s ... 6 s, never 2.0k (of milliseconds).
TEST(PlotAxes, MillisecondTicksFromOneSecondOnAreSeconds)
{
    struct Case {
        double ms;
        tarnel::Language language;
        const char* text;
    };
    const Case cases[] = {
        {0, tarnel::Language::English, "0"},          {250, tarnel::Language::English, "250"},
        {999, tarnel::Language::English, "999"},      {1000, tarnel::Language::English, "1 s"},
        {1500, tarnel::Language::English, "1.5 s"},   {2000, tarnel::Language::English, "2 s"},
        {12500, tarnel::Language::English, "12.5 s"}, {1250, tarnel::Language::German, "1,25 s"},
        {-2000, tarnel::Language::English, "-2 s"},   {0.5, tarnel::Language::French, "0,5"},
        {6000, tarnel::Language::Spanish, "6 s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatMillisecondsTickLabel(c.ms, c.language), c.text) << c.ms;
}

TEST(PlotAxes, Mappings)
{
    const XMapping logX{true, 20.0, 20000.0, {100, 0, 300, 10}};
    EXPECT_FLOAT_EQ(xToPixel(logX, 20.0), 100.0f);
    EXPECT_FLOAT_EQ(xToPixel(logX, 20000.0), 400.0f);
    EXPECT_NEAR(xToPixel(logX, 632.455532), 250.0f, 1e-3);  // geometric middle
    EXPECT_NEAR(xToPixel(logX, 2.0), 0.0f, 1e-3);           // not clamped
    EXPECT_TRUE(std::isfinite(xToPixel(logX, 0.0)));        // x below 1e-300 taken as 1e-300

    const XMapping linX{false, -1.0, 1.0, {0, 0, 200, 10}};
    EXPECT_FLOAT_EQ(xToPixel(linX, 0.0), 100.0f);
    EXPECT_FLOAT_EQ(xToPixel(linX, 3.0), 400.0f);

    const YMapping y{{0, 50, 10, 100}, -12.0, 12.0};
    EXPECT_FLOAT_EQ(yToPixel(y, 12.0), 50.0f);
    EXPECT_FLOAT_EQ(yToPixel(y, -12.0), 150.0f);
    EXPECT_FLOAT_EQ(yToPixel(y, 0.0), 100.0f);
    EXPECT_FLOAT_EQ(yToPixel(y, 80.0), 50.0f);    // clamped to the edge
    EXPECT_FLOAT_EQ(yToPixel(y, -80.0), 150.0f);

    EXPECT_DOUBLE_EQ(toAxisSpace(true, std::exp(2.0)), 2.0);
    EXPECT_DOUBLE_EQ(fromAxisSpace(true, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(toAxisSpace(false, 5.0), 5.0);
    EXPECT_DOUBLE_EQ(powOf(10.0, 3.0), 1000.0);
}

TEST(PlotAxes, LogDecadeTicks)
{
    EXPECT_EQ(logDecadeTicks(20.0, 20000.0),
              (std::vector<double>{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000}));
    EXPECT_EQ(logDecadeTicks(39.9, 79.6), (std::vector<double>{50}));
    EXPECT_TRUE(logDecadeTicks(0.0, 100.0).empty());
}

TEST(PlotAxes, LogDecadeTicksEndForSubnormalLowerEnds)
{
    // The decade of the smallest subnormal underflows to 0; the loop must still end.
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<double> ticks = logDecadeTicks(tiny, 100.0);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.back(), 100.0);
    EXPECT_LT(ticks.size(), 2000u);
    EXPECT_FALSE(logDecadeTicks(1e-310, 1.0).empty());
    EXPECT_TRUE(logDecadeTicks(1.0, std::numeric_limits<double>::infinity()).empty());
}

TEST(PlotAxes, DecadeTicksFrom10)
{
    EXPECT_EQ(decadeTicksFrom10(20.0, 20000.0),
              (std::vector<double>{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000}));
    EXPECT_EQ(decadeTicksFrom10(1.0, 30.0), (std::vector<double>{10, 20}));
    EXPECT_TRUE(decadeTicksFrom10(20.0, std::numeric_limits<double>::infinity()).empty());
}

TEST(PlotAxes, RangeKeys)
{
    Plot plot("Magnitude", "Frequency / Hz", "Magnitude / dB", true);
    EXPECT_EQ(plotRangeKey(plot), "Magnitude|Magnitude / dB");
    plot.difference = true;
    EXPECT_EQ(plotRangeKey(plot), "Magnitude|Magnitude / dB|d");
}

TEST(PlotAxes, StickyRangeKeepsWhileDataStaysInside)
{
    AxisRangeMemory memory;
    const std::string key = "Magnitude|Magnitude / dB";
    memory[key] = {-24.0, 24.0};
    double lo = 0, hi = 1;

    stickyYAxisRange(memory, key, plotWithPoints({{100, -10}, {1000, 5}}), lo, hi);
    EXPECT_EQ(lo, -24.0);
    EXPECT_EQ(hi, 24.0);
    EXPECT_EQ(memory[key], (AxisRange{-24.0, 24.0}));

    stickyYAxisRange(memory, key, plotWithPoints({{100, -4}, {1000, 2}}), lo, hi); // data shrank: -6..6
    EXPECT_EQ(lo, -6.0);
    EXPECT_EQ(hi, 6.0);
    EXPECT_EQ(memory[key], (AxisRange{-6.0, 6.0}));

    memory[key] = {-24.0, 24.0};
    stickyYAxisRange(memory, key, plotWithPoints({{100, -23.6}, {1000, 0}}), lo, hi); // touches the margin
    EXPECT_EQ(memory[key], (AxisRange{-36.0, 12.0}));
    EXPECT_EQ(lo, -36.0);
}

TEST(PlotAxes, StickyRangeUsesFinitePointsInsideThePlotsOwnRange)
{
    AxisRangeMemory memory;
    double lo = 0, hi = 1;
    const double inf = std::numeric_limits<double>::infinity();
    stickyYAxisRange(memory, "k", plotWithPoints({{10, -90}, {100, -3.2}, {200, std::nan("")}, {300, inf},
                                                 {1000, 1.1}, {30000, 40}}),
                     lo, hi);
    EXPECT_EQ(lo, -6.0);
    EXPECT_EQ(hi, 6.0);

    // Nothing finite inside the range: lo and hi stay, nothing is remembered.
    AxisRangeMemory empty;
    double lo2 = 0, hi2 = 1;
    stickyYAxisRange(empty, "k", plotWithPoints({{10, -90}, {100, std::nan("")}}), lo2, hi2);
    EXPECT_EQ(lo2, 0.0);
    EXPECT_EQ(hi2, 1.0);
    EXPECT_TRUE(empty.empty());
}

TEST(PlotAxes, StickyPhaseRangeUsesDegreeMargins)
{
    AxisRangeMemory memory;
    memory["p"] = {-270.0, 90.0};
    double lo = 0, hi = 1;
    stickyYAxisRange(memory, "p", plotWithPoints({{100, -170}, {1000, 30}}, "Phase / degrees"), lo, hi);
    EXPECT_EQ(lo, -270.0);
    EXPECT_EQ(hi, 90.0);
    stickyYAxisRange(memory, "p", plotWithPoints({{100, -269}, {1000, 30}}, "Phase / degrees"), lo, hi);
    EXPECT_NE(lo, -270.0); // within 2 degrees of the edge: refitted
}

TEST(PlotAxes, ZoomWindowOnALogAxis)
{
    Plot plot = plotWithPoints({{20, 0}, {20000, 0}});
    XWindow w = plotXWindow(plot, 0.1, 0.2);
    EXPECT_TRUE(w.log);
    EXPECT_NEAR(w.lo, 39.905, 1e-3);
    EXPECT_NEAR(w.hi, 79.621, 1e-3);

    // Zoomed far out: only the data's extent is shown.
    w = plotXWindow(plot, -7.5, 8.5);
    EXPECT_NEAR(w.lo, 20.0, 1e-9);
    EXPECT_NEAR(w.hi, 20000.0, 1e-6);

    // Panned past the right end: the window keeps its size and ends at the data.
    w = plotXWindow(plot, 0.9, 1.3);
    EXPECT_NEAR(w.hi, 20000.0, 1e-6);
    EXPECT_NEAR(w.lo, 20000.0 / std::pow(1000.0, 0.4), 1e-6);

    // A point beyond xMax widens the extent: the window may run up to it.
    Plot wide = plotWithPoints({{20, 0}, {40000, 0}});
    w = plotXWindow(wide, 0.9, 1.3);
    EXPECT_NEAR(w.hi, 40000.0, 1e-6);
    EXPECT_NEAR(w.lo, 40000.0 / std::pow(1000.0, 0.4), 1e-6);
}

TEST(PlotAxes, LogAxisNeedsAPositiveRange)
{
    Plot plot = plotWithPoints({{0, 0}, {100, 0}});
    plot.xMin = 0.0;
    plot.xMax = 100.0;
    EXPECT_FALSE(plotXWindow(plot, 0.0, 1.0).log);
    plot.xMin = 5.0;
    plot.xMax = 5.0;
    const XWindow w = plotXWindow(plot, 0.0, 1.0);
    EXPECT_FALSE(w.log);
    EXPECT_EQ(w.hi, 6.0);
}

TEST(PlotAxes, SpectrogramPlotsIgnoreTheZoom)
{
    Plot plot("Spectrogram", "Input frequency / Hz", "Output frequency / Hz", false);
    plot.xMin = 0;
    plot.xMax = 24000;
    plot.spectrogram.columns = 1;
    plot.spectrogram.rows = 1;
    plot.spectrogram.levels = {-20.0f};
    const XWindow w = plotXWindow(plot, 0.2, 0.4);
    EXPECT_EQ(w.lo, 0.0);
    EXPECT_EQ(w.hi, 24000.0);
}

} // namespace

TEST(PlotAxes, LogAxisLabelsReachTheUpperEndOfTheData)
{
    // Frequency data stop at the last FFT bin below 20 kHz: the axis still names 20k at its end.
    const std::vector<double> audio = logAxisTicks(20.0, 19998.05);
    ASSERT_FALSE(audio.empty());
    EXPECT_DOUBLE_EQ(audio.back(), 20000.0);
    EXPECT_DOUBLE_EQ(audio.front(), 20.0);
    // Well below the next value nothing is added.
    EXPECT_DOUBLE_EQ(logAxisTicks(20.0, 15000.0).back(), 10000.0);
    EXPECT_DOUBLE_EQ(logAxisTicks(20.0, 20000.0).back(), 20000.0);
}

TEST(PlotAxes, DifferenceAxesAlwaysLabelZero)
{
    struct Case {
        std::vector<double> ticks;
        double lo, hi, gap;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {{-3, 3, 9}, -3, 9, 1.0, {-3, 0, 3, 9}},  // two steps of a four-step range: 0 fell between
        {{-3, 3, 9}, -3, 9, 4.0, {0, 9}},          // neighbours too close to 0 give way
        {{-6, 0, 6}, -6, 6, 4.0, {-6, 0, 6}},      // already there
        {{1, 3, 5}, 1, 5, 1.0, {1, 3, 5}},         // 0 outside the axis
    };
    for (const Case& c : cases)
        EXPECT_EQ(withZeroTick(c.ticks, c.lo, c.hi, c.gap), c.expected) << c.lo << ".." << c.hi << " gap " << c.gap;
}

TEST(PlotAxes, TheRangeIsFittedToWhatIsMeasurable)
{
    // A left curve around 0 dB and a right curve of a silent output at the -300 dB clamp (as a stored page
    // of an earlier release holds it): the axis shows the left curve, not -576 .. 192 dB.
    Plot plot = plotWithPoints({{100, -1.0}, {1000, 0.5}, {10000, -2.0}});
    Series silent;
    silent.name = "Magnitude";
    silent.channel = 2;
    silent.points = {{100, -300.0}, {1000, -300.0}, {10000, -300.0}};
    plot.series.push_back(silent);
    AxisRangeMemory memory;
    double lo = 0, hi = 1;
    stickyYAxisRange(memory, "k", plot, lo, hi);
    EXPECT_EQ(lo, -6.0);
    EXPECT_EQ(hi, 6.0);

    // Phase in degrees and differences keep every point.
    Plot phase = plotWithPoints({{100, -300.0}, {1000, 0.0}}, "Phase / degrees");
    stickyYAxisRange(memory, "p", phase, lo, hi);
    EXPECT_LE(lo, -300.0);
}
