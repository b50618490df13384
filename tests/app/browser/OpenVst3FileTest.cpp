// "Open .vst3 file…": examining a module of the test plug-ins in this process, appending its classes
// to the catalog, writing the catalog and loading the first class.

#include "report/NoteRendering.h"
#include "test-plugins/TestPluginIds.h"
#include "tests/support/TestBundles.h"
#include "tests/app/browser/FakeBrowserHost.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace browser_test;
using tarnel::host::PluginEntry;

namespace {

using kelvane_test::bundle;

// Records what the catalog held each time it was written; fails when told to.
struct FakeCatalogWriter : CatalogWriter {
    const std::vector<PluginEntry>* catalog = nullptr;
    std::vector<std::vector<PluginEntry>> writes;
    bool fail = false;

    bool writeCatalog(std::string& error) override
    {
        writes.push_back(*catalog);
        if (fail) {
            error = "Cannot write plugin catalog";
            return false;
        }
        return true;
    }
};

struct OpenFileFixture : ::testing::Test {
    FakeBrowserHost app;
    std::vector<PluginEntry> catalog;
    FakeCatalogWriter writer;

    void SetUp() override
    {
        catalog.push_back(entry("Existing", "Someone", "Fx|EQ"));
        writer.catalog = &catalog;
    }

    bool open(const std::string& path, int chain = 0, int slot = -1)
    {
        return loadVst3File(path, catalog, chain, slot, writer, app, app);
    }

    std::string statusText() const { return tarnel::localizeNote(app.currentStatus(), tarnel::Language::English); }
};

std::vector<std::string> classIds(const std::vector<PluginEntry>& entries)
{
    std::vector<std::string> ids;
    for (const PluginEntry& e : entries)
        ids.push_back(e.classId);
    return ids;
}

} // namespace

TEST_F(OpenFileFixture, AppendsEveryClassWritesTheCatalogAndLoadsTheFirst)
{
    EXPECT_TRUE(open(bundle("tnpk-multi"), 1, 2));
    EXPECT_EQ(classIds(catalog), (std::vector<std::string>{"Existing", TNPK_UID_MULTI_A_TEXT,
                                                           TNPK_UID_MULTI_SYNTH_TEXT, TNPK_UID_MULTI_B_TEXT}));
    EXPECT_EQ(catalog[1].name, "TNPK Multi A");
    EXPECT_EQ(catalog[1].modulePath, bundle("tnpk-multi"));
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes[0].size(), 4u) << "the classes are in the catalog before it is written";
    ASSERT_EQ(app.loads.size(), 1u);
    EXPECT_EQ(app.loads[0].chain, 1);
    EXPECT_EQ(app.loads[0].slot, 2);
    EXPECT_EQ(app.loads[0].entry.classId, TNPK_UID_MULTI_A_TEXT);
    EXPECT_EQ(app.loads[0].entry.modulePath, bundle("tnpk-multi"));
    EXPECT_EQ(app.loads[0].entry.subcategories, "Fx|EQ");
    // The status line keeps the load's own note (this fake's text; the application's words are tested
    // with the application): the file adds no note of its own when the catalog was written.
    ASSERT_EQ(app.posted.size(), 1u);
    EXPECT_EQ(app.posted[0].pattern, app.loadStatusPattern);
    EXPECT_EQ(app.posted[0].args, (std::vector<std::string>{"TNPK Multi A", "B"}));
}

TEST_F(OpenFileFixture, KnownClassesAreNotAddedAgainButTheFirstIsStillLoaded)
{
    ASSERT_TRUE(open(bundle("tnpk-gain")));
    ASSERT_EQ(catalog.size(), 2u);
    ASSERT_TRUE(open(bundle("tnpk-gain")));
    EXPECT_EQ(catalog.size(), 2u);
    EXPECT_EQ(writer.writes.size(), 2u);
    ASSERT_EQ(app.loads.size(), 2u);
    EXPECT_EQ(app.loads[1].entry.classId, TNPK_UID_GAIN_TEXT);
    EXPECT_EQ(app.loads[1].entry.name, "TNPK Gain");
}

TEST_F(OpenFileFixture, SameClassFromAnotherModulePathIsAdded)
{
    PluginEntry moved = entry("TNPK Gain", "Tarnel Test", "Fx|Dynamics", TNPK_UID_GAIN_TEXT);
    moved.modulePath = "/elsewhere/tnpk-gain.vst3";
    catalog.push_back(moved);
    ASSERT_TRUE(open(bundle("tnpk-gain")));
    ASSERT_EQ(catalog.size(), 3u);
    EXPECT_EQ(catalog[2].modulePath, bundle("tnpk-gain"));
}

TEST_F(OpenFileFixture, ModulesWithoutAUsableClassChangeNothing)
{
    struct Case {
        const char* module;
        const char* error;
    };
    const Case cases[] = {
        {"tnpk-noclasses", "Module contains no VST3 audio processor class"},
        {"tnpk-nofactory", "The shared library does not export the required 'GetPluginFactory' function"},
        {"tnpk-throw", "Test plug-in factory exploded"}, // thrown out of the module, caught here
    };
    for (const Case& c : cases) {
        app.posted.clear();
        EXPECT_FALSE(open(bundle(c.module))) << c.module;
        ASSERT_EQ(app.posted.size(), 1u) << c.module;
        EXPECT_EQ(app.posted[0].pattern, "No usable effect in {0}: {1}");
        EXPECT_EQ(app.posted[0].args, (std::vector<std::string>{bundle(c.module), c.error}));
    }
    EXPECT_EQ(catalog.size(), 1u);
    EXPECT_TRUE(writer.writes.empty());
    EXPECT_TRUE(app.loads.empty());

    app.posted.clear();
    EXPECT_FALSE(open(bundle("no-such-module")));
    ASSERT_EQ(app.posted.size(), 1u);
    EXPECT_NE(app.posted[0].args.at(1).find("no-such-module"), std::string::npos);
}

