// measure and params against a plug-in that attacks the process it is loaded in: the command's
// standard output, "--out" and exit code stay the program's.

#include "report/ReportCsvReader.h"
#include "tests/cli/FaultPluginRuns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kelvane_test::bundle;
using kelvane_test::cliWithFault;
using kelvane_test::faultEnvironment;
using kelvane_test::ProcessResult;

const std::string& cleanReport() { return kelvane_test::cleanFaultReport(); }

bool readsBack(const std::string& text)
{
    std::istringstream in(text);
    tarnel::Page page;
    std::string error;
    return tarnel::readReportCsv(in, page, nullptr, error);
}

} // namespace

// A plug-in writing to the descriptors it guesses (3 to 63), putting /dev/null at descriptor 3, or
// writing garbage into the result's pipe without end, reaches neither the report on standard output nor
// the command's result: the report is the one a well-behaved run gives, byte for byte, and the command
// succeeds.
TEST(PluginIsolation, APluginWritingToGuessedDescriptorsCannotReachTheReport)
{
    const std::string& clean = cleanReport();
    ASSERT_TRUE(readsBack(clean));
    ASSERT_EQ(clean.rfind("# Page: Frequency | ", 0), 0u);
    for (const char* kind : {"inject", "dup2", "garble"})
        for (const char* call : {"initialize", "setActive(1)", "process"}) {
            SCOPED_TRACE(std::string(kind) + " in " + call);
            const ProcessResult r = cliWithFault({"measure", bundle("tnpk-fault"), "--page", "frequency"}, call, kind);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_TRUE(r.out == clean) << r.out.substr(0, 300);
            EXPECT_EQ(r.out.find("INJECTED-BY-PLUGIN"), std::string::npos);
            EXPECT_EQ(r.out.find("GARBLED-BY-PLUGIN"), std::string::npos);
        }
    // The parameter list too (the fault module has no parameters: an empty list).
    for (const char* kind : {"inject", "dup2"}) {
        const ProcessResult list = cliWithFault({"params", bundle("tnpk-fault")}, "initialize", kind);
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_EQ(list.out, "") << kind;
    }
}

