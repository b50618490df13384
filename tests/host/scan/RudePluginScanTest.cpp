// Scans of test plug-ins that misbehave while they are loaded, through the real helper program.
#include "host/scan/HelperProcess.h"
#include "host/scan/Scanner.h"

#include "tests/support/RunProcess.h"
#include "tests/support/TestBundles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef KELVANE_TEST_PLUGIN_DIR

using tarnel::host::Catalog;
using tarnel::host::HelperRun;
using tarnel::host::ScanOptions;

namespace {

ScanOptions cliOptions()
{
    ScanOptions options;
    options.helperPath = kelvane_test::binPath("pluginkelvane-cli");
    options.timeoutSeconds = 60.0;
    options.workers = 1;
    return options;
}

HelperRun scanOne(const std::string& bundleName)
{
    return tarnel::host::runHelper(kelvane_test::binPath("pluginkelvane-cli"),
                                   {"scan-module", kelvane_test::bundle(bundleName), "--protocol-fd",
                                    std::to_string(tarnel::host::helperResultFd)},
                                   60.0);
}

// The process id printed after a word ("FORKED 1234").
pid_t reportedPid(const std::string& output, const std::string& word)
{
    const std::size_t at = output.find(word + " ");
    if (at == std::string::npos)
        return 0;
    return static_cast<pid_t>(std::stol(output.substr(at + word.size() + 1)));
}

// Gone, or only a zombie waiting for its parent.
bool ended(pid_t pid)
{
    for (int i = 0; i < 300; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text))
            return true;
        const std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z')
            return true;
        usleep(10000);
    }
    return false;
}

std::vector<std::string> namesOf(const Catalog& catalog)
{
    std::vector<std::string> names;
    for (const auto& e : catalog.entries)
        names.push_back(e.name);
    return names;
}

} // namespace

// A plug-in that prints a scan answer of its own puts nothing of it into the catalog.
TEST(RudePluginScanTest, PrintedAnswerIsNotTakenForTheHelpers)
{
    const Catalog catalog = tarnel::host::scanModules({kelvane_test::bundle("tnpk-forge")}, cliOptions());
    EXPECT_EQ(namesOf(catalog), std::vector<std::string>{"TNPK Rude"});
    EXPECT_TRUE(catalog.failures.empty());
    for (const auto& e : catalog.entries)
        EXPECT_NE(e.classId, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
}

// 9 MB printed while loading: the output is read and capped, the answer still arrives whole.
TEST(RudePluginScanTest, FloodOfPrintedOutputKeepsTheAnswer)
{
    const HelperRun run = scanOne("tnpk-flood");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.size(), tarnel::host::helperOutputCap);
    EXPECT_EQ(run.result.rfind("TNPK-SCAN 1\nCLASS\t", 0), 0u) << run.result.substr(0, 200);

    const Catalog catalog = tarnel::host::scanModules({kelvane_test::bundle("tnpk-flood")}, cliOptions());
    EXPECT_EQ(namesOf(catalog), std::vector<std::string>{"TNPK Rude"});
    EXPECT_TRUE(catalog.failures.empty());
}

// A child the plug-in forks, and a daemon it starts in a session of its own (double fork), are both
// ended when the helper is done.
TEST(RudePluginScanTest, ProcessesThePluginStartsEndWithTheHelper)
{
    for (const auto& [bundleName, word] : std::vector<std::pair<std::string, std::string>>{
             {"tnpk-fork", "FORKED"}, {"tnpk-daemon", "DAEMON"}}) {
        SCOPED_TRACE(bundleName);
        const HelperRun run = scanOne(bundleName);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.result.rfind("TNPK-SCAN 1\nCLASS\t", 0), 0u);
        const pid_t left = reportedPid(run.output, word);
        ASSERT_GT(left, 0) << run.output;
        EXPECT_TRUE(ended(left));
        kill(left, SIGKILL);
    }
}

// At the time-out, everything below the helper goes with it, the daemon in its own session included.
TEST(RudePluginScanTest, ADaemonIsEndedAtTheTimeOutToo)
{
    ::setenv("TNPK_DAEMON_THEN_HANG", "1", 1);
    const HelperRun run = tarnel::host::runHelper(kelvane_test::binPath("pluginkelvane-cli"),
                                                  {"scan-module", kelvane_test::bundle("tnpk-daemon"), "--protocol-fd",
                                                   std::to_string(tarnel::host::helperResultFd)},
                                                  2.0);
    ::unsetenv("TNPK_DAEMON_THEN_HANG");
    EXPECT_TRUE(run.timedOut);
    const pid_t left = reportedPid(run.output, "DAEMON");
    ASSERT_GT(left, 0) << run.output;
    EXPECT_TRUE(ended(left));
    kill(left, SIGKILL);
}

#endif