TEST_F(OpenFileFixture, CancelledDialogDoesNothing)
{
    EXPECT_FALSE(open(""));
    EXPECT_TRUE(app.posted.empty());
    EXPECT_TRUE(writer.writes.empty());
    EXPECT_TRUE(app.loads.empty());
}

TEST_F(OpenFileFixture, WriteErrorStaysVisibleAfterTheLoadPostsItsStatus)
{
    writer.fail = true;
    ASSERT_TRUE(open(bundle("tnpk-gain")));
    EXPECT_EQ(catalog.size(), 2u) << "the new class stays in the catalog in memory";
    ASSERT_EQ(app.loads.size(), 1u) << "the first class is loaded all the same";
    EXPECT_EQ(statusText(),
              "Loaded TNPK Gain into chain A. Adjust it with \"Show Plugin\"; a page tab measures it. | Cannot write plugin catalog");
    // Both parts are translated on their own.
    tarnel::addUiTextsToHash();
    const std::string german = tarnel::localizeNote(app.currentStatus(), tarnel::Language::German);
    EXPECT_EQ(german.rfind("TNPK Gain in Kette A geladen.", 0), 0u) << german;
    EXPECT_NE(german.find(" | Cannot write plugin catalog"), std::string::npos) << german;
}

TEST_F(OpenFileFixture, WriteErrorAloneWhenTheLoadPostsNothing)
{
    writer.fail = true;
    app.loadStatusPattern.clear(); // a load refused without a text
    ASSERT_TRUE(open(bundle("tnpk-gain")));
    EXPECT_EQ(statusText(), "Cannot write plugin catalog");
    EXPECT_EQ(app.posted.size(), 1u);
}

TEST_F(OpenFileFixture, OpenedClassesShowUpInTheBrowser)
{
    // The application's catalog query over the catalog the file was added to.
    app.catalog = catalog;
    PluginBrowser browser;
    openBrowser(browser, app, 0, -1);
    ASSERT_EQ(browser.state.rows.size(), 1u);
    ASSERT_TRUE(open(bundle("tnpk-multi")));
    app.catalog = catalog;
    refreshBrowser(browser, app);
    EXPECT_EQ(rowNames(browser.state), (std::vector<std::string>{"Existing", "TNPK Multi A", "TNPK Multi B"}));
    EXPECT_EQ(filterTexts(browser.state), (std::vector<std::string>{"All 3", "EQ 2", "Delay 1"}));
}

// What a file dialog lets a user pick inside a bundle (its library, its Contents folders, the bundle
// with a slash after it) stands for the bundle: listed, kept in the catalog and loaded as the bundle a
// scan of its folder finds, so the same plug-in is never in the catalog twice.
TEST_F(OpenFileFixture, APathInsideABundleIsOpenedAsTheBundle)
{
    const std::string gain = bundle("tnpk-gain");
    for (const std::string& chosen :
         {gain + "/Contents/x86_64-linux/tnpk-gain.so", gain + "/Contents/x86_64-linux", gain + "/Contents/", gain + "/"}) {
        SCOPED_TRACE(chosen);
        catalog.resize(1);
        app.loads.clear();
        EXPECT_TRUE(open(chosen));
        ASSERT_EQ(catalog.size(), 2u);
        EXPECT_EQ(catalog[1].modulePath, gain);
        ASSERT_EQ(app.loads.size(), 1u);
        EXPECT_EQ(app.loads[0].entry.modulePath, gain);
        EXPECT_EQ(app.loads[0].entry.classId, TNPK_UID_GAIN_TEXT);
    }
}

TEST(ModuleBundleOf, KnownPaths)
{
    kelvane_test::TempDir dir;
    std::filesystem::create_directories(dir.file("Tube EQ.VST3/Contents/x86_64-linux"));
    std::filesystem::create_directories(dir.file("plain"));
    kelvane_test::writeFile(dir.file("single.vst3"), "not a folder");
    kelvane_test::writeFile(dir.file("plain/lib.so"), "");
    const std::string bundle = dir.file("Tube EQ.VST3");
    EXPECT_EQ(moduleBundleOf(bundle), bundle);
    EXPECT_EQ(moduleBundleOf(bundle + "//"), bundle);
    EXPECT_EQ(moduleBundleOf(bundle + "/Contents/x86_64-linux/Tube EQ.so"), bundle);
    EXPECT_EQ(moduleBundleOf(dir.file("single.vst3")), dir.file("single.vst3"));
    EXPECT_EQ(moduleBundleOf(dir.file("plain/lib.so")), dir.file("plain/lib.so"));
    EXPECT_EQ(moduleBundleOf(dir.file("plain/")), dir.file("plain"));
    EXPECT_EQ(moduleBundleOf(""), "");
    EXPECT_EQ(moduleBundleOf("/"), "/");
}
