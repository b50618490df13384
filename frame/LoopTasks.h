#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace frame {

// Work served by the window's loop on the UI thread besides input and painting: timers (one-shot or
// repeating) and file descriptors whose handler runs when they become readable (plug-in editors
// register theirs). The window runs runDue() on every pass of its loop; while descriptors are watched
// it passes at least every few milliseconds.
class LoopTasks {
public:
    // Returns the timer's id (> 0). A repeating timer that falls behind skips the missed periods.
    int addTimer(int periodMs, bool repeat, std::function<void()> fn, uint64_t nowUs);
    void removeTimer(int id);
    // Returns the watch's id (> 0); the handler runs on every pass while the descriptor is readable.
    int addFdWatch(int fd, std::function<void()> onReadable);
    void removeFdWatch(int id);
    bool hasFdWatches() const { return !watches_.empty(); }
    size_t timerCount() const { return timers_.size(); }

    // Runs the due timers and the handlers of readable descriptors (without waiting). Handlers may add
    // and remove tasks, their own included.
    void runDue(uint64_t nowUs);
    // Microseconds until the next timer is due; UINT64_MAX without timers.
    uint64_t waitUs(uint64_t nowUs) const;

private:
    struct Timer {
        uint64_t dueUs;
        uint64_t periodUs;
        bool repeat;
        std::function<void()> fn;
    };
    struct Watch {
        int fd;
        std::function<void()> fn;
    };
    std::map<int, Timer> timers_;
    std::map<int, Watch> watches_;
    int nextId_ = 1;
};

} // namespace frame
