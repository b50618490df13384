/*
 * Checks how layoutPagePlots places a page's plots into cells of a rectangle, and how
 * pagePlotContext pairs a plot with a phase companion and fills its remembered axis ranges. The
 * helpers build a Frequency page of plain and difference magnitude and phase plots. Other tests
 * build pages of other kinds to check that behaviour, and compare cell positions against
 * arithmetic with an 8-pixel gap between cells. An AxisRangeMemory is shared across the
 * pagePlotContext calls within a test, so the key counts checked depend on the order of those
 * calls.
 */
#include "ui/PlotLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tarnel::Page;
using tarnel::PageKind;
using tarnel::Plot;
using tarnel::Series;

// Builds a plot spanning 20 to 20000 on x. Unless withSeries is false, it gets one series named
// after the title with two finite points, -3.2 at 100 and 1.1 at 1000. The difference flag is
// stored as given.
Plot plot(const std::string& title, const std::string& yLabel, bool difference = false, bool withSeries = true)
{
    Plot p(title, "Frequency / Hz", yLabel, true);
    p.xMin = 20;
    p.xMax = 20000;
    p.difference = difference;
    if (withSeries) {
        Series s;
        s.name = title;
        s.points = {{100, -3.2}, {1000, 1.1}};
        p.series.push_back(s);
    }
    return p;
}

// Five plots: plain magnitude, a phase plot with no series, plain phase, difference magnitude and
// difference phase. The empty phase plot at index 1 sits between magnitude and its real phase
// plot, so pairing must pass over it.
Page frequencyPage()
{
    Page page;
    page.kind = PageKind::Frequency;
    page.plots.push_back(plot("Magnitude", "Magnitude / dB"));
    page.plots.push_back(plot("Phase", "Phase / degrees", false, false)); // no series: never a companion
    page.plots.push_back(plot("Phase", "Phase / degrees"));
    page.plots.push_back(plot("Magnitude", "Magnitude / dB", true));
    page.plots.push_back(plot("Phase", "Phase / degrees", true));
    return page;
}

TEST(PlotLayout, PhasePlotsOfTheFrequencyPageAreNeverPlotsOfTheirOwn)
{
    const Page page = frequencyPage();
    // Only plots 0 and 3 get cells, so phase plots on a Frequency page are not laid out. Two rows
    // share 600 minus one 8-pixel gap: each row is (600 - 8) / 2 = 296 tall, and the second starts
    // at 296 + 8 = 304.
    const auto placed = layoutPagePlots(page, {0, 0, 800, 600}, ImpulseView::Off, false);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].plotIndex, 0u);
    EXPECT_EQ(placed[1].plotIndex, 3u);
    EXPECT_FLOAT_EQ(placed[0].cell.h, (600.0f - 8.0f) / 2.0f);
    EXPECT_FLOAT_EQ(placed[1].cell.y, (600.0f - 8.0f) / 2.0f + 8.0f);

    Page other = page;
    // The same five plots on a Harmonics page all get cells, so the phase plots are left out only
    // on the Frequency kind.
    other.kind = PageKind::Harmonics;
    EXPECT_EQ(layoutPagePlots(other, {0, 0, 800, 600}, ImpulseView::Off, false).size(), 5u);
}

TEST(PlotLayout, CompanionMatchesTheDifferenceFlag)
{
    const Page page = frequencyPage();
    AxisRangeMemory memory;
    // With the boolean argument true, magnitude plot 0 pairs with plot 2, the first phase plot
    // that has a series. Difference plot 3 pairs with difference phase plot 4, never with a plain
    // one.
    const PlotContext plain = pagePlotContext(page, 0, memory, true, ImpulseView::Off, 0, 1, nullptr, nullptr);
    EXPECT_EQ(plain.companion, &page.plots[2]);
    EXPECT_TRUE(plain.hasPhaseRange);
    const PlotContext difference = pagePlotContext(page, 3, memory, true, ImpulseView::Off, 0, 1, nullptr, nullptr);
    EXPECT_EQ(difference.companion, &page.plots[4]);

    const PlotContext off = pagePlotContext(page, 0, memory, false, ImpulseView::Off, 0, 1, nullptr, nullptr);
    EXPECT_EQ(off.companion, nullptr);
    EXPECT_FALSE(off.hasPhaseRange);
}

