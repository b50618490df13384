#include "FakeCanvas.h"
#include "TestColours.h"

#include "ui/CurvePlot.h"
#include "ui/SpectrogramView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

using tarnel::Language;
using tarnel::Plot;
using tarnel::Series;

Series series(const std::string& name, const std::string& prefix = "", int channel = 0, bool secondary = false)
{
    Series s;
    s.name = name;
    s.prefix = prefix;
    s.channel = channel;
    s.secondary = secondary;
    s.points = {{100, -1.0}, {1000, 0.5}, {10000, 2.0}};
    return s;
}

Plot levelPlot()
{
    Plot p("Gain change", "Time / ms", "Gain / dB", false);
    p.xMin = 0;
    p.xMax = 20000;
    p.yMin = -12;
    p.yMax = 12;
    return p;
}

// Where a plot drawn whole into cell put its legend's entries and its readout.
struct DrawnPlot {
    std::vector<LegendZone> zones;
    std::vector<UiRect> readouts;
};

DrawnPlot drawRecordingZones(FakeCanvas& canvas, const Plot& p, const UiRect& cell)
{
    DrawnPlot drawn;
    PlotContext context;
    context.legendZones = &drawn.zones;
    context.readoutRects = &drawn.readouts;
    canvas.beginFrame();
    drawPlot(canvas.ctx, p, cell, Language::English, -1, -1, context);
    canvas.endFrame();
    return drawn;
}

std::vector<std::string> texts(const std::vector<LegendItem>& items)
{
    std::vector<std::string> out;
    for (const LegendItem& item : items)
        out.push_back(item.text);
    return out;
}

TEST(CurvePlot, DecimationKeepsAtMostFourPointsPerColumn)
{
    // 10,000 points of a fast oscillation across 100 px.
    PixelColumnState state;
    for (int i = 0; i < 10000; ++i)
        addColumnPoint(state, static_cast<float>(i) * 0.01f, static_cast<float>(50.0 + 40.0 * std::sin(i * 0.7)));
    flushPixelColumn(state);
    std::map<float, int> perColumn;
    for (std::size_t i = 0; i < state.points.size(); i += 2)
        ++perColumn[state.points[i]];
    ASSERT_FALSE(perColumn.empty());
    float previous = -1000.0f;
    for (const auto& [x, count] : perColumn) {
        EXPECT_LE(count, 4) << x;
        EXPECT_GE(x - previous, 0.75f - 1e-4f);
        previous = x;
    }
    EXPECT_LE(state.points.size() / 2, 4u * 134u);
    // The envelope survives: the extremes of the signal are among the points.
    float lo = 1e9f, hi = -1e9f;
    for (std::size_t i = 1; i < state.points.size(); i += 2) {
        lo = std::min(lo, state.points[i]);
        hi = std::max(hi, state.points[i]);
    }
    EXPECT_LT(lo, 10.1f);
    EXPECT_GT(hi, 89.9f);
}

TEST(CurvePlot, FlatStretchGivesOnePointPerColumn)
{
    PixelColumnState state;
    for (int i = 0; i < 1000; ++i)
        addColumnPoint(state, static_cast<float>(i) * 0.1f, 20.0f);
    flushPixelColumn(state);
    std::map<float, int> perColumn;
    for (std::size_t i = 0; i < state.points.size(); i += 2)
        ++perColumn[state.points[i]];
    for (const auto& [x, count] : perColumn)
        EXPECT_EQ(count, 1) << x;
}

TEST(CurvePlot, ColumnEmitsFirstFartherExtremeOtherExtremeLast)
{
    PixelColumnState state;
    for (float y : {5.0f, 1.0f, 9.0f, 7.0f}) // first 5, smallest 1, largest 9, last 7
        addColumnPoint(state, 10.0f, y);
    flushPixelColumn(state);
    EXPECT_EQ(state.points, (std::vector<float>{10, 5, 10, 1, 10, 9, 10, 7}));
    EXPECT_FALSE(state.open);
    flushPixelColumn(state); // a closed column emits nothing
    EXPECT_EQ(state.points.size(), 8u);
}

TEST(CurvePlot, CurvePointsSkipNonFiniteValuesAndFarOffScreenPoints)
{
    const double inf = std::numeric_limits<double>::infinity();
    Series s;
    s.points = {{-50, 1}, {-5, 2}, {0, 0}, {2, inf}, {4, std::nan("")}, {5, 5}, {std::nan(""), 3}, {10, 10}, {25, 4}};
    const XMapping x{false, 0, 10, {0, 0, 100, 100}};
    const YMapping y{{0, 0, 100, 100}, 0, 10};
    // -50 and 25 lie more than one window width outside; inf and NaN are skipped, the curve goes on.
    EXPECT_EQ(curvePixelPoints(s, x, y), (std::vector<float>{-50, 80, 0, 100, 50, 50, 100, 0}));

    const XMapping logX{true, 10, 1000, {0, 0, 100, 100}};
    Series logSeries;
    logSeries.points = {{0, 1}, {-1, 1}, {100, 5}};
    EXPECT_EQ(curvePixelPoints(logSeries, logX, y), (std::vector<float>{50, 50}));
}

