#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnel {

struct FrequencyResult {
    // (bin frequency in Hz, gain in dB relative to the impulse amplitude, floored at -300 dB)
    std::vector<std::pair<double, double>> magnitude;
    // (the same frequencies, unwrapped phase in degrees)
    std::vector<std::pair<double, double>> phase;
    // The latency the processor reported; the response is aligned on it.
    std::uint64_t latencySamples = 0;
};

// Magnitude and phase response from one impulse, aligned on the reported latency.
// Reports the bins 1 .. fftSize/2 - 1 that lie inside bandLowHz .. bandHighHz.
FrequencyResult measureFrequencyResponse(Processor& processor, MeasurementConfig config, CancelCheck cancel);

} // namespace tarnel
