#include "engine/probes/HarmonicsProbe.h"

#include "engine/Fft.h"
#include "engine/Render.h"
#include "engine/probes/ProbeSupport.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace tarnel {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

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
    std::vector<double> signal(settle + n);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::sin(static_cast<double>(i) * step) * amplitude;

    std::vector<double> output = renderWhole(processor, signal, config, cancel);
    signal.clear();
    signal.shrink_to_fit();
    output.erase(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(settle));
    const std::vector<std::complex<double>> spectrum = realFft(output);

    const double size = static_cast<double>(n);
    HarmonicsResult result;
    result.toneHz = tone;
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
