// Plots drawn through the real NanoVG GL back end into a hidden 1440 x 960 window, then sampled.
#include "tests/support/DisplayHarness.h"

#include "ui/ColourTheme.h"
#include "ui/CurvePlot.h"
#include "ui/PlotLayout.h"
#include "ui/SpectrogramView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using kelvane_test::Pixel;

struct Rendered {
    frame::Image image;
    Pixel at(float x, float y) const { return kelvane_test::pixelAt(image, x, y); }
};

// The spectrogram images of the window being painted.
SpectrogramImageCache images;

Rendered render(const std::function<void(NVGcontext*)>& paint)
{
    frame::SdlHost host(kelvane_test::hiddenWindow("plot pixel test"));
    if (!kelvane_test::openWithUiFonts(host))
        return {};
    host.attachControl(std::make_unique<kelvane_test::PaintControl>(paint));
    Rendered rendered{host.renderImage()};
    releaseSpectrogramImages(images, host.vg());
    return rendered;
}

::testing::AssertionResult near(Pixel actual, int r, int g, int b, int tolerance)
{
    return kelvane_test::pixelNear(actual, {r, g, b}, tolerance);
}

// A Frequency page with one flat curve at 1.5 dB from 20 Hz to 20 kHz; its axis fits to -3..9 dB.
tarnel::Page flatPage()
{
    tarnel::Page page;
    page.kind = tarnel::PageKind::Frequency;
    tarnel::Plot plot("Magnitude", "Frequency / Hz", "Magnitude / dB", true);
    plot.xMin = 20;
    plot.xMax = 20000;
    tarnel::Series series;
    series.name = "Magnitude";
    for (int i = 0; i <= 400; ++i)
        series.points.push_back({20.0 * std::pow(1000.0, i / 400.0), 1.5});
    plot.series.push_back(series);
    page.plots.push_back(plot);
    return page;
}

const UiRect plotArea{20, 20, 1400, 920};
const UiRect cell{26, 26, 1388, 908};

struct PageResult {
    Rendered rendered;
    UiRect D;
};

PageResult renderPage(const tarnel::Page& page, const std::set<std::string>& hidden, int theme)
{
    AxisRangeMemory memory;
    std::vector<LegendZone> zones;
    Rendered rendered = render([&](NVGcontext* vg) {
        drawPlotFrame(vg, themeAt(theme), plotArea);
        drawPagePlots(vg, themeAt(theme), 1.0f, cell, page, tarnel::Language::English, -1, -1, false, ImpulseView::Off, memory, images, 0,
                      1, false, &hidden, &zones);
    });
    return {std::move(rendered), curvePlotDataRect(cell, false)};
}

TEST(PlotPixels, CurveAndBackgroundOfAFrequencyPlot)
{
    REQUIRE_DISPLAY();
    const PageResult result = renderPage(flatPage(), {}, 0);
    ASSERT_EQ(result.rendered.image.width, 1440);
    const UiRect& D = result.D;
    // Between the 20 and 50 Hz grid lines and between the 9 and 6 dB lines: the plot background.
    EXPECT_TRUE(near(result.rendered.at(D.x + 0.066f * D.w, D.y + 0.125f * D.h), 17, 19, 23, 2));
    // On the curve (1.5 dB of -3..9): the first palette colour.
    const float curveY = D.y + D.h * (9.0f - 1.5f) / 12.0f;
    EXPECT_TRUE(near(result.rendered.at(D.x + 0.3f * D.w, curveY), 255, 183, 74, 45));
    // Outside the data area, inside the frame: the frame's gradient is darker than the data background.
    const Pixel frame = result.rendered.at(plotArea.x + 30, plotArea.y + plotArea.h / 2);
    EXPECT_LT(frame.r + frame.g + frame.b, 17 + 19 + 23 + 12);
}

TEST(PlotPixels, HiddenCurveLeavesTheBackground)
{
    REQUIRE_DISPLAY();
    const PageResult result = renderPage(flatPage(), {"Magnitude"}, 0);
    const UiRect& D = result.D;
    const float curveY = D.y + D.h * (9.0f - 1.5f) / 12.0f;
    EXPECT_TRUE(near(result.rendered.at(D.x + 0.3f * D.w, curveY), 17, 19, 23, 2));
}

TEST(PlotPixels, LightThemeInvertsThePlotBackground)
{
    REQUIRE_DISPLAY();
    const PageResult result = renderPage(flatPage(), {}, 5);
    const UiRect& D = result.D;
    EXPECT_TRUE(near(result.rendered.at(D.x + 0.066f * D.w, D.y + 0.125f * D.h), 235, 233, 230, 2));
    const float curveY = D.y + D.h * (9.0f - 1.5f) / 12.0f;
    // The first curve in the Light theme's accent (142, 74, 7).
    EXPECT_TRUE(near(result.rendered.at(D.x + 0.3f * D.w, curveY), 142, 74, 7, 45));
}

TEST(PlotPixels, SpectrogramCellsShowTheirHeatColours)
{
    REQUIRE_DISPLAY();
    tarnel::Page page;
    page.kind = tarnel::PageKind::Aliasing;
    tarnel::Plot plot("Sweep spectrogram", "Input frequency / Hz", "Output frequency / Hz", false);
    plot.xMin = 0;
    plot.xMax = 1000;
    plot.yMin = 0;
    plot.yMax = 1000;
    tarnel::Spectrogram& sg = plot.spectrogram;
    sg.columns = 4;
    sg.rows = 4;
    sg.xMax = 1000;
    sg.yMax = 1000;
    sg.serial = 424242;
    sg.levels.assign(16, -150.0f);
    sg.cellClass.assign(16, 0);
    sg.levels[1 * 4 + 1] = -35.0f; // row 1, column 1: accentB
    sg.levels[1 * 4 + 2] = -30.0f; // row 1, column 2: a mirror cell, danger
    sg.cellClass[1 * 4 + 2] = 1;
    sg.levels[0 * 4 + 0] = 0.0f;   // bottom left: accent
    page.plots.push_back(plot);

    const PageResult result = renderPage(page, {}, 0);
    const UiRect& D = result.D;
    const auto centre = [&](int column, int row) {
        return result.rendered.at(D.x + (static_cast<float>(column) + 0.5f) / 4.0f * D.w,
                                  D.y + D.h - (static_cast<float>(row) + 0.5f) / 4.0f * D.h);
    };
    EXPECT_TRUE(near(centre(1, 1), 62, 232, 242, 3));
    EXPECT_TRUE(near(centre(2, 1), 255, 110, 90, 3));
    EXPECT_TRUE(near(centre(0, 0), 255, 183, 74, 3));
    EXPECT_TRUE(near(centre(3, 0), 17, 19, 23, 3));
}

} // namespace
