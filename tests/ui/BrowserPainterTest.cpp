// The browser overlay's geometry, zones and visible counts, drawn into a recording NanoVG context.

#include "app/ZoneKind.h"
#include "report/Texts.h"
#include "tests/ui/FakeCanvas.h"
#include "ui/BrowserPainter.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/Scrollbar.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

BrowserState stateWithRows(int rows, int filters)
{
    BrowserState state;
    state.open = true;
    for (int i = 0; i < filters; ++i)
        state.filters.push_back({i == 0 ? "All" : "Vendor " + std::to_string(i), 1});
    for (int i = 0; i < rows; ++i)
        state.rows.push_back({"Plugin " + std::to_string(i), i % 3 == 0 ? "" : "Vendor", "Delay", i, {}});
    state.catalogCount = static_cast<std::uint32_t>(rows);
    state.selectedRow = rows > 0 ? 0 : -1;
    return state;
}

struct BrowserPaint : ::testing::Test {
    FakeCanvas canvas;
    ViewState view;
    ViewPainter painter;

    void SetUp() override
    {
        painter.chainCardARect = {24.0f, 84.0f, 300.0f, 51.0f};
    }

    // The context of a paint of the view's state into the canvas.
    PaintContext context() { return PaintContext(canvas.ctx, view, painter); }

    void paint(const BrowserState& state, float w, float h, bool loadAllowed = true)
    {
        painter.hitZones.clear();
        canvas.beginFrame(w, h);
        paintBrowser(context(), state, w, h, loadAllowed);
        canvas.endFrame();
    }

    std::vector<HitZone> zonesOf(ZoneKind kind) const
    {
        std::vector<HitZone> found;
        for (const HitZone& z : painter.hitZones)
            if (z.kind == kind)
                found.push_back(z);
        return found;
    }

    HitZone only(ZoneKind kind) const
    {
        auto found = zonesOf(kind);
        EXPECT_EQ(found.size(), 1u) << "kind " << static_cast<int>(kind);
        return found.empty() ? HitZone{} : found[0];
    }
};

} // namespace

TEST_F(BrowserPaint, PopoverWidthPositionAndHeight)
{
    struct Case {
        float w, h;
        float x, width;
    };
    const Case cases[] = {{1180, 800, 40, 1100}, {1440, 960, 170, 1100}, {1000, 800, 24, 952}};
    for (const Case& c : cases) {
        paint(stateWithRows(3, 2), c.w, c.h);
        auto bodies = zonesOf(ZoneKind::PopoverBody);
        ASSERT_EQ(bodies.size(), 2u);
        // The backdrop covers the window; the popover lies below card A and 60 px above the bottom.
        EXPECT_EQ(bodies[0].x, 0.0f);
        EXPECT_EQ(bodies[0].w, c.w);
        EXPECT_EQ(bodies[0].h, c.h);
        EXPECT_FLOAT_EQ(bodies[1].x, c.x);
        EXPECT_FLOAT_EQ(bodies[1].w, c.width);
        EXPECT_FLOAT_EQ(bodies[1].y, 141.0f);
        EXPECT_FLOAT_EQ(bodies[1].y + bodies[1].h, c.h - 60.0f);
    }
}

TEST_F(BrowserPaint, ZonesInPaintOrder)
{
    BrowserState state = stateWithRows(3, 2);
    paint(state, 1440, 960);
    std::vector<ZoneKind> kinds;
    for (const HitZone& z : painter.hitZones)
        kinds.push_back(z.kind);
    const std::vector<ZoneKind> expected = {
        ZoneKind::PopoverBody,     ZoneKind::PopoverBody,       ZoneKind::ClosePanel,      ZoneKind::BrowserOpenFile,
        ZoneKind::BrowserScanFolder, ZoneKind::BrowserSearch,   ZoneKind::BrowserGrouping, ZoneKind::BrowserGrouping,
        ZoneKind::BrowserFilterList, ZoneKind::BrowserFilter,   ZoneKind::BrowserFilter,   ZoneKind::BrowserRowList,
        ZoneKind::BrowserRow,      ZoneKind::BrowserRow,        ZoneKind::BrowserRow,      ZoneKind::BrowserLoad};
    EXPECT_EQ(kinds, expected);

    // Open and Scan sit at the right end of the top row, the search field runs up to 16 px before Open.
    const HitZone body = zonesOf(ZoneKind::PopoverBody)[1];
    const HitZone open = only(ZoneKind::BrowserOpenFile);
    const HitZone scan = only(ZoneKind::BrowserScanFolder);
    const HitZone search = only(ZoneKind::BrowserSearch);
    EXPECT_FLOAT_EQ(scan.x + scan.w, body.x + body.w - 12.0f);
    EXPECT_FLOAT_EQ(open.x + open.w + 8.0f, scan.x);
    EXPECT_FLOAT_EQ(search.x, body.x + 12.0f);
    EXPECT_FLOAT_EQ(search.x + search.w, open.x - 16.0f);
    EXPECT_FLOAT_EQ(search.y, body.y + 40.0f);
    EXPECT_FLOAT_EQ(search.h, 30.0f);
}

