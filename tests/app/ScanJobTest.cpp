// Scan jobs: the helper beside the program, merging and full scans of the catalog, the status lines.

#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "app/ZoneKind.h"
#include "frame/Geometry.h"
#include "frame/ScriptedHost.h"
#include "frame/platform/Spawn.h"
#include "host/scan/Catalog.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace app_test;
namespace fs = std::filesystem;

namespace {

// Fixture for scan jobs. The application is created per test through make, so each test chooses
// its own helper path. TearDown resets app before AppFixture::TearDown runs, so the application is
// gone before the fixture's own teardown.
class ScanJobs : public AppFixture {
protected:
    void TearDown() override
    {
        app.reset();
        AppFixture::TearDown();
    }
    // The default helper path is the built pluginkelvane-cli. Passing an empty string gives the
    // application no usable helper. Passing std::nullopt leaves scanHelper unset. Each call
    // replaces any earlier application.
    void make(std::optional<std::string> helper = kelvane_test::binPath("pluginkelvane-cli"))
    {
        AppOptions o = options();
        o.scanHelper = std::move(helper);
        app = std::make_unique<TNPluginKelvane>(o);
    }
    // A folder holding copies of test modules.
    std::string modules(const std::vector<std::string>& names)
    {
        // Every named test bundle is copied recursively as <name>.vst3 into one plugins folder
        // under the test directory. The returned folder path is what startScan receives. Two calls
        // share the same folder.
        const std::string folder = dir.path() + "/plugins";
        fs::create_directories(folder);
        for (const std::string& name : names)
            fs::copy(bundle(name), folder + "/" + name + ".vst3", fs::copy_options::recursive);
        return folder;
    }
    void runToEnd()
    {
        // Drives the scan only through OnIdle ticks, at most 30000 ticks with a 2 ms sleep each,
        // so there are at least 60 seconds of sleep before giving up. The loop stops as soon as
        // scanJob is cleared, and the assertion fails the test if the job never finished.
        for (int i = 0; i < 30000 && app->state().scanJob; ++i) {
            app->OnIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(app->state().scanJob);
    }
    // Builds a catalog record for seeding. Only the module path and name vary. Every record gets
    // the same fixed classId, so tests tell records apart by modulePath and name.
    static tarnel::host::PluginEntry entry(const std::string& module, const std::string& name)
    {
        tarnel::host::PluginEntry e;
        e.modulePath = module;
        e.name = name;
        e.classId = "00000000000000000000000000000001";
        return e;
    }
    std::unique_ptr<TNPluginKelvane> app;
};

} // namespace

TEST_F(ScanJobs, WithoutTheHelperNothingStarts)
{
    // An empty helper path refuses the scan before any job exists. The reason is reported in the
    // status pattern.
    make(std::string());
    app->startScan({modules({"tnpk-gain"})}, true);
    EXPECT_FALSE(app->state().scanJob);
    EXPECT_EQ(app->state().status.pattern, "Scan helper pluginkelvane-cli is missing next to the application; reinstall.");
}

TEST_F(ScanJobs, AFolderWithoutModulesSaysSo)
{
    make();
    // An existing folder with no .vst3 inside ends at once with no job.
    fs::create_directories(dir.path() + "/empty");
    app->startScan({dir.path() + "/empty"}, true);
    EXPECT_FALSE(app->state().scanJob);
    EXPECT_EQ(app->state().status.pattern, "No .vst3 modules found.");
}

TEST_F(ScanJobs, AFolderScanReplacesOnlyTheRecordsOfItsModules)
{
    const std::string folder = modules({"tnpk-gain", "tnpk-mono"});
    const std::string gain = folder + "/tnpk-gain.vst3";
    const std::string mono = folder + "/tnpk-mono.vst3";
    make();
    tarnel::host::Catalog catalog;
    // Seeds a catalog where one entry (Stale Gain) and one failure (mono) belong to modules in the
    // scanned folder. The other entries and failure belong to modules elsewhere and must survive a
    // merging scan.
    catalog.entries = {entry("/elsewhere/first.vst3", "First"), entry(gain, "Stale Gain"),
                       entry("/elsewhere/last.vst3", "Last")};
    catalog.failures = {{mono, "crashed last time"}, {"/elsewhere/broken.vst3", "broken"}};
    app->arrangeCatalog(catalog);

    app->startScan({folder}, true);
    ASSERT_TRUE(app->state().scanJob);
    // total counts modules, not classes: two copied bundles give 2. The status argument carries
    // the same count as text.
    EXPECT_EQ(app->state().scanJob->total.load(), 2u);
    EXPECT_EQ(app->state().status.pattern, "Scanning {0} modules…");
    EXPECT_EQ(app->state().status.args, std::vector<std::string>{"2"});
    // A second scan while one runs does nothing.
    const auto job = app->state().scanJob;
    // A full scan with no folders, started while a job exists, leaves the same job object in
    // place.
    app->startScan({}, false);
    EXPECT_EQ(app->state().scanJob, job);
    {
        ViewState state;
        app->fillViewState(state);
        // The job may already have finished by now, so the busy flag and fraction are checked only
        // while isScanning reports true.
        if (app->isScanning()) {
            EXPECT_TRUE(state.busy);
            EXPECT_GE(state.scanFraction, 0.0f);
        }
    }
    runToEnd();

    // At least four entries: the two untouched ones plus at least one each from gain and mono.
    // Untouched entries stay first, in their old order, and the rescanned modules' records follow.
    ASSERT_GE(app->state().catalog.entries.size(), 4u);
    EXPECT_EQ(app->state().catalog.entries[0].name, "First");
    EXPECT_EQ(app->state().catalog.entries[1].name, "Last");
    std::size_t fromGain = 0, fromMono = 0;
    for (std::size_t i = 2; i < app->state().catalog.entries.size(); ++i) {
        EXPECT_NE(app->state().catalog.entries[i].name, "Stale Gain");
        fromGain += app->state().catalog.entries[i].modulePath == gain;
        fromMono += app->state().catalog.entries[i].modulePath == mono;
    }
    EXPECT_GE(fromGain, 1u);
    EXPECT_GE(fromMono, 1u);
    // The mono failure is dropped because its module was scanned again and loaded. Only the
    // failure of a module outside the folder remains.
    ASSERT_EQ(app->state().catalog.failures.size(), 1u);
    EXPECT_EQ(app->state().catalog.failures[0].modulePath, "/elsewhere/broken.vst3");

    EXPECT_EQ(app->state().status.pattern, "{0} effects found, {1} modules failed");
    // The effects count expected here is the number of entries minus the two kept from elsewhere.
    // No module failed, so there is no child line.
    EXPECT_EQ(app->state().status.args,
              (std::vector<std::string>{std::to_string(app->state().catalog.entries.size() - 2), "0"}));
    EXPECT_TRUE(app->state().status.children.empty());

    // The catalog file holds the merged catalog.
    tarnel::host::Catalog written;
    std::string error;
    // Reads back the catalog file through the same reader the application uses, so the merge is
    // checked on disk as well as in memory.
    ASSERT_TRUE(written.readCatalog(file(tarnel::host::catalogFileName), error)) << error;
    EXPECT_EQ(written.entries.size(), app->state().catalog.entries.size());
    EXPECT_EQ(written.failures.size(), 1u);
}

TEST_F(ScanJobs, AFullScanReplacesTheCatalogAndReportsTheFirstFailure)
{
    // One module that loads and two that fail. A full scan (merge false) should drop the seeded
    // entry and the seeded failure.
    const std::string folder = modules({"tnpk-gain", "tnpk-noclasses", "tnpk-nofactory"});
    make();
    tarnel::host::Catalog catalog;
    catalog.entries = {entry("/elsewhere/first.vst3", "First")};
    catalog.failures = {{"/elsewhere/broken.vst3", "broken"}};
    app->arrangeCatalog(catalog);
    app->startScan({folder}, false);
    ASSERT_TRUE(app->state().scanJob);
    runToEnd();
    // Every remaining entry comes from tnpk-gain; the entry from /elsewhere is gone.
    for (const auto& e : app->state().catalog.entries)
        EXPECT_EQ(e.modulePath, folder + "/tnpk-gain.vst3");
    ASSERT_EQ(app->state().catalog.failures.size(), 2u);
    // The failures are kept in an order where tnpk-noclasses comes first, and the status child
    // line names that first failure with its message.
    EXPECT_EQ(app->state().catalog.failures[0].modulePath, folder + "/tnpk-noclasses.vst3");
    EXPECT_EQ(app->state().status.pattern, "{0} effects found, {1} modules failed");
    EXPECT_EQ(app->state().status.args[1], "2");
    ASSERT_EQ(app->state().status.children.size(), 1u);
    EXPECT_EQ(app->state().status.children[0].pattern, "| first failure: {0}: {1}");
    EXPECT_EQ(app->state().status.children[0].args,
              (std::vector<std::string>{app->state().catalog.failures[0].modulePath, app->state().catalog.failures[0].message}));
}

// The status counts the effects the browser will offer: a module's instrument class is kept in the
// catalog but is no effect found (tnpk-gain holds one effect, tnpk-instrument one synthesizer only).
TEST_F(ScanJobs, TheCountOfEffectsFoundLeavesOutInstruments)
{
    // tnpk-gain has one effect and tnpk-instrument one synthesizer. Both records are kept, so the
    // catalog has two entries, but only one counts in the status.
    const std::string folder = modules({"tnpk-gain", "tnpk-instrument"});
    make();
    app->startScan({folder}, false);
    ASSERT_TRUE(app->state().scanJob);
    runToEnd();
    ASSERT_EQ(app->state().catalog.entries.size(), 2u);
    EXPECT_TRUE(app->state().catalog.failures.empty());
    EXPECT_EQ(app->state().status.pattern, "{0} effects found, {1} modules failed");
    EXPECT_EQ(app->state().status.args, (std::vector<std::string>{"1", "0"}));
}

// A plug-in process that starts a session of its own and ends its scan helper is ended by the
// application, which collects such orphans while it scans; the application's own other children (a
// dialog program, say) are never touched.
TEST_F(ScanJobs, APluginProcessThatEndsItsHelperDoesNotOutliveTheScan)
{
    const std::string folder = modules({"tnpk-escape", "tnpk-gain"});
    // A child of the test process started before the application exists. It stands for an
    // unrelated child that orphan collection must leave running.
    frame::ChildProcess dialog;
    ASSERT_TRUE(dialog.start({"/bin/sleep", "30"}, false));
    make();
    // The escape module reads these environment variables. The helper is spawned after they are
    // set, so it sees them, and they are removed once the scan ends.
    const std::string pidFile = dir.path() + "/escaped.pid";
    ::setenv("TNPK_ESCAPE_ENDS_HELPER", "1", 1);
    ::setenv("TNPK_ESCAPE_PID_FILE", pidFile.c_str(), 1);
    app->startScan({folder}, false);
    runToEnd();
    ::unsetenv("TNPK_ESCAPE_ENDS_HELPER");
    ::unsetenv("TNPK_ESCAPE_PID_FILE");

    ASSERT_EQ(app->state().catalog.failures.size(), 1u);
    // The helper was ended during the scan, so the escape module becomes the one failure.
    // tnpk-gain still gives its single entry.
    EXPECT_EQ(app->state().catalog.failures[0].message, "Plugin crashed while loading (exit code -9)");
    EXPECT_EQ(app->state().catalog.entries.size(), 1u);
    const std::string text = kelvane_test::readFile(pidFile);
    ASSERT_FALSE(text.empty());
    // The escaped process wrote its pid into pidFile.
    const pid_t escaped = static_cast<pid_t>(std::stol(text));
    bool gone = false;
    // kill with signal 0 only tests whether the pid still exists. The loop polls up to 300 times,
    // 10 ms apart, about 3 seconds in all, and if the process is still alive it is killed so the
    // test leaves nothing behind.
    for (int i = 0; i < 300 && !gone; ++i) {
        gone = ::kill(escaped, 0) != 0;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    if (!gone)
        ::kill(escaped, SIGKILL);

    EXPECT_FALSE(dialog.poll()); // still running
    EXPECT_TRUE(dialog.running());
}

TEST_F(ScanJobs, ACatalogThatCannotBeWrittenIsStillUpdated)
{
    const std::string folder = modules({"tnpk-gain"});
    make();
    // A folder where the catalog file should be: writing it fails.
    fs::create_directories(file(tarnel::host::catalogFileName) + "/blocked");
    app->startScan({folder}, false);
    runToEnd();
    // The in-memory catalog is updated even though saving failed. The last status child carries
    // the non-empty write error as its single argument.
    EXPECT_FALSE(app->state().catalog.entries.empty());
    ASSERT_FALSE(app->state().status.children.empty());
    EXPECT_EQ(app->state().status.children.back().pattern, "| {0}");
    ASSERT_EQ(app->state().status.children.back().args.size(), 1u);
    EXPECT_FALSE(app->state().status.children.back().args[0].empty());
}

TEST_F(ScanJobs, AFinishedScanNotYetCollectedIsMergedBeforeTheNext)
{
    const std::string folder = modules({"tnpk-gain"});
    make();
    app->startScan({folder}, true);
    ASSERT_TRUE(app->state().scanJob);
    // Waits on the job's done flag alone, with no OnIdle call, so the finished job stays in
    // state().scanJob uncollected.
    while (!app->state().scanJob->done)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // No idle tick: the next scan finds no module, but the first one's classes are kept.
    fs::create_directories(dir.path() + "/empty");
    // This scan finds no modules and starts nothing, but the finished job's results were merged
    // first: the catalog is not empty.
    app->startScan({dir.path() + "/empty"}, true);
    EXPECT_FALSE(app->state().scanJob);
    EXPECT_FALSE(app->state().catalog.entries.empty());
    EXPECT_EQ(app->state().status.pattern, "No .vst3 modules found.");
}

TEST_F(ScanJobs, TheScanFolderDialogStartsAMergingScanWithTheHelperBesideTheProgram)
{
    const std::string folder = modules({"tnpk-gain"});
    make(std::nullopt); // the helper found beside the test program
    // ScriptedHost answers folder dialogs from folderAnswers in order. An empty answer acts as a
    // cancelled dialog and starts no scan.
    frame::ScriptedHost host;
    app->attachUi(&host);
    host.folderAnswers.push_back("");
    app->handleZone(ZoneKind::BrowserScanFolder, 0, nullptr, frame::Rect{}, false);
    EXPECT_FALSE(app->state().scanJob); // cancelled
    host.folderAnswers.push_back(folder);
    // The second answer names the folder. The dialog starts a merging scan whose module list is
    // the single .vst3 bundle found there.
    app->handleZone(ZoneKind::BrowserScanFolder, 0, nullptr, frame::Rect{}, false);
    ASSERT_TRUE(app->state().scanJob);
    EXPECT_TRUE(app->state().scanJob->merge);
    EXPECT_EQ(app->state().scanJob->modules, std::vector<std::string>{folder + "/tnpk-gain.vst3"});
    runToEnd();
    EXPECT_FALSE(app->state().catalog.entries.empty());
    // The host is a local of this test while app lives until TearDown, so the UI is detached
    // before host is destroyed.
    app->attachUi(nullptr);
}