TEST(PlotLayout, FrequencyPlotsGetStickyRangesUnderTheirOwnKeys)
{
    const Page page = frequencyPage();
    AxisRangeMemory memory;
    // The remembered range is stored under "title|yLabel" for the magnitude plot and for its
    // companion phase plot.
    const PlotContext context = pagePlotContext(page, 0, memory, true, ImpulseView::Off, 0, 1, nullptr, nullptr);
    EXPECT_TRUE(context.hasYRange);
    EXPECT_EQ(context.yMin, -6.0);
    EXPECT_EQ(context.yMax, 6.0);
    EXPECT_EQ(context.phaseMin, -90.0);
    EXPECT_EQ(context.phaseMax, 90.0);
    EXPECT_EQ(memory.count("Magnitude|Magnitude / dB"), 1u);
    EXPECT_EQ(memory.count("Phase|Phase / degrees"), 1u);
    // With the boolean false, plot 3 still stores a range of its own. A difference plot's key
    // gains "|d", so plain and difference ranges are kept apart.
    pagePlotContext(page, 3, memory, false, ImpulseView::Off, 0, 1, nullptr, nullptr);
    EXPECT_EQ(memory.count("Magnitude|Magnitude / dB|d"), 1u);
}

TEST(PlotLayout, FrequencyPlotWithoutFinitePointsUsesZeroToOne)
{
    Page page;
    page.plots.push_back(plot("Magnitude", "Magnitude / dB"));
    // NaN is not finite, and 50000 lies beyond xMax 20000, so no point counts and the y range
    // falls back to 0..1.
    page.plots[0].series[0].points = {{100, std::nan("")}, {50000, 3.0}};
    AxisRangeMemory memory;
    const PlotContext context = pagePlotContext(page, 0, memory, false, ImpulseView::Off, 0, 1, nullptr, nullptr);
    EXPECT_TRUE(context.hasYRange);
    EXPECT_EQ(context.yMin, 0.0);
    EXPECT_EQ(context.yMax, 1.0);
}

TEST(PlotLayout, OtherPagesHaveNoStickyRangeNorCompanion)
{
    Page page = frequencyPage();
    page.kind = PageKind::Impulse;
    AxisRangeMemory memory;
    // On an Impulse page nothing is paired or remembered, while the view and zoom arguments are
    // copied into the context unchanged.
    const PlotContext context = pagePlotContext(page, 0, memory, true, ImpulseView::Spectrogram, 0.1, 0.5, nullptr, nullptr);
    EXPECT_FALSE(context.hasYRange);
    EXPECT_EQ(context.companion, nullptr);
    EXPECT_EQ(context.thirdView, ImpulseView::Spectrogram);
    EXPECT_EQ(context.zoomLo, 0.1);
    EXPECT_TRUE(memory.empty());
}

TEST(PlotLayout, SameRowPlotsShareTheWidth)
{
    Page page;
    page.kind = PageKind::Harmonics;
    page.plots.push_back(plot("A", "Level / dB"));
    page.plots.push_back(plot("B", "Level / dB"));
    page.plots.push_back(plot("C", "Level / dB"));
    page.plots[1].sameRow = true;
    page.plots[2].sameRow = true;
    // Three plots share one row of width 616 with two 8-pixel gaps, so each is (616 - 16) / 3 =
    // 200 wide. They sit at x = 10, 218 and 426, each at y 20 with the full height of 300.
    const auto placed = layoutPagePlots(page, {10, 20, 616, 300}, ImpulseView::Off, false);
    ASSERT_EQ(placed.size(), 3u);
    const float width = (616.0f - 16.0f) / 3.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(placed[i].cell.w, width);
        EXPECT_FLOAT_EQ(placed[i].cell.x, 10.0f + static_cast<float>(i) * (width + 8.0f));
        EXPECT_FLOAT_EQ(placed[i].cell.y, 20.0f);
        EXPECT_FLOAT_EQ(placed[i].cell.h, 300.0f);
    }
    // A first plot marked sameRow still opens a row.
    page.plots[0].sameRow = true;
    EXPECT_EQ(layoutPagePlots(page, {10, 20, 616, 300}, ImpulseView::Off, false).size(), 3u);
}

TEST(PlotLayout, RowHeightsFollowTheWeights)
{
    Page page;
    page.kind = PageKind::Dynamics;
    page.plots.push_back(plot("Gain change", "Gain / dB"));
    page.plots.push_back(plot("Static curve", "Output / dBFS"));
    page.plots[1].heightWeight = 0.5f;
    // Weights 1 and 0.5 divide 400 - 8 = 392 pixels: the first row gets 392 × 2/3 = 261.333, the
    // second 130.667 starting at 261.333 + 8 = 269.333. This shows that an unset weight counts as
    // 1.
    auto placed = layoutPagePlots(page, {0, 0, 500, 400}, ImpulseView::Off, true);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_NEAR(placed[0].cell.h, 261.333f, 1e-3);
    EXPECT_NEAR(placed[1].cell.h, 130.667f, 1e-3);
    EXPECT_NEAR(placed[1].cell.y, 269.333f, 1e-3);

    // With the last argument false the second plot gets no cell, and the plot that is left takes
    // the whole 400.
    placed = layoutPagePlots(page, {0, 0, 500, 400}, ImpulseView::Off, false); // static curve off
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_FLOAT_EQ(placed[0].cell.h, 400.0f);
}