TEST(CurvePlot, CompanionPointsKeepOnePer075Pixel)
{
    Series s;
    for (int i = 0; i <= 100; ++i)
        s.points.push_back({i * 0.1, -45.0});
    s.points.push_back({20.0, 0.0}); // outside the window
    const XMapping x{false, 0, 10, {0, 0, 100, 100}};
    const YMapping phase{{0, 0, 100, 100}, -90, 90};
    const std::vector<float> points = companionPixelPoints(s, x, phase);
    ASSERT_GE(points.size(), 4u);
    for (std::size_t i = 2; i < points.size(); i += 2)
        EXPECT_GE(points[i] - points[i - 2], 0.75f);
    EXPECT_LE(points[points.size() - 2], 100.0f);
    EXPECT_EQ(points[1], 75.0f);
}

TEST(CurvePlot, DashesCarryAcrossVertices)
{
    const auto dashes = dashPolyline({0, 0, 5, 0, 20, 0}, 6.0f, 4.0f);
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_EQ(dashes[0], (std::vector<float>{0, 0, 5, 0, 6, 0}));
    EXPECT_EQ(dashes[1], (std::vector<float>{10, 0, 16, 0}));
    EXPECT_TRUE(dashPolyline({0, 0}, 6.0f, 4.0f).empty());
}

TEST(CurvePlot, ChannelTints)
{
    const NVGcolor amber = rgb(255, 183, 74);
    EXPECT_TRUE(sameColour(channelTint(themeAt(0), amber, 0), amber));
    EXPECT_TRUE(sameColour(channelTint(themeAt(0), amber, 1), nvgLerpRGBA(amber, rgb(17, 19, 23), 0.28f)));
    EXPECT_TRUE(sameColour(channelTint(themeAt(0), amber, 2), nvgLerpRGBA(amber, rgb(240, 241, 243), 0.38f)));
    Series s = series("Magnitude");
    EXPECT_TRUE(sameColour(seriesColour(themeAt(0), s, 2), rgb(143, 169, 255)));
    s.colourIndex = 4;
    EXPECT_TRUE(sameColour(seriesColour(themeAt(0), s, 2), rgb(123, 224, 160)));
    EXPECT_TRUE(sameColour(phaseCurveColour(themeAt(0), series("Phase", "B")), rgb(222, 151, 217)));
    EXPECT_TRUE(sameColour(phaseCurveColour(themeAt(0), series("Phase", "A")), rgb(123, 224, 160)));
    EXPECT_TRUE(sameColour(phaseCurveColour(themeAt(0), series("Phase", "A", 0, true)), rgb(222, 151, 217)));
}

TEST(CurvePlot, LegendGroupsNamesChannelsAndPrefixes)
{
    Plot p = levelPlot();
    p.series = {series("Level", "A"), series("Gain", "A"), series("Level", "B", 0, true), series("Gain", "B", 0, true)};
    const PlotContext context;
    EXPECT_EQ(texts(legendItems(p, context, Language::English)), (std::vector<std::string>{"Level", "Gain", "A", "B"}));
    const auto items = legendItems(p, context, Language::English);
    EXPECT_FALSE(items[2].secondary);
    EXPECT_TRUE(items[3].secondary);

    p.series = {series("Level", "A", 1), series("Level", "A", 2), series("Gain", "B", 1), series("Gain", "B", 2)};
    EXPECT_EQ(texts(legendItems(p, context, Language::English)),
              (std::vector<std::string>{"Level", "Gain", "L", "R", "A", "B"}));

    p.series = {series("Level", "A"), series("Gain", "A")}; // one prefix: full labels
    EXPECT_EQ(texts(legendItems(p, context, Language::English)), (std::vector<std::string>{"A Level", "A Gain"}));

    p.series = {series("", "A"), series("Gain", "B")}; // first name empty: full labels
    EXPECT_EQ(texts(legendItems(p, context, Language::English)), (std::vector<std::string>{"A", "B Gain"}));
}

