#include "engine/probes/HarmonicsProbe.h"

#include "engine/probes/ProbeSupport.h"
#include "engine/probes/ToneMemory.h"
#include "engine/probes/ToneSettling.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace tarnel {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// Whether the response to the tone (bin k) has settled between two windows a step apart, judged at every
// bin but the tone's, the bins THD+N is made of. Settled when the change there, summed as THD+N sums
// it, is at most 1e-11 of the fundamental: far below the last digit the report prints (1e-7), and above
// the difference of two windows of the rounding noise of a device computing in double precision during
// the first ten seconds of the tone (up to about 7e-12; the tone's own samples lose precision as its
// phase grows). A build-up above that floor dies away from step to step, so the window kept holds the
// floor and a residue below it. A device with its own noise, or computing in single precision, never
// agrees that closely; it counts as settled when the power at those bins holds from step to step
// (levelHolds), which leaves THD+N within 5 % of its settled value.
//
// THD and THD+N are ratios to the fundamental, so its own bin must hold as well: by the same 1e-11 of
// itself for an exact agreement, within the same factor 1.1 in power for agreement in level. Where
// the output is not the tone (a pitch shifter, a modulator), that bin holds only the leakage of
// components off the bins, which turns with their phase from window to window.
constexpr double exactAgreement = 1e-11;

ToneAgreement harmonicWindowsAgree(const ToneSpectrum& a, const ToneSpectrum& b, std::size_t k)
{
    const std::size_t half = a.size() / 2;
    double change = 0.0;
    for (std::size_t j = 1; j < half; ++j)
        if (j != k)
            change += std::norm(b[j] - a[j]);
    if (std::sqrt(change) <= exactAgreement * std::abs(a[k]) && std::abs(b[k] - a[k]) <= exactAgreement * std::abs(a[k]))
        return ToneAgreement::Exact;
    const bool fundamentalHolds = levelHolds(a, b, [k](std::size_t j) { return j == k; });
    return fundamentalHolds && levelHolds(a, b, [k](std::size_t j) { return j != k; }) ? ToneAgreement::Level
                                                                                        : ToneAgreement::None;
}

// The page prints THD and THD+N to five decimals of a percent: its last digit is 1e-7 of the fundamental.
constexpr double printedRatioDigit = 1e-7;
// The page's spectrum plot ends at -150 dBFS.
constexpr double plotFloorDbfs = -150.0;

// Whether what still changes between the two windows at the cap can move nothing the page reports.
// THD and THD+N each sum bins; by the triangle inequality a sum moves by at most the change summed the
// same way, so a change whose sum is at most half the last printed digit (5e-8 of the fundamental) moves
// neither printed figure by more than one step of its last digit. The plot and its markers show each bin
// from -150 dBFS up: a bin below that in both windows shows nothing, and one above it whose level moves by
// less than 0.05 dB moves by far less than a pixel (binChangeUnseen). A slow tremolo moves its spread by
// 0.6 to 10 dB per step (THD+N by a few percent), a build-up whose remaining change lies 20 dB under the
// last printed digit (1e-8 of the fundamental, -178 dBFS at -18 dBFS) moves nothing.
bool harmonicChangeUnseen(const ToneSpectrum& a, const ToneSpectrum& b, std::size_t k)
{
    const std::size_t half = a.size() / 2;
    const double floor = dbToGain(plotFloorDbfs) * static_cast<double>(a.size()) / 2.0;
    double change = 0.0;
    for (std::size_t j = 1; j < half; ++j) {
        if (!binChangeUnseen(a[j], b[j], floor))
            return false;
        if (j != k)
            change += std::norm(b[j] - a[j]);
    }
    return std::sqrt(change) <= 0.5 * printedRatioDigit * std::abs(a[k]);
}

// A harmonic of a bin-centred tone lands on one bin and leaks into none of its neighbours: a saturator's
// harmonics stand 100 dB and more above them. What spreads over many bins stands about as high on a
// harmonic's bin as beside it: the leakage of a gain modulation (a tremolo, an auto-panner) in the
// unwindowed transform, the sidebands of a modulated device, noise. So a harmonic counts only where its
// bin's power is at least harmonicMargin (20 dB) above the median power of the harmonicWidth (8) bins on
// either side that are neither the tone nor a harmonic. A smooth spread changes by well under 1 dB across
// those bins; against their median a bin of noise reaches 20 dB with a probability of about e^-69.
constexpr double harmonicMargin = 100.0;
constexpr std::size_t harmonicWidth = 8;

bool harmonicStandsOut(const ToneSpectrum& x, std::size_t j, std::size_t k)
{
    return binStandsOut(x, j, k, harmonicWidth, harmonicMargin);
}

