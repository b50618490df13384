/*
 * Moves samples between the run state and the interleaved stream buffers one frame at a time. The
 * counter persists across callbacks, so the lead-in and the window stay aligned however the
 * library splits the stream into buffers.
 */
#include "host/audio/DuplexCallback.h"

namespace pk_io {

int duplexCallback(void* outputBuffer, void* inputBuffer, unsigned int nFrames, double /*streamTime*/,
                   unsigned int status, void* userData)
{
    DuplexRunState& run = *static_cast<DuplexRunState*>(userData);
    if (status != 0)
        run.dropout.store(true, std::memory_order_relaxed);

    float* out = static_cast<float*>(outputBuffer);
    const float* in = static_cast<const float*>(inputBuffer);
    const std::uint64_t end = run.offset + run.length;
    const std::uint32_t outChannels = run.outChannels;
    const std::uint32_t inChannels = run.inChannels;
    // With a one-channel input, the right recording reads channel 0 again.
    const std::uint32_t rightInput = inChannels > 1 ? 1 : 0;

    for (unsigned int frame = 0; frame < nFrames; ++frame) {
        const bool inWindow = run.counter >= run.offset && run.counter < end;
        const std::uint64_t index = run.counter - run.offset;  // used only inside the window
        double left = 0.0;
        double right = 0.0;
        if (inWindow) {
            left = (*run.signalL)[index];
            right = run.signalR ? (*run.signalR)[index] : left;
        }
        if (out) {
            // Widened so that frame times channels cannot overflow unsigned int.
            float* slot = out + std::uint64_t{frame} * outChannels;
            for (std::uint32_t c = 0; c < outChannels; ++c)
                slot[c] = static_cast<float>(c == 1 ? right : left);
        }
        if (inWindow && in && inChannels > 0) {
            const float* slot = in + std::uint64_t{frame} * inChannels;
            (*run.recordL)[index] = slot[0];
            if (run.recordR)
                (*run.recordR)[index] = slot[rightInput];
        }
        ++run.counter;
    }

    // Set only after the last window frame. The release store pairs with the acquire load in
    // waitForRun, so the recordings written before it are visible to the waiting thread. Later
    // callbacks keep playing silence.
    if (run.counter >= end)
        run.done.store(true, std::memory_order_release);
    return 0;
}

} // namespace pk_io
