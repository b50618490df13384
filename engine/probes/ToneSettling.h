#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <complex>
#include <cstddef>
#include <functional>
#include <vector>

namespace tarnel {

struct ToneMemory;

using ToneSpectrum = std::vector<std::complex<double>>;

// How two analysis windows of the same steady tone agree: not at all, in the power of what stands
// beside the tone only (noise, a steady spread; levelHolds), or sample for sample up to rounding.
enum class ToneAgreement { None, Level, Exact };

// How two analysis windows of the same steady tone (bin k), a whole number of transform lengths apart,
// agree. Each probe judges at the bins its result is made of.
using WindowsAgree = std::function<ToneAgreement(const ToneSpectrum& earlier, const ToneSpectrum& later, std::size_t k)>;

// Whether what still changes between two such windows can move nothing the probe's page reports.
using ChangeUnseen = std::function<bool(const ToneSpectrum& earlier, const ToneSpectrum& later, std::size_t k)>;

// Whether bin `bin` of x (the tone on bin k) stands `margin` (a ratio of powers) above the median power of
// the `width` bins on either side that are not harmonics of the tone (multiples of k): a moving gain
// spreads its sidebands over every bin of a rectangular window, and that spread is no harmonic. True
// where every bin around is a harmonic (nothing to stand out of).
bool binStandsOut(const ToneSpectrum& x, std::size_t bin, std::size_t k, std::size_t width, double margin);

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
// step up to the cap until two successive windows agree. A device that agrees exactly at once keeps the
// window after the probe's own lead-in, sample for sample. Agreement in level alone is taken only where
// the next pair agrees as well: a device with its own noise holds its level from window to window, a
// gain that moves slower than a window (a tremolo, an auto-panner) may hold it between two windows by
// chance, hardly between three. When no windows agree up to the cap, the last two are judged by
// `unseen`, which accepts what remains of the change where it can move nothing the page reports: then
// the window at the cap counts as settled.
//
// With a `memory` of the page's tones, a tone whose windows a step apart still differ is first completed
// from the device's response to an impulse (captured before the page's first tone; see ToneMemory): for
// a device that answers as that response predicts, the window after the probe's own lead-in, made whole,
// is the settled one, and the tone plays no further. A device that plays on (ToneMemory::playsOn) is not
// prepared for the tone: it follows the tone before it, whose part in its windows the response tells. Such
// a page also takes a tone the response does not predict as soon as its windows stop getting closer (a
// modulated device, one whose own rounding never repeats): settled where the change left is unseen.
//
// `exactWithin`: `agree` finds two windows to agree exactly whenever the power of their difference, summed
// over the bins 1 to n/2 - 1, is at most the square of this part of the earlier window's tone bin. Two
// windows whose samples differ that little by Parseval's theorem are then taken as agreeing without
// their transforms (0: always ask `agree`).
SettledTone renderSettledTone(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                              const ToneSample& tone, std::size_t fftLength, std::size_t k, std::size_t lead,
                              const WindowsAgree& agree, const ChangeUnseen& unseen, double exactWithin = 0.0,
                              ToneMemory* memory = nullptr);

// A change of a level by at most this fraction of it moves the level by at most 0.05 dB
// (20 log10(1 + 0.00577) = 0.050 dB): half the last digit of a level printed to 0.1 dB, so the printed
// figure moves by at most one step, and on a plot far less than a pixel.
constexpr double unseenLevelChange = 0.00577;

// Whether the bin's change between two windows can move nothing the page shows of it: the bin stays
// below the page's floor (amplitude `floor`, on the scale of the transform) in both windows, or the
// change is at most unseenLevelChange of its larger level there.
bool binChangeUnseen(std::complex<double> earlier, std::complex<double> later, double floor);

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
