// The browser's operations on the application: opening, keys, scrolling, zone clicks and loading a row.

#include "tests/app/browser/FakeBrowserHost.h"

#include <gtest/gtest.h>

using namespace browser_test;

namespace {

constexpr int Backspace = 8, Enter = 13, Escape = 27, PageUp = 33, PageDown = 34, Up = 38, Down = 40, Delete = 46;

// key() builds a press with no text and no Ctrl, and typed() carries text with code 0. The third
// field is the Ctrl flag, which the Ctrl tests set directly.
BrowserKey key(int code) { return {code, {}, false}; }
BrowserKey typed(const std::string& text) { return {0, text, false}; }

// Thirty delays named "Delay 00".."Delay 29" by one vendor, a reverb, a compressor and an instrument.
std::vector<tarnel::host::PluginEntry> bigCatalog()
{
    // The 30 delays make the list span several pages of 10 visible rows. The reverb's name holds
    // two-byte characters for the Backspace tests, Squash's empty vendor gives the "Unknown"
    // group, and the instrument is left out of the browser, so it shows 32 rows and not 33.
    std::vector<tarnel::host::PluginEntry> entries;
    for (int i = 0; i < 30; ++i) {
        char name[16];
        // The two-digit padding makes "1" match exactly twelve names (01, 10 to 19 and 21) in the
        // search test.
        std::snprintf(name, sizeof name, "Delay %02d", i);
        entries.push_back(entry(name, "Echoes", "Fx|Delay"));
    }
    entries.push_back(entry("Hall \xC3\xA9t\xC3\xA9", "Verbs", "Fx|Reverb"));
    entries.push_back(entry("Squash", "", "Fx|Dynamics"));
    entries.push_back(entry("Keys", "Synths", "Instrument|Synth"));
    return entries;
}

// Each test starts with the browser open on chain 1, slot -1. Ten visible rows and two visible
// filters set the scroll limits checked later: 32 - 10 = 22 rows and 4 - 2 = 2 filters.
struct BrowserFixture : ::testing::Test {
    FakeBrowserHost host;
    PluginBrowser browser;

    void SetUp() override
    {
        host.catalog = bigCatalog();
        host.rowsVisible = 10;
        host.filtersVisible = 2;
        openBrowser(browser, host, 1, -1);
    }

    // Returns whether the browser handled the key; unhandled keys are left to the rest of the
    // application.
    bool press(const BrowserKey& k) { return onBrowserKey(browser, host, k); }
    const BrowserState& state() const { return browser.state; }
};

} // namespace

TEST_F(BrowserFixture, OpeningStartsAfreshWithoutInstruments)
{
    EXPECT_TRUE(state().open);
    EXPECT_EQ(state().chain, 1);
    EXPECT_EQ(state().slot, -1);
    EXPECT_EQ(state().catalogCount, 32u);
    EXPECT_EQ(state().rows.size(), 32u);
    EXPECT_EQ(filterTexts(state()), (std::vector<std::string>{"All 32", "Dynamics 1", "Reverb 1", "Delay 30"}));
    // Rows point into items by itemIndex and a load reads the matching entry, so the two lists
    // must stay the same length.
    EXPECT_EQ(browser.entries.size(), browser.items.size());

    // Whatever was there before, the next opening starts from scratch.
    press(typed("x"));
    // Grouping 1 is by vendor. Busy is cleared before reopening because a busy host refuses to
    // open, as the next test shows.
    browserGroupingClicked(browser, host, 1);
    host.busy = false;
    openBrowser(browser, host, 0, -1);
    EXPECT_EQ(state().query, "");
    EXPECT_EQ(state().groupBy, 0);
    EXPECT_EQ(state().selectedRow, 0);
    EXPECT_EQ(state().chain, 0);
}

TEST_F(BrowserFixture, BusyApplicationRefusesToOpen)
{
    closeBrowser(browser, host);
    host.busy = true;
    openBrowser(browser, host, 0, -1);
    EXPECT_FALSE(state().open);
    // Closing does not reset the chain, so chain 1 from SetUp shows that the refused open wrote
    // nothing.
    EXPECT_EQ(state().chain, 1) << "the state is not touched";
}

