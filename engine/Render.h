#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <vector>

namespace tarnel {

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

// Block rendering of two signals in place through processStereo. The block count follows the left signal.
void renderBlocksStereo(Processor& processor, std::vector<double>& left, std::vector<double>& right,
                        std::uint64_t blockSize, CancelCheck cancel);

// True for a hardware insert, and for a chain with an active stage that contains one.
bool containsHardwareInsert(const Processor& processor);

} // namespace tarnel