// Every way the plug-in ends the measurement before its report is out is a failure (exit code 1) that
// names the plug-in and the call, with nothing on standard output: a crash or abort (named by its
// signal), _exit(0), and a SIGSEGV handler of its own that ends the process with exit code 0; outside
// any call, while the result is handed over, the call that returned last (the Frequency page's last
// call is its check that the latency did not change). A result a plug-in thread writes into while it
// is handed over, a result a plug-in could still change (it holds its memory mapped for writing), and a
// result channel a plug-in closed (with every other descriptor, standard error too), are failures as
// well. A crash once the report is out keeps the report and still fails.
TEST(PluginIsolation, EveryEndWithoutTheReportIsAFailureNamingThePluginAndTheCall)
{
    struct Case {
        const char* command;
        const char* call;
        const char* kind;
        const char* message; // the whole of standard error
    };
    const Case cases[] = {
        {"measure", "process", "_exit", "Error: TNPK Fault ended the program during process; measurement abandoned\n"},
        {"measure", "process", "handler", "Error: TNPK Fault ended the program during process; measurement abandoned\n"},
        {"measure", "initialize", "_exit", "Error: TNPK Fault ended the program during initialize; measurement abandoned\n"},
        {"measure", "process", "crash", "Error: TNPK Fault crashed during process (SIGSEGV); measurement abandoned\n"},
        {"measure", "setActive(1)", "abort", "Error: TNPK Fault crashed during setActive (SIGABRT); measurement abandoned\n"},
        {"measure", "getLatencySamples", "handler",
         "Error: TNPK Fault ended the program during getLatencySamples; measurement abandoned\n"},
        {"params", "initialize", "crash", "Error: TNPK Fault crashed during initialize (SIGSEGV); measurement abandoned\n"},
        {"params", "initialize", "_exit", "Error: TNPK Fault ended the program during initialize; measurement abandoned\n"},
        {"measure", "process", "handover-_exit",
         "Error: the plugin process ended outside any plugin call, after TNPK Fault returned from getLatencySamples; "
         "measurement abandoned\n"},
        {"measure", "process", "garble-result",
         "Error: the result came back damaged from the plugin process (a plugin wrote into its channel); "
         "measurement abandoned\n"},
        {"measure", "process", "map-result",
         "Error: the result cannot be handed over: TNPK Fault holds its memory open for writing; measurement "
         "abandoned\n"},
        {"measure", "initialize", "closefds",
         "Error: the result cannot be handed over: TNPK Fault closed its channel; measurement abandoned\n"},
        {"params", "initialize", "closefds",
         "Error: the result cannot be handed over: TNPK Fault closed its channel; measurement abandoned\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.kind + " in " + c.call);
        std::vector<std::string> args = {c.command, bundle("tnpk-fault")};
        if (std::string(c.command) == "measure")
            args.insert(args.end(), {"--page", "frequency"});
        const ProcessResult r = cliWithFault(args, c.call, c.kind);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }

    const ProcessResult late = cliWithFault({"measure", bundle("tnpk-fault"), "--page", "frequency"}, "terminate", "crash");
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_TRUE(late.out == cleanReport());
    const std::string last = "Error: TNPK Fault crashed during terminate (SIGSEGV); the report was written\n";
    ASSERT_GE(late.err.size(), last.size()) << late.err;
    EXPECT_EQ(late.err.substr(late.err.size() - last.size()), last);
}

// Out of memory in a plug-in call, while loading or while measuring, names the call (and the plug-in,
// once it has a name).
TEST(PluginIsolation, OutOfMemoryInAPluginCallNamesTheCall)
{
    struct Case {
        const char* command;
        const char* call;
        std::string message; // the whole of standard error
    };
    const Case cases[] = {
        {"measure", "ModuleEntry",
         "Could not load " + bundle("tnpk-fault") + ": out of memory during ModuleEntry (std::bad_alloc)\n"},
        {"measure", "initialize",
         "Could not load " + bundle("tnpk-fault") + ": out of memory during initialize (std::bad_alloc)\n"},
        {"params", "initialize", "Could not load plugin: out of memory during initialize (std::bad_alloc)\n"},
        {"measure", "process", "Error: out of memory during process of TNPK Fault (std::bad_alloc)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " in " + c.call);
        std::vector<std::string> args = {c.command, bundle("tnpk-fault")};
        if (std::string(c.command) == "measure")
            args.insert(args.end(), {"--page", "frequency"});
        const ProcessResult r = cliWithFault(args, c.call, "bad_alloc");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

// A relative "--out" names a file in the folder the command was started in, whatever folder a plug-in
// moves to.
TEST(PluginIsolation, APluginMovingTheWorkingFolderDoesNotMoveTheReport)
{
    kelvane_test::TempDir dir;
    const std::string name = "kelvane-isolation-" + std::to_string(getpid()) + ".csv";
    std::filesystem::remove("/" + name);
    const ProcessResult r = kelvane_test::runProcess(
        "/usr/bin/env", {"-C", dir.path(), kelvane_test::binPath("pluginkelvane-cli"), "measure", bundle("tnpk-fault"),
                         "--page", "frequency", "--out", name},
        {}, faultEnvironment("initialize", "chdir"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists("/" + name));
    std::filesystem::remove("/" + name);
    EXPECT_TRUE(kelvane_test::readFile(dir.file(name)) == cleanReport());
}

namespace {

// The command with the report on a pipe of this test's, read as `measure ... | wc -c` reads it.
struct PipedRun {
    int exitCode = -1;
    std::string out;
    bool heldOpen = false; // something still held standard output once the command had ended
    std::string pipeName;  // standard output's pipe as /proc shows a descriptor of it: "pipe:[INODE]"
};

PipedRun runPiped(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
{
    PipedRun result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    struct stat info {};
    if (fstat(fds[0], &info) == 0)
        result.pipeName = "pipe:[" + std::to_string(info.st_ino) + "]";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    kelvane_test::CliSpawnVectors vectors(args, extraEnv);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, vectors.program(), &actions, nullptr, vectors.argv(), vectors.envp());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return result;
    }
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        char buffer[65536];
        for (;;) {
            const bool endedBefore = ended.load();
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                result.out.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0)
                return; // every writer has closed it
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return;
            if (endedBefore) {
                // Whatever the command wrote is in the pipe by now; no end of file means another
                // process still holds it.
                result.heldOpen = true;
                return;
            }
            pollfd p{fds[0], POLLIN, 0};
            poll(&p, 1, 50);
        }
    });
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ended.store(true);
    reader.join();
    close(fds[0]);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

// The descriptors the spawned program got that lead to target ("fd N -> TARGET" lines of the log);
// false when it listed none.
bool listedDescriptors(const std::string& log, const std::string& target, std::vector<std::string>& leading)
{
    bool listed = false;
    std::istringstream in(kelvane_test::readFile(log));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("fd ", 0) != 0)
            continue;
        listed = true;
        if (line.size() >= target.size() && line.compare(line.size() - target.size(), target.size(), target) == 0)
            leading.push_back(line);
    }
    return listed;
}

std::vector<pid_t> loggedChildren(const std::string& log)
{
    std::vector<pid_t> pids;
    std::istringstream in(kelvane_test::readFile(log));
    for (std::string line; std::getline(in, line);)
        for (const char* word : {"forked ", "spawned "})
            if (line.rfind(word, 0) == 0)
                pids.push_back(static_cast<pid_t>(std::stol(line.substr(std::string(word).size()))));
    return pids;
}

} // namespace

