#include "engine/RestingProcessor.h"

#include "engine/Chain.h"
#include "engine/ChannelTap.h"
#include "engine/HardwareInsert.h"
#include "engine/Render.h"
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
        for (Chain::Stage& s : chain->stages())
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
    const int channels = stereo ? 2 : 1;
    std::vector<double> left(b), right(stereo ? b : 0);
    QuietRun run(limits.floor);
    std::uint64_t need = limits.evidenceSamples > 0 ? std::min(limits.evidenceSamples, limits.quietSamples)
                                                    : limits.quietSamples;
    while (run.samples() < need) {
        if (outcome.silentSamples >= limits.capSamples) {
            outcome.atRest = false;
            break;
        }
        checkCancel(cancel);
        std::fill(left.begin(), left.end(), 0.0);
        if (stereo) {
            std::fill(right.begin(), right.end(), 0.0);
            processor.processStereo(left.data(), right.data(), blockSize);
        } else {
            processor.processMono(left.data(), blockSize);
        }
        for (std::size_t i = 0; i < b; ++i) {
            const double y[2] = {left[i], stereo ? right[i] : 0.0};
            if (!std::isfinite(y[0]) || !std::isfinite(y[1]))
                throw std::runtime_error("Non-finite plugin output");
            if (!run.takeQuiet(y, channels)) {
                // The device still had something to play: only the whole quiet run shows rest now.
                outcome.heardSound = true;
                need = limits.quietSamples;
            }
        }
        outcome.silentSamples += blockSize;
    }
    return outcome;
}

// The index after the last sample that is not silent on any of the inputs (0: all silent).
std::size_t afterLastSound(const double* const* inputs, int channels, std::size_t n)
{
    for (std::size_t i = n; i > 0; --i)
        for (int c = 0; c < channels; ++c)
            if (inputs[c][i - 1] != 0.0)
                return i;
    return 0;
}

} // namespace

bool QuietRun::takeQuiet(const double* outputs, int channels)
{
    if (!open_) {
        for (int c = 0; c < channels; ++c)
            low_[c] = high_[c] = outputs[c];
        open_ = true;
        ++samples_;
        return true;
    }
    bool within = true;
    for (int c = 0; c < channels; ++c) {
        const double low = std::min(low_[c], outputs[c]);
        const double high = std::max(high_[c], outputs[c]);
        within = within && high - low <= floor_;
        low_[c] = low;
        high_[c] = high;
    }
    if (within) {
        ++samples_;
        return true;
    }
    for (int c = 0; c < channels; ++c)
        low_[c] = high_[c] = outputs[c];
    samples_ = 1;
    return false;
}

void QuietRun::interrupt()
{
    samples_ = 0;
    open_ = false;
}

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
    for (Chain::Stage& s : static_cast<Chain&>(processor).stages()) {
        if (s.muted || !s.processor)
            continue;
        const RestOutcome stage = runToRest(*s.processor, sampleRate, blockSize, limits, cancel);
        outcome.atRest = outcome.atRest && stage.atRest;
        outcome.heardSound = outcome.heardSound || stage.heardSound;
        outcome.silentSamples = std::max(outcome.silentSamples, stage.silentSamples);
    }
    return outcome;
}

RestOutcome prepareAtRest(Processor& processor, double sampleRate, std::uint64_t blockSize,
                          const MeasurementConfig& config, const CancelCheck& cancel)
{
    processor.prepare(sampleRate, blockSize);
    const std::uint64_t latency = processor.latencySamples();
    // A quiet run longer than the latency could take hours; the probes refuse it before any capture.
    if (latency > tenSecondsOfSamples(sampleRate))
        return {};
    const RestOutcome outcome = runToRest(processor, sampleRate, blockSize, restLimits(config, latency), cancel);
    processor.prepare(sampleRate, blockSize);
    return outcome;
}

