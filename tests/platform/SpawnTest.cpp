/*
 * Tests spawnChild, which starts a program and returns its pid and pipe ends, and runToEnd, which
 * also feeds input, collects output and errors, waits within an optional time limit and reports an
 * exit code. That code is the program's own, or a negated signal number when a signal ended it, as
 * exitCodeOfStatus makes of a wait status. SpawnOptions choose the file and argv, PATH search,
 * environment changes, which streams are piped or joined, extra outputs, a process group,
 * non-blocking ends and signal resets. After spawnChild the caller reads and closes the
 * descriptors it got and reaps the pid itself.
 */
#include "platform/Spawn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnel::platform;

namespace {

SpawnOptions shell(const std::string& script)
{
    SpawnOptions options;
    options.argv = {"/bin/sh", "-c", script};
    return options;
}

// Reads a descriptor to its end.
std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // An interrupted read is tried again; end of file or any other error returns what was read
        // so far.
        if (n < 0 && errno == EINTR)
            continue;
        return text;
    }
}

int reap(pid_t pid)
{
    int status = 0;
    // waitpid is retried on EINTR; if it fails any other way, status stays 0 and the result is 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return exitCodeOfStatus(status);
}

} // namespace

TEST(Spawn, ExitCodesAndSignalsAreReported)
{
    struct Case {
        const char* script;
        int exitCode;
    };
    // kill $$ ends the shell by that signal, so it shows as the negated number: SIGKILL, 9,
    // becomes -9.
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -KILL $$", -SIGKILL},
        {"kill -TERM $$", -SIGTERM},
    };
    for (const Case& c : cases) {
        const RunResult run = runToEnd(shell(c.script));
        EXPECT_EQ(run.failure, SpawnFailure::None) << c.script;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.script;
        EXPECT_FALSE(run.timedOut) << c.script;
    }
}

TEST(Spawn, OutputAndErrorsAreCapturedApartOrJoined)
{
    const RunResult apart = runToEnd(shell("printf out1; printf err1 >&2; printf out2"));
    EXPECT_EQ(apart.out, "out1out2");
    EXPECT_EQ(apart.err, "err1");

    SpawnOptions joined = shell("printf a; printf b >&2; printf c");
    // Errors go into the output pipe, so err stays empty and the three writes appear in the order
    // they were made.
    joined.errors = ChildStream::SameAsOutput;
    const RunResult together = runToEnd(joined);
    EXPECT_EQ(together.out, "abc");
    EXPECT_EQ(together.err, "");

    // More than a pipe holds, on both streams at once: neither side may block the other.
    const RunResult large = runToEnd(shell("head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2"));
    EXPECT_EQ(large.out.size(), 300000u);
    EXPECT_EQ(large.err.size(), 200000u);
}

TEST(Spawn, InputReachesTheChild)
{
    // Input larger than a pipe holds while cat echoes it back: if all input were written before
    // any output was read, cat would block on a full output pipe and the run would never end.
    std::string input(200000, 'x');
    input += "end";
    SpawnOptions options;
    options.argv = {"/bin/cat"};
    const RunResult run = runToEnd(options, input);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, input);
}

