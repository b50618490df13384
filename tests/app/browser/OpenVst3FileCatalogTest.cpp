// "Open .vst3 file…" with the real catalog file: the classes reach the file and the browser.

#include "host/scan/Catalog.h"
#include "report/NoteRendering.h"
#include "test-plugins/TestPluginIds.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TestBundles.h"
#include "tests/app/browser/CatalogFileWriter.h"
#include "tests/app/browser/FakeBrowserHost.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace browser_test;
using tarnel::host::Catalog;

namespace {

using kelvane_test::bundle;

// The application side over a real catalog: queries go through the catalog's own query.
struct CatalogApp : FakeBrowserHost {
    Catalog* real = nullptr;
    std::vector<tarnel::host::PluginEntry> queryBrowserEntries() override { return real->queryCatalog(""); }
};

} // namespace

TEST(OpenVst3FileCatalog, ClassesAreWrittenToTheCatalogFileAndOfferedByTheBrowser)
{
    kelvane_test::TempDir dir;
    const std::string path = dir.file("PluginKelvane-catalog.tsv");
    Catalog catalog;
    CatalogApp app;
    app.real = &catalog;
    CatalogFileWriter writer(catalog, path);

    ASSERT_TRUE(loadVst3File(bundle("tnpk-gain"), catalog.entries, 0, -1, writer, app, app));
    ASSERT_TRUE(loadVst3File(bundle("tnpk-multi"), catalog.entries, 1, 0, writer, app, app));
    ASSERT_TRUE(loadVst3File(bundle("tnpk-gain"), catalog.entries, 0, -1, writer, app, app));

    Catalog reread;
    std::string error;
    ASSERT_TRUE(reread.readCatalog(path, error)) << error;
    ASSERT_EQ(reread.entries.size(), 4u); // gain, multi A, the synth and multi B; gain only once
    EXPECT_EQ(reread.entries[0].classId, TNPK_UID_GAIN_TEXT);
    EXPECT_EQ(reread.entries[1].classId, TNPK_UID_MULTI_A_TEXT);
    EXPECT_EQ(reread.entries[3].classId, TNPK_UID_MULTI_B_TEXT);
    EXPECT_EQ(reread.entries, catalog.entries);
    ASSERT_EQ(app.loads.size(), 3u);
    EXPECT_EQ(app.loads[1].entry.classId, TNPK_UID_MULTI_A_TEXT);
    EXPECT_EQ(app.loads[2].entry.classId, TNPK_UID_GAIN_TEXT);

    PluginBrowser browser;
    openBrowser(browser, app, 0, -1);
    EXPECT_EQ(rowNames(browser.state), (std::vector<std::string>{"TNPK Gain", "TNPK Multi A", "TNPK Multi B"}));
    EXPECT_EQ(filterTexts(browser.state), (std::vector<std::string>{"All 3", "EQ 1", "Dynamics 1", "Delay 1"}));
}

TEST(OpenVst3FileCatalog, UnwritableCatalogKeepsTheClassesInMemoryAndSaysSo)
{
    kelvane_test::TempDir dir;
    // The catalog's folder is a plain file, so the temporary file cannot be created.
    const std::string blocker = dir.file("not-a-folder");
    std::ofstream(blocker) << "x";
    Catalog catalog;
    CatalogApp app;
    app.real = &catalog;
    CatalogFileWriter writer(catalog, blocker + "/PluginKelvane-catalog.tsv");

    ASSERT_TRUE(loadVst3File(bundle("tnpk-gain"), catalog.entries, 0, -1, writer, app, app));
    EXPECT_EQ(catalog.entries.size(), 1u);
    ASSERT_EQ(app.loads.size(), 1u);
    EXPECT_EQ(tarnel::localizeNote(app.currentStatus(), tarnel::Language::English),
              "Loaded TNPK Gain into chain A. Adjust it with \"Show Plugin\"; a page tab measures it. | Cannot write plugin catalog");
}