TEST_F(BrowserPaint, VisibleCountsFollowTheWindowHeightAndNeverDropBelowOne)
{
    struct Case {
        float h;
        int filters, rows;
    };
    // H 960: popover 141..900, lists 225..854; filters from 269 in steps of 26, rows from 259 in steps of 28.
    const Case cases[] = {{960, 22, 21}, {800, 16, 15}, {300, 1, 1}};
    for (const Case& c : cases) {
        paint(stateWithRows(40, 30), 1440, c.h);
        EXPECT_EQ(painter.visibleBrowserFilters, c.filters) << c.h;
        EXPECT_EQ(painter.visibleBrowserRows, c.rows) << c.h;
        EXPECT_EQ(static_cast<int>(zonesOf(ZoneKind::BrowserFilter).size()), c.filters);
        EXPECT_EQ(static_cast<int>(zonesOf(ZoneKind::BrowserRow).size()), c.rows);
    }
}

TEST_F(BrowserPaint, RowsAndFiltersStartAtTheirScrollOffsets)
{
    BrowserState state = stateWithRows(40, 30);
    state.rowScroll = 25;
    state.filterScroll = 20;
    state.selectedRow = 30;
    paint(state, 1440, 960);
    auto rows = zonesOf(ZoneKind::BrowserRow);
    ASSERT_EQ(rows.size(), 15u); // rows 25..39
    EXPECT_EQ(rows.front().index, 25);
    EXPECT_EQ(rows.back().index, 39);
    EXPECT_FLOAT_EQ(rows[1].y - rows[0].y, 28.0f);
    EXPECT_FLOAT_EQ(rows[0].h, 26.0f);
    auto filters = zonesOf(ZoneKind::BrowserFilter);
    ASSERT_EQ(filters.size(), 10u); // filters 20..29
    EXPECT_EQ(filters.front().index, 20);
    EXPECT_FLOAT_EQ(filters[0].w, 218.0f);
    const HitZone load = only(ZoneKind::BrowserLoad);
    EXPECT_TRUE(load.enabled);
    EXPECT_EQ(load.index, 30);
}

TEST_F(BrowserPaint, LoadButtonIsDisabledWithoutASelectionOrWhileLoadingIsRefused)
{
    paint(stateWithRows(0, 1), 1440, 960);
    EXPECT_FALSE(only(ZoneKind::BrowserLoad).enabled);
    EXPECT_EQ(only(ZoneKind::BrowserLoad).index, -1);
    EXPECT_TRUE(zonesOf(ZoneKind::BrowserRow).empty());

    paint(stateWithRows(5, 2), 1440, 960, false);
    EXPECT_FALSE(only(ZoneKind::BrowserLoad).enabled);

    paint(stateWithRows(5, 2), 1440, 960, true);
    const HitZone load = only(ZoneKind::BrowserLoad);
    EXPECT_TRUE(load.enabled);
    EXPECT_FLOAT_EQ(load.h, 28.0f);
    EXPECT_FLOAT_EQ(load.y, 900.0f - 46.0f + 9.0f);
}

