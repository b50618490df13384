#pragma once

#include "engine/AudioDuplex.h"
#include "engine/DeepConst.h"
#include "engine/Processor.h"

#include <memory>

namespace tarnel {

// An external unit reached through a send output and a return input. It renders
// whole signals only and cuts its measured round trip from every recording.
class HardwareInsert : public Processor {
public:
    DeepConst<std::shared_ptr<AudioDuplex>> duplex;
    std::uint64_t roundTripSamples = 0;
    bool latencyMeasured = false;
    double tailSeconds = 0.5;
    std::int32_t channels = 1;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t n) override;
    std::int32_t channelCount() override { return channels; }
    void processStereo(double* left, double* right, std::uint64_t n) override;
    bool renderMono(const std::vector<double>& input, std::vector<double>& output,
                    const MeasurementConfig& config, CancelCheck cancel) override;
    bool renderStereo(const std::vector<double>& inputLeft, const std::vector<double>& inputRight,
                      std::vector<double>& outputLeft, std::vector<double>& outputRight,
                      const MeasurementConfig& config, CancelCheck cancel) override;

private:
    std::uint64_t checkedTail(const MeasurementConfig& config) const;
};

} // namespace tarnel
