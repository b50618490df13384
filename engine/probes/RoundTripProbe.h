#pragma once

#include "engine/AudioDuplex.h"
#include "engine/Processor.h"

#include <cstdint>
#include <vector>

namespace tarnel {

struct RoundTripResult {
    std::uint64_t roundTripSamples = 0; // lag of the correlation peak: send output to return input
    double returnLevelDb = 0.0;         // gain of the return re the send
    double peakRatio = 0.0;             // main peak over the largest value more than 2 ms away; 1e9 when none
    bool polarityInverted = false;      // the correlation at the peak is negative
};

// The detection chirp: 85 ms (rounded to whole samples) from 200 Hz to min(0.4 x sampleRate, 8000 Hz)
// under a symmetric Hann window, peak 10^(levelDbfs/20).
std::vector<double> roundTripChirp(double sampleRate, double levelDbfs);

// Plays the chirp followed by tailSeconds of silence through the duplex and finds the delay of the return
// by cross-correlation.
RoundTripResult detectRoundTrip(AudioDuplex& duplex, double sampleRate, double levelDbfs, CancelCheck cancel,
                                double tailSeconds);

} // namespace tarnel
