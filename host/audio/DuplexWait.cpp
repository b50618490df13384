/*
 * Bounds and waits for one run: runTimeLimit turns the run's frame count into a deadline, and
 * waitForRun polls the callback's done flag against it.
 */
#include "host/audio/DuplexWait.h"

#include <thread>

namespace pk_io {

std::chrono::milliseconds runTimeLimit(std::uint64_t offset, std::uint64_t length, double sampleRate)
{
    // Example: offset 14400 plus length 48000 at 48000 Hz gives 62400 * 1000 / 48000 = 1300 ms, so
    // the limit is 6300 ms.
    const double ms = static_cast<double>(offset + length) * 1000.0 / sampleRate;
    // A rate that cannot be divided by leaves only the grace period.
    const std::int64_t whole = ms >= 0.0 && ms < 9.0e15 ? static_cast<std::int64_t>(ms) : 0;
    return std::chrono::milliseconds(whole + 5000);
}

WaitOutcome waitForRun(const std::atomic<bool>& done, const tarnel::CancelCheck& cancel,
                       std::chrono::milliseconds limit)
{
    const auto start = std::chrono::steady_clock::now();
    while (!done.load(std::memory_order_acquire)) {
        // Cancel is checked before the deadline, so a cancel that arrives late still reports
        // Cancelled.
        if (cancel && cancel())
            return WaitOutcome::Cancelled;
        if (std::chrono::steady_clock::now() - start > limit)
            return WaitOutcome::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WaitOutcome::Completed;
}

} // namespace pk_io