RestingProcessor::RestingProcessor(Processor& device, const MeasurementConfig& config, CancelCheck cancel,
                                   std::shared_ptr<RestMemory> memory)
    : device_(device), config_(config), cancel_(std::move(cancel)), memory_(std::move(memory)),
      tap_(dynamic_cast<ChannelTap*>(&device))
{
    if (!memory_)
        memory_ = std::make_shared<RestMemory>();
    if (memory_->trail.samples() == 0)
        memory_->trail = QuietRun(restLimits(config, 0).floor);
}

std::uint64_t RestingProcessor::latencySamples() { return device_.latencySamples(); }

void RestingProcessor::prepare(double sampleRate, std::uint64_t blockSize)
{
    const int channels = device_.channelCount() > 1 ? 2 : 1;
    // What the capture before showed: how long the device had been unchanging on every output with a
    // silent input when it ended, and whether its output was still changing.
    const std::uint64_t trailed = memory_->trailChannels >= channels ? memory_->trail.samples() : 0;
    // Still changing with the test signal in its last block: a device that keeps what it was playing
    // would go on changing after the preparation.
    const bool sounding = memory_->sounding && memory_->soundAtEnd;
    // Just brought down from a tail, with nothing played since: given one more quiet run, which takes
    // what is left of the tail further below the floor before the first capture.
    const bool fromTail = memory_->heardAtLastRest && !memory_->playedSincePrepare;
    // Nothing has passed through on this page yet, nor has it been brought to rest.
    const bool unseen = !memory_->restedBefore && !memory_->playedSincePrepare;
    memory_->playedSincePrepare = false;
    const double floor = restLimits(config_, 0).floor;
    memory_->trail = QuietRun(floor);
    memory_->trailChannels = 0;
    memory_->sounding = false;
    memory_->soundAtEnd = false;

    device_.prepare(sampleRate, blockSize);
    lastAtRest_ = true;
    const std::uint64_t latency = device_.latencySamples();
    // A quiet run longer than the latency could take hours; the probes refuse it before any capture.
    if (latency > tenSecondsOfSamples(sampleRate))
        return;
    RestLimits limits = restLimits(config_, latency);
    if (trailed >= limits.quietSamples && !fromTail) {
        // Already at rest: the preparation alone starts the next capture.
        memory_->heardAtLastRest = false;
        memory_->trail.assume(limits.quietSamples);
        memory_->trailChannels = channels;
        return;
    }
    // One quiet block whose output does not change shows rest where nothing speaks against it: the device
    // is known to reset; or the capture before ended with the test signal and the output still changing
    // in its last block, so a device that keeps what it was playing would go on changing; or nothing at
    // all is known of it yet. A capture that ended quiet, but not for a whole quiet run, may have ended
    // in the gap between two echoes, and one whose input fell silent before its last block in the gap
    // after one: there the quiet run decides, and so it does once anything changes.
    if (memory_->resetsOnPrepare || sounding || unseen)
        limits.evidenceSamples = blockSize;
    const RestOutcome outcome = runToRest(device_, sampleRate, blockSize, limits, cancel_);
    device_.prepare(sampleRate, blockSize);
    memory_->restedBefore = true;
    lastAtRest_ = outcome.atRest;
    silentSamples_ += outcome.silentSamples;
    memory_->heardAtLastRest = outcome.heardSound;
    if (!outcome.atRest) {
        memory_->resetsOnPrepare = false;
        missed_ = true;
        missedSeconds_ = std::max(missedSeconds_, static_cast<double>(outcome.silentSamples) / sampleRate);
        return;
    }
    if (outcome.heardSound)
        memory_->resetsOnPrepare = false;
    else if (sounding)
        memory_->resetsOnPrepare = true;
    memory_->trail.assume(limits.quietSamples);
    memory_->trailChannels = channels;
}

Processor& unrested(Processor& processor)
{
    if (auto* resting = dynamic_cast<RestingProcessor*>(&processor))
        return resting->device();
    return processor;
}

