/*
 * Tests the scanner that turns module files into a catalog of plug-in entries plus failures with
 * messages. judgeHelperRun turns one helper run into entries or one error message. It looks at
 * whether the run started, its exit code, crash and time-out flags, and the text on its result
 * descriptor. scanModules runs this over many modules, either in helper processes several at a
 * time or in this process through a ModuleExaminer. It reports progress after each module and
 * stops when a cancel flag is set. The helper tests use kelvane-test-helper, whose behaviour is
 * chosen by the module's file name.
 */
#include "host/scan/Scanner.h"

#include "tests/host/scan/Printers.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using tarnel::host::Catalog;
using tarnel::host::HelperRun;
using tarnel::host::judgeHelperRun;
using tarnel::host::PluginEntry;
using tarnel::host::ScanFailure;
using tarnel::host::ScanOptions;
using tarnel::host::scanModules;

namespace {

// A run that ended with the exit code and gave the answer on its result descriptor.
HelperRun finished(int exitCode, std::string answer, std::string printed = "")
{
    // The crash flag follows from a negative exit code. The helper's SIGSEGV crash is reported as
    // exit code -11.
    HelperRun run;
    run.started = true;
    run.exitCode = exitCode;
    run.crashed = exitCode < 0;
    run.result = std::move(answer);
    run.output = std::move(printed);
    return run;
}

// A complete answer holding one class.
const std::string oneClass = "TNPK-SCAN 1\nCLASS\tID\tComp\tV\t1\tS\tFx\nEND\n";

ScanOptions helperOptions(double timeout = 30.0)
{
    ScanOptions options;
    options.helperPath = kelvane_test::binPath("kelvane-test-helper");
    options.timeoutSeconds = timeout;
    options.workers = 2;
    return options;
}

std::vector<std::string> namesOf(const Catalog& catalog)
{
    std::vector<std::string> names;
    for (const PluginEntry& e : catalog.entries)
        names.push_back(e.name);
    return names;
}

} // namespace