TEST(CurvePlot, LegendExtras)
{
    Plot p = levelPlot();
    p.series = {series("Magnitude")};
    p.markers.push_back({1000, -3, "H3", true});
    const PlotContext none;
    EXPECT_EQ(texts(legendItems(p, none, Language::English)),
              (std::vector<std::string>{"Magnitude", "Mirror frequencies (aliasing)"}));

    p.spectrogram.columns = 1;
    p.spectrogram.rows = 1;
    p.spectrogram.levels = {-10.0f};
    EXPECT_EQ(texts(legendItems(p, none, Language::English)),
              (std::vector<std::string>{"Fundamental and harmonics", "Mirror frequencies (aliasing)"}));

    Plot magnitude = levelPlot();
    magnitude.series = {series("Magnitude", "A"), series("Magnitude", "B")};
    Plot phase = levelPlot();
    phase.series = {series("Phase", "A", 1), series("Phase", "B", 0, true)};
    PlotContext context;
    context.companion = &phase;
    const auto items = legendItems(magnitude, context, Language::English);
    EXPECT_EQ(texts(items), (std::vector<std::string>{"A Magnitude", "B Magnitude", "A Phase L", "B Phase"}));
    EXPECT_TRUE(items[3].secondary);
}

TEST(CurvePlot, HiddenSeriesByLabelNamePrefixOrChannel)
{
    std::set<std::string> hidden;
    PlotContext context;
    context.hiddenSeries = &hidden;
    const Series aLeft = series("Level", "A", 1);
    const Series bRight = series("Gain", "B", 2);
    EXPECT_FALSE(isSeriesHidden(context, Language::English, aLeft));

    hidden = {"A"};
    EXPECT_TRUE(isSeriesHidden(context, Language::English, aLeft));
    EXPECT_FALSE(isSeriesHidden(context, Language::English, bRight));
    hidden = {"Gain"};
    EXPECT_TRUE(isSeriesHidden(context, Language::English, bRight));
    hidden = {"L"};
    EXPECT_TRUE(isSeriesHidden(context, Language::English, aLeft));
    EXPECT_FALSE(isSeriesHidden(context, Language::English, bRight));
    hidden = {"B Gain R"};
    EXPECT_TRUE(isSeriesHidden(context, Language::English, bRight));
    hidden = {""}; // an empty prefix never matches the empty name in the set
    EXPECT_FALSE(isSeriesHidden(context, Language::English, series("Level")));

    hidden = {"A Phase L"};
    EXPECT_TRUE(isCompanionSeriesHidden(context, Language::English, series("Phase", "A", 1)));
    EXPECT_FALSE(isCompanionSeriesHidden(context, Language::English, series("Phase", "B", 1)));
    EXPECT_EQ(companionSeriesLabel(series("Phase", "", 2), Language::English), "Phase R");

    PlotContext noSet;
    EXPECT_FALSE(isSeriesHidden(noSet, Language::English, aLeft));
}

TEST(CurvePlot, ReadoutUnits)
{
    Plot p = levelPlot();
    p.xLabel = "Frequency / Hz";
    EXPECT_EQ(readoutUnit(p), " Hz");
    p.xLabel = "Time / ms";
    EXPECT_EQ(readoutUnit(p), " ms");
    p.xLabel = "Release time / ms";
    EXPECT_EQ(readoutUnit(p), " ms");
    p.xLabel = "Input level / dBFS";
    EXPECT_EQ(readoutUnit(p), "");
    p.xLabel = "Input frequency / Hz"; // only a label that begins with Frequency
    EXPECT_EQ(readoutUnit(p), "");
}

TEST(CurvePlot, ReadoutNamesTheFirstSixSeries)
{
    Plot p = levelPlot();
    for (int i = 0; i < 7; ++i) {
        Series s = series("S" + std::to_string(i));
        s.points = {{0, i + 0.5}, {50, i + 0.25}, {100, -1.0}};
        p.series.push_back(s);
    }
    const UiRect D{0, 0, 100, 50};
    const XWindow window{false, 0, 100};
    const std::string text = readoutText(p, PlotContext{}, Language::English, D, window, -12, 12, 49.0f, 10.0f);
    EXPECT_EQ(text, "49 ms  |  S0 0.25  |  S1 1.25  |  S2 2.25  |  S3 3.25  |  S4 4.25  |  S5 5.25");
    const std::string german = readoutText(p, PlotContext{}, Language::German, D, window, -12, 12, 0.0f, 10.0f);
    EXPECT_EQ(german.rfind("0 ms  |  S0 0,50  |  S1 1,50", 0), 0u) << german;
}

// The read-out of a time axis in milliseconds says seconds from one second on, as its ticks do.
TEST(CurvePlot, ReadoutOfMillisecondsPastOneSecondIsInSeconds)
{
    Plot p = levelPlot(); // x: "Time / ms"
    Series s = series("Level");
    s.points = {{0, -1.0}, {2500, -30.0}, {6000, -60.0}};
    p.series = {s};
    const UiRect D{0, 0, 600, 50};
    const XWindow window{false, 0, 6000};
    EXPECT_EQ(readoutText(p, PlotContext{}, Language::English, D, window, -70, 0, 250.0f, 10.0f),
              "2.5 s  |  Level -30.00");
    EXPECT_EQ(readoutText(p, PlotContext{}, Language::German, D, window, -70, 0, 5.0f, 10.0f), "50 ms  |  Level -1,00");
}

