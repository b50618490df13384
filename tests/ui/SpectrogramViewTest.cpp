/*
 * Checks how spectrogram and waterfall plots are drawn. heatColour maps a level in dB to the
 * theme's colour ramp, and spectrogramPixels turns a Spectrogram grid into RGBA bytes with grid
 * row 0 at the bottom. spectrogramImage makes those bytes into canvas textures, held in a
 * SpectrogramImageCache keyed by serial, theme and context. drawPlot draws that image inside the
 * data rectangle, or draws a waterfall plot's slices as curves or heat cells according to the
 * third view. A FakeCanvas records fills, strokes, texts and textures, so the tests compare drawn
 * bounds, colours and texture counts.
 */
#include "FakeCanvas.h"
#include "TestColours.h"

#include "ui/CurvePlot.h"
#include "ui/SpectrogramView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tarnel::Language;
using tarnel::Plot;
using tarnel::Series;
using tarnel::Spectrogram;

// Each test keeps its images in a cache of its own, as each view does.
class SpectrogramViewTest : public ::testing::Test {
protected:
    // Made afresh for each test by the fixture, so slots, evictions and texture counts never carry
    // over from one test to another.
    SpectrogramImageCache cache;
};

// A grid of 2 columns and 3 rows. The levels run row by row from row 0: row 0 holds 0 and -100 dB,
// row 1 holds -35 twice, and row 2 holds -30 and -200. cellClass 1 marks the one mirror cell, at
// row 2, column 0. serial identifies the grid to the image cache.
Spectrogram grid(std::int32_t serial)
{
    Spectrogram sg;
    sg.columns = 2;
    sg.rows = 3;
    sg.xMax = 1000;
    sg.yMax = 1000;
    sg.levels = {0.0f, -100.0f, -35.0f, -35.0f, -30.0f, -200.0f};
    sg.cellClass = {0, 0, 0, 0, 1, 0};
    sg.serial = serial;
    return sg;
}

// Slice i is named i × 5 followed by ".0 ms", so three slices start at 0, 5 and 10 ms. Each has
// points at 100, 1000 and 10000 Hz, and the first level falls 1 dB per slice.
Plot waterfall(std::size_t slices)
{
    Plot p("Waterfall", "Frequency / Hz", "Level / dB", true);
    p.waterfall = true;
    p.xMin = 20;
    p.xMax = 20000;
    p.yMin = -60;
    p.yMax = 0;
    for (std::size_t i = 0; i < slices; ++i) {
        Series s;
        s.name = std::to_string(i * 5) + ".0 ms";
        s.points = {{100, -10.0 - static_cast<double>(i)}, {1000, -12.0}, {10000, -40.0}};
        p.series.push_back(s);
    }
    return p;
}

TEST_F(SpectrogramViewTest, HeatRampStops)
{
    // For both themes: -100 dB and below, and NaN, give the grey floor; 0 dB and above give
    // accent; -35 dB gives accentB. A mirror cell is danger at -30 dB and lies halfway to
    // textBright at 0 dB. The -35, -25 and -15 dB cases fit a ramp position of (level + 100) /
    // 100.
    for (int theme : {0, 5}) {
        const ColourTheme& t = colourThemes[static_cast<std::size_t>(theme)];
        EXPECT_TRUE(sameColour(heatColour(t, -100.0, false), t.grey(17, 19, 23)));
        EXPECT_TRUE(sameColour(heatColour(t, -250.0, false), t.grey(17, 19, 23)));
        EXPECT_TRUE(sameColour(heatColour(t, std::nan(""), false), t.grey(17, 19, 23)));
        EXPECT_TRUE(sameColour(heatColour(t, 0.0, false), rgbColour(t.accent)));
        EXPECT_TRUE(sameColour(heatColour(t, 12.0, false), rgbColour(t.accent)));
        EXPECT_TRUE(sameColour(heatColour(t, -35.0, false), rgbColour(t.accentB)));
        EXPECT_TRUE(sameColour(heatColour(t, -30.0, true), rgbColour(t.danger)));
        EXPECT_TRUE(sameColour(heatColour(t, 0.0, true), nvgLerpRGBA(rgbColour(t.danger), rgbColour(t.textBright), 0.5f)));
        EXPECT_TRUE(sameColour(heatColour(t, -65.0, false),
                               nvgLerpRGBA(t.grey(17, 19, 23), rgbColour(t.accentB), 0.3f)));
        EXPECT_TRUE(sameColour(heatColour(t, -15.0, false),
                               nvgLerpRGBA(rgbColour(t.accent), rgbColour(t.textBright), 0.45f)));
        // half-way between the 0.65 and 0.85 stops
        EXPECT_TRUE(sameColour(heatColour(t, -25.0, false),
                               nvgLerpRGBA(rgbColour(t.accentB),
                                           nvgLerpRGBA(rgbColour(t.accent), rgbColour(t.textBright), 0.45f), 0.5f),
                               1.5f / 255.0f));
        EXPECT_EQ(heatColour(t, -50.0, true).a, 1.0f);
    }
}

