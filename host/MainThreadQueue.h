#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnel::host {

// A job handed to the UI thread.
using MainJob = std::function<void()>;
// How a plug-in runs its UI-thread jobs; empty means "call the job right here".
using MainExecutor = std::function<void(const MainJob&)>;

// Lets any thread run a job on the UI thread (the thread that constructed the queue)
// and wait for it; the job's exception is handed back to the waiting thread.
class MainThreadQueue {
public:
    struct Task {
        MainJob job;
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
    };

    MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Runs the job on the UI thread and returns when it has run. Throws what the job
    // threw, or std::runtime_error "Application is closing". Callable from any thread.
    void run(const MainJob& job);
    // UI thread only: runs every task queued at the moment of the call.
    void pump();
    // UI thread, once, at application end: fails every pending task and refuses new ones.
    void shutdown();
    // Tasks waiting for the next pump (for diagnostics and tests).
    std::size_t pendingCount();

private:
    std::thread::id ownerThread;
    std::mutex mutex;
    std::deque<std::shared_ptr<Task>> tasks;
    bool closing = false;
};

// Runs the job through the executor (directly when the executor is empty) and rethrows
// on the calling thread whatever the job threw.
void runOnMainThread(const MainExecutor& executor, const MainJob& job);

// Runs the job; an exception of any type is stored in error instead of propagating.
void runCapturingException(const MainJob& job, std::exception_ptr& error);

} // namespace tarnel::host