void RestingProcessor::follow(std::size_t quietFrom, const double* const* outputs, int channels, std::size_t n)
{
    memory_->playedSincePrepare = true;
    if (channels != memory_->trailChannels) {
        memory_->trail.interrupt();
        memory_->trailChannels = channels;
    }
    if (quietFrom > 0)
        memory_->trail.interrupt();
    for (std::size_t i = quietFrom; i < n; ++i) {
        const double y[2] = {outputs[0][i], channels > 1 ? outputs[1][i] : 0.0};
        if (std::isfinite(y[0]) && std::isfinite(y[1]))
            memory_->trail.takeQuiet(y, channels);
        else
            memory_->trail.interrupt();
    }
    // Whether the output still changed in the last block.
    const double floor = restLimits(config_, 0).floor;
    const std::size_t last = std::min<std::size_t>(n, static_cast<std::size_t>(std::max<std::uint64_t>(config_.blockSize, 1)));
    memory_->sounding = false;
    memory_->soundAtEnd = quietFrom > n - last;
    for (int c = 0; c < channels && !memory_->sounding; ++c) {
        const auto [low, high] = std::minmax_element(outputs[c] + (n - last), outputs[c] + n);
        memory_->sounding = last > 0 && !(*high - *low <= floor);
    }
}

void RestingProcessor::processMono(double* block, std::uint64_t n)
{
    const std::size_t count = static_cast<std::size_t>(n);
    // In place: the block holds the input before processing and the output after.
    const double* const blocks[1] = {block};
    const std::size_t quietFrom = afterLastSound(blocks, 1, count);
    device_.processMono(block, n);
    // Through a channel tap of a stereo device both outputs are judged, so that the other channel's
    // captures and the crosstalk of a stereo page can tell whether the device ended at rest.
    if (tap_ && tap_->inner && tap_->inner->channelCount() > 1 && tap_->otherOutput.size() >= count) {
        const double* const both[2] = {block, tap_->otherOutput.data()};
        follow(quietFrom, both, 2, count);
        return;
    }
    follow(quietFrom, blocks, 1, count);
}

std::int32_t RestingProcessor::channelCount() { return device_.channelCount(); }

void RestingProcessor::processStereo(double* left, double* right, std::uint64_t n)
{
    const std::size_t count = static_cast<std::size_t>(n);
    // In place: the blocks hold the input before processing and the output after.
    const double* const blocks[2] = {left, right};
    const std::size_t quietFrom = afterLastSound(blocks, 2, count);
    device_.processStereo(left, right, n);
    follow(quietFrom, blocks, 2, count);
}

bool RestingProcessor::renderMono(const std::vector<double>& input, std::vector<double>& output,
                                  const MeasurementConfig& config, CancelCheck cancel)
{
    if (!device_.renderMono(input, output, config, std::move(cancel)))
        return false;
    const double* const inputs[1] = {input.data()};
    const double* const outputs[1] = {output.data()};
    if (output.size() == input.size())
        follow(afterLastSound(inputs, 1, input.size()), outputs, 1, input.size());
    return true;
}

bool RestingProcessor::renderStereo(const std::vector<double>& inputLeft, const std::vector<double>& inputRight,
                                    std::vector<double>& outputLeft, std::vector<double>& outputRight,
                                    const MeasurementConfig& config, CancelCheck cancel)
{
    if (!device_.renderStereo(inputLeft, inputRight, outputLeft, outputRight, config, std::move(cancel)))
        return false;
    const std::size_t n = inputLeft.size();
    if (inputRight.size() == n && outputLeft.size() == n && outputRight.size() == n) {
        const double* const inputs[2] = {inputLeft.data(), inputRight.data()};
        const double* const outputs[2] = {outputLeft.data(), outputRight.data()};
        follow(afterLastSound(inputs, 2, n), outputs, 2, n);
    }
    return true;
}

} // namespace tarnel
