// The browser's search field in the real window: keys go the whole way from the window's key events
// through the view and the application's key handler, and the painter shows what they did.
#include "app/AppState.h"
#include "app/TNPluginKelvane.h"
#include "app/ZoneKind.h"
#include "gui/ViewBridge.h"
#include "report/Texts.h"
#include "tests/gui/display/AppWindow.h"
#include "tests/support/DisplayHarness.h"
#include "tests/support/RunProcess.h"
#include "ui/ColourTheme.h"
#include "ui/KelvaneView.h"
#include "ui/SpectrogramView.h"
#include "ui/ViewLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace {

tarnel::host::PluginEntry effect(const std::string& name, const std::string& vendor)
{
    tarnel::host::PluginEntry e;
    e.modulePath = "/nowhere/" + name + ".vst3";
    e.classId = "0123456789ABCDEF0123456789ABCDEF";
    e.name = name;
    e.vendor = vendor;
    e.subcategories = "Fx|Delay";
    return e;
}

const HitZone* zoneOf(const ViewPainter& painter, ZoneKind kind)
{
    for (const HitZone& z : painter.hitZones)
        if (z.kind == kind)
            return &z;
    return nullptr;
}

} // namespace

TEST(BrowserSearchKeys, CtrlASelectsTheQueryAndTheNextCharacterReplacesIt)
{
    REQUIRE_DISPLAY();
    kelvane_test::AppWindow window("browser search keys test");
    ASSERT_TRUE(window.open());
    TNPluginKelvane& app = *window.app;
    frame::SdlHost& host = window.host;
    tarnel::host::Catalog catalog;
    catalog.entries = {effect("Tape Echo", "Echoes"), effect("Slapback", "Echoes"), effect("Hall", "Verbs")};
    app.arrangeCatalog(catalog);
    const ViewPainter& painter = app.mainView()->painter;

    // Chain A's panel, its "Add plugin" button: the browser opens.
    app.arrangeOpenPanel(PanelKind::ChainA);
    host.paintNow();
    const HitZone* add = zoneOf(painter, ZoneKind::ChainAddPlugin);
    ASSERT_NE(add, nullptr);
    const frame::MouseMod none;
    host.mouseDown(add->x + add->w / 2.0f, add->y + add->h / 2.0f, none);
    host.mouseUp(add->x + add->w / 2.0f, add->y + add->h / 2.0f, none);
    ASSERT_TRUE(app.state().browser.state.open);

    host.textInput("echo");
    frame::KeyPress ctrlA;
    ctrlA.vk = 'A';
    ctrlA.ctrl = true;
    host.keyDown(ctrlA);
    EXPECT_EQ(app.state().browser.state.query, "echo");
    EXPECT_TRUE(app.state().browser.state.querySelected);

    // The selected query is marked in the field: the selection colour behind its first letter.
    host.paintNow();
    const HitZone* search = zoneOf(painter, ZoneKind::BrowserSearch);
    ASSERT_NE(search, nullptr);
    const frame::Image selected = host.shownFrame();
    ASSERT_GT(selected.width, 0);
    const NVGcolor mark = themeAt(0).accentBDarkColour();
    const kelvane_test::Pixel expected{static_cast<int>(mark.r * 255.0f + 0.5f), static_cast<int>(mark.g * 255.0f + 0.5f),
                                       static_cast<int>(mark.b * 255.0f + 0.5f)};
    EXPECT_TRUE(kelvane_test::pixelNear(kelvane_test::pixelAt(selected, search->x + 34.0f, search->y + 8.0f), expected, 3));

    host.textInput("v");
    EXPECT_EQ(app.state().browser.state.query, "v");
    EXPECT_FALSE(app.state().browser.state.querySelected);
    EXPECT_EQ(app.state().browser.state.rows.size(), 1u); // only Hall (by Verbs) holds a v
    host.paintNow();
    const frame::Image replaced = host.shownFrame();
    EXPECT_FALSE(kelvane_test::pixelNear(kelvane_test::pixelAt(replaced, search->x + 34.0f, search->y + 8.0f), expected, 3))
        << "no selection once the query was replaced";
}
