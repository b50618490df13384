#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"
#include "engine/probes/DecayMetrics.h"

#include <cstdint>
#include <vector>

namespace tarnel {

struct ReverbResult {
    std::vector<ReverbBand> bands; // octave bands that fit the sample rate, increasing, then broadband (centre 0)
    double preDelayMs = 0.0;       // response start to the first sample within 20 dB of the peak
    double peakDb = 0.0;           // peak re the impulse
    double noiseDb = -300.0;       // power of the last tenth re the peak power; -300 when exactly silent
    std::uint64_t latencySamples = 0;
    bool noisy = false;            // the noise lies less than 60 dB below the peak
    bool tailOutlastsCapture = false; // some band is still decaying in the capture's last tenth
    bool timesBeyondCapture = false;  // some band still falling at the capture's end (or going on slower than
                                      // the capture shows) does not reach the range of T30 (-35 dB) inside the
                                      // capture: those times are NaN
};

// Captures reverbSeconds of impulse response after a settle pre-roll and measures the decay per octave
// band (63 Hz .. 16 kHz) and broadband.
ReverbResult measureReverb(Processor& processor, MeasurementConfig config, CancelCheck cancel);

} // namespace tarnel
