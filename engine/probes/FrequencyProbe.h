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
    // Samples of the response that make up the transfer function: fftSize when the response fell to its
    // floor within them; more when it sounded on, the part beyond fftSize folded onto the first fftSize
    // samples (so the bins stay the fftSize-point ones and hold the whole response).
    std::uint64_t responseSamples = 0;
    // True when the capture bound ended the response while it still sounded above its floor: the bins
    // miss what came after.
    bool responseCut = false;
    // Where cut: the peak of the last captured fftSize samples, in dB relative to the response's peak.
    double cutLevelDb = -300.0;
};

// Magnitude and phase response from one impulse, aligned on the reported latency.
// Reports the bins 1 .. fftSize/2 - 1 that lie inside bandLowHz .. bandHighHz. A response that still
// sounds after fftSize samples is captured on, in steps of fftSize samples, until it is silent, settles
// on a steady floor or reaches the capture bound (a minute, in whole stretches of fftSize samples).
//
// Where the capture of a response ended: silent means every sample of the last stretch lies 240 dB or
// more below the response's peak (the report prints 9 significant digits; a remainder that far down
// changes none of them for a response that decays at all), or the response falls so fast (its sum of
// magnitudes at least halving from stretch to stretch) that all it still holds, continued at that rate,
// sums to less than that; a steady floor is a dense stretch (peak power
// at most 20 dB above its mean power) whose power stays within 0.5 dB of the stretch before (noise,
// hum, an offset: capturing more of it adds nothing of the device's response).
FrequencyResult measureFrequencyResponse(Processor& processor, MeasurementConfig config, CancelCheck cancel);

} // namespace tarnel
