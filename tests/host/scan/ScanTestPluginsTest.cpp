// Scanning the project's test plug-ins, healthy and faulty, through the real helper and in process.
#include "host/scan/ModuleSearch.h"
#include "host/scan/Scanner.h"

#include "tests/host/scan/Printers.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TestBundles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifdef KELVANE_TEST_PLUGIN_DIR

using kelvane_test::linkBundles;
using tarnel::host::Catalog;
using tarnel::host::PluginEntry;
using tarnel::host::ScanFailure;
using tarnel::host::ScanOptions;
using tarnel::host::scanModules;

namespace fs = std::filesystem;

namespace {

// Keys of the form "file:name" in a multiset: order does not matter, which suits two parallel
// workers, but a class reported twice would still show.
std::multiset<std::string> namesOf(const Catalog& catalog)
{
    std::multiset<std::string> names;
    for (const PluginEntry& e : catalog.entries)
        names.insert(fs::path(e.modulePath).filename().string() + ":" + e.name);
    return names;
}

// In a sanitizer build the helpers inherit an option that leaves SIGSEGV to the system, so a
// crashing plug-in ends its helper by the signal as in a plain build.
void letCrashesThrough()
{
    // An empty name means this build needs no option. setenv overwrites any existing value in this
    // process, so helpers started afterwards inherit it.
    const kelvane_test::EnvVariable option = kelvane_test::sanitizerCrashOption();
    if (!option.name.empty())
        setenv(option.name.c_str(), option.value.c_str(), 1);
}

// Options for scanning through the real helper program, two modules at a time, with a per-module
// time-out in seconds.
ScanOptions isolated(double timeout)
{
    letCrashesThrough();
    ScanOptions options;
    options.helperPath = kelvane_test::binPath("pluginkelvane-cli");
    options.timeoutSeconds = timeout;
    options.workers = 2;
    return options;
}

} // namespace

TEST(ScanTestPluginsTest, IsolatedScanGivesEveryVerdict)
{
    kelvane_test::TempDir dir;
    // Links the named test bundles into a temporary folder. All eight must be found as module
    // files before the scan means anything.
    const std::string folder = linkBundles(dir, {"tnpk-gain", "tnpk-multi", "tnpk-instrument", "tnpk-crash", "tnpk-hang",
                                                 "tnpk-noclasses", "tnpk-nofactory", "tnpk-throw"});
    const std::vector<std::string> modules = tarnel::host::findModuleFiles({folder});
    ASSERT_EQ(modules.size(), 8u);
    // The 2.5 s time-out is reported as "2 s" below: the message shows whole seconds, truncated.
    const Catalog catalog = scanModules(modules, isolated(2.5));

    EXPECT_EQ(namesOf(catalog),
              (std::multiset<std::string>{"tnpk-gain.vst3:TNPK Gain", "tnpk-multi.vst3:TNPK Multi A",
                                          "tnpk-multi.vst3:TNPK Multi B", "tnpk-multi.vst3:TNPK Multi Synth",
                                          "tnpk-instrument.vst3:TNPK Synth Only"}));
    // Failures are compared as an ordered list, and they appear in path order.
    const std::vector<ScanFailure> expected = {
        {folder + "/tnpk-crash.vst3", "Plugin crashed while loading (exit code -11)"},
        {folder + "/tnpk-hang.vst3", "Timed out after 2 s (plugin hangs while loading)"},
        {folder + "/tnpk-noclasses.vst3", "Module contains no VST3 audio processor class"},
        {folder + "/tnpk-nofactory.vst3", "The shared library does not export the required 'GetPluginFactory' function"},
        {folder + "/tnpk-throw.vst3", "Test plug-in factory exploded"},
    };
    EXPECT_EQ(catalog.failures, expected);

    for (const PluginEntry& e : catalog.entries) {
        if (e.name == "TNPK Gain") {
            // One entry is checked field by field, including the module path the scanner stamps on
            // it.
            EXPECT_EQ(e, (PluginEntry{folder + "/tnpk-gain.vst3", "544E504B4741494E53544552454F0001", "TNPK Gain",
                                      "Tarnel Test", "1.2.3", "VST 3.7.2", "Fx|Dynamics"}));
        }
    }
}

// Modules that neither crash nor hang give the same catalog in process as in helpers.
TEST(ScanTestPluginsTest, InProcessScanMatchesIsolatedScan)
{
    kelvane_test::TempDir dir;
    const std::string folder = linkBundles(dir, {"tnpk-gain", "tnpk-mono", "tnpk-multi", "tnpk-instrument",
                                                 "tnpk-noclasses", "tnpk-nofactory", "tnpk-throw", "tnpk-refusals"});
    const std::vector<std::string> modules = tarnel::host::findModuleFiles({folder});
    // Default options, with no helper path, scan in this process. The order checks below rely on
    // that single worker.
    ScanOptions inProcess;
    const Catalog here = scanModules(modules, inProcess);
    // A long time-out, so a slow helper start cannot turn a healthy module into a failure.
    const Catalog there = scanModules(modules, isolated(30.0));

    EXPECT_EQ(here.failures, there.failures);
    EXPECT_EQ(here.failures.size(), 3u);
    EXPECT_EQ(namesOf(here), namesOf(there));
    // One worker in process: entries in module order, classes in factory order.
    ASSERT_GE(here.entries.size(), 6u);
    // Modules come in path order, but classes within one module keep factory order: Multi A, Multi
    // Synth, then Multi B, not sorted by name.
    EXPECT_EQ(here.entries[0].name, "TNPK Gain");
    EXPECT_EQ(here.entries[1].name, "TNPK Synth Only");
    EXPECT_EQ(here.entries[2].name, "TNPK Mono");
    // An empty vendor is kept as empty, not filled in.
    EXPECT_EQ(here.entries[2].vendor, "");
    EXPECT_EQ(here.entries[3].name, "TNPK Multi A");
    EXPECT_EQ(here.entries[4].name, "TNPK Multi Synth");
    EXPECT_EQ(here.entries[5].name, "TNPK Multi B");
}

#endif
