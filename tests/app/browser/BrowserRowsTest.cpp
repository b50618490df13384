// Filters and rows of the browser: grouping by type or vendor, search words, row order,
// a selected filter kept by its label, and the clamping of selection and scroll offsets.

#include "app/browser/BrowserModel.h"
#include "tests/app/browser/FakeBrowserHost.h"

#include <gtest/gtest.h>

using namespace browser_test;

namespace {

BrowserItem item(const std::string& name, const std::string& vendor, const std::string& category)
{
    return {name, vendor, category, {}};
}

// A small catalog of items with categories and vendors of mixed case.
std::vector<BrowserItem> sampleItems()
{
    return {
        item("Tape Echo", "bluecat", "Delay"),   // 0
        item("Comp One", "Acme", "Dynamics"),     // 1
        item("alpha EQ", "Acme", "EQ"),           // 2
        item("Comp One", "", "Dynamics"),         // 3: no vendor
        item("Big Hall", "Zeta", "Reverb"),       // 4
        item("Beta Gate", "acme", "Dynamics"),    // 5: same vendor in another case
        item("Comp One", "Acme", "Dynamics"),     // 6: equal to item 1 in name and vendor
    };
}

} // namespace

TEST(BrowserRows, TypeFiltersFollowTheFixedCategoryOrderAndRowsAreSortedByName)
{
    BrowserState state;
    state.buildBrowserRows(sampleItems(), 14, 14);
    EXPECT_EQ(filterTexts(state), (std::vector<std::string>{"All 7", "EQ 1", "Dynamics 4", "Reverb 1", "Delay 1"}));
    EXPECT_EQ(state.catalogCount, 7u);
    // Names lower-cased; equal names by lower-cased vendor ("" < "acme"); equal rows keep item order.
    std::vector<int> order;
    for (const BrowserRow& row : state.rows)
        order.push_back(row.itemIndex);
    EXPECT_EQ(order, (std::vector<int>{2, 5, 4, 3, 1, 6, 0}));
    EXPECT_EQ(state.selectedRow, 0);
    EXPECT_EQ(state.rows[0].name, "alpha EQ");
    EXPECT_EQ(state.rows[0].vendor, "Acme");
    EXPECT_EQ(state.rows[0].category, "EQ");
}

TEST(BrowserRows, VendorFiltersSortCaseInsensitivelyWithUnknownForNoVendor)
{
    BrowserState state;
    state.groupBy = 1;
    state.buildBrowserRows(sampleItems(), 14, 14);
    // "Acme" and "acme" are different groups; the map order puts "Acme" first and the stable sort keeps it.
    EXPECT_EQ(filterTexts(state),
              (std::vector<std::string>{"All 7", "Acme 3", "acme 1", "bluecat 1", "Unknown 1", "Zeta 1"}));

    state.selectedFilter = 4; // "Unknown"
    state.buildBrowserRows(sampleItems(), 14, 14);
    ASSERT_EQ(state.rows.size(), 1u);
    EXPECT_EQ(state.rows[0].itemIndex, 3);
    EXPECT_EQ(state.rows[0].vendor, ""); // the row keeps the empty vendor
}

TEST(BrowserRows, SearchWordsMustAllOccurInNameVendorOrCategory)
{
    struct Case {
        const char* query;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"  comp   ACME ", {"Comp One", "Comp One"}}, // both words, any case; the vendorless one drops out
        {"dynamics", {"Beta Gate", "Comp One", "Comp One", "Comp One"}}, // the category is searched
        {"zeta hall", {"Big Hall"}},
        {"hall acme", {}},
        {"e o", {"Comp One", "Comp One", "Comp One", "Tape Echo"}}, // letters anywhere, even across words
        {"", {"alpha EQ", "Beta Gate", "Big Hall", "Comp One", "Comp One", "Comp One", "Tape Echo"}},
    };
    for (const Case& c : cases) {
        BrowserState state;
        state.query = c.query;
        state.buildBrowserRows(sampleItems(), 14, 14);
        EXPECT_EQ(rowNames(state), c.names) << "query '" << c.query << "'";
        EXPECT_EQ(state.catalogCount, 7u) << "the count is taken before the search";
        EXPECT_EQ(state.filters[0].count, static_cast<int>(c.names.size()));
    }
}

