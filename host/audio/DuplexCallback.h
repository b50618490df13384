#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace pk_io {

// Shared between playAndRecord and the audio callback during one run. The callback owns
// counter and the recordings while the stream runs; done and dropout cross threads.
struct DuplexRunState {
    const std::vector<double>* signalL = nullptr;  // the left (or only) signal
    const std::vector<double>* signalR = nullptr;  // the right signal, or null
    std::vector<double>* recordL = nullptr;        // the left (or only) recording
    std::vector<double>* recordR = nullptr;        // the right recording, or null
    std::uint64_t offset = 0;       // lead-in of silence, frames
    std::uint64_t length = 0;       // frames of signalL; the recordings hold as many
    std::uint64_t counter = 0;      // frames processed so far
    std::uint32_t outChannels = 0;  // channels of the output stream
    std::uint32_t inChannels = 0;   // channels of the input stream (1 or 2)
    std::atomic<bool> done{false};     // the recording window is complete
    std::atomic<bool> dropout{false};  // the library reported an overflow or underflow
};

// The stream callback of a duplex 32-bit float interleaved stream (the audio library's
// callback signature; userData is the DuplexRunState). Plays the signal after the lead-in,
// right on output channel 1 and left on every other channel, and records input channel 0
// (and channel 1, or 0 again for a one-channel input, for the right recording) over the
// same frames. Allocates nothing, locks nothing; always returns 0.
int duplexCallback(void* outputBuffer, void* inputBuffer, unsigned int nFrames, double streamTime,
                   unsigned int status, void* userData);

} // namespace pk_io