TEST(ScannerTest, JudgesHelperRuns)
{
    HelperRun notStarted;
    notStarted.output = "Could not start helper process";
    // Exit -9 but flagged as timed out and not crashed, with a full answer, so the time-out
    // verdict must win over both.
    HelperRun timedOut = finished(-9, oneClass);
    timedOut.timedOut = true;
    timedOut.crashed = false;

    struct Case {
        const char* what;
        HelperRun run;
        double timeout;
        std::size_t entries;
        std::string error;
    };
    // Precedence as traced here: failure to start, then time-out (whole seconds, 2.9 gives 2 and
    // 0.5 gives 0), then crash even with a full answer. After those, a complete answer gives its
    // classes or its ERROR text whatever the exit code. An incomplete answer with exit code 3 is
    // blamed on a crash or abort. With exit code 0 it gets the parser's own message.
    const std::vector<Case> cases = {
        {"not started", notStarted, 60.0, 0, "Scan helper could not be started: Could not start helper process"},
        {"timed out", timedOut, 60.0, 0, "Timed out after 60 s (plugin hangs while loading)"},
        {"time-out truncated", timedOut, 2.9, 0, "Timed out after 2 s (plugin hangs while loading)"},
        {"time-out below a second", timedOut, 0.5, 0, "Timed out after 0 s (plugin hangs while loading)"},
        {"crashed even with a full answer", finished(-11, oneClass), 60.0, 0,
         "Plugin crashed while loading (exit code -11)"},
        {"complete", finished(0, oneClass), 60.0, 1, ""},
        {"complete with error line", finished(0, "TNPK-SCAN 1\nERROR\tModule could not be loaded\nEND\n"), 60.0, 0,
         "Module could not be loaded"},
        {"incomplete, exit code 3", finished(3, "TNPK-SCAN 1\nCLASS\tID\tComp\tV\t1\tS\tFx\n"), 60.0, 0,
         "Plugin crashed or aborted while loading (exit code 3)"},
        {"complete answer, exit code 3", finished(3, oneClass), 60.0, 1, ""},
        {"nothing, exit code 0", finished(0, ""), 60.0, 0, "Scan helper produced no result"},
        {"truncated, exit code 0", finished(0, "TNPK-SCAN 1\nCLASS\tID\tComp\tV\t1\tS\tFx\n"), 60.0, 0,
         "Scan result truncated"},
        // What the plug-in printed is never the answer, however well it imitates one.
        {"answer only printed", finished(0, "", oneClass), 60.0, 0, "Scan helper produced no result"},
        {"forged answer printed", finished(0, "TNPK-SCAN 1\nERROR\tModule could not be loaded\nEND\n", oneClass), 60.0,
         0, "Module could not be loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PluginEntry> entries;
        std::string error;
        // The time-out is passed separately because it is only used to build the time-out message.
        judgeHelperRun("/m/M.vst3", c.run, c.timeout, entries, error);
        EXPECT_EQ(entries.size(), c.entries);
        EXPECT_EQ(error, c.error);
    }
}

// Every verdict through real helper processes, two at a time.
TEST(ScannerTest, ScansModulesInHelperProcesses)
{
    kelvane_test::TempDir dir;
    const std::vector<std::string> modules = {
        dir.file("aborted.vst3"),  dir.file("chatty.vst3"),    dir.file("crash.vst3"),   dir.file("forged.vst3"),
        dir.file("hang.vst3"),     dir.file("healthy.vst3"),   dir.file("noclass.vst3"),
        dir.file("nothing.vst3"),  dir.file("silent.vst3"),    dir.file("truncated.vst3"),
        dir.file("two.vst3"),      dir.file("unknown.vst3"),
    };
    // The progress callback takes this lock, since with two workers it may be called from more
    // than one thread.
    std::mutex mutex;
    std::vector<std::uint64_t> doneCounts;
    std::set<std::string> reported;
    ScanOptions options = helperOptions(1.5);
    // Each call must report the full module count, record the done count, and name a module path.
    options.progress = [&](std::uint64_t done, std::uint64_t total, const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(total, modules.size());
        doneCounts.push_back(done);
        reported.insert(path);
    };
    // The 1.5 s time-out makes the hanging module fail as "1 s".
    const Catalog catalog = scanModules(modules, options);

    std::multiset<std::string> names;
    for (const PluginEntry& e : catalog.entries)
        names.insert(e.modulePath.substr(dir.path().size() + 1) + ":" + e.name);
    // forged.vst3 yields "Fake Comp", not the class it printed on standard output: only the result
    // descriptor is read. chatty's header-like text on standard error is ignored too.
    EXPECT_EQ(names, (std::multiset<std::string>{"chatty.vst3:Fake Comp", "forged.vst3:Fake Comp", "healthy.vst3:Fake Comp",
                                                 "two.vst3:First", "two.vst3:Second"}));
    // silent.vst3 sends a complete answer with no classes, and that still counts as a failure, "No
    // effect classes". The list is in path order.
    const std::vector<ScanFailure> expected = {
        {dir.file("aborted.vst3"), "Plugin crashed or aborted while loading (exit code 3)"},
        {dir.file("crash.vst3"), "Plugin crashed while loading (exit code -11)"},
        {dir.file("hang.vst3"), "Timed out after 1 s (plugin hangs while loading)"},
        {dir.file("noclass.vst3"), "Module contains no VST3 audio processor class"},
        {dir.file("nothing.vst3"), "Scan helper produced no result"},
        {dir.file("silent.vst3"), "No effect classes"},
        {dir.file("truncated.vst3"), "Scan result truncated"},
        {dir.file("unknown.vst3"), "Module could not be loaded"},
    };
    EXPECT_EQ(catalog.failures, expected);
    // Done counts rise by exactly one per module, in order, even with two workers.
    EXPECT_EQ(doneCounts, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(reported, std::set<std::string>(modules.begin(), modules.end()));
}

TEST(ScannerTest, ClassesOfOneModuleStayTogetherInOrder)
{
    kelvane_test::TempDir dir;
    // The helper answers this module with CRLF line ends. Both classes still arrive, in their
    // written order.
    const Catalog catalog = scanModules({dir.file("two.vst3")}, helperOptions());
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(catalog.entries[1], (PluginEntry{dir.file("two.vst3"), "22222222222222222222222222222222", "Second",
                                               "V", "1", "S", "Fx|EQ"}));
}

TEST(ScannerTest, MissingHelperFailsEveryModule)
{
    kelvane_test::TempDir dir;
    ScanOptions options = helperOptions();
    // A helper path that does not exist fails each module with the start message. Failures come
    // out sorted by path, a before b, although b was given first.
    options.helperPath = dir.file("no-helper");
    const Catalog catalog = scanModules({dir.file("b.vst3"), dir.file("a.vst3")}, options);
    EXPECT_TRUE(catalog.entries.empty());
    EXPECT_EQ(catalog.failures,
              (std::vector<ScanFailure>{
                  {dir.file("a.vst3"), "Scan helper could not be started: Could not start helper process"},
                  {dir.file("b.vst3"), "Scan helper could not be started: Could not start helper process"}}));
}

TEST(ScannerTest, InProcessUsesOneWorkerAndTheExaminer)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    // Each path takes one branch. c throws a std::exception, and its message becomes the failure.
    // d throws an int, which gets a generic message. e returns no classes plus an error, which is
    // kept. f returns no classes and no error, which gets "No effect classes". Any other path
    // returns one class, and its error text is discarded because classes were found.
    const tarnel::host::ModuleExaminer examiner = [&](const std::string& path, std::string& error) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        if (path == "/c.vst3")
            throw std::runtime_error("plug-in threw");
        if (path == "/d.vst3")
            throw 42;
        if (path == "/e.vst3") {
            error = "Module contains no VST3 audio processor class";
            return std::vector<PluginEntry>{};
        }
        if (path == "/f.vst3")
            return std::vector<PluginEntry>{};
        error = "reported but ignored: classes were found";
        return std::vector<PluginEntry>{{path, "ID", "N" + path.substr(1, 1), "V", "1", "S", "Fx"}};
    };
    ScanOptions options;
    // The worker count is ignored in process; the check below shows one thread.
    options.workers = 8; // ignored in process
    const Catalog catalog =
        scanModules({"/a.vst3", "/b.vst3", "/c.vst3", "/d.vst3", "/e.vst3", "/f.vst3"}, options, examiner);
    // Exactly one examining thread, and it is not the test's own thread.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"Na", "Nb"}));
    EXPECT_EQ(catalog.failures, (std::vector<ScanFailure>{{"/c.vst3", "plug-in threw"},
                                                          {"/d.vst3", "Unknown error while loading plugin"},
                                                          {"/e.vst3", "Module contains no VST3 audio processor class"},
                                                          {"/f.vst3", "No effect classes"}}));
}