// A difference curve with a gap (neither side above its floor there) is drawn as two curves, none
// across the gap; a plain plot keeps drawing across a point that is not a number, as before. The
// read-out over the gap has no value to read.
TEST(CurvePlot, ADifferenceCurveBreaksAtItsGaps)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Plot p = levelPlot();
    p.xMax = 100;
    Series s = series("Spectrum", "A - B");
    s.points = {{0, 1.0},  {10, 2.0}, {20, 1.0},  {30, nan},  {40, nan},
                {45, 6.0}, {50, nan}, {60, -1.0}, {70, -2.0}, {100, 0.5}};
    p.series = {s};
    const UiRect D{0, 0, 100, 50};
    const XMapping xMap{false, 0.0, 100.0, D};
    const YMapping yMap{D, -12.0, 12.0};
    struct Case {
        bool difference;
        std::vector<std::vector<float>> xs; // the x of each run's pixel points
    };
    const Case cases[] = {
        {true, {{0, 10, 20}, {45, 45}, {60, 70, 100}}}, // the lone point: a stem at 45
        {false, {{0, 10, 20, 45, 60, 70, 100}}},
    };
    for (const Case& c : cases) {
        p.difference = c.difference;
        std::vector<std::vector<float>> xs;
        for (const std::vector<float>& run : seriesPixelRuns(p, s, xMap, yMap)) {
            xs.emplace_back();
            for (std::size_t i = 0; i < run.size(); i += 2)
                xs.back().push_back(run[i]);
        }
        EXPECT_EQ(xs, c.xs) << (c.difference ? "difference" : "plain");
    }
    // The stem runs from the zero line (25 px, halfway down -12..12) to the point's 6 (12.5 px).
    p.difference = true;
    const std::vector<std::vector<float>> runs = seriesPixelRuns(p, s, xMap, yMap);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1], (std::vector<float>{45.0f, 25.0f, 45.0f, 12.5f}));
    p.difference = true;
    const XWindow window{false, 0, 100};
    EXPECT_EQ(readoutText(p, PlotContext{}, Language::English, D, window, -12, 12, 41.0f, 10.0f),
              "41 ms  |  A - B Spectrum \xE2\x80\x93");
    EXPECT_EQ(readoutText(p, PlotContext{}, Language::German, D, window, -12, 12, 69.0f, 10.0f),
              "69 ms  |  A - B Spektrum -2,00");
}

TEST(CurvePlot, ReadoutOnALogAxisWithPhase)
{
    Plot p = levelPlot();
    p.xLabel = "Frequency / Hz";
    p.series = {series("Magnitude", "A")};
    Plot phase = levelPlot();
    Series ph = series("Phase", "A");
    ph.points = {{100, -12.25}, {1000, -45.0}, {10000, -90.0}};
    phase.series = {ph};
    PlotContext context;
    context.companion = &phase;
    const UiRect D{0, 0, 300, 100};
    const XWindow window{true, 100, 10000};
    const std::string text = readoutText(p, context, Language::English, D, window, -12, 12, 150.0f, 5.0f);
    EXPECT_EQ(text, "1.0k Hz  |  A Magnitude 0.50  |  A Phase -45.0\xC2\xB0");
}

TEST(CurvePlot, ReadoutOfASpectrogramCell)
{
    Plot p("Aliasing", "Input frequency / Hz", "Output frequency / Hz", false);
    p.xMin = 0;
    p.xMax = 1000;
    p.yMin = 0;
    p.yMax = 1000;
    p.spectrogram.columns = 2;
    p.spectrogram.rows = 2;
    p.spectrogram.xMax = 1000;
    p.spectrogram.yMax = 1000;
    p.spectrogram.levels = {-10.0f, -20.0f, -30.0f, -40.0f};
    p.spectrogram.cellClass = {0, 0, 0, 1};
    const UiRect D{0, 0, 100, 100};
    const XWindow window{false, 0, 1000};
    // upper right cell: column 1, row 1, a mirror cell
    EXPECT_EQ(readoutText(p, PlotContext{}, Language::English, D, window, 0, 1000, 75.0f, 25.0f),
              "750  ->  750 Hz  -40 dB  Mirror frequencies (aliasing)");
    EXPECT_EQ(readoutText(p, PlotContext{}, Language::English, D, window, 0, 1000, 25.0f, 75.0f),
              "250  ->  250 Hz  -10 dB");
    // A grid with fewer levels than its size says is not read past its end.
    p.spectrogram.levels.resize(3);
    EXPECT_EQ(readoutText(p, PlotContext{}, Language::English, D, window, 0, 1000, 75.0f, 25.0f), "750");
}

