#include "engine/probes/OutputSilence.h"

#include "engine/Render.h"
#include "engine/probes/ProbeSupport.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tarnel {

namespace {

bool allZeros(const std::vector<double>& x)
{
    return std::all_of(x.begin(), x.end(), [](double v) { return v == 0.0; });
}

// Uniform noise from a fixed linear congruential sequence, peak at the configured level.
double nextNoise(std::uint32_t& state, double peak)
{
    state = state * 1664525u + 1013904223u;
    return peak * (static_cast<double>(state) / 2147483648.0 - 1.0);
}

} // namespace

SilentOutputs findSilentOutputs(Processor& processor, const MeasurementConfig& config, CancelCheck cancel)
{
    validateMeasurementConfig(config);
    const double fs = config.sampleRate;
    processor.prepare(fs, config.blockSize);
    const std::uint64_t noise = samplesOf(0.5, fs);
    const std::uint64_t quietRun = samplesOf(0.25, fs);
    const std::uint64_t latency = processor.latencySamples();
    const double peak = dbToGain(config.levelDbfs);
    std::uint32_t state = 22222u;

    if (containsHardwareInsert(processor)) {
        // A whole signal played at once: the noise and a quarter of a second past the reported latency.
        std::vector<double> signal(static_cast<std::size_t>(noise + quietRun + latency), 0.0);
        for (std::uint64_t i = 0; i < noise; ++i)
            signal[static_cast<std::size_t>(i)] = nextNoise(state, peak);
        std::vector<double> left, right;
        if (!processor.renderStereo(signal, signal, left, right, config, cancel)) {
            left = signal;
            right = signal;
            renderBlocksStereo(processor, left, right, config.blockSize, cancel);
        }
        return SilentOutputs{allZeros(left), allZeros(right)};
    }

    // Block by block: after the noise the silence goes on while an output that answered still sounds, so
    // an output that answers only much later than the other (a ping-pong delay's second echo) is heard;
    // it ends once both have answered, after a quarter of a second past the latency in which neither
    // sounds, or at the reverb capture's length.
    const std::uint64_t block = config.blockSize;
    const std::uint64_t cap = std::max(noise + quietRun + latency,
                                       samplesOf(config.settleSeconds + config.reverbSeconds, fs) + latency);
    std::vector<double> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    bool leftHeard = false, rightHeard = false;
    std::uint64_t lastSound = 0; // one past the last sample either output gave back as non-zero
    for (std::uint64_t start = 0; start < cap; start += block) {
        checkCancel(cancel);
        for (std::uint64_t i = 0; i < block; ++i) {
            const double x = start + i < noise ? nextNoise(state, peak) : 0.0;
            left[static_cast<std::size_t>(i)] = x;
            right[static_cast<std::size_t>(i)] = x;
        }
        processor.processStereo(left.data(), right.data(), block);
        for (std::uint64_t i = 0; i < block; ++i) {
            const bool l = left[static_cast<std::size_t>(i)] != 0.0, r = right[static_cast<std::size_t>(i)] != 0.0;
            leftHeard = leftHeard || l;
            rightHeard = rightHeard || r;
            if (l || r)
                lastSound = start + i + 1;
        }
        const std::uint64_t played = start + block;
        if (leftHeard && rightHeard)
            break;
        if (played >= noise + quietRun + latency && played - std::max(lastSound, noise) >= quietRun + latency)
            break;
    }
    return SilentOutputs{!leftHeard, !rightHeard};
}

} // namespace tarnel
