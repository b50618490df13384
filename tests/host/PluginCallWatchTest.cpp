// A watch of the calls into plug-ins on one thread sleeps while nothing runs there, wakes when a call
// begins, and names the call that outlasts its limit.

#include "host/PluginCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using tarnel::host::PluginCall;
using tarnel::host::PluginCallInfo;

tarnel::host::PluginEntry entry(const char* name)
{
    tarnel::host::PluginEntry e;
    e.modulePath = "/plugins/" + std::string(name) + ".vst3";
    e.name = name;
    return e;
}

// A watch of `thread` on its own thread, counting how often it looks at the running calls.
struct Watch {
    std::atomic<bool> stopping{false};
    std::atomic<int> looks{0};
    Clock::duration atMost = Clock::duration::max();
    std::future<std::optional<PluginCallInfo>> result;

    explicit Watch(std::thread::id thread, Clock::duration most = Clock::duration::max()) : atMost(most)
    {
        result = std::async(std::launch::async, [this, thread] {
            return tarnel::host::waitForOverduePluginCallOn(
                thread,
                [this] {
                    ++looks;
                    return atMost;
                },
                [this] { return stopping.load(); });
        });
    }
    std::optional<PluginCallInfo> stop()
    {
        stopping = true;
        tarnel::host::wakePluginCallWatches();
        return result.get();
    }
};

} // namespace

TEST(PluginCallWatch, AWatchWithNothingToWatchDoesNotWake)
{
    // A quarter of a second with no call on the watched thread, and calls on another thread: a watch
    // that polled every 100 ms would have looked three times more. It looks once when it starts, and
    // perhaps once more if the calls elsewhere began before it slept; the stop wakes it for no look.
    const auto& other = entry("Elsewhere");
    Watch watch(std::this_thread::get_id());
    std::thread worker([&other] {
        for (int i = 0; i < 50; ++i)
            PluginCall call(other, "process");
    });
    worker.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_FALSE(watch.stop());
    EXPECT_LE(watch.looks.load(), 2);
}

TEST(PluginCallWatch, ACallThatOutlastsItsLimitIsNamedAndOneWithinItIsNot)
{
    // Calls on the watched thread with a limit of 50 ms: one that returns at once is never reported;
    // one that is still running when its limit passes is, by name and call.
    const auto& quick = entry("Quick");
    const auto& stuck = entry("Stuck");
    Watch watch(std::this_thread::get_id(), std::chrono::milliseconds(50));
    {
        PluginCall call(quick, "setActive");
    }
    std::optional<PluginCallInfo> overdue;
    {
        PluginCall call(stuck, "initialize");
        overdue = watch.result.get();
    }
    ASSERT_TRUE(overdue);
    EXPECT_EQ(overdue->plugin, "Stuck");
    EXPECT_EQ(overdue->call, "initialize");
    EXPECT_GT(overdue->lasted, std::chrono::milliseconds(50));
}

TEST(PluginCallWatch, StoppingEndsAWatchWaitingForALongDeadline)
{
    // A call with the default limit of 30 s runs on the watched thread: the watch sleeps until its
    // deadline, but a stop wakes it at once, and nothing is reported.
    const auto& slow = entry("Slow");
    std::promise<void> begun, release;
    std::thread::id callThread;
    std::thread caller([&] {
        PluginCall call(slow, "getState");
        begun.set_value();
        release.get_future().wait();
    });
    callThread = caller.get_id();
    Watch watch(callThread);
    begun.get_future().wait();
    EXPECT_FALSE(watch.stop());
    release.set_value();
    caller.join();
}

TEST(PluginCallWatch, AWatchOfEveryThreadWakesOnceForARunOfShortCalls)
{
    // The command line watches every thread while a plug-in processes block after block: the first
    // call wakes the watch, which then sleeps until that call's deadline; the calls after it, whose
    // deadlines lie later, do not wake it. A watch woken by every call would look 50 times: the calls
    // come 2 ms apart, time enough for it to fall asleep between them.
    const auto& busy = entry("Busy");
    Watch watch{std::thread::id()};
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the watch is asleep
    std::thread worker([&busy] {
        for (int i = 0; i < 50; ++i) {
            {
                PluginCall call(busy, "process", std::chrono::seconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    worker.join();
    EXPECT_FALSE(watch.stop());
    EXPECT_LE(watch.looks.load(), 3);
}

TEST(PluginCallWatch, AWatchOfEveryThreadNamesACallOnAnyThreadThatOutlastsItsLimit)
{
    // A call on a thread the watch was not told of: a shorter limit than the one the watch sleeps for
    // wakes it, and the call is named when it outlasts that limit.
    const auto& slow = entry("Slow");
    const auto& stuck = entry("Stuck");
    Watch watch{std::thread::id()};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread longCall([&slow, released] {
        PluginCall call(slow, "getState"); // 30 s
        released.wait();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool named = false;
    std::thread stuckCall([&stuck, &named, &watch] {
        PluginCall call(stuck, "process", std::chrono::milliseconds(50));
        named = watch.result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    });
    stuckCall.join();
    const std::optional<PluginCallInfo> overdue = watch.stop();
    release.set_value();
    longCall.join();
    ASSERT_TRUE(named);
    ASSERT_TRUE(overdue);
    EXPECT_EQ(overdue->plugin, "Stuck");
    EXPECT_EQ(overdue->call, "process");
}
