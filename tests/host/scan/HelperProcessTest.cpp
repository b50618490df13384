#include "host/scan/HelperProcess.h"

#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using tarnel::host::HelperRun;
using tarnel::host::HelperStreams;
using tarnel::host::runHelper;

namespace {

std::string helper() { return kelvane_test::binPath("kelvane-test-helper"); }

// The id the test helper's left-behind process reported as "GRANDCHILD <pid>".
pid_t grandchildIn(const std::string& output)
{
    const std::size_t at = output.find("GRANDCHILD ");
    if (at == std::string::npos)
        return 0;
    return static_cast<pid_t>(std::stol(output.substr(at + 11)));
}

// True when the process is gone or only a zombie waiting to be reaped.
bool processEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool waitUntilEnded(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
        if (processEnded(pid))
            return true;
        usleep(10000);
    }
    return false;
}

} // namespace

TEST(HelperProcessTest, CollectsOutputAndExitCode)
{
    const HelperRun run = runHelper(helper(), {"print", "TNPK-SCAN 1\nEND\n"}, 30.0);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "TNPK-SCAN 1\nEND\n");
}

TEST(HelperProcessTest, JoinsStandardOutputAndStandardError)
{
    const HelperRun run = runHelper(helper(), {"both"}, 30.0);
    EXPECT_EQ(run.output, "out1\nerr1\nout2\n");
}

TEST(HelperProcessTest, PassesArgumentsUnchangedWithoutShell)
{
    const HelperRun run =
        runHelper(helper(), {"echo-args", "a b", "", "q\"uote\\", "$HOME", "*", "tab\there", "semi;colon"}, 30.0);
    EXPECT_EQ(run.output, "[a b]\n[]\n[q\"uote\\]\n[$HOME]\n[*]\n[tab\there]\n[semi;colon]\n");
}

TEST(HelperProcessTest, ReportsExitCodesAndSignals)
{
    const HelperRun exited = runHelper(helper(), {"exit", "3"}, 30.0);
    EXPECT_EQ(exited.exitCode, 3);
    EXPECT_FALSE(exited.crashed);

    const HelperRun crashed = runHelper(helper(), {"segv"}, 30.0);
    EXPECT_TRUE(crashed.started);
    EXPECT_EQ(crashed.exitCode, -SIGSEGV);
    EXPECT_TRUE(crashed.crashed);
    EXPECT_FALSE(crashed.timedOut);
}

TEST(HelperProcessTest, StandardInputIsEmpty)
{
    const HelperRun run = runHelper(helper(), {"stdin"}, 30.0);
    EXPECT_EQ(run.output, "stdin 0 eof\n");
}

TEST(HelperProcessTest, HelperLeadsItsOwnProcessGroup)
{
    const HelperRun run = runHelper(helper(), {"group"}, 30.0);
    EXPECT_EQ(run.output, "own group\n");
}

TEST(HelperProcessTest, KillsHelperThatNeverEnds)
{
    const HelperRun run = runHelper(helper(), {"sleep"}, 0.3);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, -SIGKILL);
}

// A helper that writes without end: the time-out is checked while reading, and only the cap is kept.
TEST(HelperProcessTest, TimesOutWhileOutputKeepsComing)
{
    const HelperRun run = runHelper(helper(), {"flood", "-1"}, 0.5);
    EXPECT_TRUE(run.timedOut);
    EXPECT_GT(run.output.size(), 0u);
    EXPECT_LE(run.output.size(), tarnel::host::helperOutputCap);
}

TEST(HelperProcessTest, CapsOutputButReadsItAll)
{
    const long long total = static_cast<long long>(tarnel::host::helperOutputCap) * 2 + 12345;
    const HelperRun run = runHelper(helper(), {"flood", std::to_string(total)}, 60.0);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.size(), tarnel::host::helperOutputCap);
    EXPECT_EQ(run.output.find_first_not_of('x'), std::string::npos);
}

