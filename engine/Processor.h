#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tarnel {

struct MeasurementConfig;

// Returns true when the running measurement must stop. An empty one never cancels.
using CancelCheck = std::function<bool()>;

// One audio processing stage working on double samples: a plug-in, a built-in
// test processor, a hardware insert, a channel tap or a whole chain.
class Processor {
public:
    virtual ~Processor() = default;

    // Samples by which the stage delays its output, as the stage reports it.
    virtual std::uint64_t latencySamples() = 0;
    // Readies the stage for blocks of exactly blockSize samples; resets its state.
    virtual void prepare(double sampleRate, std::uint64_t blockSize) = 0;
    // Processes n samples in place (n is always the prepared block size).
    virtual void processMono(double* block, std::uint64_t n) = 0;
    // Number of measured output channels, 1 or 2.
    virtual std::int32_t channelCount() = 0;
    // Processes two blocks in place as one stereo signal.
    virtual void processStereo(double* left, double* right, std::uint64_t n) = 0;
    // Whole-signal rendering; false means "render me block by block".
    virtual bool renderMono(const std::vector<double>& input, std::vector<double>& output,
                            const MeasurementConfig& config, CancelCheck cancel);
    virtual bool renderStereo(const std::vector<double>& inputLeft, const std::vector<double>& inputRight,
                              std::vector<double>& outputLeft, std::vector<double>& outputRight,
                              const MeasurementConfig& config, CancelCheck cancel);
};

} // namespace tarnel
