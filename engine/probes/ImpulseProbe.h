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
    double tailEnergy = 0.0; // loudest 50 ms of the capture's last half second, re the whole capture's energy
    double preRingMs = 0.0;
    double preRingDb = -200.0;
    double postRingMs = 0.0;
    bool repeatOk = false;
    bool levelOk = false;
    bool tailQuiet = false;
    // Time from the origin to the last sample above -60 dB of the peak, before the waterfall's limits.
    double decayMs = 0.0;
    // Time captured after the origin: one second, longer while the response still sounds near the end.
    double captureMs = 0.0;
    // The capture reached its longest while the response was still above -60 dB of its peak near its
    // end: postRingMs and decayMs are then only lower bounds.
    bool ringsBeyondCapture = false;
};

// One capture: prepares the processor afresh, checks its latency against `latency` before and after
// rendering, renders `length` samples holding one impulse of levelDbfs at `position`, and returns the
// output divided by the impulse amplitude.
std::vector<double> captureImpulseResponse(Processor& processor, const MeasurementConfig& config, double levelDbfs,
                                           std::uint64_t length, std::uint64_t position, std::uint64_t latency,
                                           const CancelCheck& cancel);

// Captures the impulse response three times (twice at the level, once 12 dB quieter) and analyses it.
// The capture runs one second past the origin; while the response still sounds in its last half
// second and still falls or rises there, the first capture goes on to twice the time past the origin,
// up to the reverb capture's length. It goes on from where it stopped, each sample played once (a
// processor that renders whole signals is captured again from a fresh preparation instead); the
// repeated and the quieter capture are compared with it as they come and are not held.
ImpulseResult measureImpulse(Processor& processor, MeasurementConfig config, CancelCheck cancel);

} // namespace tarnel
