// Clicks on the browser's zones (the wheel is tested through the view, with the application).

#include "app/ZoneKind.h"
#include "tests/app/browser/FakeBrowserHost.h"
#include "app/browser/BrowserZones.h"

#include <gtest/gtest.h>

using namespace browser_test;

namespace {

// Each test starts with 21 catalog entries and an open browser over them.
struct ZonesFixture : ::testing::Test {
    FakeBrowserHost host;
    PluginBrowser browser;

    void SetUp() override
    {
        // Even i gives vendor "Even" and odd i gives "Odd", so Echo 10, 12 … 28 and Echo 11, 13 …
        // 29 split 10 and 10; Room joins Even to make 11.
        for (int i = 0; i < 20; ++i)
            host.catalog.push_back(entry("Echo " + std::to_string(10 + i), i % 2 ? "Odd" : "Even", "Fx|Delay"));
        host.catalog.push_back(entry("Room", "Even", "Fx|Reverb"));
        host.rowsVisible = 5;
        host.filtersVisible = 1;
        // Opening builds the rows and filters from the host's query before any click is handled.
        openBrowser(browser, host, 0, -1);
    }
};

} // namespace

TEST_F(ZonesFixture, ClicksSelectGroupFilterAndLoad)
{
    EXPECT_TRUE(handleBrowserZone(browser, host, ZoneKind::BrowserGrouping, 1, false));
    EXPECT_EQ(filterTexts(browser.state), (std::vector<std::string>{"All 21", "Even 11", "Odd 10"}));
    // After grouping by vendor, filter 2 is "Odd", which leaves its 10 rows.
    EXPECT_TRUE(handleBrowserZone(browser, host, ZoneKind::BrowserFilter, 2, false));
    EXPECT_EQ(browser.state.rows.size(), 10u);
    // The Odd rows sort as Echo 11, 13, 15, 17, 19, so row 4 is Echo 19; a single click only
    // selects it.
    EXPECT_TRUE(handleBrowserZone(browser, host, ZoneKind::BrowserRow, 4, false));
    EXPECT_EQ(browser.state.selectedRow, 4);
    EXPECT_TRUE(host.loads.empty());
    EXPECT_TRUE(handleBrowserZone(browser, host, ZoneKind::BrowserLoad, 4, false));
    ASSERT_EQ(host.loads.size(), 1u);
    EXPECT_EQ(host.loads[0].entry.name, "Echo 19");
    EXPECT_FALSE(browser.state.open);
}

TEST_F(ZonesFixture, DoubleClickOnARowLoadsIt)
{
    // Unfiltered, Echo 10 to Echo 29 take rows 0 to 19, so row 20 is Room; the true flag makes the
    // click a double click, which loads.
    EXPECT_TRUE(handleBrowserZone(browser, host, ZoneKind::BrowserRow, 20, true));
    ASSERT_EQ(host.loads.size(), 1u);
    EXPECT_EQ(host.loads[0].entry.name, "Room");
}

TEST_F(ZonesFixture, ClosePanelClosesTheBrowserFirst)
{
    EXPECT_TRUE(handleBrowserZone(browser, host, ZoneKind::ClosePanel, 0, false));
    EXPECT_FALSE(browser.state.open);
    // With the browser closed the panel underneath is the application's to close.
    EXPECT_FALSE(handleBrowserZone(browser, host, ZoneKind::ClosePanel, 0, false));
}

TEST_F(ZonesFixture, ListsTakeNoClickAndOtherKindsAreLeftToTheApplication)
{
    // These zones are claimed with true even on a double click, yet load nothing and keep the
    // browser open.
    for (ZoneKind kind : {ZoneKind::BrowserSearch, ZoneKind::BrowserRowList, ZoneKind::BrowserFilterList})
        EXPECT_TRUE(handleBrowserZone(browser, host, kind, 0, true));
    EXPECT_TRUE(host.loads.empty());
    EXPECT_TRUE(browser.state.open);
    for (ZoneKind kind : {ZoneKind::BrowserOpenFile, ZoneKind::BrowserScanFolder, ZoneKind::PageTab})
        EXPECT_FALSE(handleBrowserZone(browser, host, kind, 0, false));
}