TEST_F(BrowserFixture, ReplacingOpensOnTheStageCategoryWhenItHasEntries)
{
    // The replaced stage carries a display name and its catalog entry; the last part of the
    // entry's category, "Reverb", picks the filter.
    const BrowserReplacedStage verb{"Old Verb (Someone)", entry("Old Verb", "Someone", "Fx|Reverb")};
    openBrowser(browser, host, 0, 2, &verb);
    EXPECT_EQ(state().slot, 2);
    EXPECT_EQ(state().replacedName, "Old Verb (Someone)");
    ASSERT_GT(state().selectedFilter, 0);
    EXPECT_EQ(state().filters[static_cast<std::size_t>(state().selectedFilter)].label, "Reverb");
    EXPECT_EQ(rowNames(state()), (std::vector<std::string>{"Hall \xC3\xA9t\xC3\xA9"}));

    // A category without entries leaves "All" selected.
    const BrowserReplacedStage tilt{"Tilt", entry("Tilt", "", "Fx|EQ")};
    // No catalog entry is in "Fx|EQ", so there is no EQ filter to select.
    openBrowser(browser, host, 0, 0, &tilt);
    EXPECT_EQ(state().selectedFilter, 0);
    EXPECT_EQ(state().rows.size(), 32u);

    // A slot beyond the chain replaces nothing: no name, no category.
    openBrowser(browser, host, 0, 5);
    EXPECT_EQ(state().slot, 5);
    EXPECT_EQ(state().replacedName, "");
    EXPECT_EQ(state().selectedFilter, 0);

    // A hardware insert has an empty entry, which counts as "Other".
    host.catalog.push_back(entry("Mystery Box", "Odd", ""));
    const BrowserReplacedStage insert{"Outboard", {}};
    openBrowser(browser, host, 0, 1, &insert);
    EXPECT_EQ(state().replacedName, "Outboard");
    ASSERT_GT(state().selectedFilter, 0);
    EXPECT_EQ(state().filters[static_cast<std::size_t>(state().selectedFilter)].label, "Other");
    EXPECT_EQ(rowNames(state()), (std::vector<std::string>{"Mystery Box"}));
}

TEST_F(BrowserFixture, ArrowAndPageKeysMoveTheSelectionAndKeepItVisible)
{
    // Each page moves 10 rows. Going down, the view scrolls so the selection is the last visible
    // row: from row 1 PageDown gives 11, and scroll is 11 - 10 + 1 = 2. Going up, the selection
    // becomes the first visible row. Up from 31 to 30 needs no scroll, since rows 22 to 31 are
    // already shown.
    struct Step {
        int code;
        int selected, scroll;
    };
    // 32 rows, 10 visible.
    const Step steps[] = {
        {Up, 0, 0},         // the first row stays
        {Down, 1, 0},
        {PageDown, 11, 2},  // the selection becomes the last visible row
        {PageDown, 21, 12},
        {PageDown, 31, 22},
        {PageDown, 31, 22}, // clamped to the last row
        {Up, 30, 22},
        {PageUp, 20, 20},   // scrolled so the selection is the first visible row
        {PageUp, 10, 10},
        {PageUp, 0, 0},
        {Down, 1, 0},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(press(key(s.code)));
        EXPECT_EQ(state().selectedRow, s.selected) << "key " << s.code;
        EXPECT_EQ(state().rowScroll, s.scroll) << "key " << s.code;
    }
}

