#pragma once

#include <cstdint>

namespace frame {

// Decides when a dirty window may be repainted: at most `fps` paints per second. Times are in
// microseconds of a steady clock.
class RepaintThrottle {
public:
    explicit RepaintThrottle(int fps);
    // True when the window is dirty and the last paint is at least one frame interval ago.
    bool due(uint64_t nowUs, bool dirty) const;
    void painted(uint64_t nowUs);
    // Microseconds until a dirty window may be painted (0 when it may be now).
    uint64_t waitUs(uint64_t nowUs) const;
    uint64_t intervalUs() const { return interval_; }

private:
    uint64_t interval_;
    uint64_t last_ = 0;
    bool paintedOnce_ = false;
};

// A fixed-period tick (the idle timer). Missed ticks are dropped rather than caught up in a burst.
class PeriodicTick {
public:
    PeriodicTick(uint64_t periodUs, uint64_t startUs);
    bool due(uint64_t nowUs) const { return nowUs >= next_; }
    void ticked(uint64_t nowUs);
    uint64_t waitUs(uint64_t nowUs) const { return nowUs >= next_ ? 0 : next_ - nowUs; }

private:
    uint64_t period_;
    uint64_t next_;
};

// Microseconds of the process's steady clock.
uint64_t steadyMicros();

} // namespace frame