TEST(CurvePlot, NyquistLabel)
{
    EXPECT_EQ(nyquistLabel(24000.0, Language::English), "Nyquist 24 kHz");
    EXPECT_EQ(nyquistLabel(22050.0, Language::German), "Nyquist 22,05 kHz");
}

TEST(CurvePlot, NarrowCellDrawsNothing)
{
    FakeCanvas canvas;
    canvas.beginFrame();
    Plot p = levelPlot();
    p.series = {series("Level")};
    drawPlot(canvas.ctx, p, {0, 0, 97, 300}, Language::English, 10, 10, PlotContext{});
    canvas.endFrame();
    EXPECT_TRUE(canvas.fills.empty());
    EXPECT_TRUE(canvas.texts.empty());
    EXPECT_TRUE(canvas.strokes.empty());
}

TEST(CurvePlot, DrawnLegendRegistersZonesAndKeepsHiddenItems)
{
    FakeCanvas canvas;
    Plot p = levelPlot();
    p.series = {series("Level", "A"), series("Gain", "A"), series("Level", "B"), series("Gain", "B")};
    p.series[0].points.push_back({50, std::numeric_limits<double>::infinity()});
    p.series[0].points.push_back({60, std::nan("")});
    std::set<std::string> hidden{"A"};
    std::vector<LegendZone> zones;
    PlotContext context;
    context.hiddenSeries = &hidden;
    context.legendZones = &zones;
    canvas.beginFrame();
    drawPlot(canvas.ctx, p, {0, 0, 800, 300}, Language::English, -1, -1, context);
    canvas.endFrame();
    ASSERT_EQ(zones.size(), 4u);
    EXPECT_EQ(zones[2].name, "A");
    EXPECT_EQ(zones[3].name, "B");
    EXPECT_FLOAT_EQ(zones[0].h, 18.0f);
    // Every zone lies inside the data rectangle and they run left to right.
    const UiRect D = curvePlotDataRect({0, 0, 800, 300}, false);
    for (std::size_t i = 0; i < zones.size(); ++i) {
        EXPECT_GE(zones[i].x, D.x);
        EXPECT_LE(zones[i].x + zones[i].w, D.x + D.w);
        if (i > 0) {
            EXPECT_GT(zones[i].x, zones[i - 1].x);
        }
    }
    // Only the two B curves are stroked at the curve width (the A curves are hidden).
    int curves = 0;
    for (const RecordedStroke& stroke : canvas.strokes)
        if (stroke.width == 1.6f)
            ++curves;
    EXPECT_EQ(curves, 2);
}

TEST(CurvePlot, CurveWidthFollowsTheFactor)
{
    PlotContext context;
    context.curveWidth = 0.75f;
    FakeCanvas canvas;
    Plot p = levelPlot();
    p.series = {series("Level")};
    canvas.beginFrame();
    drawPlot(canvas.ctx, p, {0, 0, 800, 300}, Language::English, -1, -1, context);
    canvas.endFrame();
    bool found = false;
    for (const RecordedStroke& stroke : canvas.strokes)
        found = found || (stroke.width == 1.6f * 0.75f && sameColour(stroke.paint.innerColor, seriesColour(themeAt(0), p.series[0], 0)));
    EXPECT_TRUE(found);
}

TEST(CurvePlot, LogPlotStartingAtZeroIsDrawnLinear)
{
    FakeCanvas canvas;
    Plot p("Magnitude", "Frequency / Hz", "Magnitude / dB", true);
    p.xMin = 0;
    p.xMax = 20000;
    p.series = {series("Magnitude")};
    p.series[0].points.insert(p.series[0].points.begin(), {0.0, -1.0});
    canvas.beginFrame();
    drawPlot(canvas.ctx, p, {0, 0, 800, 300}, Language::English, 400, 100, PlotContext{});
    canvas.endFrame();
    EXPECT_FALSE(canvas.strokes.empty());
}

} // namespace

TEST(CurvePlot, AStereoAAgainstBWithOneCurveNameGivesEachSideItsOwnColour)
{
    // Harmonics "A + B" of a stereo A and a mono B: one name, colour index 0 everywhere.
    Plot p;
    p.series = {series("Output spectrum", "A", 1), series("Output spectrum", "A", 2),
                series("Output spectrum", "B", 0, true)};
    for (Series& s : p.series)
        s.colourIndex = 0;
    const NVGcolor aLeft = seriesColour(themeAt(0), p, p.series[0], 0);
    const NVGcolor aRight = seriesColour(themeAt(0), p, p.series[1], 1);
    const NVGcolor b = seriesColour(themeAt(0), p, p.series[2], 2);
    const NVGcolor amber = rgb(255, 183, 74), cyan = rgb(62, 232, 242);
    EXPECT_TRUE(sameColour(aLeft, channelTint(themeAt(0), amber, 1)));
    EXPECT_TRUE(sameColour(aRight, channelTint(themeAt(0), amber, 2)));
    EXPECT_TRUE(sameColour(b, cyan)) << "B is the second side's colour, as in single-curve comparisons";

    // Several names: the names keep their colours (grouped legends), as before.
    p.series.push_back(series("Harmonics", "A", 1));
    p.series.back().colourIndex = 1;
    EXPECT_TRUE(sameColour(seriesColour(themeAt(0), p, p.series[2], 2), amber));
    // A plot without sides is untouched.
    Plot single;
    single.series = {series("Magnitude")};
    EXPECT_TRUE(sameColour(seriesColour(themeAt(0), single, single.series[0], 0), amber));
}

