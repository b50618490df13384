#pragma once

// Support for the tests that play through a real interface: the private PulseAudio loop
// that scripts/with-pulse starts (a null sink whose monitor is the default source).

#include <string>

namespace kelvane_test {

// The loop's private folder, or empty when the tests run without it.
std::string pulseLoopFolder();

// Holds the loop for one test: tests of several processes would otherwise hear each
// other's signals on the shared monitor.
class LoopLock {
public:
    explicit LoopLock(const std::string& folder);
    ~LoopLock();
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    int fd_ = -1;
};

// Names of the client streams the loop's daemon has open ("sink-inputs", "source-outputs").
std::string loopStreams(const char* kind);

} // namespace kelvane_test
