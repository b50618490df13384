#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <complex>
#include <cstddef>
#include <functional>
#include <vector>

namespace tarnel {

using ToneSpectrum = std::vector<std::complex<double>>;

// Whether two analysis windows of the same steady tone (bin k), a whole number of transform lengths
// apart, show a response that has settled. Each probe judges at the bins its result is made of.
using WindowsAgree = std::function<bool(const ToneSpectrum& earlier, const ToneSpectrum& later, std::size_t k)>;

// The steady tone's sample j, as the probe defines its excitation.
using ToneSample = std::function<double(std::size_t j)>;

// The analysed window of a steady tone and the lead-in that came before it.
struct SettledTone {
    ToneSpectrum spectrum;    // unwindowed transform of the analysed window
    std::size_t lead = 0;     // samples rendered before the analysed window
    bool settled = true;      // false: the lead-in reached its cap with the windows still disagreeing
};

// The lead-in grows at most by this many seconds beyond the probe's own.
constexpr double toneLeadGrowthSeconds = 6.0;

// Steps of the growing lead-in: whole transform lengths, at least 0.6 s, so that the windows a step
// apart hold the tone in the same phase.
std::size_t toneLeadStep(double sampleRate, std::size_t fftLength);

// Plays the tone through a freshly prepared processor for `lead` samples and analyses the next
// `fftLength` samples. When that window and the one a step later disagree, the device is still
// building up (a reverb, a delay, a slow filter): it is prepared afresh, and the lead-in grows step by
// step up to the cap until two successive windows agree. A device that agrees at once keeps the
// window after the probe's own lead-in, sample for sample.
SettledTone renderSettledTone(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                              const ToneSample& tone, std::size_t fftLength, std::size_t k, std::size_t lead,
                              const WindowsAgree& agree);

// Whether the power at the bins that `use` accepts holds from one window to the next within a factor
// 1.1 (0.4 dB) either way. Noise holds its power that closely (over thousands of bins its sum varies by
// a few hundredths of a dB), and so does a steady spectrum whose components only turn their phases
// (tones off the bins, a modulation that repeats several times within each window). A build-up dies away
// from step to step (a reverb of 1.2 s by 34 dB per 0.68 s step), and a modulation slower than the
// window (a tremolo of 0.05 to 0.5 Hz) moves the whole spread up or down by 0.6 to 10 dB per step: both
// are still changing. Near the end of a build-up the window kept holds at most a tenth of the noise's
// power on top of it, so a figure summed over these bins stands within 5 % of its settled value.
bool levelHolds(const ToneSpectrum& earlier, const ToneSpectrum& later, const std::function<bool(std::size_t)>& use);

} // namespace tarnel
