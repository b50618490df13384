#pragma once

// The run loop that Linux plug-in editors ask their frame for: file-descriptor handlers
// and timers, served on the UI thread from the application's own loop. One registry
// serves every editor window of the process; each registration remembers the frame it
// came through, so closing an editor drops what its plug-in left registered.

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace pk_editor {

class RunLoop {
public:
    using Clock = std::chrono::steady_clock;

    RunLoop() = default;
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The registry of the editor windows.
    static RunLoop& instance();

    // Each registration holds a reference to its handler until it is unregistered or its
    // owner is dropped. A null handler or a negative descriptor: kInvalidArgument. The same
    // handler and descriptor again: kResultOk, nothing added.
    Steinberg::tresult registerEventHandler(const void* owner, Steinberg::Linux::IEventHandler* handler,
                                            Steinberg::Linux::FileDescriptor fd);
    // Removes every descriptor of the handler; kInvalidArgument when none was registered.
    Steinberg::tresult unregisterEventHandler(Steinberg::Linux::IEventHandler* handler);
    // A timer fires at most once per serve call, first `milliseconds` after registration.
    Steinberg::tresult registerTimer(const void* owner, Steinberg::Linux::ITimerHandler* handler,
                                     Steinberg::Linux::TimerInterval milliseconds, Clock::time_point now = Clock::now());
    // Removes every timer of the handler; kInvalidArgument when none was registered.
    Steinberg::tresult unregisterTimer(Steinberg::Linux::ITimerHandler* handler);
    // Unregisters everything registered through the owner.
    void dropOwner(const void* owner);

    // Descriptors to watch for reading, each once.
    std::vector<int> descriptors() const;
    // Milliseconds until the next timer is due (0 when one is due), -1 without timers.
    int timeoutMs(Clock::time_point now = Clock::now()) const;
    // Calls the handlers of readable descriptors (polled without waiting), then the due timers.
    // Handlers may register and unregister anything meanwhile.
    void serve(Clock::time_point now = Clock::now());
    // Calls the handlers of the descriptors given as readable, as serve does.
    void dispatchReadable(const std::vector<int>& readable);
    void fireTimers(Clock::time_point now);

    std::size_t handlerCount() const { return handlers.size(); }
    std::size_t timerCount() const { return timers.size(); }

private:
    struct HandlerEntry {
        std::uint64_t id;
        const void* owner;
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct TimerEntry {
        std::uint64_t id;
        const void* owner;
        Steinberg::Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    std::vector<HandlerEntry> handlers;
    std::vector<TimerEntry> timers;
    std::uint64_t nextId = 1;
};

} // namespace pk_editor