TEST(CurvePlot, TheLegendSitsOnANearlyOpaqueBackdropOverTheCurves)
{
    for (int theme : {0, 5}) {
        PlotContext context;
        context.theme = &themeAt(theme);
        FakeCanvas canvas;
        Plot p = levelPlot();
        p.series = {series("Level", "A"), series("Level", "B", 0, true)};
        canvas.beginFrame();
        drawPlot(canvas.ctx, p, {0, 0, 800, 300}, Language::English, -1, -1, context);
        canvas.endFrame();
        // The backdrop: a fill in the legend grey, drawn after the curves' strokes.
        const std::size_t lastStroke = canvas.sequence.rfind('s');
        ASSERT_NE(lastStroke, std::string::npos);
        const NVGcolor grey = themeAt(theme).grey(16, 18, 21);
        bool found = false;
        std::size_t fill = 0;
        for (std::size_t i = 0; i < canvas.sequence.size(); ++i) {
            if (canvas.sequence[i] != 'f')
                continue;
            const NVGcolor c = canvas.fills[fill++].paint.innerColor;
            if (i > canvas.sequence.find('s') && sameColour(nvgRGBAf(c.r, c.g, c.b, 1.0f), grey)) {
                found = true;
                EXPECT_GE(c.a, 0.94f) << "theme " << theme;
            }
        }
        EXPECT_TRUE(found) << "theme " << theme;
    }
}

