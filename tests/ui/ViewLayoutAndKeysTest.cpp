// The main view's layout in a window-less host, the key handler, and text entries end to end.
#include "FakeViewHandler.h"

#include "app/ZoneKind.h"
#include "frame/ScriptedHost.h"
#include "ui/KelvaneView.h"
#include "ui/ViewLayout.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

frame::KeyPress keyOf(int vk)
{
    frame::KeyPress k;
    k.vk = vk;
    return k;
}

TEST(ViewLayout, FirstCallLoadsFontsAndAttachesTheViewLaterCallsResizeIt)
{
    frame::ScriptedHost host(1440, 960);
    FakeViewHandler app;
    KelvaneView* view = layoutMainView(host, app, nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(host.loadedFonts.size(), 3u);
    EXPECT_EQ(host.loadedFonts[0].first, "Michroma");
    EXPECT_EQ(host.loadedFonts[0].second, "Michroma-Regular.ttf");
    EXPECT_EQ(host.loadedFonts[1].first, "Saira");
    EXPECT_EQ(host.loadedFonts[2].first, "Rajdhani");
    EXPECT_EQ(view->rect().w, 1440.0f);
    EXPECT_EQ(view->rect().h, 960.0f);
    const int controls = host.controlCount();
    host.requestWindowSize(1180, 800);
    EXPECT_EQ(layoutMainView(host, app, view), view);
    EXPECT_EQ(host.controlCount(), controls);
}

TEST(ViewLayout, MissingFontFilesFallBackToTheFallbackFace)
{
    frame::ScriptedHost host(1440, 960);
    host.fontResult = false; // every named file fails; only the fallback path is left
    FakeViewHandler app;
    layoutMainView(host, app, nullptr);
    // Each face is tried by name, then from the working folder's bytes (absent), then from the fallback
    // font file.
    int fallbacks = 0;
    for (const auto& [name, file] : host.loadedFonts)
        if (file.find("DejaVu") != std::string::npos)
            ++fallbacks;
    EXPECT_EQ(fallbacks, 3);
}

// The layout installs the application's own key handler: every press and release the window receives
// reaches it unchanged (the Escape rules themselves are the application's, tested with it).
TEST(ViewKeys, TheHostRoutesEveryKeyEventToTheApplicationsHandler)
{
    frame::ScriptedHost host(1440, 960);
    FakeViewHandler app;
    layoutMainView(host, app, nullptr);
    host.keyDown(keyOf(frame::key::Escape));
    host.keyUp(keyOf(frame::key::Escape));
    host.keyDown(keyOf(frame::key::Down));
    EXPECT_EQ(app.calls, Calls({"key 27 down", "key 27 up", "key " + std::to_string(frame::key::Down) + " down"}));
}

HitZone zoneOf(float x, float y, float w, float h, ZoneKind kind, int index)
{
    HitZone z;
    z.x = x;
    z.y = y;
    z.w = w;
    z.h = h;
    z.kind = kind;
    z.index = index;
    return z;
}

TEST(ViewTextEntry, OpensOverTheZoneInsetAndCommitsOrCancels)
{
    frame::ScriptedHost host(1440, 960);
    FakeViewHandler app;
    KelvaneView* view = layoutMainView(host, app, nullptr);
    view->beginTextEntry(TextEntryKind::NewReferenceName, 0, zoneOf(900, 400, 300, 30, ZoneKind::ReferenceNameField, 0),
                         "A 14.12.");
    ASSERT_EQ(host.entries.size(), 1u);
    EXPECT_EQ(host.entries[0].bounds.x, 902.0f);
    EXPECT_EQ(host.entries[0].bounds.y, 402.0f);
    EXPECT_EQ(host.entries[0].bounds.w, 296.0f);
    EXPECT_EQ(host.entries[0].bounds.h, 26.0f);
    EXPECT_EQ(host.entries[0].text, "A 14.12.");
    EXPECT_EQ(host.entries[0].style.font, "Saira");
    EXPECT_EQ(host.entries[0].style.size, 14.0f); // max(30 x 0.36, 14)
    host.completeTextEntry("Desk take 2");
    view->beginTextEntry(TextEntryKind::StageName, 1, zoneOf(0, 0, 200, 60, ZoneKind::InsertName, 1), "Desk");
    EXPECT_FLOAT_EQ(host.entries.back().style.size, 60 * 0.36f);
    host.completeTextEntry(nullptr);
    EXPECT_EQ(app.calls, Calls({"text 3 0 Desk take 2"}));
}

TEST(ViewInputThroughTheHost, ClicksReachTheViewInViewCoordinates)
{
    frame::ScriptedHost host(1440, 960);
    FakeViewHandler app;
    KelvaneView* view = layoutMainView(host, app, nullptr);
    view->painter.hitZones = {zoneOf(100, 100, 50, 20, ZoneKind::Scan, 0)};
    frame::MouseMod mod;
    mod.left = true;
    host.mouseDown(110, 105, mod);
    host.mouseUp(110, 105, mod);
    EXPECT_EQ(app.calls, Calls({"zone 3 0 @100,100,150,120"}));
}

} // namespace
