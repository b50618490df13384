/*
 * Times repaints and the idle tick against a microsecond steady clock.
 */
#include "frame/FrameClock.h"

#include <algorithm>
#include <chrono>

namespace frame {

// Rounds the frame interval up and treats fps below 1 as 1; e.g. 60 fps gives (1000000 + 59) / 60
// = 16667 µs.
RepaintThrottle::RepaintThrottle(int fps)
    : interval_((1000000 + static_cast<uint64_t>(std::max(fps, 1)) - 1) / static_cast<uint64_t>(std::max(fps, 1)))
{
}

bool RepaintThrottle::due(uint64_t nowUs, bool dirty) const
{
    return dirty && waitUs(nowUs) == 0;
}

void RepaintThrottle::painted(uint64_t nowUs)
{
    last_ = nowUs;
    paintedOnce_ = true;
}

uint64_t RepaintThrottle::waitUs(uint64_t nowUs) const
{
    // Before the first paint there is no wait, so the first dirty frame paints at once.
    if (!paintedOnce_ || nowUs >= last_ + interval_)
        return 0;
    return last_ + interval_ - nowUs;
}

PeriodicTick::PeriodicTick(uint64_t periodUs, uint64_t startUs) : period_(std::max<uint64_t>(periodUs, 1)), next_(startUs + period_) {}

void PeriodicTick::ticked(uint64_t nowUs)
{
    next_ += period_;
    // When the tick has fallen behind by a whole period, the next one is set a period from now
    // instead of being caught up.
    if (next_ <= nowUs)
        next_ = nowUs + period_;
}

uint64_t steadyMicros()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace frame
