#pragma once

#include "engine/Processor.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pk_io {

enum class WaitOutcome { Completed, Cancelled, TimedOut };

// How long a run may take before the interface counts as stalled: the lead-in and the
// signal, in whole milliseconds (truncated), plus five seconds.
std::chrono::milliseconds runTimeLimit(std::uint64_t offset, std::uint64_t length, double sampleRate);

// Polls every 10 ms until done is set, the cancel check returns true, or more than
// limit has passed since the call.
WaitOutcome waitForRun(const std::atomic<bool>& done, const tarnel::CancelCheck& cancel,
                       std::chrono::milliseconds limit);

} // namespace pk_io