TEST_F(SpectrogramViewTest, RowZeroIsTheBottomOfTheImage)
{
    const std::vector<unsigned char> pixels = spectrogramPixels(themeAt(0), grid(1));
    // Four bytes per cell: 2 × 3 × 4 = 24.
    ASSERT_EQ(pixels.size(), 2u * 3u * 4u);
    // Image rows run top down, so grid row r lands on image row 2 - r.
    const auto pixel = [&](int x, int y) { return &pixels[static_cast<std::size_t>((y * 2 + x) * 4)]; };
    // row 0 (levels 0 dB and -100 dB) is the image's last row
    EXPECT_EQ(pixel(0, 2)[0], 255);
    EXPECT_EQ(pixel(0, 2)[1], 183);
    EXPECT_EQ(pixel(0, 2)[2], 74);
    EXPECT_EQ(pixel(1, 2)[0], 17);
    EXPECT_EQ(pixel(1, 2)[1], 19);
    EXPECT_EQ(pixel(1, 2)[2], 23);
    // row 1: accentB twice
    EXPECT_EQ(pixel(0, 1)[1], 232);
    EXPECT_EQ(pixel(1, 1)[2], 242);
    // row 2 is the top: a mirror cell at -30 dB is exactly danger
    EXPECT_EQ(pixel(0, 0)[0], 255);
    EXPECT_EQ(pixel(0, 0)[1], 110);
    EXPECT_EQ(pixel(0, 0)[2], 90);
    // Every fourth byte, the alpha, is 255.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        EXPECT_EQ(pixels[i], 255);
}

TEST_F(SpectrogramViewTest, MalformedGridsMakeNoImage)
{
    Spectrogram sg = grid(1);
    // Having one level fewer than columns × rows, or a negative column count, gives no pixels,
    // while an empty cellClass still gives all 24 bytes.
    sg.levels.pop_back();
    EXPECT_TRUE(spectrogramPixels(themeAt(0), sg).empty());
    sg = grid(1);
    sg.columns = -2;
    EXPECT_TRUE(spectrogramPixels(themeAt(0), sg).empty());
    sg = grid(1);
    sg.cellClass.clear(); // a missing class reads as no mirror
    EXPECT_EQ(spectrogramPixels(themeAt(0), sg).size(), 24u);

    FakeCanvas canvas;
    sg = grid(1);
    sg.rows = 1000000;
    // A grid with a million rows makes spectrogramImage return 0 without creating any texture.
    EXPECT_EQ(spectrogramImage(cache, canvas.ctx, themeAt(0), sg), 0);
    EXPECT_EQ(canvas.createdRgbaTextures, 0);
}

TEST_F(SpectrogramViewTest, ImageCacheKeyedBySerialAndTheme)
{
    FakeCanvas canvas;
    const int first = spectrogramImage(cache, canvas.ctx, themeAt(0), grid(7));
    EXPECT_NE(first, 0);
    // The same serial and theme return the cached image, so only one texture is made, with width
    // and height equal to the grid's columns and rows.
    EXPECT_EQ(spectrogramImage(cache, canvas.ctx, themeAt(0), grid(7)), first);
    EXPECT_EQ(canvas.createdRgbaTextures, 1);
    ASSERT_EQ(canvas.textures.count(first), 1u);
    EXPECT_EQ(canvas.textures[first].w, 2);
    EXPECT_EQ(canvas.textures[first].h, 3);

    // Equal content under a new serial is a new image.
    const int second = spectrogramImage(cache, canvas.ctx, themeAt(0), grid(8));
    EXPECT_NE(second, first);

    // A theme change builds a new image in the next slot; the old theme's image stays cached.
    const int light = spectrogramImage(cache, canvas.ctx, themeAt(5), grid(7));
    EXPECT_NE(light, first);
    EXPECT_EQ(canvas.textures[light].data[0], 205); // top-left pixel: the mirror cell in the Light theme's danger
    EXPECT_EQ(spectrogramImage(cache, canvas.ctx, themeAt(0), grid(7)), first);
    // Three textures so far: serial 7 in two themes, and serial 8.
    EXPECT_EQ(canvas.createdRgbaTextures, 3);
    EXPECT_TRUE(canvas.deletedTextures.empty());

    // Two more grids fill the fourth slot and then replace the oldest, deleting its image.
    spectrogramImage(cache, canvas.ctx, themeAt(0), grid(9));
    EXPECT_TRUE(canvas.deletedTextures.empty());
    spectrogramImage(cache, canvas.ctx, themeAt(0), grid(10));
    ASSERT_EQ(canvas.deletedTextures.size(), 1u);
    // The fifth entry evicts serial 7 in theme 0 and deletes its texture. That entry was asked for
    // again after serial 8 and the light image were made, yet it still goes first, so its age is
    // counted from creation, not from last use.
    EXPECT_EQ(canvas.deletedTextures[0], first);
    EXPECT_EQ(canvas.textures.count(first), 0u);
    EXPECT_NE(spectrogramImage(cache, canvas.ctx, themeAt(0), grid(8)), 0);
    // Serial 8 is still cached, so asking for it again makes no sixth texture.
    EXPECT_EQ(canvas.createdRgbaTextures, 5);
}

