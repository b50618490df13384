// Registry of the plug-in editors' descriptor handlers and timers, and their dispatch.

#include "host/editor/RunLoop.h"

#include "host/Guarded.h"

#include <poll.h>

#include <algorithm>

namespace pk_editor {

using namespace Steinberg;
using namespace Steinberg::Linux;
using tarnel::host::guarded;

RunLoop::~RunLoop()
{
    // Plug-in code may be unloaded by now: leftover references are not touched.
}

// A function-local static: built on the first call and shared by every caller in the process; the
// lists carry no lock.
RunLoop& RunLoop::instance()
{
    static RunLoop loop;
    return loop;
}

// Duplicates are matched on handler and descriptor together: handler h on descriptor 5 twice keeps
// one entry and one reference, while h on 5 then on 7 makes two entries.
tresult RunLoop::registerEventHandler(const void* owner, IEventHandler* handler, FileDescriptor fd)
{
    if (!handler || fd < 0)
        return kInvalidArgument;
    for (const HandlerEntry& e : handlers)
        if (e.handler == handler && e.fd == fd)
            return kResultOk;
    guarded([&] { handler->addRef(); });
    handlers.push_back({nextId++, owner, handler, fd});
    return kResultOk;
}

tresult RunLoop::unregisterEventHandler(IEventHandler* handler)
{
    if (!handler)
        return kInvalidArgument;
    // All entries of the handler go, whatever their descriptor or owner; their pointers are
    // released only after the erase, so a release that calls back sees the shortened list.
    std::vector<IEventHandler*> released;
    auto end = std::remove_if(handlers.begin(), handlers.end(), [&](const HandlerEntry& e) {
        if (e.handler != handler)
            return false;
        released.push_back(e.handler);
        return true;
    });
    handlers.erase(end, handlers.end());
    for (IEventHandler* h : released)
        guarded([&] { h->release(); });
    return released.empty() ? kInvalidArgument : kResultOk;
}

// No duplicate check here: one handler registered twice fires twice per period, and a single
// unregisterTimer removes both.
tresult RunLoop::registerTimer(const void* owner, ITimerHandler* handler, TimerInterval milliseconds,
                               Clock::time_point now)
{
    if (!handler)
        return kInvalidArgument;
    // An interval beyond a day is treated as a day: the clock arithmetic stays in range.
    const TimerInterval ms = std::min<TimerInterval>(milliseconds, 86400000u);
    const Clock::duration interval = std::chrono::milliseconds(static_cast<std::int64_t>(ms));
    guarded([&] { handler->addRef(); });
    // First due one interval after now, e.g. 250 ms registered at t is due at t + 250 ms; an
    // interval of 0 is due at once and fires on every serve.
    timers.push_back({nextId++, owner, handler, interval, now + interval});
    return kResultOk;
}

tresult RunLoop::unregisterTimer(ITimerHandler* handler)
{
    if (!handler)
        return kInvalidArgument;
    std::vector<ITimerHandler*> released;
    auto end = std::remove_if(timers.begin(), timers.end(), [&](const TimerEntry& e) {
        if (e.handler != handler)
            return false;
        released.push_back(e.handler);
        return true;
    });
    timers.erase(end, timers.end());
    for (ITimerHandler* h : released)
        guarded([&] { h->release(); });
    return released.empty() ? kInvalidArgument : kResultOk;
}

void RunLoop::dropOwner(const void* owner)
{
    // Both handler kinds are gathered as FUnknown pointers for one release loop; a null owner
    // drops only null-owner registrations.
    std::vector<FUnknown*> released;
    auto hEnd = std::remove_if(handlers.begin(), handlers.end(), [&](const HandlerEntry& e) {
        if (e.owner != owner)
            return false;
        released.push_back(e.handler);
        return true;
    });
    handlers.erase(hEnd, handlers.end());
    auto tEnd = std::remove_if(timers.begin(), timers.end(), [&](const TimerEntry& e) {
        if (e.owner != owner)
            return false;
        released.push_back(e.handler);
        return true;
    });
    timers.erase(tEnd, timers.end());
    // Released after the lists are consistent: a release may call back into the registry.
    for (FUnknown* h : released)
        guarded([&] { h->release(); });
}

std::vector<int> RunLoop::descriptors() const
{
    // A descriptor shared by several handlers appears once, in first-registered order.
    std::vector<int> fds;
    for (const HandlerEntry& e : handlers)
        if (std::find(fds.begin(), fds.end(), e.fd) == fds.end())
            fds.push_back(e.fd);
    return fds;
}

int RunLoop::timeoutMs(Clock::time_point now) const
{
    if (timers.empty())
        return -1;
    Clock::time_point first = timers.front().due;
    for (const TimerEntry& e : timers)
        first = std::min(first, e.due);
    if (first <= now)
        return 0;
    // Rounded up so the wait never ends early: 2.3 ms left gives 3; the day cap keeps it within
    // int.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(first - now).count();
    return static_cast<int>(std::min<std::int64_t>(ms, 86400000));
}

void RunLoop::serve(Clock::time_point now)
{
    std::vector<int> fds = descriptors();
    if (!fds.empty()) {
        std::vector<pollfd> polled;
        for (int fd : fds)
            polled.push_back({fd, POLLIN, 0});
        std::vector<int> readable;
        // A zero timeout never blocks; if poll fails or reports nothing, readable stays empty and
        // nothing is called.
        if (::poll(polled.data(), polled.size(), 0) > 0)
            for (const pollfd& p : polled)
                // A descriptor closed without unregistering (POLLNVAL) is never reported.
                if (p.revents & (POLLIN | POLLHUP | POLLERR))
                    readable.push_back(p.fd);
        dispatchReadable(readable);
    }
    fireTimers(now);
}

void RunLoop::dispatchReadable(const std::vector<int>& readable)
{
    // Entries present now, by id: a handler may change the lists while it runs.
    std::vector<std::uint64_t> ids;
    // Snapshot of readable entries by id; a handler on two readable descriptors is called once per
    // descriptor.
    for (const HandlerEntry& e : handlers)
        if (std::find(readable.begin(), readable.end(), e.fd) != readable.end())
            ids.push_back(e.id);
    for (std::uint64_t id : ids) {
        auto it = std::find_if(handlers.begin(), handlers.end(), [&](const HandlerEntry& e) { return e.id == id; });
        // An entry unregistered by an earlier callback is skipped; entries added meanwhile have
        // ids outside the snapshot and wait for a later call.
        if (it == handlers.end())
            continue;
        // Copied before the call, since the callback may erase or grow the vector and invalidate
        // it.
        IEventHandler* handler = it->handler;
        const int fd = it->fd;
        // Kept alive across the call even if it unregisters itself.
        guarded([&] { handler->addRef(); });
        guarded([&] { handler->onFDIsSet(fd); });
        guarded([&] { handler->release(); });
    }
}

void RunLoop::fireTimers(Clock::time_point now)
{
    std::vector<std::uint64_t> ids;
    for (const TimerEntry& e : timers)
        if (e.due <= now)
            ids.push_back(e.id);
    for (std::uint64_t id : ids) {
        auto it = std::find_if(timers.begin(), timers.end(), [&](const TimerEntry& e) { return e.id == id; });
        if (it == timers.end())
            continue;
        // The next time counts from now: a late tick does not bring a burst of calls.
        it->due = now + it->interval;
        // Due time reset and handler copied before the call, which may invalidate it. Example:
        // interval 100 ms, due at 1000, served at 1250 gives one call, next due 1350.
        ITimerHandler* handler = it->handler;
        guarded([&] { handler->addRef(); });
        guarded([&] { handler->onTimer(); });
        guarded([&] { handler->release(); });
    }
}

} // namespace pk_editor
