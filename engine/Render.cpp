/*
 * Renders signals through a Processor and checks what comes back. Whole-signal rendering is tried
 * first, and block rendering through processMono takes over when the processor declines it.
 * BlockStream makes zero-filled blocks on demand, filled by an optional source, and hands out only
 * the span asked for. Whatever is left of a block is kept for the next renderTo call. Every path
 * checks the cancel callback before its work and throws on any non-finite sample.
 * containsHardwareInsert walks chains recursively, skipping muted and empty stages.
 */
#include "engine/Render.h"

#include "engine/Chain.h"
#include "engine/HardwareInsert.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tarnel {

namespace {


[[noreturn]] void nonFinite() { throw std::runtime_error("Non-finite plugin output"); }

} // namespace

void checkCancel(const CancelCheck& cancel)
{
    if (cancel && cancel())
        throw std::runtime_error("Measurement cancelled");
}

std::size_t wholeBlocks(std::size_t length, const MeasurementConfig& config)
{
    const auto block = static_cast<std::size_t>(std::max<std::uint64_t>(config.blockSize, 1));
    // Rounds up to a whole number of blocks: length 1000 with blockSize 256 gives (1000 + 255) /
    // 256 * 256 = 1024. A block size of 0 is treated as 1, so there is no division by zero; length
    // 0 gives 0.
    return (length + block - 1) / block * block;
}

std::vector<double> renderWhole(Processor& processor, const std::vector<double>& input,
                                const MeasurementConfig& config, CancelCheck cancel)
{
    checkCancel(cancel);
    return renderWholeAfterCancelCheck(processor, input, config, std::move(cancel));
}

std::vector<double> renderWholeAfterCancelCheck(Processor& processor, const std::vector<double>& input,
                                                const MeasurementConfig& config, CancelCheck cancel)
{
    std::vector<double> output;
    // False means the processor renders block by block, and whatever is in output is discarded.
    if (renderWholeSignal(processor, input, output, config, cancel))
        return output;
    return renderBlocks(processor, input, config, std::move(cancel));
}

bool renderWholeSignal(Processor& processor, const std::vector<double>& input, std::vector<double>& output,
                       const MeasurementConfig& config, CancelCheck cancel)
{
    if (!processor.renderMono(input, output, config, std::move(cancel)))
        return false;
    // The length is checked before the finite scan, so a short result never reaches the callers'
    // indexing.
    if (output.size() != input.size())
        throw std::runtime_error("Device returned a signal of the wrong length");
    for (double v : output)
        if (!std::isfinite(v))
            nonFinite();
    return true;
}

BlockStream::BlockStream(Processor& processor, std::uint64_t blockSize, CancelCheck cancel, Source source)
    : processor_(processor), blockSize_(static_cast<std::size_t>(blockSize)), cancel_(std::move(cancel)),
      source_(std::move(source))
{
}

void BlockStream::renderTo(std::uint64_t end, const Sink& sink)
{
    while (handed_ < end) {
        // A new block is made only once every produced sample has been handed out, so output left
        // over from the previous call is served first.
        if (handed_ == produced_) {
            checkCancel(cancel_);
            if (blockSize_ == 0)
                throw std::invalid_argument("Invalid measurement configuration");
            // Zeroing first means a source that writes only part of the block, or no source at
            // all, leaves silence as padding.
            block_.assign(blockSize_, 0.0);
            if (source_)
                source_(produced_, block_.data());
            processor_.processMono(block_.data(), blockSize_);
            produced_ += blockSize_;
        }
        // The block holds samples produced_ - blockSize_ .. produced_ - 1.
        const std::size_t from = static_cast<std::size_t>(handed_ - (produced_ - blockSize_));
        const std::size_t count = static_cast<std::size_t>(std::min(end, produced_) - handed_);
        // Only the span being handed out is checked; the rest of the block is checked when a later
        // call hands it out.
        for (std::size_t i = from; i < from + count; ++i)
            if (!std::isfinite(block_[i]))
                nonFinite();
        sink(block_.data() + from, count);
        handed_ += count;
    }
}

std::vector<double> renderBlocks(Processor& processor, const std::vector<double>& input,
                                 const MeasurementConfig& config, CancelCheck cancel)
{
    const std::size_t n = input.size();
    const std::size_t blockSize = static_cast<std::size_t>(config.blockSize);
    std::vector<double> result(n);
    // Returning here keeps an empty input from reaching renderTo, which would throw for blockSize
    // 0.
    if (n == 0)
        return result;
    BlockStream stream(processor, config.blockSize, std::move(cancel), [&](std::uint64_t start, double* block) {
        const std::size_t p = static_cast<std::size_t>(start);
        // The source is only called for start < n, and the min keeps the last copy inside input;
        // the block's zeroed remainder pads it.
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(p), std::min(n - p, blockSize), block);
    });
    std::size_t filled = 0;
    stream.renderTo(n, [&](const double* samples, std::size_t count) {
        std::copy_n(samples, count, result.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += count;
    });
    return result;
}

void renderBlocksStereo(Processor& processor, std::vector<double>& left, std::vector<double>& right,
                        std::uint64_t blockSizeIn, CancelCheck cancel)
{
    const std::size_t n = left.size();
    const std::size_t blockSize = static_cast<std::size_t>(blockSizeIn);
    // A longer right signal is allowed; its samples past n are left untouched.
    if (right.size() < n)
        throw std::logic_error("Right signal is shorter than the left");
    if (n == 0)
        return;
    if (blockSize == 0)
        throw std::invalid_argument("Invalid measurement configuration");
    std::vector<double> blockLeft(blockSize), blockRight(blockSize);
    for (std::size_t p = 0; p < n; p += blockSize) {
        checkCancel(cancel);
        const std::size_t c = std::min(n - p, blockSize);
        // The full blockSize is always passed to processStereo, so the last partial block is
        // zero-padded.
        std::fill(blockLeft.begin(), blockLeft.end(), 0.0);
        std::fill(blockRight.begin(), blockRight.end(), 0.0);
        std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(p), c, blockLeft.begin());
        std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(p), c, blockRight.begin());
        processor.processStereo(blockLeft.data(), blockRight.data(), blockSize);
        // Only the c real samples are checked and written back; the padding's output is dropped.
        for (std::size_t i = 0; i < c; ++i) {
            if (!std::isfinite(blockLeft[i]) || !std::isfinite(blockRight[i]))
                nonFinite();
            left[p + i] = blockLeft[i];
            right[p + i] = blockRight[i];
        }
    }
}

bool containsHardwareInsert(const Processor& processor)
{
    if (dynamic_cast<const HardwareInsert*>(&processor))
        return true;
    // Any other processor type counts as false and is not looked into.
    if (auto chain = dynamic_cast<const Chain*>(&processor)) {
        for (const auto& s : chain->stages())
            if (!s.muted && s.processor && containsHardwareInsert(*s.processor))
                return true;
    }
    return false;
}

} // namespace tarnel
