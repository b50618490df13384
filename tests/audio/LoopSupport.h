#pragma once

// Support for the tests that play through a real interface: the private PulseAudio loop
// that scripts/with-pulse starts (a null sink whose monitor is the default source).

#include "engine/AudioDuplex.h"

#include <cstdint>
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

struct LoopRoundTrip {
    std::uint64_t samples = 0;  // lag of the correlation peak
    double levelDb = 0.0;       // return relative to send
    double peakRatio = 0.0;     // main peak over the largest value more than 2 ms away
    bool inverted = false;
};

// Plays a Hann-windowed linear chirp (200 Hz up to 8 kHz, 85 ms at -12 dBFS) followed by a
// second of silence and finds the delay of the return by cross-correlation.
LoopRoundTrip measureLoopRoundTrip(tarnel::AudioDuplex& duplex, double sampleRate);

// Names of the client streams the loop's daemon has open ("sink-inputs", "source-outputs").
std::string loopStreams(const char* kind);

} // namespace kelvane_test