TEST(BrowserRows, SelectedFilterStaysWhileItHasMatchesAndFallsBackToAll)
{
    BrowserState state;
    state.groupBy = 1;
    state.buildBrowserRows(sampleItems(), 14, 14);
    state.selectedFilter = 1; // "Acme"
    state.buildBrowserRows(sampleItems(), 14, 14);
    EXPECT_EQ(rowNames(state), (std::vector<std::string>{"alpha EQ", "Comp One", "Comp One"}));

    state.query = "comp";
    state.buildBrowserRows(sampleItems(), 14, 14);
    EXPECT_EQ(filterTexts(state), (std::vector<std::string>{"All 3", "Acme 2", "Unknown 1"}));
    EXPECT_EQ(state.selectedFilter, 1);
    EXPECT_EQ(rowNames(state), (std::vector<std::string>{"Comp One", "Comp One"}));

    state.query = "gate"; // Acme has no match any more
    state.buildBrowserRows(sampleItems(), 14, 14);
    EXPECT_EQ(state.selectedFilter, 0);
    EXPECT_EQ(rowNames(state), (std::vector<std::string>{"Beta Gate"}));

    state.query = "comp"; // "All" stays: the label was forgotten
    state.buildBrowserRows(sampleItems(), 14, 14);
    EXPECT_EQ(state.selectedFilter, 0);
}

TEST(BrowserRows, SelectedFilterOutOfRangeMeansAll)
{
    BrowserState state;
    state.selectedFilter = 3; // no filters yet
    state.buildBrowserRows(sampleItems(), 14, 14);
    EXPECT_EQ(state.selectedFilter, 0);
    EXPECT_EQ(state.rows.size(), 7u);
    state.selectedFilter = -2;
    state.buildBrowserRows(sampleItems(), 14, 14);
    EXPECT_EQ(state.selectedFilter, 0);
}

TEST(BrowserRows, EmptyCatalogGivesAllAloneAndNoSelection)
{
    BrowserState state;
    state.rowScroll = 5;
    state.filterScroll = 2;
    state.buildBrowserRows({}, 14, 14);
    EXPECT_EQ(filterTexts(state), (std::vector<std::string>{"All 0"}));
    EXPECT_TRUE(state.rows.empty());
    EXPECT_EQ(state.selectedRow, -1);
    EXPECT_EQ(state.rowScroll, 0);
    EXPECT_EQ(state.filterScroll, 0);
    EXPECT_EQ(state.catalogCount, 0u);
}

TEST(BrowserRows, SelectionAndScrollOffsetsAreClamped)
{
    struct Case {
        int selectedRow, rowScroll, filterScroll, visibleRows, visibleFilters;
        int wantRow, wantRowScroll, wantFilterScroll;
    };
    // 7 rows, 5 filters.
    const Case cases[] = {
        {9, 9, 9, 3, 2, 6, 4, 3},
        {-4, -1, -1, 3, 2, 0, 0, 0},
        {3, 2, 1, 14, 14, 3, 0, 0},
        {6, 4, 3, 3, 2, 6, 4, 3},
    };
    for (const Case& c : cases) {
        BrowserState state;
        state.selectedRow = c.selectedRow;
        state.rowScroll = c.rowScroll;
        state.filterScroll = c.filterScroll;
        state.buildBrowserRows(sampleItems(), c.visibleRows, c.visibleFilters);
        EXPECT_EQ(state.selectedRow, c.wantRow);
        EXPECT_EQ(state.rowScroll, c.wantRowScroll);
        EXPECT_EQ(state.filterScroll, c.wantFilterScroll);
    }
}

TEST(BrowserRows, ItemsCarryTheDerivedCategoryOfEachEntry)
{
    const std::vector<tarnel::host::PluginEntry> entries = {entry("Tape Echo", "X", "Fx"),
                                                            entry("Wide Imager", "", "Fx|Stereo"),
                                                            entry("Odd", "Y", "Fx|EQ")};
    const std::vector<BrowserItem> items = browserItemsFor(entries);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].category, "Delay");
    EXPECT_EQ(items[1].category, "Spatial");
    EXPECT_EQ(items[1].vendor, "");
    EXPECT_EQ(tarnel::host::vendorLabel(items[1]), "Unknown");
    EXPECT_EQ(items[2].category, "EQ");
    EXPECT_EQ(items[2].name, "Odd");
}

