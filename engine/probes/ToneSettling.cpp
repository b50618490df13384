#include "engine/probes/ToneSettling.h"

#include "engine/Fft.h"
#include "engine/Render.h"
#include "engine/probes/ProbeSupport.h"

#include <algorithm>
#include <cmath>

namespace tarnel {

namespace {

// Renders the tone from the processor's present state for the lead-in and `steps` further steps, and
// transforms the window after the lead-in and after each step (without a window function).
std::vector<ToneSpectrum> renderWindows(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                                        const ToneSample& tone, std::size_t fftLength, std::size_t lead,
                                        std::size_t steps)
{
    const std::size_t step = toneLeadStep(config.sampleRate, fftLength);
    std::vector<double> signal(lead + steps * step + fftLength);
    for (std::size_t j = 0; j < signal.size(); ++j)
        signal[j] = tone(j);
    const std::vector<double> output = renderWhole(processor, signal, config, cancel);
    std::vector<ToneSpectrum> windows;
    for (std::size_t i = 0; i <= steps; ++i) {
        const auto from = output.begin() + static_cast<std::ptrdiff_t>(lead + i * step);
        windows.push_back(realFft(std::vector<double>(from, from + static_cast<std::ptrdiff_t>(fftLength))));
    }
    return windows;
}

} // namespace

std::size_t toneLeadStep(double sampleRate, std::size_t fftLength)
{
    const double lengths = std::ceil(0.6 * sampleRate / static_cast<double>(fftLength));
    return fftLength * static_cast<std::size_t>(std::max(1.0, lengths));
}

SettledTone renderSettledTone(Processor& processor, const MeasurementConfig& config, const CancelCheck& cancel,
                              const ToneSample& tone, std::size_t fftLength, std::size_t k, std::size_t lead,
                              const WindowsAgree& agree, const ChangeUnseen& unseen)
{
    const double fs = config.sampleRate;
    const std::size_t step = toneLeadStep(fs, fftLength);
    std::vector<ToneSpectrum> first = renderWindows(processor, config, cancel, tone, fftLength, lead, 1);
    SettledTone result;
    result.lead = lead;
    const ToneAgreement atOnce = agree(first[0], first[1], k);
    if (atOnce == ToneAgreement::Exact) {
        result.spectrum = std::move(first[0]);
        return result;
    }
    if (atOnce == ToneAgreement::Level) {
        // Agreeing in level only: one window more, from rest again, must agree too.
        first.clear();
        processor.prepare(fs, config.blockSize);
        std::vector<ToneSpectrum> three = renderWindows(processor, config, cancel, tone, fftLength, lead, 2);
        if (agree(three[0], three[1], k) != ToneAgreement::None && agree(three[1], three[2], k) != ToneAgreement::None) {
            result.spectrum = std::move(three[0]);
            return result;
        }
    }
    // Rendered afresh up to the longest lead-in, rather than on from the first render, so that every
    // window is the one a single uninterrupted tone from rest gives.
    first.clear();
    const std::size_t steps = std::max<std::size_t>(2, static_cast<std::size_t>(samplesOf(toneLeadGrowthSeconds, fs)) / step);
    processor.prepare(fs, config.blockSize);
    std::vector<ToneSpectrum> trial = renderWindows(processor, config, cancel, tone, fftLength, lead, steps);
    std::size_t chosen = steps;
    result.settled = false;
    for (std::size_t i = 1; i < steps && !result.settled; ++i) {
        const ToneAgreement pair = agree(trial[i], trial[i + 1], k);
        if (pair == ToneAgreement::Exact ||
            (pair == ToneAgreement::Level && i + 1 < steps && agree(trial[i + 1], trial[i + 2], k) != ToneAgreement::None)) {
            chosen = i;
            result.settled = true;
        }
    }
    // Still changing at the cap, but maybe only where the page cannot show it (below its floor, or
    // by less than its resolution): then the result at the cap is what a settled device would report.
    if (!result.settled && unseen(trial[steps - 1], trial[steps], k))
        result.settled = true;
    result.spectrum = std::move(trial[chosen]);
    result.lead = lead + chosen * step;
    return result;
}

bool binChangeUnseen(std::complex<double> earlier, std::complex<double> later, double floor)
{
    const double larger = std::max(std::abs(earlier), std::abs(later));
    return larger < floor || std::abs(later - earlier) <= unseenLevelChange * larger;
}

bool levelHolds(const ToneSpectrum& earlier, const ToneSpectrum& later, const std::function<bool(std::size_t)>& use)
{
    double powerA = 0.0, powerB = 0.0;
    const std::size_t half = std::min(earlier.size(), later.size()) / 2;
    for (std::size_t j = 1; j < half; ++j) {
        if (!use(j))
            continue;
        powerA += std::norm(earlier[j]);
        powerB += std::norm(later[j]);
    }
    return powerB <= 1.1 * powerA && powerA <= 1.1 * powerB;
}

bool binStandsOut(const ToneSpectrum& x, std::size_t bin, std::size_t k, std::size_t width, double margin)
{
    const std::size_t half = x.size() / 2;
    std::vector<double> around;
    const std::size_t from = bin > width ? bin - width : 1;
    const std::size_t to = std::min(half - 1, bin + width);
    for (std::size_t i = from; i <= to; ++i)
        if (i % k != 0)
            around.push_back(std::norm(x[i]));
    if (around.empty())
        return true;
    const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
    std::nth_element(around.begin(), middle, around.end());
    return std::norm(x[bin]) >= margin * *middle;
}

} // namespace tarnel
