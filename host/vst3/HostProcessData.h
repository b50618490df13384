#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <vector>

namespace tarnel::host {

// The process data the host hands to IAudioProcessor::process, with sample buffers for
// every audio bus of the component, sized for one block at one sample size.
//
// A plug-in gets this structure, its bus descriptions and their channel pointer arrays as writable
// memory and may change any of them. The host therefore keeps its own description of every bus
// (channel count and sample buffers) apart from what it hands out, writes the handed-out
// descriptions afresh before every process call (restoreBuses), and reads samples only through its
// own description (inputChannel, outputChannel).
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

    // Writes the bus counts, the bus descriptions, their channel pointer arrays, the sample size and
    // the block length as prepared, whatever the plug-in did to them; every silence flag is cleared.
    void restoreBuses();

    // Buses and channels as prepared, never as the plug-in left them.
    Steinberg::int32 inputBusCount() const { return static_cast<Steinberg::int32>(ownInputs.size()); }
    Steinberg::int32 outputBusCount() const { return static_cast<Steinberg::int32>(ownOutputs.size()); }
    Steinberg::int32 inputChannelCount(Steinberg::int32 bus) const;
    Steinberg::int32 outputChannelCount(Steinberg::int32 bus) const;
    // The samples of one channel (double or float, as prepared); null for a bus or channel that
    // does not exist.
    void* inputChannel(Steinberg::int32 bus, Steinberg::int32 channel) const;
    void* outputChannel(Steinberg::int32 bus, Steinberg::int32 channel) const;

private:
    struct Bus {
        std::vector<void*> channels;     // the host's own pointers, never handed out
        std::vector<void*> handedOut;    // the copy the plug-in sees, rewritten before every call
    };

    bool allocate(Steinberg::Vst::IComponent& component, Steinberg::Vst::BusDirection dir, std::vector<Bus>& own);
    void describe(std::vector<Bus>& own, std::vector<Steinberg::Vst::AudioBusBuffers>& buses);

    std::vector<Bus> ownInputs, ownOutputs;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputBuses, outputBuses;
    std::vector<std::vector<double>> samples64;
    std::vector<std::vector<float>> samples32;
    Steinberg::int32 preparedSampleSize = Steinberg::Vst::kSample32;
    Steinberg::int32 preparedSamples = 0;
};

} // namespace tarnel::host