// A plug-in that leaves a child behind, forked (it keeps every descriptor the plug-in's process had)
// or started as a program (it keeps whatever is not close-on-exec), never holds the command's standard
// output: a reader sees the end of the report when the command ends, and the child is gone by then.
TEST(PluginIsolation, AChildAPluginLeavesBehindDoesNotHoldStandardOutput)
{
    for (const char* kind : {"fork", "spawn"})
        for (const char* call : {"initialize", "process"}) {
            SCOPED_TRACE(std::string(kind) + " in " + call);
            kelvane_test::TempDir dir;
            const std::string log = dir.file("plugin.log");
            const PipedRun r =
                runPiped({"measure", bundle("tnpk-fault"), "--page", "frequency"}, faultEnvironment(call, kind, log));
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_FALSE(r.heldOpen);
            EXPECT_TRUE(r.out == cleanReport()) << r.out.size();
            const std::vector<pid_t> children = loggedChildren(log);
            EXPECT_EQ(children.size(), 1u);
            if (std::string(kind) == "spawn") {
                std::vector<std::string> leading;
                EXPECT_TRUE(listedDescriptors(log, r.pipeName, leading));
                EXPECT_TRUE(leading.empty()) << leading.front();
            }
            for (const pid_t child : children) {
                EXPECT_NE(kill(child, 0), 0) << "child " << child << " outlived the command";
                kill(child, SIGKILL);
            }
        }
}

// A scan that loads the modules in its own process (--in-process) keeps its standard output on a
// descriptor of its own while they are loaded: a program a module starts does not inherit it, so a
// reader of the summary sees its end when the scan ends.
TEST(PluginIsolation, AProgramAModuleStartsDuringAnInProcessScanDoesNotHoldStandardOutput)
{
    kelvane_test::TempDir dir;
    const std::string folder = kelvane_test::linkBundles(dir, {"tnpk-fault"});
    const std::string log = dir.file("plugin.log");
    std::vector<std::string> env = faultEnvironment("ModuleEntry", "spawn", log);
    env.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
    env.push_back("HOME=" + dir.file("home"));
    const PipedRun r = runPiped({"scan", "--in-process", "--folder", folder, "--catalog", dir.file("c.tsv")}, env);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.heldOpen);
    // The fault module's classes: the plain one and the one with a controller of its own.
    EXPECT_EQ(r.out.rfind("2 effect classes, 0 failures -> ", 0), 0u) << r.out;
    const std::vector<pid_t> children = loggedChildren(log);
    EXPECT_EQ(children.size(), 1u);
    std::vector<std::string> leading;
    EXPECT_TRUE(listedDescriptors(log, r.pipeName, leading));
    EXPECT_TRUE(leading.empty()) << leading.front();
    for (const pid_t child : children)
        kill(child, SIGKILL);
}