TEST_F(BrowserFixture, TypingSearchesAndResetsToTheFirstRow)
{
    // Two pages down from row 0 select row 20, so the reset to row 0 is visible.
    press(key(PageDown));
    press(key(PageDown));
    ASSERT_EQ(state().selectedRow, 20);
    const int queriesBefore = host.queries;
    EXPECT_TRUE(press(typed("1")));
    EXPECT_EQ(state().query, "1");
    EXPECT_EQ(state().selectedRow, 0);
    EXPECT_EQ(state().rowScroll, 0);
    EXPECT_GT(host.queries, queriesBefore) << "every edit re-queries the catalog";
    EXPECT_EQ(rowNames(state()), (std::vector<std::string>{"Delay 01", "Delay 10", "Delay 11", "Delay 12", "Delay 13",
                                                           "Delay 14", "Delay 15", "Delay 16", "Delay 17", "Delay 18",
                                                           "Delay 19", "Delay 21"}));
    // The query "1 2" is matched word by word in any order, so both "Delay 12" and "Delay 21"
    // match, while "Delay 10" lacks the 2.
    EXPECT_TRUE(press(typed(" 2")));
    EXPECT_EQ(rowNames(state()), (std::vector<std::string>{"Delay 12", "Delay 21"}));
}

TEST_F(BrowserFixture, BackspaceRemovesWholeMultiByteCharacters)
{
    press(typed("\xC3\xA9")); // é
    press(typed("t"));
    press(typed("\xC3\xA9"));
    EXPECT_EQ(rowNames(state()), (std::vector<std::string>{"Hall \xC3\xA9t\xC3\xA9"}));
    // Backspace drops the last character whole, both bytes of é; Delete at the end of the query
    // removes the last character too.
    EXPECT_TRUE(press(key(Backspace)));
    EXPECT_EQ(state().query, "\xC3\xA9t");
    EXPECT_TRUE(press(key(Delete)));
    EXPECT_EQ(state().query, "\xC3\xA9");
    EXPECT_TRUE(press(key(Backspace)));
    EXPECT_EQ(state().query, "");
    EXPECT_EQ(state().rows.size(), 32u);
    // On an empty query the key is still handled and the list refreshed.
    const int queriesBefore = host.queries;
    // Even with nothing to remove, the list is re-queried.
    EXPECT_TRUE(press(key(Backspace)));
    EXPECT_EQ(state().query, "");
    EXPECT_GT(host.queries, queriesBefore);
}

TEST_F(BrowserFixture, StrayBytesInTheQueryAreRemovedWithoutRunningOffTheText)
{
    press(typed("\x80\xBF")); // continuation bytes alone, as a broken input method might send them
    press(typed("\xE2\x82"));  // a truncated three-byte sequence
    EXPECT_EQ(state().query, "\x80\xBF\xE2\x82");
    EXPECT_TRUE(state().rows.empty());
    // One Backspace removes the lead byte and the continuation byte after it as a single
    // character.
    press(key(Backspace)); // the lone lead byte E2 and its continuation byte 82
    EXPECT_EQ(state().query, "\x80\xBF");
    // Both stray bytes go at once, and the removal stops at the start of the text instead of
    // reading before it.
    press(key(Backspace)); // the stray continuation bytes, down to the start and no further
    EXPECT_EQ(state().query, "");
    EXPECT_EQ(state().rows.size(), 32u);
}

TEST_F(BrowserFixture, ControlTextsCtrlAndEmptyTextsAreNotHandled)
{
    // None of these presses may mark the view dirty, change the query or move the selection.
    const int dirty = host.dirtyMarks;
    EXPECT_FALSE(press(typed("\t")));
    EXPECT_FALSE(press(typed("\x7F")));
    EXPECT_FALSE(press(typed("")));
    EXPECT_FALSE(press({0, "a", true}));
    EXPECT_FALSE(press({Down, {}, true}));
    EXPECT_EQ(state().query, "");
    EXPECT_EQ(state().selectedRow, 0);
    EXPECT_EQ(host.dirtyMarks, dirty);
}

