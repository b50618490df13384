/*
 * Declares a chain of up to eight processors run in series, with its stages open to callers for
 * reading and editing.
 */
#pragma once

#include "engine/DeepConst.h"
#include "engine/Processor.h"

#include <string>
#include <vector>

namespace tarnel {

// Up to eight processors in series. The chain owns none of its processors.
class Chain : public Processor {
public:
    struct Stage {
        // Held through DeepConst, so the const stages() view reaches only const processors.
        DeepConst<Processor*> processor;
        // A muted stage is skipped by every Chain method that walks the stages, including latency
        // and channel count.
        bool muted = false;
        std::string name;
    };

    static constexpr std::size_t maxStages = 8;

    // Throws std::length_error when the chain already holds eight stages.
    void addStage(Processor* processor, std::string name, bool muted);

    const std::vector<Stage>& stages() const { return stages_; }
    std::vector<Stage>& stages() { return stages_; }

    std::uint64_t latencySamples() override;
    void prepare(double sampleRate, std::uint64_t blockSize) override;
    void processMono(double* block, std::uint64_t n) override;
    std::int32_t channelCount() override;
    void processStereo(double* left, double* right, std::uint64_t n) override;
    bool renderMono(const std::vector<double>& input, std::vector<double>& output,
                    const MeasurementConfig& config, CancelCheck cancel) override;
    bool renderStereo(const std::vector<double>& inputLeft, const std::vector<double>& inputRight,
                      std::vector<double>& outputLeft, std::vector<double>& outputRight,
                      const MeasurementConfig& config, CancelCheck cancel) override;

private:
    // True when an unmuted stage holds a hardware insert; only then do the render methods take on
    // whole-signal rendering.
    bool hasActiveHardwareInsert() const;
    std::vector<Stage> stages_;
};

} // namespace tarnel