TEST(ScannerTest, CancelLeavesTheRemainingModulesOut)
{
    std::atomic<bool> cancel{false};
    ScanOptions options;
    options.cancel = &cancel;
    // Progress sets the flag after the first module, so b and c are never examined. They do not
    // count as failures either.
    options.progress = [&](std::uint64_t, std::uint64_t, const std::string&) { cancel = true; };
    const tarnel::host::ModuleExaminer examiner = [](const std::string& path, std::string&) {
        return std::vector<PluginEntry>{{path, "ID", path, "V", "1", "S", "Fx"}};
    };
    const Catalog catalog = scanModules({"/a.vst3", "/b.vst3", "/c.vst3"}, options, examiner);
    EXPECT_EQ(namesOf(catalog), std::vector<std::string>{"/a.vst3"});
    EXPECT_TRUE(catalog.failures.empty());

    // The flag is still set, so not even the first module is scanned.
    const Catalog none = scanModules({"/a.vst3"}, options, examiner); // already cancelled
    EXPECT_TRUE(none.entries.empty());
    EXPECT_TRUE(none.failures.empty());
}

TEST(ScannerTest, FailingProgressCallbackReachesTheCaller)
{
    kelvane_test::TempDir dir;
    ScanOptions options = helperOptions();
    // An exception from the progress callback propagates out of scanModules.
    options.progress = [](std::uint64_t, std::uint64_t, const std::string&) { throw std::runtime_error("full"); };
    EXPECT_THROW(scanModules({dir.file("healthy.vst3"), dir.file("two.vst3"), dir.file("x.vst3")}, options),
                 std::runtime_error);
}

TEST(ScannerTest, EmptyModuleListGivesEmptyCatalog)
{
    const Catalog catalog = scanModules({}, helperOptions());
    EXPECT_TRUE(catalog.entries.empty());
    EXPECT_TRUE(catalog.failures.empty());
}

// A module whose plug-in left a process behind that holds the pipe (it ends by itself a few
// seconds later) still gives its classes.
TEST(ScannerTest, LeftBehindProcessDoesNotStallTheScan)
{
    kelvane_test::TempDir dir;
    // The helper's child sleeps about three seconds holding standard output, yet the scan still
    // gets the class from the result descriptor.
    const Catalog catalog = scanModules({dir.file("grandchild.vst3")}, helperOptions());
    EXPECT_EQ(namesOf(catalog), std::vector<std::string>{"Fake Comp"});
}
