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

#include <chrono>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// The children of a process as /proc shows them.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text))
            continue;
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

// The first child of parent that shows up within ten seconds; 0 when none did.
pid_t awaitChild(pid_t parent)
{
    for (int i = 0; i < 1000; ++i) {
        if (const std::vector<pid_t> children = childrenOf(parent); !children.empty())
            return children.front();
        usleep(10000);
    }
    return 0;
}

// A program started with its arguments, not waited for.
pid_t start(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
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

// A process that starts a session of its own and then ends the helper itself does not escape: it
// comes to the scanning process, which ends it. A child of the scanning process that has nothing to
// do with the scan is left running.
TEST(RudePluginScanTest, AProcessThatEndsTheHelperIsEndedToo)
{
    const pid_t bystander = start({"/bin/sleep", "30"});
    ASSERT_GT(bystander, 0);
    ::setenv("TNPK_ESCAPE_ENDS_HELPER", "1", 1);
    const HelperRun run = scanOne("tnpk-escape");
    ::unsetenv("TNPK_ESCAPE_ENDS_HELPER");
    EXPECT_TRUE(run.crashed);
    EXPECT_EQ(run.exitCode, -SIGKILL);
    const pid_t escaped = reportedPid(run.output, "ESCAPED");
    ASSERT_GT(escaped, 0) << run.output;
    EXPECT_TRUE(ended(escaped));
    kill(escaped, SIGKILL);
    EXPECT_EQ(childrenOf(getpid()), std::vector<pid_t>{bystander}); // nothing of the run left to reap

    EXPECT_EQ(kill(bystander, 0), 0);
    EXPECT_EQ(waitpid(bystander, nullptr, WNOHANG), 0); // still running
    kill(bystander, SIGKILL);
    waitpid(bystander, nullptr, 0);

    // The same through a whole scan: the module is a failure, not a hang.
    ::setenv("TNPK_ESCAPE_ENDS_HELPER", "1", 1);
    const Catalog catalog = tarnel::host::scanModules({kelvane_test::bundle("tnpk-escape")}, cliOptions());
    ::unsetenv("TNPK_ESCAPE_ENDS_HELPER");
    ASSERT_EQ(catalog.failures.size(), 1u);
    EXPECT_EQ(catalog.failures[0].message, "Plugin crashed while loading (exit code -9)");
    EXPECT_TRUE(childrenOf(getpid()).empty());
}

// The scan ended by Ctrl+C or kill -9 while a module hangs: its helper and the helper's loader
// process end with it instead of running on.
TEST(RudePluginScanTest, HelpersEndWhenTheScanEnds)
{
    for (const int signal : {SIGKILL, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        kelvane_test::TempDir dir;
        const std::string folder = kelvane_test::linkBundles(dir, {"tnpk-hang"});
        const pid_t scan = start({kelvane_test::binPath("pluginkelvane-cli"), "scan", "--folder", folder, "--catalog",
                                  dir.file("c.tsv"), "--timeout", "60"});
        ASSERT_GT(scan, 0);
        const pid_t helper = awaitChild(scan);
        const pid_t loader = helper > 0 ? awaitChild(helper) : 0;
        EXPECT_GT(helper, 0);
        EXPECT_GT(loader, 0);
        usleep(100000); // the module is loaded and hangs
        kill(scan, signal);
        waitpid(scan, nullptr, 0);
        for (const pid_t pid : {helper, loader}) {
            if (pid > 0) {
                EXPECT_TRUE(ended(pid)) << pid;
            }
        }
        for (const pid_t pid : {helper, loader})
            if (pid > 0)
                kill(pid, SIGKILL);
        EXPECT_FALSE(std::filesystem::exists(dir.file("c.tsv")));
    }
}

// A helper never outlives its own time-out, even when nobody ends it: it ends what hangs, says so
// and fails.
TEST(RudePluginScanTest, HelperEndsAtItsOwnTimeOut)
{
    const auto before = std::chrono::steady_clock::now();
    const HelperRun run = tarnel::host::runHelper(kelvane_test::binPath("pluginkelvane-cli"),
                                                  {"scan-module", kelvane_test::bundle("tnpk-hang"), "--protocol-fd",
                                                   std::to_string(tarnel::host::helperResultFd), "--timeout", "1.5"},
                                                  30.0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Timed out after 1 s (plugin hangs while loading)\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.result, "");
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 15.0);
    EXPECT_TRUE(childrenOf(getpid()).empty());
}

#endif
