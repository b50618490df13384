#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnel {

// Output spectrum of a steady, bin-centred sine and the distortion figures derived from it.
struct HarmonicsResult {
    std::vector<std::pair<double, double>> spectrum; // (bin Hz, dBFS) of every bin inside the band
    double toneHz = 0.0;                             // the tone actually played (on a bin)
    double fundamental = 0.0;                        // linear output amplitude at the tone
    double thd = 0.0;                                // harmonic bins' RMS sum / fundamental
    double thdN = 0.0;                               // every other in-band bin / fundamental
    std::int32_t harmonicCount = 0;                  // harmonic bins inside the band, looked at for thd
    std::vector<std::int32_t> harmonicOrders;        // orders of those that stood out and entered thd
    double leadSeconds = 0.0;                        // lead-in before the analysed window
    bool settled = true;                             // false: the lead-in reached its cap unsettled
};

// Plays config.toneHz (moved onto the nearest FFT bin) at config.levelDbfs for the settle time, longer
// while the device still builds up, and analyses the next fftSize output samples without a window.
// A harmonic enters thd only where its bin stands clearly above the bins beside it (harmonicStandsOut).
HarmonicsResult measureHarmonics(Processor& processor, MeasurementConfig config, CancelCheck cancel);

struct ToneMemory;

// The same, for one of several tones of a page that share what they learn of the device (ToneMemory): a
// device whose response to the tone still builds up after the lead-in pays for that build-up once per page.
HarmonicsResult measureHarmonics(Processor& processor, MeasurementConfig config, CancelCheck cancel,
                                 ToneMemory& memory);

} // namespace tarnel
