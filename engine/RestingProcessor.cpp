#include "engine/RestingProcessor.h"

#include "engine/Chain.h"
#include "engine/ChannelTap.h"
#include "engine/HardwareInsert.h"
#include "engine/probes/ProbeSupport.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tarnel {

namespace {

// Below the test level, in dB, where a device's output counts as silence.
constexpr double restFloorDb = -120.0;
// How long the output must stay silent, on top of the latency.
constexpr double quietSeconds = 0.5;

// Whether a hardware insert is among what the processor runs through, seen through taps and chains.
bool reachesHardware(Processor& processor)
{
    if (dynamic_cast<HardwareInsert*>(&processor))
        return true;
    if (auto* chain = dynamic_cast<Chain*>(&processor)) {
        for (const Chain::Stage& s : chain->stages())
            if (!s.muted && s.processor && reachesHardware(*s.processor))
                return true;
        return false;
    }
    if (auto* tap = dynamic_cast<ChannelTap*>(&processor))
        return tap->inner && reachesHardware(*tap->inner);
    return false;
}

// Silence block by block through a processor that processes blocks.
RestOutcome runBlocksToRest(Processor& processor, std::uint64_t blockSize, const RestLimits& limits,
                            const CancelCheck& cancel)
{
    RestOutcome outcome;
    const std::size_t b = static_cast<std::size_t>(blockSize);
    if (b == 0)
        throw std::invalid_argument("Invalid measurement configuration");
    const bool stereo = processor.channelCount() > 1;
    std::vector<double> left(b), right(stereo ? b : 0);
    std::uint64_t quiet = 0;
    while (quiet < limits.quietSamples) {
        if (outcome.silentSamples >= limits.capSamples) {
            outcome.atRest = false;
            break;
        }
        if (cancel && cancel())
            throw std::runtime_error("Measurement cancelled");
        std::fill(left.begin(), left.end(), 0.0);
        double peak = 0.0;
        if (stereo) {
            std::fill(right.begin(), right.end(), 0.0);
            processor.processStereo(left.data(), right.data(), blockSize);
            for (double v : right) {
                if (!std::isfinite(v))
                    throw std::runtime_error("Non-finite plugin output");
                peak = std::max(peak, std::fabs(v));
            }
        } else {
            processor.processMono(left.data(), blockSize);
        }
        for (double v : left) {
            if (!std::isfinite(v))
                throw std::runtime_error("Non-finite plugin output");
            peak = std::max(peak, std::fabs(v));
        }
        outcome.silentSamples += blockSize;
        quiet = peak <= limits.floor ? quiet + blockSize : 0;
    }
    return outcome;
}

} // namespace

RestLimits restLimits(const MeasurementConfig& config, std::uint64_t latency)
{
    const double fs = config.sampleRate;
    RestLimits limits;
    limits.floor = dbToGain(config.levelDbfs + restFloorDb);
    limits.quietSamples = latency + samplesOf(quietSeconds, fs);
    limits.capSamples = std::max(limits.quietSamples, samplesOf(config.settleSeconds + config.reverbSeconds, fs));
    return limits;
}

RestOutcome runToRest(Processor& processor, double sampleRate, std::uint64_t blockSize, const RestLimits& limits,
                      const CancelCheck& cancel)
{
    if (!reachesHardware(processor))
        return runBlocksToRest(processor, blockSize, limits, cancel);
    if (dynamic_cast<HardwareInsert*>(&processor))
        return {};
    if (auto* tap = dynamic_cast<ChannelTap*>(&processor))
        return runToRest(*tap->inner, sampleRate, blockSize, limits, cancel);
    // A chain with a hardware insert: each other stage on its own.
    RestOutcome outcome;
    for (const Chain::Stage& s : static_cast<Chain&>(processor).stages()) {
        if (s.muted || !s.processor)
            continue;
        const RestOutcome stage = runToRest(*s.processor, sampleRate, blockSize, limits, cancel);
        outcome.atRest = outcome.atRest && stage.atRest;
        outcome.silentSamples = std::max(outcome.silentSamples, stage.silentSamples);
    }
    return outcome;
}

RestOutcome prepareAtRest(Processor& processor, double sampleRate, std::uint64_t blockSize,
                          const MeasurementConfig& config, const CancelCheck& cancel)
{
    processor.prepare(sampleRate, blockSize);
    const RestOutcome outcome =
        runToRest(processor, sampleRate, blockSize, restLimits(config, processor.latencySamples()), cancel);
    processor.prepare(sampleRate, blockSize);
    return outcome;
}

RestingProcessor::RestingProcessor(Processor& device, const MeasurementConfig& config, CancelCheck cancel)
    : device_(device), config_(config), cancel_(std::move(cancel))
{
}

std::uint64_t RestingProcessor::latencySamples() { return device_.latencySamples(); }

void RestingProcessor::prepare(double sampleRate, std::uint64_t blockSize)
{
    const RestOutcome outcome = prepareAtRest(device_, sampleRate, blockSize, config_, cancel_);
    if (!outcome.atRest) {
        missed_ = true;
        missedSeconds_ = std::max(missedSeconds_, static_cast<double>(outcome.silentSamples) / sampleRate);
    }
}

void RestingProcessor::processMono(double* block, std::uint64_t n) { device_.processMono(block, n); }

std::int32_t RestingProcessor::channelCount() { return device_.channelCount(); }

void RestingProcessor::processStereo(double* left, double* right, std::uint64_t n)
{
    device_.processStereo(left, right, n);
}

bool RestingProcessor::renderMono(const std::vector<double>& input, std::vector<double>& output,
                                  const MeasurementConfig& config, CancelCheck cancel)
{
    return device_.renderMono(input, output, config, std::move(cancel));
}

bool RestingProcessor::renderStereo(const std::vector<double>& inputLeft, const std::vector<double>& inputRight,
                                    std::vector<double>& outputLeft, std::vector<double>& outputRight,
                                    const MeasurementConfig& config, CancelCheck cancel)
{
    return device_.renderStereo(inputLeft, inputRight, outputLeft, outputRight, config, std::move(cancel));
}

} // namespace tarnel