TEST(RemoveLastUtf8Character, RemovesWholeCharactersAndNeverRunsOffTheStart)
{
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"ab", "a"},
        {"a\xC3\xA9", "a"},               // é: two bytes
        {"a\xE2\x82\xAC", "a"},           // €: three bytes
        {"a\xF0\x9F\x8E\xB8", "a"},       // 🎸: four bytes
        {"\xC3\xA9", ""},
        {"a\xC3", "a"},                   // a truncated sequence: the lone lead byte goes
        {"\x80\x80", ""},                 // stray continuation bytes only: all of them, and no further
        {"\x80", ""},
        {"a\x80\x80", "a"},               // stray continuation bytes after an ASCII letter go alone
        {"a\xC3\xA9\x80", "a"},           // one continuation byte too many stays with its character
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        removeLastUtf8Character(text);
        EXPECT_EQ(text, c.expected) << ::testing::PrintToString(c.text);
    }
}

TEST(RemoveLastUtf8Character, AnyBytesShrinkStepByStepToEmpty)
{
    // Deterministic byte soup weighted towards lead and continuation bytes.
    std::uint32_t seed = 12345u;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    const unsigned char palette[] = {'a', ' ', 0x80, 0xBF, 0xC3, 0xA9, 0xE2, 0x82, 0xF0, 0x9F, 0xFF};
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const std::uint32_t length = next() % 12;
        for (std::uint32_t i = 0; i < length; ++i)
            text += static_cast<char>(palette[next() % sizeof palette]);
        std::size_t steps = 0;
        while (!text.empty()) {
            const std::size_t before = text.size();
            const std::string kept = text;
            removeLastUtf8Character(text);
            ASSERT_LT(text.size(), before);
            ASSERT_EQ(kept.compare(0, text.size(), text), 0) << "only the end is removed";
            ASSERT_LE(++steps, length);
        }
    }
}

namespace {

BrowserItem moduleItem(const std::string& name, const std::string& vendor, const std::string& path)
{
    return {name, vendor, "EQ", path};
}

std::vector<std::string> origins(const BrowserState& state)
{
    std::vector<std::string> out;
    for (const BrowserRow& row : state.rows)
        out.push_back(row.name + " | " + row.origin);
    return out;
}

} // namespace

// Rows that show the same name, vendor and type say which module each comes from: the shortest end
// of the module path that differs; rows that stand alone show nothing more.
TEST(BrowserRows, RowsThatLookAlikeShowWhereTheirModulesDiffer)
{
    struct Case {
        const char* what;
        std::vector<BrowserItem> items;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"the same file name in two folders",
         {moduleItem("Band EQ", "Acme", "/usr/lib/vst3/with-editor/BandEQ.vst3"),
          moduleItem("Band EQ", "Acme", "/usr/lib/vst3/no-editor/BandEQ.vst3"),
          moduleItem("Band EQ", "Other", "/usr/lib/vst3/BandEQ.vst3")},
         {"Band EQ | no-editor/BandEQ.vst3", "Band EQ | with-editor/BandEQ.vst3", "Band EQ | "}},
        {"two file names",
         {moduleItem("Band EQ", "Acme", "/home/u/.vst3/BandEQ.vst3"),
          moduleItem("Band EQ", "Acme", "/home/u/.vst3/BandEQ-noui.vst3"), moduleItem("Tilt", "Acme", "/x/Tilt.vst3")},
         {"Band EQ | BandEQ-noui.vst3", "Band EQ | BandEQ.vst3", "Tilt | "}},
        {"deep folders that differ high up",
         {moduleItem("Band EQ", "Acme", "/a/x/lib/BandEQ.vst3"), moduleItem("Band EQ", "Acme", "/b/x/lib/BandEQ.vst3")},
         {"Band EQ | a/x/lib/BandEQ.vst3", "Band EQ | b/x/lib/BandEQ.vst3"}},
        {"two classes of one module cannot be told apart by their module",
         {moduleItem("Band EQ", "Acme", "/m/BandEQ.vst3"), moduleItem("Band EQ", "Acme", "/m/BandEQ.vst3")},
         {"Band EQ | ", "Band EQ | "}},
        {"the same name of another type stands alone",
         {moduleItem("Band EQ", "Acme", "/m/BandEQ.vst3"), {"Band EQ", "Acme", "Dynamics", "/n/BandEQ.vst3"}},
         {"Band EQ | ", "Band EQ | "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserState state;
        state.buildBrowserRows(c.items, 14, 14);
        EXPECT_EQ(origins(state), c.rows);
    }
}

TEST(BrowserRows, CatalogEntriesBringTheirModulePaths)
{
    tarnel::host::PluginEntry entry;
    entry.name = "Band EQ";
    entry.modulePath = "/usr/lib/vst3/BandEQ.vst3";
    const std::vector<BrowserItem> items = browserItemsFor({entry, entry});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].modulePath, "/usr/lib/vst3/BandEQ.vst3");
}