// A process the helper left behind still holds the pipe: the run ends anyway, with the output.
TEST(HelperProcessTest, ReturnsWhenLeftBehindProcessHoldsThePipe)
{
    const HelperRun run = runHelper(helper(), {"grandchild-exit"}, 60.0);
    const pid_t grandchild = grandchildIn(run.output);
    ASSERT_GT(grandchild, 0);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("helper done\n"), std::string::npos);
    // It was in the helper's process group, which ends with the helper.
    EXPECT_TRUE(waitUntilEnded(grandchild));
    kill(grandchild, SIGKILL);
}

// The result descriptor is a pipe of its own: what goes to standard output never mixes with it.
TEST(HelperProcessTest, ResultDescriptorIsKeptApartFromTheOutput)
{
    const HelperRun run = runHelper(helper(), {"result", "printed\n", "answer\n"}, 30.0);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "printed\n");
    EXPECT_EQ(run.result, "answer\n");
}

// At the time-out the whole process group goes, including what the helper started.
TEST(HelperProcessTest, TimeOutEndsTheHelpersProcessGroup)
{
    const HelperRun run = runHelper(helper(), {"grandchild-hang"}, 1.5);
    const pid_t grandchild = grandchildIn(run.output);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(run.timedOut);
    EXPECT_TRUE(waitUntilEnded(grandchild));
}

TEST(HelperProcessTest, MissingProgramIsNotStarted)
{
    kelvane_test::TempDir dir;
    const HelperRun run = runHelper(dir.file("no-such-helper"), {"scan-module", "x.vst3"}, 30.0);
    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.output, "Could not start helper process");
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_FALSE(run.crashed);
}

// The helper path is a path: a bare name is not looked up in PATH.
TEST(HelperProcessTest, BareNameIsNotSearchedInPath)
{
    kelvane_test::TempDir dir;
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    const HelperRun run = runHelper("true", {}, 30.0);
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(run.started);
}

TEST(HelperProcessTest, NonExecutableFileIsNotStarted)
{
    kelvane_test::TempDir dir;
    kelvane_test::writeFile(dir.file("helper"), "not a program");
    chmod(dir.file("helper").c_str(), 0644);
    EXPECT_FALSE(runHelper(dir.file("helper"), {}, 30.0).started);
}

TEST(HelperProcessTest, ConcurrentRunsKeepTheirOwnOutput)
{
    HelperRun first, second;
    std::thread a([&] { first = runHelper(helper(), {"print", "first\n"}, 30.0); });
    std::thread b([&] { second = runHelper(helper(), {"print", "second\n"}, 30.0); });
    a.join();
    b.join();
    EXPECT_EQ(first.output, "first\n");
    EXPECT_EQ(second.output, "second\n");
}

// With SIGCHLD ignored the system reaps the helper itself: the run still ends with its output.
TEST(HelperProcessTest, EndsWhenTheHelperIsReapedElsewhere)
{
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &previous);
    const HelperRun run = runHelper(helper(), {"print", "done\n"}, 30.0);
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.output, "done\n");
}

TEST(HelperProcessTest, TheCallersEnvironmentChangesReachTheHelperBesideTheMark)
{
    ::setenv("KELVANE_HELPER_TEST_GONE", "here", 1);
    HelperStreams streams;
    streams.environment = {"KELVANE_HELPER_TEST_VALUE=a b=c", "KELVANE_HELPER_TEST_GONE"};
    EXPECT_EQ(runHelper(helper(), {"env", "KELVANE_HELPER_TEST_VALUE"}, 30.0, streams).output, "[a b=c]\n");
    EXPECT_EQ(runHelper(helper(), {"env", "KELVANE_HELPER_TEST_GONE"}, 30.0, streams).output, "(unset)\n");
    // Without changes the helper has this process's environment.
    EXPECT_EQ(runHelper(helper(), {"env", "KELVANE_HELPER_TEST_GONE"}, 30.0).output, "[here]\n");
    ::unsetenv("KELVANE_HELPER_TEST_GONE");
}