TEST_F(SpectrogramViewTest, ImagesAreKeptPerContext)
{
    FakeCanvas a;
    FakeCanvas b;
    const int inA = spectrogramImage(cache, a.ctx, themeAt(0), grid(3));
    const int inB = spectrogramImage(cache, b.ctx, themeAt(0), grid(3));
    EXPECT_EQ(a.createdRgbaTextures, 1);
    // The same serial in two contexts makes a texture in each, and each context gets its own image
    // back afterwards.
    EXPECT_EQ(b.createdRgbaTextures, 1);
    EXPECT_EQ(spectrogramImage(cache, a.ctx, themeAt(0), grid(3)), inA);
    EXPECT_EQ(spectrogramImage(cache, b.ctx, themeAt(0), grid(3)), inB);
}

TEST_F(SpectrogramViewTest, ReleasingAContextsImagesLeavesTheOthers)
{
    FakeCanvas a;
    FakeCanvas b;
    const int inA = spectrogramImage(cache, a.ctx, themeAt(0), grid(3));
    const int inB = spectrogramImage(cache, b.ctx, themeAt(0), grid(4));
    releaseSpectrogramImages(cache, a.ctx);
    EXPECT_EQ(a.deletedTextures, std::vector<int>{inA});
    EXPECT_TRUE(b.deletedTextures.empty());
    EXPECT_EQ(spectrogramImage(cache, b.ctx, themeAt(0), grid(4)), inB);
    EXPECT_NE(spectrogramImage(cache, a.ctx, themeAt(0), grid(3)), 0);
    // Releasing context a deletes only a's texture. b's image stays cached, and a builds a second
    // texture when asked again.
    EXPECT_EQ(a.createdRgbaTextures, 2);
}

TEST_F(SpectrogramViewTest, SpectrogramPlotDrawsItsImageInsideTheDataArea)
{
    FakeCanvas canvas;
    Plot p("Aliasing", "Input frequency / Hz", "Output frequency / Hz", false);
    p.xMin = 0;
    p.xMax = 1000;
    p.yMin = 0;
    p.yMax = 1000;
    p.nyquistHz = 900;
    p.spectrogram = grid(11);
    p.series.push_back(Series{});
    p.markers.push_back({500, 500, "H2", true});
    PlotContext context;
    context.spectrogramImages = &cache;
    canvas.beginFrame();
    drawPlot(canvas.ctx, p, {0, 0, 600, 400}, Language::English, -1, -1, context);
    canvas.endFrame();
    // The plot's own spectrogram is drawn through context.spectrogramImages. The fill that uses
    // the RGBA texture must cover exactly curvePlotDataRect of the cell.
    EXPECT_EQ(canvas.createdRgbaTextures, 1);
    const UiRect D = curvePlotDataRect({0, 0, 600, 400}, false);
    bool imageFill = false;
    for (const RecordedFill& fill : canvas.fills) {
        if (fill.paint.image != 0 && canvas.textures.count(fill.paint.image) &&
            canvas.textures[fill.paint.image].type == NVG_TEXTURE_RGBA) {
            imageFill = true;
            EXPECT_NEAR(fill.bounds[0], D.x, 0.01);
            EXPECT_NEAR(fill.bounds[2], D.x + D.w, 0.01);
            EXPECT_NEAR(fill.bounds[1], D.y, 0.01);
            EXPECT_NEAR(fill.bounds[3], D.y + D.h, 0.01);
        }
    }
    EXPECT_TRUE(imageFill);
}

