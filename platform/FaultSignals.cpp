/*
 * Carries the fault-signal chain and the path readable from signal handlers. install and reassert
 * store each replaced action in previous_ at the same index as its signal in faultSignals. passOn
 * looks that entry up and restores it before raising the signal again. SignalSafePath copies into
 * a fixed buffer and publishes through an atomic flag.
 */
#include "platform/FaultSignals.h"

#include <cstring>

namespace tarnel::platform {

namespace {

// With sa_flags at 0, SA_SIGINFO is not set, so sa_handler is the field used; the empty mask
// blocks no further signals while the handler runs.
struct sigaction actionOf(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return action;
}

} // namespace

void FaultSignalChain::install(void (*handler)(int))
{
    const struct sigaction ours = actionOf(handler);
    for (std::size_t i = 0; i < faultSignalCount; ++i)
        ::sigaction(faultSignals[i], &ours, &previous_[i]);
}

void FaultSignalChain::reassert(void (*handler)(int))
{
    const struct sigaction ours = actionOf(handler);
    for (std::size_t i = 0; i < faultSignalCount; ++i) {
        struct sigaction current {};
        // Signals where this handler is already in place are skipped, so previous_ is never
        // overwritten with the handler itself.
        if (::sigaction(faultSignals[i], nullptr, &current) != 0 || current.sa_handler == handler)
            continue;
        struct sigaction replaced {};
        if (::sigaction(faultSignals[i], &ours, &replaced) == 0)
            previous_[i] = replaced;
    }
}

void FaultSignalChain::passOn(int signal)
{
    for (std::size_t i = 0; i < faultSignalCount; ++i)
        if (faultSignals[i] == signal)
            ::sigaction(signal, &previous_[i], nullptr);
    ::raise(signal);
}

void SignalSafePath::set(const std::string& path)
{
    // The flag is cleared before the buffer changes, so get() gives nullptr rather than a
    // half-copied path. A path needs one byte for its terminator, so at most 4095 characters fit.
    active_ = false;
    if (path.size() >= sizeof path_) {
        path_[0] = '\0';
        return;
    }
    std::memcpy(path_, path.c_str(), path.size() + 1);
    active_ = !path.empty();
}

const char* SignalSafePath::get() const { return active_.load() && path_[0] != '\0' ? path_ : nullptr; }

} // namespace tarnel::platform
