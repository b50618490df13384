/*
 * Tests LoopTasks, the table of timers and descriptor watches that a loop drives. The loop asks
 * waitUs how long it may sleep, then calls runDue with the current time in microseconds. Each
 * timer is added with a period in milliseconds and the time at which it is added.
 */
#include "frame/LoopTasks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <vector>

using namespace frame;

TEST(LoopTasks, OneShotTimerRunsOnceWhenDue)
{
    LoopTasks tasks;
    int runs = 0;
    tasks.addTimer(500, false, [&] { ++runs; }, 1000000);
    // Added at 1,000,000 us with a 500 ms period, the timer is due at 1,500,000, which is 500,000
    // us away. Once no timers are left, the wait is UINT64_MAX.
    EXPECT_EQ(tasks.waitUs(1000000), 500000u);
    tasks.runDue(1499999);
    EXPECT_EQ(runs, 0);
    tasks.runDue(1500000);
    // The one-shot timer was removed after its run, so a later due time runs nothing.
    tasks.runDue(2500000);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(tasks.timerCount(), 0u);
    EXPECT_EQ(tasks.waitUs(2500000), UINT64_MAX);
}

TEST(LoopTasks, RepeatingTimerKeepsItsPeriodAndSkipsMissedOnes)
{
    LoopTasks tasks;
    std::vector<uint64_t> at;
    uint64_t now = 0;
    tasks.addTimer(16, true, [&] { at.push_back(now); }, 0);
    for (now = 0; now <= 64000; now += 1000)
        tasks.runDue(now);
    EXPECT_EQ(at, (std::vector<uint64_t>{16000, 32000, 48000, 64000}));
    now = 200000; // the loop stalled: one run, then the period again
    tasks.runDue(now);
    tasks.runDue(now + 1000);
    EXPECT_EQ(at.size(), 5u);
    // After the stalled run at 200,000, the next run is due a full period later, at 216,000, and
    // the missed slots are not run.
    EXPECT_EQ(tasks.waitUs(now), 16000u);
}

TEST(LoopTasks, HandlersMayRemoveTasksIncludingThemselves)
{
    LoopTasks tasks;
    int a = 0, b = 0;
    int idB = 0;
    // Timer A is added first and runs first, so its removal of B takes effect within the same
    // pass.
    int idA = tasks.addTimer(10, true, [&] {
        ++a;
        tasks.removeTimer(idB);
    }, 0);
    idB = tasks.addTimer(10, true, [&] { ++b; }, 0);
    tasks.runDue(10000);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0) << "removed before its turn in the same pass";
    tasks.removeTimer(idA);
    tasks.runDue(20000);
    EXPECT_EQ(a, 1);
}

TEST(LoopTasks, WatchedDescriptorRunsItsHandlerWhileReadable)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    LoopTasks tasks;
    int calls = 0;
    int id = tasks.addFdWatch(fds[0], [&] {
        ++calls;
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
    });
    EXPECT_TRUE(tasks.hasFdWatches());
    // runDue checks the watched descriptor without waiting on it: nothing has been written yet, so
    // there is no call.
    tasks.runDue(0);
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    tasks.runDue(0);
    tasks.runDue(0); // drained by the handler: not called again
    EXPECT_EQ(calls, 1);
    tasks.removeFdWatch(id);
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    tasks.runDue(0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(tasks.hasFdWatches());
    close(fds[0]);
    close(fds[1]);
}
