// The browser overlay over a catalog of the test plug-ins, rendered in a hidden window and sampled.
// With KELVANE_SCREENSHOT_DIR set, the picture is also written there as browser-overlay.png.

#include "tests/support/DisplayHarness.h"

#include "app/ZoneKind.h"
#include "host/vst3/Vst3Plugin.h"
#include "report/Texts.h"
#include "tests/app/browser/FakeBrowserHost.h"
#include "app/browser/BrowserActions.h"
#include "ui/BrowserPainter.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using kelvane_test::Pixel;
using kelvane_test::pixelAt;

// Collects the audio classes of the seven test plug-in modules from KELVANE_TEST_PLUGIN_DIR.
// Per-module error text is not checked, and whatever each call returns is appended, so the catalog
// size assertions catch modules that yield nothing.
std::vector<tarnel::host::PluginEntry> testPluginCatalog()
{
    std::vector<tarnel::host::PluginEntry> all;
    for (const char* module : {"tnpk-gain", "tnpk-mono", "tnpk-monostereo", "tnpk-multi", "tnpk-restart",
                               "tnpk-refusals", "tnpk-instrument"}) {
        std::string error;
        auto classes =
            tarnel::host::listAudioClasses(std::string(KELVANE_TEST_PLUGIN_DIR) + "/" + module + ".vst3", error);
        all.insert(all.end(), classes.begin(), classes.end());
    }
    return all;
}

::testing::AssertionResult near(Pixel actual, NVGcolor expected, int tolerance)
{
    // Converts each 0..1 channel to 0..255 by adding 0.5 and truncating, e.g. 0.5 → 127.5 + 0.5 →
    // 128.
    const int r = static_cast<int>(expected.r * 255.0f + 0.5f);
    const int g = static_cast<int>(expected.g * 255.0f + 0.5f);
    const int b = static_cast<int>(expected.b * 255.0f + 0.5f);
    return kelvane_test::pixelNear(actual, {r, g, b}, tolerance);
}

// Paints the backdrop and the browser overlay at 1440 × 960 into a hidden SDL window and returns
// the rendered RGBA image. The image is empty if the UI fonts cannot be opened, which the callers'
// size assertions then report.
frame::Image renderBrowser(const BrowserState& state, ViewState& view, ViewPainter& painter, const std::string& png)
{
    frame::SdlHost host(kelvane_test::hiddenWindow("browser overlay test"));
    if (!kelvane_test::openWithUiFonts(host))
        return {};
    // Gives the painter a chain card A rectangle with the main window's layout values before the
    // overlay is painted.
    painter.chainCardARect = {24.0f, 84.0f, 400.0f, 51.0f};
    host.attachControl(std::make_unique<kelvane_test::PaintControl>([&](NVGcontext* vg) {
        // Clearing the zones at the start of each paint leaves painter.hitZones holding only the
        // last frame's zones; view and painter are captured by reference, so the caller reads them
        // after rendering.
        painter.hitZones.clear();
        const PaintContext pc(vg, view, painter);
        drawBackdrop(vg, pc.theme, 1440.0f, 960.0f);
        paintBrowser(pc, state, 1440.0f, 960.0f);
    }));
    frame::Image image = host.renderImage();
    // The PNG is written only when the variable is set; a failed write fails the test without
    // stopping it.
    if (const char* dir = std::getenv("KELVANE_SCREENSHOT_DIR")) {
        EXPECT_TRUE(frame::writePng(std::string(dir) + "/" + png, image));
    }
    return image;
}

// Returns the first zone with the given kind and index, or a default HitZone if there is none;
// callers check its width before sampling pixels from it.
HitZone zoneOf(const ViewPainter& painter, ZoneKind kind, int index = 0)
{
    for (const HitZone& z : painter.hitZones)
        if (z.kind == kind && z.index == index)
            return z;
    return {};
}

} // namespace

