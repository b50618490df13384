#include "engine/probes/HarmonicsProbe.h"

#include "engine/probes/ProbeSupport.h"
#include "engine/probes/ToneSettling.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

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
bool harmonicWindowsAgree(const ToneSpectrum& a, const ToneSpectrum& b, std::size_t k)
{
    const std::size_t half = a.size() / 2;
    double change = 0.0;
    for (std::size_t j = 1; j < half; ++j)
        if (j != k)
            change += std::norm(b[j] - a[j]);
    if (std::sqrt(change) <= 1e-11 * std::abs(a[k]))
        return true;
    return levelHolds(a, b, [k](std::size_t j) { return j != k; });
}

} // namespace

HarmonicsResult measureHarmonics(Processor& processor, MeasurementConfig config, CancelCheck cancel)
{
    validateMeasurementConfig(config);
    const double fs = config.sampleRate;
    const std::uint64_t n = config.fftSize;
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
    const ToneSample sample = [step, amplitude](std::size_t i) { return std::sin(static_cast<double>(i) * step) * amplitude; };
    const SettledTone settled = renderSettledTone(processor, config, cancel, sample, static_cast<std::size_t>(n),
                                                  static_cast<std::size_t>(k), static_cast<std::size_t>(settle),
                                                  harmonicWindowsAgree);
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
            harmonicSum += a * a;
            ++result.harmonicCount;
        }
    }
    result.thd = std::sqrt(harmonicSum) / result.fundamental;
    result.thdN = std::sqrt(noiseSum) / result.fundamental;
    return result;
}

} // namespace tarnel
