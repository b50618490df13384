#include "frame/platform/HangUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child of its own (the signals' handling is the whole process's): ignores `ignored` first when it
// is not 0, catches the end requests, raises `signal` before any watch exists, then watches for a
// second. Exit 0: the watch was called and the child lived on; 1: it lived on but was not called;
// ended by the signal: not caught.
int childEnding(int signal, int ignored)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (ignored != 0)
            ::signal(ignored, SIG_IGN);
        frame::catchHangUps();
        ::raise(signal); // as while the session's plug-ins are opened, before the window's loop
        std::atomic<bool> called{false};
        {
            frame::HangUpWatch watch([&called] { called = true; });
            for (int i = 0; i < 100 && !called; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        _exit(called ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace

TEST(HangUp, AHangUpATerminateAndAnInterruptAreKeptForTheWatchAsAQuit)
{
    for (const int signal : {SIGHUP, SIGTERM, SIGINT})
        EXPECT_EQ(childEnding(signal, 0), 0) << signal;
}

TEST(HangUp, ASignalTheProgramWasStartedIgnoringStaysIgnored)
{
    // nohup, or a background job of a shell: the request never comes, and the program runs on.
    EXPECT_EQ(childEnding(SIGHUP, SIGHUP), 1);
    EXPECT_EQ(childEnding(SIGINT, SIGINT), 1);
}