TEST(BrowserOverlay, OverACatalogOfTheTestPlugins)
{
    REQUIRE_DISPLAY();

    browser_test::FakeBrowserHost app;
    app.catalog = testPluginCatalog();
    ASSERT_GT(app.catalog.size(), 10u);
    PluginBrowser browser;
    // Opens the browser over the whole catalog; a row index of 2 is selected and the pointer is
    // placed at x 800.
    openBrowser(browser, app, 0, -1);
    browser.state.selectedRow = 2;
    ASSERT_GT(browser.state.rows.size(), 3u);

    ViewState view;
    view.hoverX = 800.0f;
    ViewPainter painter;
    const frame::Image image = renderBrowser(browser.state, view, painter, "browser-overlay.png");
    ASSERT_EQ(image.width, 1440);
    ASSERT_EQ(image.height, 960);

    // The selected row (index 2) is filled with the theme's dark accent, away from its text.
    const HitZone selected = zoneOf(painter, ZoneKind::BrowserRow, 2);
    ASSERT_GT(selected.w, 0.0f);
    // Sampled 4 px in from the selected row's right and top edges, where no text is drawn.
    EXPECT_TRUE(near(pixelAt(image, selected.x + selected.w - 4.0f, selected.y + 4.0f), themeAt(0).accentBDarkColour(), 3));
    // The row list's background between the name and vendor columns of an unfilled even row below the rows.
    const HitZone list = zoneOf(painter, ZoneKind::BrowserRowList);
    // Sampled at the list's horizontal centre, 10 px above its bottom.
    EXPECT_TRUE(near(pixelAt(image, list.x + list.w / 2.0f, list.y + list.h - 10.0f), themeAt(0).grey(16, 18, 21), 3));
}

TEST(BrowserOverlay, ReplacingInGermanWithASearchByVendor)
{
    REQUIRE_DISPLAY();
    tarnel::addUiTextsToHash();
    browser_test::FakeBrowserHost app;
    app.catalog = testPluginCatalog();
    PluginBrowser browser;
    const BrowserReplacedStage stage{"TNPK Gain (Tarnel Test)", app.catalog.front()};
    // Opens the browser for stage replacement and switches grouping to 1. The query "tnpk mo" is
    // then typed one key at a time, as a user would enter it.
    openBrowser(browser, app, 1, 2, &stage);
    browserGroupingClicked(browser, app, 1);
    for (const char* typed : {"t", "n", "p", "k", " ", "m", "o"})
        onBrowserKey(browser, app, {0, typed, false});
    ASSERT_EQ(browser.state.rows.size(), 2u); // TNPK Mono, TNPK Mono To Stereo

    ViewState view;
    view.language = tarnel::Language::German;
    ViewPainter painter;
    const frame::Image image = renderBrowser(browser.state, view, painter, "browser-overlay-search.png");
    ASSERT_EQ(image.width, 1440);
    // The caret stands after the query, inside the search field, on whole pixels in the accent colour,
    // with the field's own fill on either side: the painted caret, wherever the fonts put the text's end.
    const HitZone search = zoneOf(painter, ZoneKind::BrowserSearch);
    const UiRect caret = painter.searchCaretRect;
    // The caret is one pixel wide on a whole-pixel x, so the caret column samples as the accent
    // colour and the next column as the field fill, with no anti-aliased blend between them.
    ASSERT_EQ(caret.w, 1.0f);
    EXPECT_GT(caret.x, search.x + 40.0f) << "the caret stands after the typed query";
    EXPECT_LT(caret.x + caret.w, search.x + search.w);
    EXPECT_EQ(caret.x, std::round(caret.x));
    for (const float y : {caret.y + 1.0f, caret.y + caret.h / 2.0f, caret.y + caret.h - 1.0f}) {
        EXPECT_TRUE(near(pixelAt(image, caret.x, y), themeAt(0).accentBColour(), 3)) << "caret at y " << y;
        EXPECT_TRUE(near(pixelAt(image, caret.x + 1.0f, y), themeAt(0).colour(ThemeRole::ControlFill), 3));
    }
}

TEST(BrowserOverlay, EmptyCatalog)
{
    REQUIRE_DISPLAY();
    browser_test::FakeBrowserHost app;
    PluginBrowser browser;
    openBrowser(browser, app, 0, -1);
    ViewState view;
    ViewPainter painter;
    const frame::Image image = renderBrowser(browser.state, view, painter, "browser-overlay-empty.png");
    ASSERT_EQ(image.width, 1440);
    // With no catalog the load button's zone, registered with index -1, is disabled.
    EXPECT_FALSE(zoneOf(painter, ZoneKind::BrowserLoad, -1).enabled);
}
