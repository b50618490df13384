/*
 * Checks MainThreadQueue from both sides. On the thread that built the queue, run calls the job at
 * once. From another thread, run blocks until the owner pumps, and the job's exception is thrown
 * back to that caller. The tests order threads by busy-waiting on pendingCount or a flag rather
 * than by sleeping, so each step starts only once the job it needs is queued. The last tests cover
 * runOnMainThread and runCapturingException on their own.
 */
#include "host/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using tarnel::host::MainThreadQueue;

namespace {

// Pumps until the predicate holds (the other thread must make progress on its own).
template <typename Pred>
void pumpUntil(MainThreadQueue& queue, Pred done)
{
    // Keeps pumping because the worker queues each run only after its previous one returned, so a
    // single pump is not enough.
    while (!done()) {
        queue.pump();
        std::this_thread::yield();
    }
}

void waitForPending(MainThreadQueue& queue, std::size_t n)
{
    // Spins until n jobs are waiting; this is how a test knows a worker is blocked inside run
    // before it pumps.
    while (queue.pendingCount() < n)
        std::this_thread::yield();
}

} // namespace

TEST(MainThreadQueue, RunOnOwnerThreadCallsDirectlyAndPropagates)
{
    MainThreadQueue queue;
    int calls = 0;
    queue.run([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(queue.run([] { throw std::out_of_range("direct"); }), std::out_of_range);
    EXPECT_EQ(queue.pendingCount(), 0u);
    // An empty job called directly throws bad_function_call, as std::function does.
    EXPECT_THROW(queue.run(tarnel::host::MainJob()), std::bad_function_call);
}

TEST(MainThreadQueue, WorkerJobRunsOnOwnerThreadAndGetsItsException)
{
    MainThreadQueue queue;
    const auto owner = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> finished{false};
    std::string caught;
    std::thread worker([&] {
        queue.run([&] { ranOn = std::this_thread::get_id(); });
        try {
            queue.run([] { throw std::runtime_error("from the job"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        finished = true;
    });
    pumpUntil(queue, [&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(ranOn, owner);
    EXPECT_EQ(caught, "from the job");
}

TEST(MainThreadQueue, JobsPostedBeforeOnePumpRunInPostingOrder)
{
    MainThreadQueue queue;
    std::vector<int> order;
    std::thread first([&] { queue.run([&] { order.push_back(1); }); });
    // Waiting for the first job before starting the second fixes the posting order; otherwise the
    // two threads would race.
    waitForPending(queue, 1);
    std::thread second([&] { queue.run([&] { order.push_back(2); }); });
    waitForPending(queue, 2);
    queue.pump();
    first.join();
    second.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(MainThreadQueue, JobPostedDuringPumpWaitsForTheNextPump)
{
    MainThreadQueue queue;
    std::atomic<bool> lateRan{false};
    std::thread late;
    std::thread early([&] {
        queue.run([&] {
            // This job runs inside the pump on the test thread and does not return until the late
            // job is queued, so that job arrives while the pump is still running.
            late = std::thread([&] { queue.run([&] { lateRan = true; }); });
            waitForPending(queue, 1);
        });
    });
    waitForPending(queue, 1);
    queue.pump();
    early.join();
    EXPECT_FALSE(lateRan);
    // The pump ran only what was pending when it began, so the late job is left for the next pump.
    EXPECT_EQ(queue.pendingCount(), 1u);
    queue.pump();
    late.join();
    EXPECT_TRUE(lateRan);
}

TEST(MainThreadQueue, ShutdownReleasesWaitersAndRefusesNewJobs)
{
    MainThreadQueue queue;
    bool ran = false;
    std::string first, second;
    std::thread worker([&] {
        try {
            queue.run([&] { ran = true; });
        } catch (const std::runtime_error& e) {
            first = e.what();
        }
        try {
            queue.run([&] { ran = true; });
        } catch (const std::runtime_error& e) {
            second = e.what();
        }
    });
    waitForPending(queue, 1);
    // Shutdown happens while the worker is blocked: that run throws instead of running the job,
    // and the worker's second run is refused at once.
    queue.shutdown();
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(first, "Application is closing");
    EXPECT_EQ(second, "Application is closing");
    // The UI thread itself still runs its jobs directly.
    int direct = 0;
    queue.run([&] { ++direct; });
    EXPECT_EQ(direct, 1);
    queue.pump();
}

TEST(MainThreadQueue, PumpOfEmptyQueueDoesNothing)
{
    MainThreadQueue queue;
    queue.pump();
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(MainThreadQueue, NestedRunFromAJobRunsDirectly)
{
    MainThreadQueue queue;
    int inner = 0;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        // The inner run happens on the owner thread inside a pump, so it must run directly;
        // waiting there for a pump could never end.
        queue.run([&] { queue.run([&] { ++inner; }); });
        finished = true;
    });
    pumpUntil(queue, [&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(inner, 1);
}

TEST(RunOnMainThread, EmptyExecutorCallsOnTheCallingThread)
{
    std::thread::id ranOn;
    tarnel::host::runOnMainThread({}, [&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_THROW(tarnel::host::runOnMainThread({}, [] { throw std::logic_error("x"); }), std::logic_error);
}

TEST(RunOnMainThread, JobExceptionIsRethrownAndExecutorExceptionPropagates)
{
    int executorCalls = 0;
    tarnel::host::MainExecutor executor = [&](const tarnel::host::MainJob& job) {
        ++executorCalls;
        job(); // the wrapper never throws
    };
    try {
        tarnel::host::runOnMainThread(executor, [] { throw std::invalid_argument("job failed"); });
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "job failed");
    }
    EXPECT_EQ(executorCalls, 1);

    tarnel::host::MainExecutor closed = [](const tarnel::host::MainJob&) {
        throw std::runtime_error("Application is closing");
    };
    bool ran = false;
    // When the executor throws before calling the job, runOnMainThread throws the same error and
    // the job never runs.
    EXPECT_THROW(tarnel::host::runOnMainThread(closed, [&] { ran = true; }), std::runtime_error);
    EXPECT_FALSE(ran);
}

TEST(RunCapturingException, StoresExceptionsOfAnyType)
{
    std::exception_ptr error;
    // A thrown int, which is not a std::exception, is still captured.
    tarnel::host::runCapturingException([] { throw 7; }, error);
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (int value) {
        EXPECT_EQ(value, 7);
    }
    std::exception_ptr none;
    tarnel::host::runCapturingException([] {}, none);
    EXPECT_FALSE(none);
}
