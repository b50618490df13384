// A tooltip goes when the pointer goes: whatever way the pointer leaves a page tab (moved, pressed on
// the tab and moved with the button held, out of the window), the window shows what a full repaint
// shows. The window repaints only when something is dirty, as the program's loop does.
#include "app/AppState.h"
#include "app/TNPluginKelvane.h"
#include "app/ZoneKind.h"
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


TEST(TooltipLeave, ATabsTooltipGoesWhicheverWayThePointerLeavesTheTab)
{
    REQUIRE_DISPLAY();
    kelvane_test::AppWindow window("tooltip leave test");
    ASSERT_TRUE(window.open());
    TNPluginKelvane& app = *window.app;
    frame::SdlHost& host = window.host;
    window.showLowpassAgainstGain();

    frame::MouseMod none, held;
    held.left = true;
    // Paints what is dirty (nothing when nothing is), then compares the frame with a full repaint.
    const auto shownEqualsFull = [&](const std::string& what) {
        if (host.isDirty())
            host.paintNow();
        const frame::Image shown = host.shownFrame();
        host.setDirty();
        host.paintNow();
        ASSERT_GT(shown.width, 0);
        EXPECT_EQ(kelvane_test::differingPixels(shown, host.shownFrame()), 0) << what;
    };
    for (const tarnel::Language language : {tarnel::Language::English, tarnel::Language::German}) {
        app.arrangeLanguage(language);
        host.setDirty();
        host.paintNow();
        std::vector<HitZone> tabs;
        const HitZone* toggle = nullptr;
        for (const HitZone& z : app.mainView()->painter.hitZones) {
            if (z.kind == ZoneKind::PageTab && (z.index == 0 || z.index == 3)) // the shortest and longest tip
                tabs.push_back(z);
            if (z.kind == ZoneKind::MatchLevelToggle)
                toggle = &z;
        }
        ASSERT_FALSE(tabs.empty());
        ASSERT_NE(toggle, nullptr);
        const float toggleX = toggle->x + toggle->w / 2.0f, toggleY = toggle->y + toggle->h / 2.0f;
        const float plotX = 400.0f, plotY = 600.0f;
        for (const HitZone& tab : tabs) {
            const float x = tab.x + tab.w / 2.0f, y = tab.y + tab.h / 2.0f;
            const std::string name =
                std::string(language == tarnel::Language::English ? "en" : "de") + " tab " + std::to_string(tab.index);
            // Moved off, onto a toggle its tooltip covers, then onto the plot.
            host.mouseMove(x, y, none);
            shownEqualsFull(name + ": over the tab");
            host.mouseMove(toggleX, toggleY, none);
            shownEqualsFull(name + ": moved onto the toggle");
            host.mouseMove(plotX, plotY, none);
            shownEqualsFull(name + ": moved onto the plot");
            // Pressed on the tab and moved away with the button held, then released.
            host.mouseMove(x, y, none);
            shownEqualsFull(name + ": back over the tab");
            host.mouseDown(x, y, held);
            shownEqualsFull(name + ": pressed");
            host.mouseMove(toggleX, toggleY, held);
            shownEqualsFull(name + ": dragged onto the toggle");
            host.mouseMove(plotX, plotY, held);
            shownEqualsFull(name + ": dragged onto the plot");
            host.mouseUp(plotX, plotY, held);
            shownEqualsFull(name + ": released over the plot");
            // Out of the window straight from the tab.
            host.mouseMove(x, y, none);
            shownEqualsFull(name + ": over the tab again");
            host.mouseLeave();
            shownEqualsFull(name + ": out of the window");
        }
    }
}
