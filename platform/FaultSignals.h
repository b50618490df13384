#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <string>

namespace tarnel::platform {

// The signals a fault ends a process with: a crash of any kind and an abort.
inline constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
inline constexpr std::size_t faultSignalCount = sizeof faultSignals / sizeof faultSignals[0];

// A handler of the fault signals that notes the fault and hands the signal on to whatever handled it
// before (the system's default, or a sanitizer's): install() puts it in front and keeps what was there;
// passOn(), from the handler, puts that back and raises the signal again, so that it is delivered once
// the handler returns; reassert() puts the handler back in front of anyone who replaced it since, and
// keeps theirs as the one it hands on to.
class FaultSignalChain {
public:
    void install(void (*handler)(int));
    void reassert(void (*handler)(int));
    // Signal-safe.
    void passOn(int signal);

private:
    struct sigaction previous_[faultSignalCount] = {};
};

// A file's path that signal and exit handlers read without a lock: set() under the caller's lock,
// get() (signal-safe) gives it, or nullptr while there is none. A path too long for it is none.
class SignalSafePath {
public:
    void set(const std::string& path);
    const char* get() const;
    bool active() const { return active_.load(); }

private:
    char path_[4096] = {};
    std::atomic<bool> active_{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "read in signal handlers");
};

} // namespace tarnel::platform
