#include "engine/probes/OutputSilence.h"

#include "engine/Render.h"
#include "engine/probes/ProbeSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarnel {

SilentOutputs findSilentOutputs(Processor& processor, const MeasurementConfig& config, CancelCheck cancel)
{
    const double fs = config.sampleRate;
    processor.prepare(fs, config.blockSize);
    const std::size_t noise = static_cast<std::size_t>(samplesOf(0.5, fs));
    const std::size_t length =
        noise + static_cast<std::size_t>(samplesOf(0.25, fs)) + static_cast<std::size_t>(processor.latencySamples());
    // Uniform noise from a fixed linear congruential sequence, peak at the configured level.
    const double peak = dbToGain(config.levelDbfs);
    std::vector<double> signal(length, 0.0);
    std::uint32_t state = 22222u;
    for (std::size_t i = 0; i < noise; ++i) {
        state = state * 1664525u + 1013904223u;
        signal[i] = peak * (static_cast<double>(state) / 2147483648.0 - 1.0);
    }
    std::vector<double> left, right;
    if (!processor.renderStereo(signal, signal, left, right, config, cancel)) {
        left = signal;
        right = signal;
        renderBlocksStereo(processor, left, right, config.blockSize, cancel);
    }
    const auto zeros = [](const std::vector<double>& x) {
        return std::all_of(x.begin(), x.end(), [](double v) { return v == 0.0; });
    };
    return SilentOutputs{zeros(left), zeros(right)};
}

} // namespace tarnel