TEST_F(BrowserPaint, ScrollbarThumb)
{
    // Everything fits: no bar.
    EXPECT_EQ(scrollbarThumb(0, 100, 3, 300, 0, 10, 3).h, 0.0f);
    EXPECT_EQ(scrollbarThumb(0, 100, 3, 300, 0, 10, 10).h, 0.0f);
    // 30 entries, 10 visible, 300 px: a thumb of 100 px that moves over the remaining 200 px.
    UiRect thumb = scrollbarThumb(0, 100, 3, 300, 0, 10, 30);
    EXPECT_FLOAT_EQ(thumb.h, 100.0f);
    EXPECT_FLOAT_EQ(thumb.y, 100.0f);
    thumb = scrollbarThumb(0, 100, 3, 300, 20, 10, 30);
    EXPECT_FLOAT_EQ(thumb.y, 300.0f);
    thumb = scrollbarThumb(0, 100, 3, 300, 5, 10, 30);
    EXPECT_FLOAT_EQ(thumb.y, 150.0f);
    // Never shorter than 16 px.
    EXPECT_FLOAT_EQ(scrollbarThumb(0, 0, 3, 100, 0, 1, 100).h, 16.0f);
}

TEST_F(BrowserPaint, TitleAndSubtitle)
{
    BrowserState state = stateWithRows(12, 2);
    state.catalogCount = 40;
    state.chain = 1;
    EXPECT_EQ(browserPopoverTitle(context(), state), "Load into chain B");
    EXPECT_EQ(browserPopoverSubtitle(context(), state), "12 of 40 plugins");
    state.chain = 0;
    state.slot = 2;
    state.replacedName = "Old Verb";
    EXPECT_EQ(browserPopoverTitle(context(), state), "Replace plugin \xC2\xB7 Chain A \xC2\xB7 Slot 3: Old Verb");

    tarnel::addUiTextsToHash();
    view.language = tarnel::Language::German;
    state.slot = -1;
    EXPECT_EQ(browserPopoverTitle(context(), state), "Laden in Kette A");
    EXPECT_EQ(browserPopoverSubtitle(context(), state), "12 von 40 Plugins");
}

// Entries already listed while a scan runs: the header says that the scan goes on, in the window's
// language; an empty catalog says it in its list instead, and no scan, nothing.
TEST_F(BrowserPaint, TheHeaderSaysAScanRunsWhileEntriesAreListed)
{
    tarnel::addUiTextsToHash();
    BrowserState listed = stateWithRows(2, 1);
    listed.catalogCount = 2;
    view.scanFraction = 0.0f; // a scan that has not finished a module yet runs as well
    const std::string scanning = " \xC2\xB7 Scanning for more plugins\xE2\x80\xA6";
    EXPECT_EQ(browserPopoverSubtitle(context(), listed), "2 of 2 plugins" + scanning);
    // A search that hides every entry of a filled catalog: still scanning.
    BrowserState hidden = stateWithRows(0, 1);
    hidden.catalogCount = 2;
    EXPECT_EQ(browserPopoverSubtitle(context(), hidden), "0 of 2 plugins" + scanning);
    EXPECT_EQ(browserPopoverSubtitle(context(), stateWithRows(0, 1)), "0 of 0 plugins");
    view.language = tarnel::Language::German;
    EXPECT_EQ(browserPopoverSubtitle(context(), listed),
              "2 von 2 Plugins \xC2\xB7 Weitere Plugins werden gescannt\xE2\x80\xA6");
    view.language = tarnel::Language::English;
    view.scanFraction = -1.0f;
    EXPECT_EQ(browserPopoverSubtitle(context(), listed), "2 of 2 plugins");
}

// "N of M plugins" with the noun agreeing with the catalog's count in every language ("1 von 1 Plugin",
// not "1 von 1 Plugins").
TEST_F(BrowserPaint, TheCountOfPluginsAgreesWithTheCatalogsCount)
{
    tarnel::addUiTextsToHash();
    struct Case {
        tarnel::Language language;
        int rows, catalog;
        const char* text;
    };
    const Case cases[] = {
        {tarnel::Language::English, 1, 1, "1 of 1 plugin"},   {tarnel::Language::English, 1, 3, "1 of 3 plugins"},
        {tarnel::Language::German, 1, 1, "1 von 1 Plugin"},   {tarnel::Language::German, 0, 1, "0 von 1 Plugin"},
        {tarnel::Language::German, 2, 70, "2 von 70 Plugins"}, {tarnel::Language::French, 1, 1, "1 sur 1 plugin"},
        {tarnel::Language::French, 3, 70, "3 sur 70 plugins"}, {tarnel::Language::Italian, 1, 1, "1 di 1 plugin"},
        {tarnel::Language::Italian, 3, 70, "3 di 70 plugin"},  {tarnel::Language::Spanish, 1, 1, "1 de 1 plugin"},
        {tarnel::Language::Spanish, 0, 2, "0 de 2 plugins"},
    };
    for (const Case& c : cases) {
        view.language = c.language;
        BrowserState state = stateWithRows(c.rows, 1);
        state.catalogCount = static_cast<std::uint32_t>(c.catalog);
        EXPECT_EQ(browserPopoverSubtitle(context(), state), c.text);
    }
}

