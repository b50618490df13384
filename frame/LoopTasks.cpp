/*
 * Holds the timers and the readable-descriptor watches that the window's loop serves, with ids
 * drawn from one shared counter. Times are microseconds supplied by the caller. waitUs tells the
 * loop how long it may sleep, and runDue then fires the due timers and polls the watched
 * descriptors without blocking. Handlers may add or remove tasks while running: the due ids are
 * collected first, each is looked up again before its call, and each handler is copied before it
 * runs.
 */
#include "frame/LoopTasks.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace frame {

int LoopTasks::addTimer(int periodMs, bool repeat, std::function<void()> fn, uint64_t nowUs)
{
    // A negative period counts as 0; 250 ms becomes 250000 us.
    uint64_t period = static_cast<uint64_t>(std::max(periodMs, 0)) * 1000;
    if (repeat)
        period = std::max<uint64_t>(period, 1000); // a repeating timer of 0 ms would spin the loop
    int id = nextId_++;
    timers_[id] = Timer{nowUs + period, period, repeat, std::move(fn)};
    return id;
}

void LoopTasks::removeTimer(int id)
{
    timers_.erase(id);
}

int LoopTasks::addFdWatch(int fd, std::function<void()> onReadable)
{
    int id = nextId_++;
    watches_[id] = Watch{fd, std::move(onReadable)};
    return id;
}

void LoopTasks::removeFdWatch(int id)
{
    watches_.erase(id);
}

void LoopTasks::runDue(uint64_t nowUs)
{
    std::vector<int> due;
    for (const auto& [id, t] : timers_)
        if (t.dueUs <= nowUs)
            due.push_back(id);
    for (int id : due) {
        auto it = timers_.find(id);
        if (it == timers_.end())
            continue; // removed by an earlier handler
        // Copied, so erasing the one-shot timer below, or removing the timer from within fn, does
        // not destroy the handler mid-call.
        std::function<void()> fn = it->second.fn;
        if (it->second.repeat) {
            Timer& t = it->second;
            // A repeating timer keeps its phase, but if it is a full period behind it restarts
            // from now rather than firing to catch up: due 1000, period 500, now 2600 gives 1500,
            // which is past, so 3100.
            t.dueUs += t.periodUs;
            if (t.dueUs <= nowUs)
                t.dueUs = nowUs + t.periodUs;
        } else {
            timers_.erase(it);
        }
        if (fn)
            fn();
    }

    if (watches_.empty())
        return;
    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (const auto& [id, w] : watches_) {
        fds.push_back(pollfd{w.fd, POLLIN, 0});
        ids.push_back(id);
    }
    // A zero timeout polls without blocking; on an error or nothing ready, no watch runs.
    if (poll(fds.data(), fds.size(), 0) <= 0)
        return;
    for (size_t i = 0; i < fds.size(); ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue; // nothing to read (a closed descriptor, POLLNVAL, is left to its owner)
        auto it = watches_.find(ids[i]);
        if (it == watches_.end())
            continue;
        std::function<void()> fn = it->second.fn;
        if (fn)
            fn();
    }
}

uint64_t LoopTasks::waitUs(uint64_t nowUs) const
{
    uint64_t wait = UINT64_MAX;
    for (const auto& [id, t] : timers_)
        wait = std::min(wait, t.dueUs > nowUs ? t.dueUs - nowUs : 0);
    return wait;
}

} // namespace frame
