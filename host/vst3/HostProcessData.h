#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <vector>

namespace tarnel::host {

// The process data the host hands to IAudioProcessor::process, with sample buffers for
// every audio bus of the component, sized for one block at one sample size.
class HostProcessData : public Steinberg::Vst::ProcessData {
public:
    HostProcessData();
    HostProcessData(const HostProcessData&) = delete;
    HostProcessData& operator=(const HostProcessData&) = delete;

    // Buffers for every audio bus (channel counts from the component's bus information).
    // False when they cannot be created.
    bool prepare(Steinberg::Vst::IComponent& component, Steinberg::int32 blockSize,
                 Steinberg::int32 symbolicSampleSize);
    // Releases the buffers.
    void unprepare();

private:
    bool allocate(Steinberg::Vst::IComponent& component, Steinberg::Vst::BusDirection dir,
                  std::vector<Steinberg::Vst::AudioBusBuffers>& buses);

    std::vector<Steinberg::Vst::AudioBusBuffers> inputBuses, outputBuses;
    std::vector<std::vector<double>> samples64;
    std::vector<std::vector<float>> samples32;
    std::vector<std::vector<void*>> channelPointers;
};

} // namespace tarnel::host
