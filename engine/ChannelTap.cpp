/*
 * Feeds a mono signal into the selected inputs of a stereo processor and hands back one of its
 * outputs as the mono result, keeping the other output in otherOutput after block processing.
 */
#include "engine/ChannelTap.h"

#include <algorithm>

namespace tarnel {

std::uint64_t ChannelTap::latencySamples() { return inner->latencySamples(); }

void ChannelTap::prepare(double sampleRate, std::uint64_t blockSize)
{
    inner->prepare(sampleRate, blockSize);
    scratch.assign(static_cast<std::size_t>(blockSize), 0.0);
}

void ChannelTap::processMono(double* block, std::uint64_t n)
{
    if (scratch.size() < n)
        scratch.resize(static_cast<std::size_t>(n), 0.0);
    // Inputs not selected by the bit mask get silence: with inputs set to leftInput only, the
    // right side is fed zeros.
    const bool toRight = (inputs & rightInput) != 0;
    const bool toLeft = (inputs & leftInput) != 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        scratch[i] = toRight ? block[i] : 0.0;
        if (!toLeft)
            block[i] = 0.0;
    }
    inner->processStereo(block, scratch.data(), n);
    const double* other = channel == 1 ? block : scratch.data();
    otherOutput.assign(other, other + n);
    // For channel 1 the right output, held in scratch, becomes the result.
    if (channel == 1)
        std::copy_n(scratch.begin(), n, block);
}

void ChannelTap::processStereo(double* left, double* right, std::uint64_t n)
{
    processMono(left, n);
    std::copy_n(left, n, right);
}

bool ChannelTap::renderMono(const std::vector<double>& input, std::vector<double>& output,
                            const MeasurementConfig& config, CancelCheck cancel)
{
    const std::vector<double> silence(input.size(), 0.0);
    const std::vector<double>& left = (inputs & leftInput) ? input : silence;
    const std::vector<double>& right = (inputs & rightInput) ? input : silence;
    std::vector<double> outLeft, outRight;
    if (inner->renderStereo(left, right, outLeft, outRight, config, cancel)) {
        output = (channel == 1) ? std::move(outRight) : std::move(outLeft);
        return true;
    }
    // When the inner stage declines stereo rendering, it is asked for mono rendering of the
    // unchanged input.
    return inner->renderMono(input, output, config, cancel);
}

} // namespace tarnel