// Ctrl+A selects the query as in any text field: what is typed next replaces it, Backspace or Delete
// removes it whole; a key that moves the list drops the selection, a modifier on its own keeps it.
TEST_F(BrowserFixture, CtrlASelectsTheQuerySoTypingReplacesIt)
{
    // A press with code 0 and no text stands for a modifier pressed on its own.
    const BrowserKey selectAll{'A', {}, true}, shift{0, {}, false};
    struct Case {
        const char* what;
        std::vector<BrowserKey> keys;
        const char* query;
        std::size_t rows;
    };
    // Matching ignores case and looks at the vendor too. "s" and "H" keep all 32 rows through
    // Echoes, Verbs and Squash, "del" keeps the 30 delays and "ha" keeps only Hall. "twice typed"
    // shows that only the first key after Ctrl+A replaces the query; the next one appends.
    const Case cases[] = {
        {"typed over", {typed("d"), typed("e"), selectAll, typed("s")}, "s", 32},
        {"Backspace", {typed("d"), typed("e"), selectAll, key(Backspace)}, "", 32},
        {"Delete", {typed("d"), typed("e"), selectAll, key(Delete)}, "", 32},
        {"Shift, then a capital", {typed("d"), typed("e"), selectAll, shift, typed("H")}, "H", 32},
        {"an arrow first", {typed("d"), typed("e"), selectAll, key(Down), typed("l")}, "del", 30},
        {"twice typed", {typed("d"), selectAll, typed("h"), typed("a")}, "ha", 1},
        {"an empty query", {selectAll, typed("k")}, "k", 0},
    };
    for (const Case& c : cases) {
        host.busy = false;
        // Reopening clears the query and selection, so each case starts from an empty query.
        openBrowser(browser, host, 0, -1);
        for (const BrowserKey& k : c.keys)
            press(k);
        EXPECT_EQ(state().query, c.query) << c.what;
        EXPECT_EQ(state().rows.size(), c.rows) << c.what;
        EXPECT_FALSE(state().querySelected) << c.what;
    }
    // Ctrl+A is handled and repaints; the selection shows until the next key.
    press(typed("d"));
    const int dirty = host.dirtyMarks;
    EXPECT_TRUE(press(selectAll));
    EXPECT_TRUE(state().querySelected);
    EXPECT_GT(host.dirtyMarks, dirty);
    // Unhandled shortcuts leave the query selection in place.
    EXPECT_FALSE(press({'C', {}, true})) << "other shortcuts are not the browser's";
    EXPECT_TRUE(state().querySelected);
}

TEST_F(BrowserFixture, EscapeClearsTheQueryFirstThenCloses)
{
    press(typed("hall"));
    // The first Escape only empties the query and restores all 32 rows; the second closes without
    // loading.
    EXPECT_TRUE(press(key(Escape)));
    EXPECT_TRUE(state().open);
    EXPECT_EQ(state().query, "");
    EXPECT_EQ(state().rows.size(), 32u);
    EXPECT_TRUE(press(key(Escape)));
    EXPECT_FALSE(state().open);
    EXPECT_TRUE(host.loads.empty());
}

TEST_F(BrowserFixture, EnterLoadsTheSelectedRowIntoTheTargetChainAndCloses)
{
    press(typed("squash"));
    // "squash" leaves one row, and it loads into the chain and slot set at opening.
    EXPECT_TRUE(press(key(Enter)));
    EXPECT_FALSE(state().open);
    ASSERT_EQ(host.loads.size(), 1u);
    EXPECT_EQ(host.loads[0].chain, 1);
    EXPECT_EQ(host.loads[0].slot, -1);
    EXPECT_EQ(host.loads[0].entry.name, "Squash");
    EXPECT_EQ(host.loads[0].entry.modulePath, "/plugins/Squash.vst3");
}

TEST_F(BrowserFixture, EmptyListEnterDoesNothingAndArrowsOnlyRepaint)
{
    press(typed("nothing-like-this"));
    ASSERT_TRUE(state().rows.empty());
    // An empty list has no selection, shown as -1.
    EXPECT_EQ(state().selectedRow, -1);
    const int dirty = host.dirtyMarks;
    EXPECT_TRUE(press(key(Enter)));
    EXPECT_TRUE(press(key(Down)));
    EXPECT_TRUE(press(key(PageUp)));
    EXPECT_EQ(state().selectedRow, -1);
    EXPECT_TRUE(state().open);
    EXPECT_TRUE(host.loads.empty());
    // Enter and the arrows on an empty list are still handled, and each one repaints.
    EXPECT_GE(host.dirtyMarks, dirty + 3);
}

