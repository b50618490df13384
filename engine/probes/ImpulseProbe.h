#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnel {

// Impulse response around its latency-compensated origin, with the repeat, level and tail checks.
// Times are in ms relative to the origin (impulse position plus reported latency).
struct ImpulseResult {
    std::vector<std::pair<double, double>> waveform;    // (ms, output / impulse amplitude)
    std::vector<std::pair<double, double>> envelope;    // (ms, dB re its own maximum)
    std::vector<std::pair<double, double>> energyDecay; // (ms, dB re the origin), from the origin on
    std::vector<double> waterfallTimesMs;                // start of each slice, ms after the origin
    std::vector<std::vector<std::pair<double, double>>> waterfallSlices; // (Hz, dB re first slice's strongest band)
    double waterfallSpanMs = 0.0;
    std::uint64_t latencySamples = 0;
    double peakOffsetMs = 0.0;
    double repeatError = 0.0;
    double levelError = 0.0;
    double tailEnergy = 0.0;
    double preRingMs = 0.0;
    double preRingDb = -200.0;
    double postRingMs = 0.0;
    bool repeatOk = false;
    bool levelOk = false;
    bool tailQuiet = false;
};

// One capture: prepares the processor afresh, checks its latency against `latency` before and after
// rendering, renders `length` samples holding one impulse of levelDbfs at `position`, and returns the
// output divided by the impulse amplitude.
std::vector<double> captureImpulseResponse(Processor& processor, const MeasurementConfig& config, double levelDbfs,
                                           std::uint64_t length, std::uint64_t position, std::uint64_t latency,
                                           const CancelCheck& cancel);

// Captures the impulse response three times (twice at the level, once 12 dB quieter) and analyses it.
ImpulseResult measureImpulse(Processor& processor, MeasurementConfig config, CancelCheck cancel);

} // namespace tarnel
