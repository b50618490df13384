#include "engine/probes/FrequencyProbe.h"
#include "engine/probes/ProbeSupport.h"

#include "engine/Fft.h"
#include "engine/Render.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tarnel {

namespace {

constexpr double pi = std::numbers::pi;

} // namespace

FrequencyResult measureFrequencyResponse(Processor& processor, MeasurementConfig config, CancelCheck cancel)
{
    validateMeasurementConfig(config);
    processor.prepare(config.sampleRate, config.blockSize);

    const std::uint64_t latency = processor.latencySamples();
    checkLatencyLimit(latency, config.sampleRate, "Reported latency exceeds ten seconds");

    // Let the processor run for the settle time before the impulse arrives.
    const auto preRoll = static_cast<std::size_t>(config.sampleRate * config.settleSeconds);
    renderWhole(processor, std::vector<double>(preRoll, 0.0), config, cancel);

    const std::size_t n = static_cast<std::size_t>(config.fftSize);
    const double amplitude = std::pow(10.0, config.levelDbfs / 20.0);
    std::vector<double> excitation(static_cast<std::size_t>(latency) + n, 0.0);
    excitation[0] = amplitude;
    const std::vector<double> output = renderWhole(processor, excitation, config, cancel);

    if (processor.latencySamples() != latency)
        throw std::runtime_error("Latency changed during measurement; repeat after stabilization");

    const auto first = output.begin() + static_cast<std::ptrdiff_t>(latency);
    const std::vector<double> response(first, first + static_cast<std::ptrdiff_t>(n));
    // A silent output holds no transfer function: every bin would sit at the -300 dB clamp. The threshold
    // is the one of the reverb probe, relative to the impulse.
    double peak = 0.0;
    for (double v : response)
        peak = std::max(peak, std::fabs(v));
    if (!(peak >= 1e-12 * amplitude))
        throw std::runtime_error("No measurable impulse response");
    const std::vector<std::complex<double>> spectrum = realFft(response);

    FrequencyResult result;
    result.latencySamples = latency;
    double unwrapped = 0.0;
    double previous = 0.0;
    for (std::size_t j = 1; j < n / 2; ++j) {
        const double raw = std::atan2(spectrum[j].imag(), spectrum[j].real());
        double d = raw - previous;
        while (d > pi)
            d -= 2.0 * pi;
        while (d < -pi)
            d += 2.0 * pi;
        unwrapped += d;
        previous = raw;

        const double f = static_cast<double>(j) * config.sampleRate / static_cast<double>(n);
        if (f < config.bandLowHz || f > config.bandHighHz)
            continue;
        const double gain = std::hypot(spectrum[j].real(), spectrum[j].imag()) / amplitude;
        result.magnitude.emplace_back(f, 20.0 * std::log10(std::max(gain, 1e-15)));
        result.phase.emplace_back(f, unwrapped * 180.0 / pi);
    }
    return result;
}

} // namespace tarnel
