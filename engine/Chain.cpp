/*
 * Runs its unmuted stages in series as one Processor: preparing, block processing and latency each
 * go to every unmuted stage in insertion order. Whole-signal rendering is taken on only when an
 * unmuted stage holds a hardware insert; each stage then renders the whole signal itself or is
 * driven block by block, and must return as many samples as it received.
 */
#include "engine/Chain.h"

#include "engine/MeasurementConfig.h"
#include "engine/Render.h"
#include "engine/RestingProcessor.h"

#include <algorithm>
#include <stdexcept>

namespace tarnel {

void Chain::addStage(Processor* processor, std::string name, bool muted)
{
    if (stages_.size() >= maxStages)
        throw std::length_error("A chain holds at most eight stages");
    stages_.push_back(Stage{processor, muted, std::move(name)});
}

std::uint64_t Chain::latencySamples()
{
    // Delays of stages in series add up: unmuted stages reporting 64 and 128 give 192.
    std::uint64_t total = 0;
    for (auto& s : stages_)
        if (!s.muted)
            total += s.processor->latencySamples();
    return total;
}

void Chain::prepare(double sampleRate, std::uint64_t blockSize)
{
    for (auto& s : stages_)
        if (!s.muted)
            s.processor->prepare(sampleRate, blockSize);
}

void Chain::processMono(double* block, std::uint64_t n)
{
    for (auto& s : stages_)
        if (!s.muted)
            s.processor->processMono(block, n);
}

std::int32_t Chain::channelCount()
{
    // Starts at 1, so an empty or all-muted chain reports mono, and one two-channel stage makes
    // the whole chain report 2.
    std::int32_t count = 1;
    for (auto& s : stages_)
        if (!s.muted)
            count = std::max(count, s.processor->channelCount());
    return count;
}

void Chain::processStereo(double* left, double* right, std::uint64_t n)
{
    for (auto& s : stages_)
        if (!s.muted)
            s.processor->processStereo(left, right, n);
}

bool Chain::hasActiveHardwareInsert() const
{
    for (const auto& s : stages_)
        if (!s.muted && containsHardwareInsert(*s.processor))
            return true;
    return false;
}

bool Chain::renderMono(const std::vector<double>& input, std::vector<double>& output,
                       const MeasurementConfig& config, CancelCheck cancel)
{
    // False leaves the caller to render the chain block by block.
    if (!hasActiveHardwareInsert())
        return false;
    std::vector<double> current = input;
    for (auto& s : stages_) {
        if (s.muted)
            continue;
        std::vector<double> result;
        // A stage that declines whole-signal rendering is run block by block on the current
        // signal.
        if (!s.processor->renderMono(current, result, config, cancel))
            result = renderBlocks(*s.processor, current, config, cancel);
        if (result.size() != current.size())
            throw std::runtime_error("Chain stage returned a signal of the wrong length");
        current = std::move(result);
    }
    output = std::move(current);
    return true;
}

namespace {

// Exact element-wise comparison; a NaN never equals itself, so two signals with NaN at the same
// place count as different, while 0.0 and -0.0 count as equal.
bool identical(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

} // namespace

bool Chain::renderStereo(const std::vector<double>& inputLeft, const std::vector<double>& inputRight,
                         std::vector<double>& outputLeft, std::vector<double>& outputRight,
                         const MeasurementConfig& config, CancelCheck cancel)
{
    if (!hasActiveHardwareInsert())
        return false;
    std::vector<double> left = inputLeft;
    std::vector<double> right = inputRight;
    for (auto& s : stages_) {
        if (s.muted)
            continue;
        Processor& p = *s.processor;
        std::vector<double> resultLeft, resultRight;
        // A stage that renders the stereo pair itself replaces both signals, after the same length
        // check as in renderMono.
        if (p.renderStereo(left, right, resultLeft, resultRight, config, cancel)) {
            if (resultLeft.size() != left.size() || resultRight.size() != right.size())
                throw std::runtime_error("Chain stage returned a signal of the wrong length");
            left = std::move(resultLeft);
            right = std::move(resultRight);
        } else if (p.channelCount() > 1) {
            renderBlocksStereo(p, left, right, config.blockSize, cancel);
        } else if (identical(left, right)) {
            // Equal channels go through a one-channel stage together in one block-wise stereo
            // pass, needing no reset between them.
            renderBlocksStereo(p, left, right, config.blockSize, cancel);
        } else {
            left = renderBlocks(p, left, config, cancel);
            // The right side starts from a fresh stage at rest, without the left side's tail.
            prepareAtRest(p, config.sampleRate, config.blockSize, config, cancel);
            right = renderBlocks(p, right, config, cancel);
        }
    }
    // Outputs are written only here, so an exception from any stage leaves them unchanged.
    outputLeft = std::move(left);
    outputRight = std::move(right);
    return true;
}

} // namespace tarnel