TEST(Spawn, EnvironmentChangesAddReplaceAndRemove)
{
    setenv("KELVANE_SPAWN_KEEP", "kept", 1);
    setenv("KELVANE_SPAWN_REPLACE", "old", 1);
    setenv("KELVANE_SPAWN_REMOVE", "there", 1);
    setenv("KELVANE_SPAWN_BARE", "there", 1);
    SpawnOptions options = shell("printf '%s|%s|%s|%s|%s' \"$KELVANE_SPAWN_KEEP\" \"$KELVANE_SPAWN_REPLACE\" "
                                 "\"${KELVANE_SPAWN_REMOVE-unset}\" \"${KELVANE_SPAWN_BARE-unset}\" "
                                 "\"$KELVANE_SPAWN_NEW\"");
    // Judging by the expected output, "NAME=value" adds or replaces, and both "NAME=" and a bare
    // "NAME" remove the entry. Only the first '=' separates name from value, so the new entry's
    // value is "a=b".
    options.environment = {"KELVANE_SPAWN_REPLACE=new", "KELVANE_SPAWN_REMOVE=", "KELVANE_SPAWN_BARE",
                           "KELVANE_SPAWN_NEW=a=b"};
    // ${NAME-unset} prints "unset" only for an unset variable, not an empty one, so removal is
    // told apart from an empty value.
    EXPECT_EQ(runToEnd(options).out, "kept|new|unset|unset|a=b");

    // The entry appears once, even when this process has it already.
    SpawnOptions count = shell("env | grep -c '^KELVANE_SPAWN_REPLACE='");
    count.environment = {"KELVANE_SPAWN_REPLACE=new"};
    EXPECT_EQ(runToEnd(count).out, "1\n");

    // Without changes the child gets this process's environment as it is.
    EXPECT_EQ(runToEnd(shell("printf %s \"$KELVANE_SPAWN_REMOVE\"")).out, "there");
    // setenv changed this test process, so the names are removed again for the tests that follow.
    for (const char* name : {"KELVANE_SPAWN_KEEP", "KELVANE_SPAWN_REPLACE", "KELVANE_SPAWN_REMOVE", "KELVANE_SPAWN_BARE"})
        unsetenv(name);
}

