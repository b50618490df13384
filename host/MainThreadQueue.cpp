/*
 * Hands jobs from any thread to the thread that built the queue. run queues a shared Task and
 * blocks on its condition variable until pump, on the owner thread, runs the job and finish marks
 * it done with any exception. shutdown fails whatever is still queued and makes later run calls
 * throw.
 */
#include "host/MainThreadQueue.h"

#include <stdexcept>

namespace tarnel::host {

namespace {

const char* const kClosing = "Application is closing";

void finish(MainThreadQueue::Task& task, std::exception_ptr error)
{
    {
        std::lock_guard<std::mutex> lock(task.mutex);
        if (error)
            task.error = error;
        task.done = true;
    }
    task.cv.notify_all();
}

} // namespace

MainThreadQueue::MainThreadQueue() : ownerThread(std::this_thread::get_id()) {}

void MainThreadQueue::run(const MainJob& job)
{
    // On the owner thread the job runs inline, since queueing it would wait for a pump that only
    // this thread could do.
    if (std::this_thread::get_id() == ownerThread) {
        job(); // an empty job throws std::bad_function_call
        return;
    }
    auto task = std::make_shared<Task>();
    task->job = job;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Checked under the same mutex that shutdown sets it under, so no task can be queued after
        // shutdown has emptied the list.
        if (closing)
            throw std::runtime_error(kClosing);
        tasks.push_back(task);
    }
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(task->mutex);
        task->cv.wait(lock, [&] { return task->done; });
        error = task->error;
    }
    if (error)
        std::rethrow_exception(error);
}

void MainThreadQueue::pump()
{
    std::deque<std::shared_ptr<Task>> batch;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Swapping out the batch lets the jobs run without the lock held; tasks queued meanwhile
        // wait for the next pump.
        batch.swap(tasks);
    }
    for (auto& task : batch) {
        std::exception_ptr error;
        runCapturingException(task->job, error);
        finish(*task, error);
    }
}

void MainThreadQueue::shutdown()
{
    std::deque<std::shared_ptr<Task>> pending;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
        pending.swap(tasks);
    }
    for (auto& task : pending)
        finish(*task, std::make_exception_ptr(std::runtime_error(kClosing)));
}

std::size_t MainThreadQueue::pendingCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return tasks.size();
}

void runCapturingException(const MainJob& job, std::exception_ptr& error)
{
    try {
        job();
    } catch (...) {
        error = std::current_exception();
    }
}

void runOnMainThread(const MainExecutor& executor, const MainJob& job)
{
    if (!executor) {
        job();
        return;
    }
    std::exception_ptr error;
    // The wrapper captures by reference, so the executor must run it before it returns.
    MainJob wrapper = [&job, &error] { runCapturingException(job, error); };
    executor(wrapper);
    if (error)
        std::rethrow_exception(error);
}

} // namespace tarnel::host
