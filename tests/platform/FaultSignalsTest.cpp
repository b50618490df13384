/*
 * Checks that FaultSignalChain passes a fault signal from ours on to whatever handled it before:
 * an earlier handler, the system default, or a replacement after reassert. Each case runs in a
 * forked child with its own copies of chain and oursCalls, and the child's handlers each write one
 * letter to a pipe that the parent reads; the parent then checks the letters and how the child
 * ended.
 */
#include "platform/FaultSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace tarnel::platform;

namespace {

// What the handlers of a child wrote, in order, to this pipe.
int trail = -1;
FaultSignalChain chain;

// The handlers call this, so it does one plain write to the pipe and ignores the result.
void note(char c) { [[maybe_unused]] const ssize_t n = ::write(trail, &c, 1); }

volatile sig_atomic_t oursCalls = 0;

// Notes itself and hands on; called a second time (the signal came back to it instead of going on),
// it says so and ends the child.
extern "C" void ours(int signal)
{
    // If passing on sent the signal back to ours, it would land here a second time, and the 'x'
    // and exit 9 would fail the expectations.
    if (oursCalls > 0) {
        note('x');
        _exit(9);
    }
    oursCalls = 1;
    note('o');
    chain.passOn(signal);
}
extern "C" void earlier(int) { note('e'); _exit(7); }
extern "C" void later(int) { note('l'); _exit(8); }

struct Ending {
    std::string trail;
    int status = 0;
};

// Runs steps in a child that then raises the signal; what its handlers noted, and how it ended.
template <class Steps> Ending inChild(int signal, Steps steps)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        trail = fds[1];
        steps();
        ::raise(signal);
        _exit(0);
    }
    ::close(fds[1]);
    Ending ending;
    char c;
    // The parent has closed its own write end, so read returns 0 only once the child has exited
    // and closed its copy; without that close this loop would never end.
    while (::read(fds[0], &c, 1) == 1)
        ending.trail += c;
    ::close(fds[0]);
    ::waitpid(child, &ending.status, 0);
    return ending;
}

struct sigaction plain(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return action;
}

} // namespace

TEST(FaultSignals, TheSignalGoesOnToWhatHandledItBefore)
{
    for (const int signal : faultSignals) {
        const Ending ending = inChild(signal, [signal] {
            const struct sigaction before = plain(earlier);
            ::sigaction(signal, &before, nullptr);
            chain.install(ours);
        });
        EXPECT_EQ(ending.trail, "oe") << signal;
        EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 7) << signal;
    }
}

TEST(FaultSignals, TheSystemsDefaultEndsTheProcessByTheSignal)
{
    const Ending ending = inChild(SIGFPE, [] {
        ::signal(SIGFPE, SIG_DFL);
        chain.install(ours);
    });
    // Only 'o': the system default ends the child before anything else is written, so the status
    // carries SIGFPE instead of an exit code.
    EXPECT_EQ(ending.trail, "o");
    ASSERT_TRUE(WIFSIGNALED(ending.status));
    EXPECT_EQ(WTERMSIG(ending.status), SIGFPE);
}

TEST(FaultSignals, ReassertPutsOursBackInFrontOfAReplacementAndHandsOnToIt)
{
    const Ending ending = inChild(SIGSEGV, [] {
        const struct sigaction before = plain(earlier);
        ::sigaction(SIGSEGV, &before, nullptr);
        chain.install(ours);
        const struct sigaction replacement = plain(later);
        ::sigaction(SIGSEGV, &replacement, nullptr);
        chain.reassert(ours);
    });
    EXPECT_EQ(ending.trail, "ol");
    EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 8);
}

TEST(FaultSignals, APathIsGivenOnlyWhileOneIsSetAndFits)
{
    SignalSafePath path;
    EXPECT_EQ(path.get(), nullptr);
    path.set("/tmp/record");
    ASSERT_NE(path.get(), nullptr);
    EXPECT_STREQ(path.get(), "/tmp/record");
    EXPECT_TRUE(path.active());
    path.set(std::string(5000, 'x'));
    EXPECT_EQ(path.get(), nullptr);
    EXPECT_FALSE(path.active());
    path.set("");
    EXPECT_EQ(path.get(), nullptr);
}
