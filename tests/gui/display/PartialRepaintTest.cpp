// A pointer move repaints only what depends on the pointer, into the frame the window keeps: the
// frame shown afterwards must be exactly what a full repaint gives.
#include "app/AppState.h"
#include "app/TNPluginKelvane.h"
#include "gui/ViewBridge.h"
#include "fixtures/Fixture.h"
#include "engine/MeasurementConfig.h"
#include "report/PageBuilder.h"
#include "report/Texts.h"
#include "tests/gui/display/AppWindow.h"
#include "tests/support/DisplayHarness.h"
#include "tests/support/RunProcess.h"
#include "ui/KelvaneView.h"
#include "ui/SpectrogramView.h"
#include "ui/ViewLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The zones input is tested against, as text (kind, index, enabled, rectangle).
std::vector<std::string> zoneList(const ViewPainter& painter)
{
    std::vector<std::string> out;
    for (const HitZone& z : painter.hitZones)
        out.push_back(std::to_string(static_cast<int>(z.kind)) + "/" + std::to_string(z.index) + (z.enabled ? "+" : "-") + " " +
                      std::to_string(z.x) + "," + std::to_string(z.y) + " " + std::to_string(z.w) + "x" +
                      std::to_string(z.h));
    for (const LegendZone& z : painter.legendZones)
        out.push_back("legend " + z.name + " " + std::to_string(z.x) + "," + std::to_string(z.y));
    return out;
}

} // namespace

TEST(PartialRepaint, APointerMoveRepaintsOnlyItsPartAndTheFrameEqualsAFullRepaint)
{
    REQUIRE_DISPLAY();
    kelvane_test::AppWindow window("partial repaint test");
    ASSERT_TRUE(window.open());
    TNPluginKelvane& app = *window.app;
    frame::SdlHost& host = window.host;

    window.showLowpassAgainstGain();
    host.paintNow();

    const frame::MouseMod none;
    const auto walk = [&](const std::vector<std::pair<float, float>>& path, const char* what) {
        for (const auto& [x, y] : path) {
            const int partialBefore = host.partialPaintCount();
            if (x < 0)
                host.mouseLeave();
            else
                host.mouseMove(x, y, none);
            ASSERT_TRUE(host.isDirty()) << what << " " << x << "," << y;
            EXPECT_FALSE(host.fullyDirty()) << what << " " << x << "," << y;
            host.paintNow();
            EXPECT_EQ(host.partialPaintCount(), partialBefore + 1) << what << " " << x << "," << y;
            const frame::Image partial = host.shownFrame();
            const std::vector<std::string> zonesAfterPartial = zoneList(app.mainView()->painter);
            host.setDirty();
            host.paintNow();
            const frame::Image full = host.shownFrame();
            // Input after a partial repaint meets the same zones as after a full one.
            EXPECT_EQ(zonesAfterPartial, zoneList(app.mainView()->painter)) << what << ": pointer at " << x << "," << y;
            ASSERT_GT(full.width, 0);
            EXPECT_EQ(kelvane_test::differingPixels(partial, full), 0) << what << ": pointer at " << x << "," << y;
        }
    };

    // Over the magnitude plot (read-out), along it, onto buttons with tooltips (Scan, page tabs,
    // the difference toggle), onto plain background, and out of the window.
    walk({{700, 400}, {720, 410}, {300, 640}, {1050, 44}, {230, 186}, {60, 240}, {700, 850}, {1200, 44}, {400, 186},
          {-1, -1}, {700, 420}},
         "A + B with difference");

    // A move along a plot repaints its read-out line (old and new place) and the strip of its read-out
    // box, not the plot: far less than a quarter of the data area.
    const std::vector<UiRect> plots = app.mainView()->painter.readoutRects;
    ASSERT_FALSE(plots.empty());
    const UiRect D = plots.front();
    host.mouseMove(D.x + D.w * 0.6f, D.y + D.h * 0.5f, none);
    host.paintNow();
    host.mouseMove(D.x + D.w * 0.6f + 5.0f, D.y + D.h * 0.4f, none);
    const std::vector<frame::Rect> parts = host.dirtyParts();
    ASSERT_FALSE(parts.empty());
    float area = 0.0f;
    for (const frame::Rect& part : parts)
        area += part.w * part.h;
    EXPECT_LT(area, 0.25f * D.w * D.h) << parts.size() << " parts";
    host.paintNow();

    // One plot with the phase drawn in it: from the far right to the read-out box's own corner, where
    // line and box meet, a read-out text that grows and shrinks, in and out of the plot.
    app.setShowDifference(false);
    app.setShowPhase(true);
    host.setDirty();
    host.paintNow();
    ASSERT_FALSE(app.mainView()->painter.readoutRects.empty());
    const UiRect P = app.mainView()->painter.readoutRects.front();
    walk({{P.right() - 3.0f, P.y + 5.0f},
          {P.x + 12.0f, P.bottom() - 10.0f},
          {P.x + 2.0f, P.bottom() - 2.0f},
          {P.x + P.w * 0.5f, P.bottom() - 14.0f},
          {P.right() - 40.0f, P.y + P.h * 0.5f},
          {P.x - 30.0f, P.y + P.h * 0.5f},
          {P.x + 30.0f, P.y + P.h * 0.5f}},
         "one plot with phase");
}