namespace {

// A horizontal pixel curve from x0 to x1 (one point per pixel) at height y.
std::vector<float> flatPixels(float x0, float x1, float y)
{
    std::vector<float> points;
    for (float x = x0; x <= x1; x += 1.0f) {
        points.push_back(x);
        points.push_back(y);
    }
    return points;
}

TEST(CurvePlot, LegendPlacementTakesTheFirstPlaceWithTheFewestCurvePoints)
{
    const UiRect D{0, 0, 400, 200};
    // A 100 x 30 box: 296 px of room along each edge, tried in eighths (37 px) from the right.
    struct Case {
        const char* what;
        std::vector<std::vector<float>> curves;
        float shift;
        bool bottom;
        std::size_t covered;
    };
    const Case cases[] = {
        {"nothing under the corner", {flatPixels(0, 400, 100)}, 0.0f, false, 0},
        {"a curve under the top-right corner", {flatPixels(250, 400, 10)}, 185.0f, false, 0},
        {"a curve along the whole top, another at the bottom right", {flatPixels(0, 400, 10), flatPixels(280, 400, 190)},
         148.0f, true, 0},
        // Covered everywhere: the first place with the fewest points, off the short curve's end (one
        // curve across the 100 px box and the 2 px margins either side: 105 points).
        {"curves everywhere", {flatPixels(0, 400, 10), flatPixels(0, 400, 190), flatPixels(300, 400, 20)}, 111.0f, false,
         105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LegendPlacement place = legendPlacement(D, 100.0f, 30.0f, c.curves);
        EXPECT_NEAR(place.shift, c.shift, 1e-3f);
        EXPECT_EQ(place.bottom, c.bottom);
        EXPECT_EQ(place.coveredPoints, c.covered);
    }
}

TEST(CurvePlot, TheLegendLeavesACurveUnderItsCornerVisible)
{
    // A + B of a gain curve high on the right (as a Fundamental Gain of +10 dB from 3 kHz up) and a
    // low one: the legend's corner place would hide the high curve.
    Plot p = levelPlot();
    p.series = {series("Fundamental Gain", "A"), series("Fundamental Gain", "B", 0, true)};
    p.series[0].points.clear();
    p.series[1].points.clear();
    for (double x = 3000; x <= 20000; x += 50) {
        p.series[0].points.push_back({x, 10.0});
        p.series[1].points.push_back({x, -8.0});
    }
    const UiRect cell{0, 0, 800, 300};
    FakeCanvas canvas;
    const std::vector<LegendZone> zones = drawRecordingZones(canvas, p, cell).zones;
    ASSERT_EQ(zones.size(), 2u); // "A" and "B"

    // The backdrop: the fill in the legend grey.
    const NVGcolor grey = themeAt(0).grey(16, 18, 21);
    const RecordedFill* backdrop = nullptr;
    for (const RecordedFill& fill : canvas.fills) {
        const NVGcolor c = fill.paint.innerColor;
        if (sameColour(nvgRGBAf(c.r, c.g, c.b, 1.0f), grey) && c.a > 0.9f && c.a < 1.0f)
            backdrop = &fill;
    }
    ASSERT_NE(backdrop, nullptr);
    const UiRect D = curvePlotDataRect(cell, false);
    const XWindow window = plotXWindow(p, 0.0, 1.0);
    const XMapping xMap{window.log, window.lo, window.hi, D};
    const YMapping yMap{D, p.yMin, p.yMax};
    for (const Series& s : p.series) {
        const std::vector<float> pixels = curvePixelPoints(s, xMap, yMap);
        ASSERT_FALSE(pixels.empty());
        for (std::size_t i = 0; i + 1 < pixels.size(); i += 2) {
            const bool inside = pixels[i] >= backdrop->bounds[0] && pixels[i] <= backdrop->bounds[2] &&
                                pixels[i + 1] >= backdrop->bounds[1] && pixels[i + 1] <= backdrop->bounds[3];
            ASSERT_FALSE(inside) << s.prefix << " curve point (" << pixels[i] << ", " << pixels[i + 1]
                                 << ") under the legend";
        }
    }
    // The zones moved with the box.
    for (const LegendZone& zone : zones) {
        EXPECT_GE(zone.x, backdrop->bounds[0]);
        EXPECT_LE(zone.x + zone.w, backdrop->bounds[2] + 1.0f);
    }
}

// Curves along the whole top and bottom of the data (an envelope at 0 dB and a floor): every place in
// the data would hide some of them, so the legend stands above the data, which gives up that height.
TEST(CurvePlot, ALegendThatWouldCoverCurvesEverywhereStandsAboveTheData)
{
    Plot p = levelPlot();
    p.series = {series("Envelope", "A"), series("Energy decay", "A"), series("Envelope", "B"),
                series("Energy decay", "B")};
    for (std::size_t i = 0; i < p.series.size(); ++i) {
        p.series[i].points.clear();
        const double level = i % 2 == 0 ? 11.8 - 0.2 * static_cast<double>(i) : -11.8 + 0.2 * static_cast<double>(i);
        for (double x = 0; x <= 20000; x += 20)
            p.series[i].points.push_back({x, level});
    }
    const UiRect cell{0, 0, 800, 300};
    FakeCanvas canvas;
    const auto [zones, readouts] = drawRecordingZones(canvas, p, cell);
    ASSERT_EQ(readouts.size(), 1u);
    const UiRect full = curvePlotDataRect(cell, false);
    const UiRect D = readouts[0];
    EXPECT_GT(D.y, full.y);
    EXPECT_FLOAT_EQ(D.y + D.h, full.y + full.h) << "the data keeps its bottom edge";
    ASSERT_FALSE(zones.empty());
    for (const LegendZone& zone : zones) {
        EXPECT_GE(zone.y, full.y - 3.0f);
        EXPECT_LE(zone.y + zone.h, D.y) << zone.name << " lies over the data";
    }
    // With room in a corner it stays inside the data, as before.
    Plot quiet = levelPlot();
    quiet.series = {series("Level", "A"), series("Level", "B")};
    const std::vector<UiRect> quietReadouts = drawRecordingZones(canvas, quiet, cell).readouts;
    ASSERT_EQ(quietReadouts.size(), 1u);
    EXPECT_FLOAT_EQ(quietReadouts[0].y, full.y);
}

} // namespace

// A long title keeps its quantity: the names of the compared sides give way.
// A low difference plot of a stereo A + B (five tones, left and right: ten curves that fill its height
// from end to end): no place inside the data is free, and it is too low to give up a strip. The legend
// stands in a column beside the data, names every tone once with L and R, and covers no curve.
TEST(CurvePlot, ALowPlotOfTenStereoCurvesNamesThemAllBesideTheData)
{
    Plot p = levelPlot();
    p.difference = true;
    p.xMax = 10;
    p.yMin = -3;
    p.yMax = 3;
    const char* const tones[] = {"60 Hz", "250 Hz", "1 kHz", "4 kHz", "12 kHz"};
    for (int t = 0; t < 5; ++t)
        for (int channel = 1; channel <= 2; ++channel) {
            Series s = series(tones[t], "", channel);
            s.colourIndex = t;
            s.points.clear();
            for (double x = 0; x <= 10; x += 0.05) // a zig-zag across the whole height
                s.points.push_back({x, (static_cast<int>(x * 20.0 + t + channel) % 2 == 0 ? 2.9 : -2.9)});
            p.series.push_back(s);
        }
    const UiRect cell{0, 0, 680, 88}; // 30 px of data, as a difference plot of a four-plot page
    FakeCanvas canvas;
    const auto [zones, readouts] = drawRecordingZones(canvas, p, cell);

    std::vector<std::string> named;
    for (const LegendZone& zone : zones)
        named.push_back(zone.name);
    EXPECT_EQ(named, (std::vector<std::string>{"60 Hz", "250 Hz", "1 kHz", "4 kHz", "12 kHz", "L", "R"}));
    ASSERT_EQ(readouts.size(), 1u);
    const UiRect D = readouts[0];
    const UiRect full = curvePlotDataRect(cell, false);
    EXPECT_EQ(D.y, full.y) << "the data keeps its height";
    EXPECT_EQ(D.h, full.h);
    EXPECT_GE(D.w, 0.5f * full.w);
    for (const LegendZone& zone : zones) {
        EXPECT_GE(zone.x, D.x + D.w) << zone.name << " lies over the data";
        EXPECT_LE(zone.x + zone.w, cell.x + cell.w) << zone.name << " leaves the cell";
        EXPECT_GE(zone.y, cell.y + 12.0f) << zone.name << " meets the plot's header";
        EXPECT_LE(zone.y + zone.h, cell.y + cell.h) << zone.name;
    }
    // Every curve is drawn whole inside the narrowed data.
    const XWindow window = plotXWindow(p, 0.0, 1.0);
    const XMapping xMap{window.log, window.lo, window.hi, D};
    const YMapping yMap{D, p.yMin, p.yMax};
    for (const Series& s : p.series)
        for (const float x : [&] {
                 std::vector<float> xs;
                 const std::vector<float> pixels = curvePixelPoints(s, xMap, yMap);
                 for (std::size_t i = 0; i < pixels.size(); i += 2)
                     xs.push_back(pixels[i]);
                 return xs;
             }())
            EXPECT_LE(x, D.x + D.w + 0.5f);
}

// A stereo page seen alone names each tone once and then L and R, as its comparison does.
TEST(CurvePlot, StereoSeriesOfSeveralNamesAreGroupedByChannel)
{
    PlotContext context;
    Plot p = levelPlot();
    p.series = {series("60 Hz", "", 1), series("60 Hz", "", 2), series("1 kHz", "", 1), series("1 kHz", "", 2)};
    EXPECT_EQ(texts(legendItems(p, context, Language::German)),
              (std::vector<std::string>{"60 Hz", "1 kHz", "L", "R"}));
    // One name over both channels keeps its full labels.
    p.series = {series("Output", "", 1), series("Output", "", 2)};
    EXPECT_EQ(texts(legendItems(p, context, Language::English)), (std::vector<std::string>{"Output L", "Output R"}));
}

TEST(CurvePlot, ALongTitleShortensTheNamesAndKeepsTheQuantity)
{
    FakeCanvas canvas;
    canvas.beginFrame();
    Plot diff("Magnitude", "Frequency / Hz", "Gain / dB", true);
    diff.difference = true;
    diff.differenceSubject = "A - Ref: EQ Boost (Green Channel Strip) 2026-12-15 01:27";
    Plot side("Energy decay (Schroeder)", "Time / ms", "Level / dB", false);
    side.titleQualifier = "Hall Reverb Deluxe With A Long Name";
    struct Case {
        const Plot* plot;
        Language language;
        const char* ending;
        const char* start;
    };
    for (const Case& c : {Case{&diff, Language::English, ": MAGNITUDE", "DIFFERENCE A - REF"},
                          Case{&diff, Language::French, ": AMPLITUDE", "DIFF\xC3\x89RENCE A - REF"},
                          Case{&side, Language::English, "..", "ENERGY DECAY (SCHROEDER): HALL"}}) {
        const FittedText fitted = fitPlotTitle(canvas.ctx, *c.plot, c.language, 11.0f, 330.0f, 1.4f, fontMichroma);
        const std::string& t = fitted.text;
        ASSERT_GE(t.size(), std::string(c.ending).size());
        EXPECT_EQ(t.substr(t.size() - std::string(c.ending).size()), c.ending) << t;
        EXPECT_EQ(t.rfind(c.start, 0), 0u) << t;
        EXPECT_NE(t.find(".."), std::string::npos) << t;
        EXPECT_LE(spacedTextWidth(canvas.ctx, t, fitted.size, 1.4f, fontMichroma), 330.5f) << t;
    }
    // A title that fits is left whole.
    Plot plain("Magnitude", "Frequency / Hz", "Gain / dB", true);
    EXPECT_EQ(fitPlotTitle(canvas.ctx, plain, Language::English, 11.0f, 330.0f, 1.4f, fontMichroma).text, "MAGNITUDE");
    canvas.endFrame();
}