TEST_F(SpectrogramViewTest, WaterfallRangesAndSliceTimes)
{
    // Reads the leading number of a slice name; a name with no number gives 0.
    EXPECT_EQ(sliceStartMs("12.5 ms"), 12.5);
    EXPECT_EQ(sliceStartMs("0 ms"), 0.0);
    EXPECT_EQ(sliceStartMs("ms"), 0.0);
    EXPECT_EQ(sliceStartMs(""), 0.0);

    Plot p = waterfall(4);
    p.xMin = 0;
    p.xMax = 0;
    p.yMax = p.yMin;
    WaterfallRanges r = waterfallRanges(p, 0.0);
    EXPECT_EQ(r.fMin, 20.0);
    EXPECT_EQ(r.fMax, 20000.0);
    // With an x range of 0..0 the frequencies default to 20..20000, and a flat y range widens by 1
    // dB.
    EXPECT_EQ(r.yMax, r.yMin + 1.0);
    // Four slices start at 0, 5, 10 and 15 ms, so the span is 15; with one slice the span equals
    // the second argument in both calls.
    EXPECT_EQ(r.span, 15.0);
    EXPECT_EQ(waterfallRanges(waterfall(1), 0.0).span, 0.0);
    // A lower end above 20 kHz without a usable upper end still gives a rising range.
    p.xMin = 30000;
    r = waterfallRanges(p, 0.0);
    EXPECT_EQ(r.fMin, 30000.0);
    EXPECT_GT(r.fMax, r.fMin);
    EXPECT_EQ(waterfallRanges(waterfall(1), 1.0).span, 1.0);
}

TEST_F(SpectrogramViewTest, SpectrogramReadoutClampsTheSlice)
{
    const Plot p = waterfall(3);
    const UiRect D{64, 30, 600, 300};
    // On the top edge of D: (D.y + D.h - mouseY) / b = 3, clamped to the last slice.
    EXPECT_EQ(spectrogramReadout(p, D, 64.0f + 300.0f, D.y), "632 Hz  |  10.0 ms  |  -12.0 dB");
    // An empty slice reads as 0 dB.
    Plot empty = waterfall(2);
    empty.series[1].points.clear();
    // With two slices the top edge clamps to slice 1 at 5 ms, whose cleared points read 0 dB.
    EXPECT_EQ(spectrogramReadout(empty, D, 64.0f, D.y), "20 Hz  |  5.0 ms  |  0.0 dB");
    // Bottom band, left edge: the first slice's first point.
    EXPECT_EQ(spectrogramReadout(p, D, 64.0f, D.y + D.h - 1.0f), "20 Hz  |  0.0 ms  |  -10.0 dB");
}

TEST_F(SpectrogramViewTest, NarrowCellsDrawNothing)
{
    FakeCanvas canvas;
    canvas.beginFrame();
    PlotContext context;
    context.thirdView = ImpulseView::Waterfall;
    drawPlot(canvas.ctx, waterfall(3), {0, 0, 203, 300}, Language::English, -1, -1, context);
    context.thirdView = ImpulseView::Spectrogram;
    drawPlot(canvas.ctx, waterfall(3), {0, 0, 193, 300}, Language::English, -1, -1, context);
    drawPlot(canvas.ctx, waterfall(0), {0, 0, 800, 300}, Language::English, -1, -1, context);
    canvas.endFrame();
    // A waterfall 203 wide, a spectrogram 193 wide and a plot with no slices all draw nothing at
    // all; the spectrogram draws once it is 194 wide.
    EXPECT_TRUE(canvas.fills.empty());
    EXPECT_TRUE(canvas.texts.empty());

    canvas.beginFrame();
    drawPlot(canvas.ctx, waterfall(3), {0, 0, 194, 300}, Language::English, -1, -1, context);
    canvas.endFrame();
    EXPECT_FALSE(canvas.fills.empty());
}

TEST_F(SpectrogramViewTest, WaterfallDrawsOneCurvePerSliceBackToFront)
{
    FakeCanvas canvas;
    PlotContext context;
    context.thirdView = ImpulseView::Waterfall;
    canvas.beginFrame();
    drawPlot(canvas.ctx, waterfall(3), {0, 0, 900, 400}, Language::English, -1, -1, context);
    canvas.endFrame();
    std::vector<RecordedStroke> curves;
    for (const RecordedStroke& stroke : canvas.strokes)
        if (stroke.width == 1.6f || (stroke.width == 1.0f && stroke.paint.innerColor.a < 0.9f && stroke.paint.innerColor.a > 0.8f))
            curves.push_back(stroke);
    ASSERT_EQ(curves.size(), 3u);
    EXPECT_TRUE(sameColour(curves[0].paint.innerColor, rgb(255, 183, 74)));           // back: accent
    EXPECT_TRUE(sameColour(curves[1].paint.innerColor, rgb(62, 232, 242, 217)));      // middle: accentB, alpha 0.85
    // The back slice is drawn first. The alpha of 217 is 0.85 × 255.
    EXPECT_TRUE(sameColour(curves[2].paint.innerColor, rgb(143, 169, 255, 217)));     // front: palette 2
}