TEST_F(BrowserFixture, LoadingWhileBusyKeepsTheBrowserOpenAndLoadsNothing)
{
    host.busy = true;
    // A busy host makes the load report Busy, and the browser stays open for a retry.
    EXPECT_EQ(loadBrowserRow(browser, host, 0), BrowserLoadResult::Busy);
    EXPECT_TRUE(press(key(Enter)));
    // Even while busy, the click still moves the selection to row 3, as checked below.
    browserRowClicked(browser, host, 3, true);
    EXPECT_TRUE(state().open);
    EXPECT_EQ(state().selectedRow, 3) << "the click still selects";
    EXPECT_TRUE(host.loads.empty());

    host.busy = false;
    EXPECT_EQ(loadBrowserRow(browser, host, 3), BrowserLoadResult::Loaded);
    ASSERT_EQ(host.loads.size(), 1u);
    EXPECT_EQ(host.loads[0].entry.name, "Delay 03");
}

TEST_F(BrowserFixture, RowsOutOfRangeOrAClosedBrowserLoadNothing)
{
    // -1 and 32 lie outside the 32 rows; 99 and -1 below point outside the items. Every such load
    // is ignored rather than reaching the host.
    EXPECT_EQ(loadBrowserRow(browser, host, -1), BrowserLoadResult::Ignored);
    EXPECT_EQ(loadBrowserRow(browser, host, 32), BrowserLoadResult::Ignored);
    browser.state.rows[0].itemIndex = 99; // an item the entries do not have
    EXPECT_EQ(loadBrowserRow(browser, host, 0), BrowserLoadResult::Ignored);
    browser.state.rows[0].itemIndex = -1;
    EXPECT_EQ(loadBrowserRow(browser, host, 0), BrowserLoadResult::Ignored);
    closeBrowser(browser, host);
    EXPECT_EQ(loadBrowserRow(browser, host, 1), BrowserLoadResult::Ignored);
    EXPECT_TRUE(host.loads.empty());
}

TEST_F(BrowserFixture, ScrollingClampsAndLeavesTheSelection)
{
    // Row scroll is clamped to 0 through rows minus visible rows, and filter scroll to 0 through
    // filters minus visible filters. Neither moves the selection.
    scrollBrowser(browser, host, false, 3);
    EXPECT_EQ(state().rowScroll, 3);
    scrollBrowser(browser, host, false, 100);
    EXPECT_EQ(state().rowScroll, 22); // 32 rows - 10 visible
    scrollBrowser(browser, host, false, -100);
    EXPECT_EQ(state().rowScroll, 0);
    scrollBrowser(browser, host, true, 3);
    EXPECT_EQ(state().filterScroll, 2); // 4 filters - 2 visible
    EXPECT_EQ(state().selectedRow, 0);

    closeBrowser(browser, host);
    scrollBrowser(browser, host, true, -3);
    EXPECT_EQ(state().filterScroll, 2) << "a closed browser does not scroll";
}

TEST_F(BrowserFixture, GroupingAndFilterClicks)
{
    // Before regrouping, the selection and the filter scroll are both at 1. A grouping click
    // resets both to 0 and clamps its argument into range: 7 gives 1, and -1 gives 0.
    press(key(Down));
    scrollBrowser(browser, host, true, 1);
    browserGroupingClicked(browser, host, 7); // clamped to 1: by vendor
    EXPECT_EQ(state().groupBy, 1);
    EXPECT_EQ(state().selectedRow, 0);
    EXPECT_EQ(state().filterScroll, 0);
    EXPECT_EQ(filterTexts(state()), (std::vector<std::string>{"All 32", "Echoes 30", "Unknown 1", "Verbs 1"}));
    // Filter 2 is "Unknown", which holds only Squash because its vendor is empty.
    browserFilterClicked(browser, host, 2);
    EXPECT_EQ(rowNames(state()), (std::vector<std::string>{"Squash"}));
    browserGroupingClicked(browser, host, -1);
    EXPECT_EQ(state().groupBy, 0);
    EXPECT_EQ(state().selectedFilter, 0);
}
