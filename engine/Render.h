#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarnel {

// Throws "Measurement cancelled" when cancel says so.
void checkCancel(const CancelCheck& cancel);

// The samples a device plays for `length` samples handed over in whole blocks of the configuration's size.
std::size_t wholeBlocks(std::size_t length, const MeasurementConfig& config);

// The one entry point through which the probes render a signal: whole-signal
// rendering when the processor offers it, block rendering otherwise.
std::vector<double> renderWhole(Processor& processor, const std::vector<double>& input,
                                const MeasurementConfig& config, CancelCheck cancel);

// renderWhole without its opening cancel check, for a caller that has checked just before.
std::vector<double> renderWholeAfterCancelCheck(Processor& processor, const std::vector<double>& input,
                                                const MeasurementConfig& config, CancelCheck cancel);

// Whole-signal rendering where the processor offers it, checked as renderWhole checks it (the length,
// every sample finite); false, with nothing rendered, for a processor that renders block by block.
bool renderWholeSignal(Processor& processor, const std::vector<double>& input, std::vector<double>& output,
                       const MeasurementConfig& config, CancelCheck cancel);

// Block rendering of a mono signal through processMono; the last block is zero-padded.
std::vector<double> renderBlocks(Processor& processor, const std::vector<double>& input,
                                 const MeasurementConfig& config, CancelCheck cancel);

// Block rendering that goes on from where it stopped: the processor keeps its state from one call to the
// next, and the input goes on as the source gives it (silence once the signal is over). What all calls
// hand out together is what one renderBlocks call of the whole length gives: the blocks are the same, and
// the output of a last block's zero padding is kept as the start of the next call's. Neither the signal
// nor its response is held whole.
class BlockStream {
public:
    // Writes the input of the block that starts at sample `start` into `block` (blockSize samples, zero
    // beforehand); a source that writes nothing plays silence.
    using Source = std::function<void(std::uint64_t start, double* block)>;
    // Receives the next `count` samples of the output, each finite.
    using Sink = std::function<void(const double* samples, std::size_t count)>;

    BlockStream(Processor& processor, std::uint64_t blockSize, CancelCheck cancel, Source source);

    // Hands the output up to sample `end` (counted from the stream's start) to `sink`: first what the
    // last block holds beyond what was handed out, then new blocks, each after a cancel check. Throws
    // "Measurement cancelled" and "Non-finite plugin output" as renderBlocks does.
    void renderTo(std::uint64_t end, const Sink& sink);
    // Samples handed out so far.
    std::uint64_t position() const { return handed_; }

private:
    Processor& processor_;
    std::size_t blockSize_;
    CancelCheck cancel_;
    Source source_;
    std::vector<double> block_;
    // Samples the processor has produced (whole blocks) and samples handed out of them.
    std::uint64_t produced_ = 0;
    std::uint64_t handed_ = 0;
};

// Block rendering of two signals in place through processStereo. The block count follows the left signal.
void renderBlocksStereo(Processor& processor, std::vector<double>& left, std::vector<double>& right,
                        std::uint64_t blockSize, CancelCheck cancel);

// True for a hardware insert, and for a chain with an active stage that contains one.
bool containsHardwareInsert(const Processor& processor);

} // namespace tarnel
