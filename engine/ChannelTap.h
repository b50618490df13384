#pragma once

#include "engine/Processor.h"

#include <vector>

namespace tarnel {

// One output channel of a stereo processor presented as a mono processor.
class ChannelTap : public Processor {
public:
    static constexpr std::uint32_t leftInput = 1;
    static constexpr std::uint32_t rightInput = 2;

    ChannelTap() = default;
    ChannelTap(Processor* tapped, std::uint32_t tapChannel, std::uint32_t inputCount)
        : inner(tapped), channel(tapChannel), inputs(inputCount) {}

    Processor* inner = nullptr;      // not owned
    std::uint32_t channel = 0;       // 1 = right output, anything else = left output
    std::uint32_t inputs = leftInput | rightInput;
    std::vector<double> scratch;
    // The output channel not tapped, as the last processMono left it.
    std::vector<double> otherOutput;

    std::uint64_t latencySamples() override;
    void prepare(double sampleRate, std::uint64_t blockSize) override;
    void processMono(double* block, std::uint64_t n) override;
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double* right, std::uint64_t n) override;
    bool renderMono(const std::vector<double>& input, std::vector<double>& output,
                    const MeasurementConfig& config, CancelCheck cancel) override;
};

} // namespace tarnel