TEST(Spawn, ATimeoutKillsTheChildAndItsGroup)
{
    char folder[] = "/tmp/kelvane-spawn-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string marker = std::string(folder) + "/grandchild";
    // The grandchild writes its id and waits; it holds no pipe, so only the group kill ends it.
    SpawnOptions options = shell("sleep 30 </dev/null >/dev/null 2>&1 & echo $! > " + marker + "; printf started; sleep 30");
    // The background sleep shares the shell's new group, so a kill of the whole group reaches it.
    options.ownProcessGroup = true;
    const auto start = std::chrono::steady_clock::now();
    // The third argument is the time limit; 0.5 cuts the 30-second sleep short, and output read
    // before the kill is still returned.
    const RunResult run = runToEnd(options, {}, 0.5);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.exitCode, -SIGKILL);
    EXPECT_EQ(run.out, "started");
    EXPECT_LT(seconds, 10.0);

    const int fd = open(marker.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const pid_t grandchild = static_cast<pid_t>(std::atoi(readAll(fd).c_str()));
    close(fd);
    ASSERT_GT(grandchild, 0);
    // Killed with the group: gone (or a zombie on its way to init) within a moment.
    bool gone = false;
    // Polls up to 200 times, 10 ms apart, for about two seconds in all.
    for (int i = 0; i < 200 && !gone; ++i) {
        char state = 0;
        const int statFd = open(("/proc/" + std::to_string(grandchild) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (statFd < 0) {
            gone = true;
            break;
        }
        const std::string stat = readAll(statFd);
        close(statFd);
        // The command name in parentheses may itself hold spaces or ')', so the last ')' is found
        // and the state is two characters after it: in "123 (sleep) S 1", ')' is at 10 and 'S' at
        // 12.
        const std::size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size())
            state = stat[close + 2];
        gone = state == 'Z' || state == 'X';
        if (!gone)
            usleep(10000);
    }
    EXPECT_TRUE(gone);
    unlink(marker.c_str());
    rmdir(folder);

    // Within its time the run ends as usual.
    const RunResult quick = runToEnd(shell("printf done"), {}, 30);
    EXPECT_FALSE(quick.timedOut);
    EXPECT_EQ(quick.out, "done");
    EXPECT_EQ(quick.exitCode, 0);
}

TEST(Spawn, AChildThatExitsAtOnceLeavesEmptyStreams)
{
    SpawnOptions options;
    options.argv = {"/bin/true"};
    // Input offered to a child that never reads it: the run still ends.
    const RunResult run = runToEnd(options, std::string(1 << 20, 'y'));
    EXPECT_EQ(run.failure, SpawnFailure::None);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    // A child that closes its input unread while it runs on: the rest of the input is dropped, and
    // this process lives on.
    const RunResult closing = runToEnd(shell("exec 0<&-; sleep 0.3; printf after"), std::string(1 << 20, 'z'));
    EXPECT_EQ(closing.exitCode, 0);
    EXPECT_EQ(closing.out, "after");

    // Reuses the /bin/true options with only output piped; the test then reads, closes and reaps
    // on its own.
    options.output = ChildStream::Pipe;
    const SpawnedChild child = spawnChild(options);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(readAll(child.outputFd), "");
    close(child.outputFd);
    EXPECT_EQ(reap(child.pid), 0);
}

TEST(Spawn, AMissingProgramIsAStartFailure)
{
    SpawnOptions missing;
    missing.argv = {"/nonexistent/kelvane-no-such-program"};
    const SpawnedChild child = spawnChild(missing);
    EXPECT_FALSE(child.started());
    EXPECT_EQ(child.failure, SpawnFailure::Start);
    EXPECT_EQ(child.error, ENOENT);
    EXPECT_EQ(child.outputFd, -1);

    SpawnOptions empty;
    // An empty argv fails the start the same way a missing file does, with ENOENT.
    EXPECT_EQ(spawnChild(empty).failure, SpawnFailure::Start);
    EXPECT_EQ(spawnChild(empty).error, ENOENT);

    // A bare name is a path unless PATH is searched.
    SpawnOptions bare;
    // Without searchPath, "true" is taken as a path from the current folder and fails.
    bare.argv = {"true"};
    EXPECT_EQ(runToEnd(bare).failure, SpawnFailure::Start);
    bare.searchPath = true;
    const RunResult found = runToEnd(bare);
    EXPECT_EQ(found.failure, SpawnFailure::None);
    EXPECT_EQ(found.exitCode, 0);
}

TEST(Spawn, ExtraOutputsGroupsAndStreamsReachTheChild)
{
    // Field 5 of /proc/$$/stat is the process group; with ownProcessGroup it equals the child's
    // pid. read fails on /dev/null, so "no-input" is printed.
    SpawnOptions options = shell("printf result >&3; printf out; cut -d' ' -f5 /proc/$$/stat >&3; "
                                 "read line || printf no-input");
    options.output = ChildStream::Pipe;
    // The child's descriptor 3 is a pipe whose read end comes back in extraFds.
    options.extraOutputs = {3};
    options.ownProcessGroup = true;
    const SpawnedChild child = spawnChild(options);
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.extraFds.size(), 1u);
    EXPECT_EQ(child.inputFd, -1);
    EXPECT_EQ(child.errorsFd, -1);
    for (const int fd : {child.outputFd, child.extraFds[0]}) {
        // Each returned end is close-on-exec, so programs started later do not inherit it.
        EXPECT_GE(fd, 10);
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    // Reading descriptor 3 to its end waits for the child to exit; its small standard output waits
    // in its own pipe meanwhile.
    const std::string result = readAll(child.extraFds[0]);
    EXPECT_EQ(readAll(child.outputFd), "outno-input"); // standard input is /dev/null
    close(child.outputFd);
    close(child.extraFds[0]);
    EXPECT_EQ(result, "result" + std::to_string(child.pid) + "\n");
    EXPECT_EQ(reap(child.pid), 0);
}

TEST(Spawn, NonBlockingReadingEndsNeverWait)
{
    SpawnOptions options = shell("sleep 2; printf late");
    options.output = ChildStream::Pipe;
    // The child prints nothing for two seconds, so a non-blocking end fails the read with EAGAIN
    // instead of waiting.
    options.nonBlocking = true;
    const SpawnedChild child = spawnChild(options);
    ASSERT_TRUE(child.started());
    char c = 0;
    errno = 0;
    EXPECT_EQ(read(child.outputFd, &c, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    kill(child.pid, SIGKILL);
    close(child.outputFd);
    EXPECT_EQ(reap(child.pid), -SIGKILL);
}

TEST(Spawn, DefaultSignalsAndMaskAreReset)
{
    // An ignored SIGTERM in this process stays ignored in a child unless it is reset.
    struct sigaction ignore{};
    // An ignored disposition and a blocked mask both survive exec, so without a reset the child
    // keeps them.
    ignore.sa_handler = SIG_IGN;
    struct sigaction before{};
    ASSERT_EQ(sigaction(SIGTERM, &ignore, &before), 0);
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old), 0);

    // SIGTERM stays ignored here, so the shell goes on to exit 7; with defaultSignals the same
    // script is ended by SIGTERM.
    const RunResult inherited = runToEnd(shell("kill -TERM $$; exit 7"));
    SpawnOptions reset = shell("kill -TERM $$; exit 7");
    reset.defaultSignals = {SIGTERM};
    const RunResult defaulted = runToEnd(reset);
    SpawnOptions masked;
    masked.argv = {"/bin/grep", "^SigBlk", "/proc/self/status"};
    const RunResult blockedMask = runToEnd(masked);
    // SigBlk in /proc/self/status lists the blocked signals; SIGINT, blocked above, makes it
    // nonzero unless the mask is emptied.
    masked.emptySignalMask = true;
    const RunResult emptyMask = runToEnd(masked);

    // Disposition and mask are restored before the checks, so later tests run with this process as
    // it was.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGTERM, &before, nullptr);
    EXPECT_EQ(inherited.exitCode, 7);
    EXPECT_EQ(defaulted.exitCode, -SIGTERM);
    EXPECT_NE(blockedMask.out, "SigBlk:\t0000000000000000\n");
    EXPECT_EQ(emptyMask.out, "SigBlk:\t0000000000000000\n");
}

// The file started can differ from argv[0]: the child runs the file and is told argv[0] as its name.
// The file is a path, never looked up in PATH, and a missing one fails the start even where argv[0]
// names a program that exists.
TEST(Spawn, AFileApartFromArgvZeroIsStartedUnderThatName)
{
    struct Case {
        const char* file;
        const char* name;
        bool searchPath;
        SpawnFailure failure;
        const char* out;
    };
    // The third case searches PATH yet still runs /bin/sh as given; the last shows that the file
    // itself is never looked up, even with searchPath set.
    const Case cases[] = {
        {"/bin/sh", "named-otherwise", false, SpawnFailure::None, "named-otherwise\n"},
        {"/bin/sh", "/bin/true", false, SpawnFailure::None, "/bin/true\n"},
        {"/bin/sh", "true", true, SpawnFailure::None, "true\n"},
        {"/nonexistent/kelvane-no-such-program", "/bin/sh", false, SpawnFailure::Start, ""},
        {"sh", "/bin/sh", true, SpawnFailure::Start, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + c.name);
        SpawnOptions options;
        options.file = c.file;
        options.argv = {c.name, "-c", "echo \"$0\""};
        options.searchPath = c.searchPath;
        options.output = ChildStream::Pipe;
        const RunResult run = runToEnd(options, {}, 30);
        EXPECT_EQ(run.failure, c.failure);
        if (c.failure == SpawnFailure::None) {
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out, c.out);
        } else {
            EXPECT_EQ(run.error, ENOENT);
        }
    }
}

// This program's running image started under the name of another: it is this test program that runs.
TEST(Spawn, TheRunningImageStartsThisProgram)
{
    SpawnOptions options;
    options.file = "/proc/self/exe";
    // "/bin/sh" is only the name the child is told; the gtest flags make the test program list
    // just this test, so its name must appear in the output.
    options.argv = {"/bin/sh", "--gtest_list_tests", "--gtest_filter=Spawn.TheRunningImage*"};
    options.output = ChildStream::Pipe;
    const RunResult run = runToEnd(options, {}, 60);
    EXPECT_EQ(run.failure, SpawnFailure::None);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("TheRunningImageStartsThisProgram"), std::string::npos) << run.out;
}
