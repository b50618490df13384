#include "host/vst3/HostProcessData.h"

#include <new>

namespace tarnel::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// A component claiming more buses or channels than this is treated as broken.
const int32 kMaxBuses = 64;
const int32 kMaxBusChannels = 256;
} // namespace

HostProcessData::HostProcessData()
{
    processMode = kRealtime;
    symbolicSampleSize = kSample32;
    numSamples = 0;
    numInputs = 0;
    numOutputs = 0;
    inputs = nullptr;
    outputs = nullptr;
    inputParameterChanges = nullptr;
    outputParameterChanges = nullptr;
    inputEvents = nullptr;
    outputEvents = nullptr;
    processContext = nullptr;
}

bool HostProcessData::allocate(IComponent& component, BusDirection dir, std::vector<AudioBusBuffers>& buses)
{
    const int32 count = component.getBusCount(kAudio, dir);
    if (count < 0 || count > kMaxBuses)
        return false;
    buses.assign(static_cast<size_t>(count), AudioBusBuffers());
    for (int32 b = 0; b < count; ++b) {
        BusInfo info {};
        int32 channels = component.getBusInfo(kAudio, dir, b, info) == kResultOk ? info.channelCount : 0;
        if (channels < 0 || channels > kMaxBusChannels)
            return false;
        std::vector<void*> pointers(static_cast<size_t>(channels), nullptr);
        for (int32 c = 0; c < channels; ++c) {
            if (symbolicSampleSize == kSample64) {
                samples64.emplace_back(static_cast<size_t>(numSamples), 0.0);
                pointers[static_cast<size_t>(c)] = samples64.back().data();
            } else {
                samples32.emplace_back(static_cast<size_t>(numSamples), 0.0f);
                pointers[static_cast<size_t>(c)] = samples32.back().data();
            }
        }
        channelPointers.push_back(std::move(pointers));
        AudioBusBuffers& bus = buses[static_cast<size_t>(b)];
        bus.numChannels = channels;
        bus.silenceFlags = 0;
        // Both members of the union alias the same pointer array; moving the vectors
        // above keeps their heap buffers, so these pointers stay valid.
        bus.channelBuffers64 = reinterpret_cast<Sample64**>(channelPointers.back().data());
    }
    return true;
}

bool HostProcessData::prepare(IComponent& component, int32 blockSize, int32 sampleSize)
{
    unprepare();
    if (blockSize < 1)
        return false;
    symbolicSampleSize = sampleSize;
    numSamples = blockSize;
    try {
        if (!allocate(component, kInput, inputBuses) || !allocate(component, kOutput, outputBuses)) {
            unprepare();
            return false;
        }
    } catch (const std::bad_alloc&) {
        unprepare();
        return false;
    }
    numInputs = static_cast<int32>(inputBuses.size());
    numOutputs = static_cast<int32>(outputBuses.size());
    inputs = inputBuses.empty() ? nullptr : inputBuses.data();
    outputs = outputBuses.empty() ? nullptr : outputBuses.data();
    return true;
}

void HostProcessData::unprepare()
{
    numInputs = 0;
    numOutputs = 0;
    inputs = nullptr;
    outputs = nullptr;
    inputBuses.clear();
    outputBuses.clear();
    samples64.clear();
    samples32.clear();
    channelPointers.clear();
}

} // namespace tarnel::host