TEST(PlotLayout, WaterfallsNeedTheThirdView)
{
    Page page;
    page.kind = PageKind::Impulse;
    page.plots.push_back(plot("Impulse", "Amplitude"));
    page.plots.push_back(plot("Waterfall", "Level / dB"));
    page.plots[1].waterfall = true;
    // The waterfall plot is placed only when the third view is Waterfall or Spectrogram. An empty
    // page gives no cells at all.
    EXPECT_EQ(layoutPagePlots(page, {0, 0, 500, 400}, ImpulseView::Off, false).size(), 1u);
    EXPECT_EQ(layoutPagePlots(page, {0, 0, 500, 400}, ImpulseView::Waterfall, false).size(), 2u);
    EXPECT_EQ(layoutPagePlots(page, {0, 0, 500, 400}, ImpulseView::Spectrogram, false).size(), 2u);
    EXPECT_TRUE(layoutPagePlots(Page{}, {0, 0, 500, 400}, ImpulseView::Off, false).empty());
}

} // namespace

namespace {

// A comparison of the Impulse page with difference plots and both waterfalls: stacked, the rows
// would be too short to draw; each difference moves beside its plot and the waterfalls share a row.
TEST(PlotLayout, CrowdedComparisonFoldsDifferencesAndWaterfallsIntoColumns)
{
    Page page;
    page.kind = PageKind::Impulse;
    page.comparison = true;
    page.plots.push_back(plot("Waveform", "Amplitude"));
    page.plots.push_back(plot("Waveform", "Amplitude", true));
    page.plots.push_back(plot("Envelope", "Level / dB"));
    page.plots.push_back(plot("Envelope", "Level / dB", true));
    page.plots.push_back(plot("Waterfall", "Level / dB"));
    page.plots.push_back(plot("Waterfall", "Level / dB"));
    page.plots[1].heightWeight = page.plots[3].heightWeight = 0.55f;
    page.plots[4].waterfall = page.plots[5].waterfall = true;

    // Stacked by weights 1, 0.55, 1, 0.55, 1, 1, six rows would not fit in 400. Instead they fold
    // into three rows of (400 - 16) / 3 = 128, each with two columns of (1000 - 8) / 2 = 496. Plot
    // order still runs left to right, then top to bottom.
    auto placed = layoutPagePlots(page, {0, 0, 1000, 400}, ImpulseView::Waterfall, false);
    ASSERT_EQ(placed.size(), 6u);
    const float height = (400.0f - 16.0f) / 3.0f;
    const float width = (1000.0f - 8.0f) / 2.0f;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(placed[i].plotIndex, i);
        EXPECT_NEAR(placed[i].cell.y, static_cast<float>(i / 2) * (height + 8.0f), 1e-3) << i;
        EXPECT_NEAR(placed[i].cell.h, height, 1e-3) << i;
        EXPECT_NEAR(placed[i].cell.x, static_cast<float>(i % 2) * (width + 8.0f), 1e-3) << i;
        EXPECT_NEAR(placed[i].cell.w, width, 1e-3) << i;
    }

    // Without the third view: two rows, each a plot with its difference beside it.
    placed = layoutPagePlots(page, {0, 0, 1000, 400}, ImpulseView::Off, false);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_NEAR(placed[1].cell.y, 0.0f, 1e-3);
    // Two rows of (400 - 8) / 2 = 196 each, so plot 2 starts at 196 + 8 = 204, and difference plot
    // 1 shares row 0 with plot 0.
    EXPECT_NEAR(placed[2].cell.y, 204.0f, 1e-3);

    // Tall enough: the rows stay stacked.
    placed = layoutPagePlots(page, {0, 0, 1000, 2000}, ImpulseView::Off, false);
    ASSERT_EQ(placed.size(), 4u);
    // With 2000 pixels of height, the difference plot stays at x 0 below its plot instead of
    // beside it.
    EXPECT_NEAR(placed[1].cell.x, 0.0f, 1e-3);
    EXPECT_GT(placed[1].cell.y, placed[0].cell.y);
}

} // namespace