TEST_F(SpectrogramViewTest, WaterfallTitleLiesOverItsBackground)
{
    FakeCanvas canvas;
    PlotContext context;
    context.thirdView = ImpulseView::Waterfall;
    canvas.beginFrame();
    drawPlot(canvas.ctx, waterfall(3), {0, 0, 900, 400}, Language::English, -1, -1, context);
    canvas.endFrame();
    ASSERT_FALSE(canvas.fills.empty());
    EXPECT_NEAR(canvas.fills[0].bounds[0], 2.0f, 0.01);
    // The first fill covers the cell inset by 2 pixels on each side, from 2 to 898 of 900.
    EXPECT_NEAR(canvas.fills[0].bounds[2], 898.0f, 0.01);
    EXPECT_EQ(canvas.sequence.front(), 'f'); // the cell's background comes before any text
}

TEST_F(SpectrogramViewTest, SpectrogramViewFillsOneCellPerPoint)
{
    FakeCanvas canvas;
    PlotContext context;
    context.thirdView = ImpulseView::Spectrogram;
    Plot p = waterfall(2);
    p.series[1].points.push_back({10.0, 0.0}); // below 20 Hz: left out
    canvas.beginFrame();
    drawPlot(canvas.ctx, p, {0, 0, 900, 400}, Language::English, -1, -1, context);
    canvas.endFrame();
    // Background, 6 cells, 64 colour-bar cells, then grid lines. The cells come right after the background.
    ASSERT_GT(canvas.fills.size(), 7u);
    // D is the cell less 64 pixels on the left and 70 on the right, and 30 pixels at top and
    // bottom. Two slices make two bands of D.h / 2.
    const UiRect D{64, 30, 900 - 134, 400 - 60};
    const float b = D.h / 2.0f;
    const RecordedFill& firstCell = canvas.fills[1];
    // The three points of each slice above 20 Hz give 6 cells, each overhanging by half a pixel.
    // Fill 1 is slice 0's lowest band, and fill 4, the first cell of slice 1, reaches the top of
    // D.
    EXPECT_NEAR(firstCell.bounds[1], D.y + D.h - b - 0.5f, 0.01);
    EXPECT_NEAR(firstCell.bounds[3], D.y + D.h + 0.5f, 0.01);
    const RecordedFill& topCell = canvas.fills[4];
    EXPECT_NEAR(topCell.bounds[1], D.y - 0.5f, 0.01);
    // -12 dB of a -60..0 range is -12 dB of the ramp
    EXPECT_TRUE(sameColour(canvas.fills[2].paint.innerColor, heatColour(themeAt(0), -12.0, false)));
    // The colour bar: 64 cells from -60 dB at the bottom to 0 dB at the top.
    std::vector<RecordedFill> bar;
    // Colour-bar cells sit 14 pixels to the right of D and are 8 wide.
    for (const RecordedFill& fill : canvas.fills)
        if (std::fabs(fill.bounds[0] - (D.x + D.w + 14.0f)) < 0.01f && std::fabs(fill.bounds[2] - fill.bounds[0] - 8.0f) < 0.01f)
            bar.push_back(fill);
    ASSERT_EQ(bar.size(), 64u);
    EXPECT_TRUE(sameColour(bar.front().paint.innerColor, heatColour(themeAt(0), -60.0, false)));
    EXPECT_TRUE(sameColour(bar.back().paint.innerColor, heatColour(themeAt(0), 0.0, false)));
    EXPECT_NEAR(bar.front().bounds[3], D.y + D.h - 4.0f + 0.5f, 0.01);
    // The bar runs from 4 pixels above D's bottom to 4 below its top in 63 steps of (D.h - 8) /
    // 63. So the bottom cell overhangs by half a pixel, and the top cell starts one step above D.y
    // + 4.
    EXPECT_NEAR(bar.back().bounds[1], D.y + 4.0f - (D.h - 8.0f) / 63.0f, 0.01);
}

} // namespace
