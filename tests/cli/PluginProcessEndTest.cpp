// How measure and params end against a plug-in that keeps its process from ending, stops it, is slow
// or starts processes of its own, and against the command being ended: the plug-in process and
// everything the plug-in started end with the command, the report is kept when it was written, and
// what happened is said, naming the plug-in.

#include "tests/cli/FaultPluginRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kelvane_test::bundle;
using kelvane_test::faultEnvironment;

using Clock = std::chrono::steady_clock;

// Longest any wait below lasts before the test gives up on what it waits for (a failure, never a
// measure of speed).
constexpr auto patience = std::chrono::seconds(60);

// The command started and followed as it runs: its standard output and standard error read as they
// come, standard error from a pipe or from a terminal of the test's own.
class RunningCli {
public:
    // extraFds: (descriptor of this process, the command's number) it gets besides its standard streams.
    RunningCli(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
               const std::vector<std::pair<int, int>>& extraFds = {}, bool terminal = false)
    {
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        if (terminal) {
            err[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (err[0] < 0 || grantpt(err[0]) != 0 || unlockpt(err[0]) != 0)
                return;
            err[1] = open(ptsname(err[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
        } else if (pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        for (const auto& [fd, number] : extraFds)
            posix_spawn_file_actions_adddup2(&actions, fd, number);
        kelvane_test::CliSpawnVectors vectors(args, extraEnv);
        // The command starts with the signals it is sent here at their default, as from a shell's
        // foreground (a test run in the background would otherwise hand it SIGINT ignored).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            sigaddset(&defaults, signal);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (posix_spawn(&pid_, vectors.program(), &actions, &attributes, vectors.argv(), vectors.envp()) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        outFd_ = out[0];
        errFd_ = err[0];
    }
    ~RunningCli()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {outFd_, errFd_})
            if (fd >= 0)
                close(fd);
    }
    RunningCli(const RunningCli&) = delete;
    RunningCli& operator=(const RunningCli&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

    // Reads until standard error holds `text`; false when it does not come.
    bool waitForError(const std::string& text)
    {
        const auto end = Clock::now() + patience;
        while (err_.find(text) == std::string::npos) {
            if (Clock::now() >= end || !readSome(200))
                return err_.find(text) != std::string::npos;
        }
        return true;
    }

    // Reads everything until the command has ended and closed both streams; its exit code, or -signal.
    int finish()
    {
        const auto end = Clock::now() + patience;
        while ((outFd_ >= 0 || errFd_ >= 0) && Clock::now() < end)
            readSome(200);
        if (outFd_ >= 0 || errFd_ >= 0)
            kill(pid_, SIGKILL); // it did not end: the test fails, and does not wait for it forever
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    // False once both streams are closed.
    bool readSome(int milliseconds)
    {
        pollfd polled[2];
        nfds_t count = 0;
        for (const int fd : {outFd_, errFd_})
            if (fd >= 0)
                polled[count++] = {fd, POLLIN, 0};
        if (count == 0)
            return false;
        if (poll(polled, count, milliseconds) <= 0)
            return true;
        for (nfds_t i = 0; i < count; ++i) {
            if (polled[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(polled[i].fd, buffer, sizeof buffer);
            int& fd = polled[i].fd == outFd_ ? outFd_ : errFd_;
            if (n > 0)
                (polled[i].fd == outFd_ ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) {
                close(fd); // a terminal whose other side has closed reads EIO
                fd = -1;
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
};

// Whether a process has ended (gone, or a zombie nobody has reaped yet).
bool processEnded(pid_t pid)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return true;
    char text[512] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const std::string stat(text, n);
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The numbers logged on lines that begin with `word` (each line's first number, or its `index`-th).
std::vector<pid_t> loggedNumbers(const std::string& log, const std::string& word, int index = 0)
{
    std::vector<pid_t> numbers;
    std::istringstream in(kelvane_test::readFile(log));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(word, 0) != 0)
            continue;
        std::istringstream fields(line.substr(word.size()));
        long value = 0;
        std::string skip;
        for (int i = 0; i < index; ++i)
            fields >> value >> skip;
        if (fields >> value)
            numbers.push_back(static_cast<pid_t>(value));
    }
    return numbers;
}

// Waits until the log holds a line that begins with `word`.
bool waitForLog(const std::string& log, const std::string& word)
{
    const auto end = Clock::now() + patience;
    while (loggedNumbers(log, word).empty()) {
        if (Clock::now() >= end)
            return false;
        usleep(20000);
    }
    return true;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> frequencyOf(const std::string& module)
{
    return {"measure", bundle(module), "--page", "frequency"};
}

std::vector<std::string> withSlowBlocks(std::vector<std::string> env, int milliseconds)
{
    env.push_back(std::string(TNPK_FAULT_SLOW_MS_ENV) + "=" + std::to_string(milliseconds));
    return env;
}

} // namespace

// A plug-in whose exit handler waits for a thread that never ends (as a static object joining its
// worker does) holds up the end of the plug-in process after the report is out: the command gives it
// the 5 s teardown gets, keeps the report, names the plug-in, fails, and leaves no process behind.
TEST(PluginProcessEnd, AnEndThatNeverComesIsGivenFiveSecondsAndTheReportIsKept)
{
    kelvane_test::TempDir dir;
    const std::string log = dir.file("plugin.log");
    RunningCli run(frequencyOf("tnpk-fault"), faultEnvironment("initialize", "exit-hang", log));
    ASSERT_TRUE(run.started());
    const int code = run.finish();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(run.out() == kelvane_test::cleanFaultReport()) << run.out().size();
    const std::string last = "Error: TNPK Fault did not let the plugin process end within 5 s; the report was written\n";
    EXPECT_TRUE(endsWith(run.err(), last)) << run.err();
    const std::vector<pid_t> helpers = loggedNumbers(log, "exit handler in ");
    ASSERT_EQ(helpers.size(), 1u);
    EXPECT_TRUE(processEnded(helpers.front()));
}

// A plug-in that stops its own process: the command does not wait for it forever; it says which
// plug-in stopped it in which call, and ends it.
TEST(PluginProcessEnd, APluginThatStopsItsProcessIsNamedAndEnded)
{
    struct Case {
        std::vector<std::string> args;
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {frequencyOf("tnpk-fault"), "process",
         "Error: TNPK Fault stopped the plugin process during process (SIGSTOP); measurement abandoned\n"},
        {{"params", bundle("tnpk-fault")}, "initialize",
         "Error: TNPK Fault stopped the plugin process during initialize (SIGSTOP); measurement abandoned\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        kelvane_test::TempDir dir;
        const std::string log = dir.file("plugin.log");
        RunningCli run(c.args, faultEnvironment(c.call, "stop", log));
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.finish(), 1);
        EXPECT_EQ(run.err(), c.message);
        EXPECT_EQ(run.out(), "");
        const std::vector<pid_t> stopped = loggedNumbers(log, "stopping ");
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_TRUE(processEnded(stopped.front()));
    }
}

// The command ended by a signal while a slow plug-in processes: the plug-in process and a process the
// plug-in started in a session of its own end with it and are reaped, nothing reaches standard output,
// the command says so and ends by the same signal, as a shell expects of it.
TEST(PluginProcessEnd, EndingTheCommandEndsWhatThePluginStarted)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        kelvane_test::TempDir dir;
        const std::string log = dir.file("plugin.log");
        RunningCli run(frequencyOf("tnpk-fault"), withSlowBlocks(faultEnvironment("initialize", "daemon", log), 100));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(waitForLog(log, "process n="));
        const std::vector<pid_t> daemons = loggedNumbers(log, "daemon ");
        const std::vector<pid_t> helpers = loggedNumbers(log, "daemon ", 1);
        ASSERT_EQ(daemons.size(), 1u);
        ASSERT_EQ(helpers.size(), 1u);
        kill(run.pid(), signal);
        EXPECT_EQ(run.finish(), -signal);
        EXPECT_EQ(run.out(), "");
        const std::string name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        const std::string last = "Error: interrupted (" + name + "); measurement abandoned\n";
        EXPECT_TRUE(endsWith(run.err(), last)) << run.err();
        EXPECT_TRUE(processEnded(helpers.front()));
        EXPECT_TRUE(processEnded(daemons.front())) << "the daemon outlived the command";
        kill(daemons.front(), SIGKILL);
    }
}

// The plug-in process gets none of the descriptors the command was started with but its standard
// streams: a plug-in writing to every descriptor it has neither writes into a file the shell had open
// (descriptor 10) nor dies writing into a pipe nobody reads (descriptor 251), and the report is whole.
TEST(PluginProcessEnd, ThePluginProcessGetsNoneOfTheCommandsOtherDescriptors)
{
    kelvane_test::TempDir dir;
    const std::string file = dir.file("shell-file");
    const int open10 = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int dead[2];
    ASSERT_GE(open10, 0);
    ASSERT_EQ(pipe2(dead, O_CLOEXEC), 0);
    close(dead[0]);
    for (const auto& [args, expected] :
         {std::pair{frequencyOf("tnpk-fault"), kelvane_test::cleanFaultReport()},
          std::pair{std::vector<std::string>{"params", bundle("tnpk-fault")}, std::string()}}) {
        SCOPED_TRACE(args.front());
        RunningCli run(args, faultEnvironment("initialize", "inject-all"), {{open10, 10}, {dead[1], 251}});
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.finish(), 0) << run.err();
        EXPECT_TRUE(run.out() == expected) << run.out().size();
        EXPECT_EQ(run.err().find("signal 13"), std::string::npos) << run.err();
    }
    close(open10);
    close(dead[1]);
    EXPECT_EQ(kelvane_test::readFile(file), "");
}

// A slow plug-in is said early, with how slow it is and the least the page takes: the blocks a
// well-behaved run of the same device plays (counted in its log), at the pace the plug-in shows. On
// a terminal a progress line follows, kept up to date in place; elsewhere the one line is all. Either
// way, Ctrl+C (SIGINT) ends the command in order.
TEST(PluginProcessEnd, ASlowPluginIsSaidEarlyWithHowLongThePageTakes)
{
    kelvane_test::TempDir dir;
    const std::string countLog = dir.file("count.log");
    const kelvane_test::ProcessResult counted = kelvane_test::runProcess(
        kelvane_test::binPath("pluginkelvane-cli"), frequencyOf("tnpk-fault"), {}, faultEnvironment("none", "crash", countLog));
    ASSERT_EQ(counted.exitCode, 0) << counted.err;
    std::size_t blocks = 0;
    std::istringstream in(kelvane_test::readFile(countLog));
    for (std::string line; std::getline(in, line);)
        blocks += line.rfind("process n=", 0) == 0 ? 1u : 0u;
    ASSERT_GT(blocks, 100u);

    const int blockMilliseconds = 300;
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        RunningCli run(frequencyOf("tnpk-fault"), withSlowBlocks(faultEnvironment("none", "crash"), blockMilliseconds),
                       {}, terminal);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waitForError(" in all."));
        const std::regex said("TNPK Fault takes ([0-9]+) ms per block of 256 samples \\(([0-9]+) times slower than "
                              "real time\\): the Frequency page needs at least ([0-9]+) blocks, about ([0-9]+) (s|min) "
                              "in all\\.");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(run.err(), found, said)) << run.err();
        EXPECT_EQ(found.position(0), 0);
        const int perBlock = std::stoi(found[1]);
        EXPECT_GE(perBlock, blockMilliseconds);
        // One block lasts 256 / 48000 s.
        EXPECT_NEAR(std::stod(found[2]), perBlock / (256.0 / 48.0), 1.0);
        EXPECT_EQ(std::stoul(found[3]), blocks);
        const double seconds = perBlock * 1e-3 * static_cast<double>(blocks);
        const double total = std::stod(found[4]) * (found[5] == "min" ? 60.0 : 1.0);
        EXPECT_NEAR(total, seconds, found[5] == "min" ? 30.0 : 0.5);
        if (terminal) {
            EXPECT_TRUE(run.waitForError("Ctrl+C stops it.")) << run.err();
            EXPECT_TRUE(run.waitForError("\rFrequency page: block ")) << run.err();
        }
        kill(run.pid(), SIGINT);
        EXPECT_EQ(run.finish(), -SIGINT);
        EXPECT_EQ(run.out(), "");
        EXPECT_NE(run.err().find("Error: interrupted (SIGINT); measurement abandoned"), std::string::npos) << run.err();
        if (!terminal) {
            // One line said early, then the end.
            EXPECT_EQ(std::count(run.err().begin(), run.err().end(), '\n'), 2) << run.err();
            EXPECT_EQ(run.err().find('\r'), std::string::npos);
        }
    }
}