// The orders of the harmonics inside the band that stand out (harmonicStandsOut) in the window x of
// n points at fs, the tone on bin k.
std::vector<std::int32_t> standingHarmonics(const ToneSpectrum& x, std::size_t k, const MeasurementConfig& config)
{
    std::vector<std::int32_t> orders;
    const double size = static_cast<double>(x.size());
    for (std::size_t j = 2 * k; j < x.size() / 2; j += k) {
        const double f = static_cast<double>(j) * config.sampleRate / size;
        if (f >= config.bandLowHz && f <= config.bandHighHz && harmonicStandsOut(x, j, k))
            orders.push_back(static_cast<std::int32_t>(j / k));
    }
    return orders;
}

} // namespace

namespace {

HarmonicsResult measureHarmonicsWith(Processor& processor, MeasurementConfig config, CancelCheck cancel,
                                     ToneMemory* memory)
{
    validateMeasurementConfig(config);
    const double fs = config.sampleRate;
    const std::uint64_t n = config.fftSize;
    // A device that plays on is not prepared: its tone follows the one before (see ToneMemory).
    if (!memory || !memory->playsOn)
        processor.prepare(fs, config.blockSize);

    // The tone sits exactly on bin k, so the window holds k whole periods and needs no taper.
    const long long k = std::llround(static_cast<double>(n) * config.toneHz / fs);
    if (k <= 0 || static_cast<std::uint64_t>(k) >= n / 2)
        throw std::invalid_argument("Tone outside FFT range");
    const double tone = static_cast<double>(k) * fs / static_cast<double>(n);
    if (tone < config.bandLowHz || tone > config.bandHighHz)
        throw std::invalid_argument("Tone outside measurement bandwidth");

    const auto settle = static_cast<std::uint64_t>(fs * config.settleSeconds);
    const double amplitude = dbToGain(config.levelDbfs);
    const double step = twoPi * tone / fs;
    const ToneSample sample = [step, amplitude, steps = WholePeriodSteps(static_cast<std::uint64_t>(k), n)](
                                  std::size_t i) mutable {
        const double sine = std::sin(static_cast<double>(i) * step);
        return steps.at(i, sine) * amplitude;
    };
    // At the cap, a change moves nothing the page reports when it is unseen bin by bin and in the sums, and
    // tips no harmonic into or out of THD (a change below the floor beside a weak harmonic could).
    const ChangeUnseen unseen = [&config](const ToneSpectrum& a, const ToneSpectrum& b, std::size_t toneBin) {
        return harmonicChangeUnseen(a, b, toneBin) &&
               standingHarmonics(a, toneBin, config) == standingHarmonics(b, toneBin, config);
    };
    const SettledTone settled = renderSettledTone(processor, config, cancel, sample, static_cast<std::size_t>(n),
                                                  static_cast<std::size_t>(k), static_cast<std::size_t>(settle),
                                                  harmonicWindowsAgree, unseen, exactAgreement, memory);
    const ToneSpectrum& spectrum = settled.spectrum;

    const double size = static_cast<double>(n);
    HarmonicsResult result;
    result.toneHz = tone;
    result.leadSeconds = static_cast<double>(settled.lead) / fs;
    result.settled = settled.settled;
    result.fundamental = 2.0 * std::abs(spectrum[static_cast<std::size_t>(k)]) / size;
    if (result.fundamental < 1e-12)
        throw std::runtime_error("No measurable fundamental");

    const auto bin = static_cast<std::uint64_t>(k);
    double harmonicSum = 0.0;
    double noiseSum = 0.0;
    for (std::uint64_t j = 1; j < n / 2; ++j) {
        const double f = static_cast<double>(j) * fs / size;
        if (f < config.bandLowHz || f > config.bandHighHz)
            continue;
        const double a = 2.0 * std::abs(spectrum[j]) / size;
        result.spectrum.emplace_back(f, amplitudeDb(a));
        if (j == bin)
            continue;
        noiseSum += a * a;
        if (j > bin && j % bin == 0) {
            ++result.harmonicCount;
            if (harmonicStandsOut(spectrum, static_cast<std::size_t>(j), static_cast<std::size_t>(k))) {
                harmonicSum += a * a;
                result.harmonicOrders.push_back(static_cast<std::int32_t>(j / bin));
            }
        }
    }
    result.thd = std::sqrt(harmonicSum) / result.fundamental;
    result.thdN = std::sqrt(noiseSum) / result.fundamental;
    return result;
}

} // namespace

HarmonicsResult measureHarmonics(Processor& processor, MeasurementConfig config, CancelCheck cancel)
{
    return measureHarmonicsWith(processor, std::move(config), std::move(cancel), nullptr);
}

HarmonicsResult measureHarmonics(Processor& processor, MeasurementConfig config, CancelCheck cancel,
                                 ToneMemory& memory)
{
    return measureHarmonicsWith(processor, std::move(config), std::move(cancel), &memory);
}

} // namespace tarnel