TEST_F(BrowserPaint, OutsideTextsWithBrokenSequencesAreDrawnWithoutHarm)
{
    // Names and vendors come from plug-ins: truncated and stray bytes, long enough to be shortened.
    BrowserState state = stateWithRows(3, 2);
    state.rows[0].name = std::string(200, 'W') + "\xE2\x82";
    state.rows[1].vendor = "\xC3";
    state.rows[2].name = "\x80\x80\xF0\x9F";
    state.query = "\xE2";
    paint(state, 1180, 800);
    EXPECT_EQ(zonesOf(ZoneKind::BrowserRow).size(), 3u);
}

// A row that looks like another shows, under its name, the part of its module path that differs.
TEST_F(BrowserPaint, RowsThatLookAlikeShowTheirModuleUnderTheName)
{
    tarnel::addUiTextsToHash();
    BrowserState state = stateWithRows(2, 1);
    for (BrowserRow& row : state.rows) {
        row.name = "Band EQ";
        row.vendor = "Acme";
    }
    state.rows[0].origin = "with-editor/BandEQ.vst3";
    state.rows[1].origin = "no-editor/BandEQ.vst3";
    const std::string a = state.rows[0].origin, b = state.rows[1].origin;
    const auto dimGlyphs = [this] {
        std::size_t n = 0;
        for (const NVGpaint& text : canvas.texts)
            n += sameColour(text.innerColor, themeAt(0).smallDimText()) ? 1u : 0u;
        return n;
    };
    paint(state, 1440, 960);
    const std::size_t withOrigins = dimGlyphs();
    for (BrowserRow& row : state.rows)
        row.origin.clear();
    canvas.clear();
    paint(state, 1440, 960);
    // Each origin character is one more glyph in the dim colour of small text (drawn glyph by glyph).
    EXPECT_EQ(withOrigins - dimGlyphs(), a.size() + b.size());
}

// An empty catalog while a scan runs: the list says that it is scanning, not that nothing was found.
TEST_F(BrowserPaint, AnEmptyListSaysItIsScanningWhileAScanRuns)
{
    tarnel::addUiTextsToHash();
    const auto dimGlyphs = [this] {
        std::size_t n = 0;
        for (const NVGpaint& text : canvas.texts)
            n += sameColour(text.innerColor, themeAt(0).dimText()) ? 1u : 0u;
        return n;
    };
    // The glyph batches a message gives, drawn alone as the list draws it.
    const auto glyphs = [](const std::string& text) {
        FakeCanvas alone;
        alone.beginFrame(1440, 960);
        drawSpacedText(alone.ctx, 0.0f, 20.0f, text, 10.0f, themeAt(0).dimText(), 0.2f, AlignLeft, fontSaira);
        alone.endFrame();
        return alone.texts.size();
    };
    const BrowserState empty = stateWithRows(0, 1);
    paint(empty, 1440, 960);
    const std::size_t idle = dimGlyphs();
    view.scanFraction = 0.19f;
    canvas.clear();
    paint(empty, 1440, 960);
    const std::size_t scanning = dimGlyphs();
    EXPECT_NE(scanning, idle);
    EXPECT_EQ(scanning - idle, glyphs("Scanning for plugins\xE2\x80\xA6 They appear here when the scan is done.") -
                                   glyphs("No plugins found yet: scan a folder or open a .vst3 file."));
    // A search without matches in a catalog that has plug-ins still says so during a scan.
    BrowserState noMatch = stateWithRows(0, 1);
    noMatch.catalogCount = 5;
    canvas.clear();
    paint(noMatch, 1440, 960);
    const std::size_t searching = dimGlyphs();
    view.scanFraction = -1.0f;
    canvas.clear();
    paint(noMatch, 1440, 960);
    EXPECT_EQ(dimGlyphs(), searching);
}
