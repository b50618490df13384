/*
 * Builds the audio buffers and bus descriptions handed to a plug-in's process call. prepare sizes
 * everything from the component's bus information, allocate creates one sample vector per channel,
 * and describe copies the host's channel pointers into the arrays the plug-in sees. restoreBuses
 * must run before each process call to undo anything the plug-in wrote. Until prepare succeeds, or
 * after unprepare, there are no buses and the input and output pointers are null.
 */
#include "host/vst3/HostProcessData.h"

#include <algorithm>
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
    // The defaults give zero buses and null pointers, so an unprepared structure describes nothing
    // to process.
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

bool HostProcessData::allocate(IComponent& component, BusDirection dir, std::vector<Bus>& own)
{
    // A negative count or a count above kMaxBuses rejects the whole preparation.
    const int32 count = component.getBusCount(kAudio, dir);
    if (count < 0 || count > kMaxBuses)
        return false;
    own.assign(static_cast<size_t>(count), Bus());
    for (int32 b = 0; b < count; ++b) {
        BusInfo info {};
        // When getBusInfo fails, the bus is kept with zero channels rather than being rejected.
        int32 channels = component.getBusInfo(kAudio, dir, b, info) == kResultOk ? info.channelCount : 0;
        if (channels < 0 || channels > kMaxBusChannels)
            return false;
        Bus& bus = own[static_cast<size_t>(b)];
        bus.channels.assign(static_cast<size_t>(channels), nullptr);
        for (int32 c = 0; c < channels; ++c) {
            // Moving these vectors when the outer one grows keeps their heap buffers, so the
            // pointers stay valid.
            if (symbolicSampleSize == kSample64) {
                // Each channel gets its own vector of numSamples zeroes. For example, two stereo
                // buses at a block size of 512 with 32-bit samples give four float vectors of 512
                // samples each.
                samples64.emplace_back(static_cast<size_t>(numSamples), 0.0);
                bus.channels[static_cast<size_t>(c)] = samples64.back().data();
            } else {
                samples32.emplace_back(static_cast<size_t>(numSamples), 0.0f);
                bus.channels[static_cast<size_t>(c)] = samples32.back().data();
            }
        }
        // The handed-out array starts as an exact copy of the host's own pointers.
        bus.handedOut = bus.channels;
    }
    return true;
}

void HostProcessData::describe(std::vector<Bus>& own, std::vector<AudioBusBuffers>& buses)
{
    for (size_t b = 0; b < own.size(); ++b) {
        Bus& bus = own[b];
        // The plug-in may have overwritten the pointers in its copy, so they are restored from the
        // host's own list on every call.
        std::copy(bus.channels.begin(), bus.channels.end(), bus.handedOut.begin());
        AudioBusBuffers& description = buses[b];
        // The channel count is also taken from the host's own list, because the plug-in may have
        // changed numChannels.
        description.numChannels = static_cast<int32>(bus.channels.size());
        description.silenceFlags = 0;
        // Both members of the union alias the same pointer array.
        description.channelBuffers64 =
            bus.handedOut.empty() ? nullptr : reinterpret_cast<Sample64**>(bus.handedOut.data());
    }
}

// Any earlier buffers are released first, so a failed preparation leaves no buses at all.
bool HostProcessData::prepare(IComponent& component, int32 blockSize, int32 sampleSize)
{
    unprepare();
    if (blockSize < 1)
        return false;
    // These fields must be set before allocate runs, because allocate reads them to choose the
    // sample type and the vector length.
    symbolicSampleSize = sampleSize;
    numSamples = blockSize;
    try {
        // The input and output buses are allocated in turn, and a failure in either releases both.
        if (!allocate(component, kInput, ownInputs) || !allocate(component, kOutput, ownOutputs)) {
            unprepare();
            return false;
        }
        inputBuses.assign(ownInputs.size(), AudioBusBuffers());
        outputBuses.assign(ownOutputs.size(), AudioBusBuffers());
    } catch (const std::bad_alloc&) {
        unprepare();
        return false;
    }
    // These saved values are what restoreBuses writes back after a process call.
    preparedSampleSize = sampleSize;
    preparedSamples = blockSize;
    restoreBuses();
    return true;
}

void HostProcessData::restoreBuses()
{
    describe(ownInputs, inputBuses);
    describe(ownOutputs, outputBuses);
    symbolicSampleSize = preparedSampleSize;
    numSamples = preparedSamples;
    numInputs = static_cast<int32>(inputBuses.size());
    numOutputs = static_cast<int32>(outputBuses.size());
    // An empty bus list is described as a null pointer rather than a pointer to empty storage.
    inputs = inputBuses.empty() ? nullptr : inputBuses.data();
    outputs = outputBuses.empty() ? nullptr : outputBuses.data();
}

void HostProcessData::unprepare()
{
    numInputs = 0;
    numOutputs = 0;
    inputs = nullptr;
    outputs = nullptr;
    // The host's pointer lists are cleared together with the sample vectors, so no pointer to
    // freed samples remains.
    ownInputs.clear();
    ownOutputs.clear();
    inputBuses.clear();
    outputBuses.clear();
    samples64.clear();
    samples32.clear();
    preparedSamples = 0;
}

int32 HostProcessData::inputChannelCount(int32 bus) const
{
    // A bus outside the prepared range counts as having zero channels.
    return bus >= 0 && bus < inputBusCount() ? static_cast<int32>(ownInputs[static_cast<size_t>(bus)].channels.size())
                                             : 0;
}

int32 HostProcessData::outputChannelCount(int32 bus) const
{
    return bus >= 0 && bus < outputBusCount()
               ? static_cast<int32>(ownOutputs[static_cast<size_t>(bus)].channels.size())
               : 0;
}

void* HostProcessData::inputChannel(int32 bus, int32 channel) const
{
    // An invalid bus gives zero channels, so this single check also covers the bus index before
    // ownInputs is indexed.
    if (channel < 0 || channel >= inputChannelCount(bus))
        return nullptr;
    return ownInputs[static_cast<size_t>(bus)].channels[static_cast<size_t>(channel)];
}

void* HostProcessData::outputChannel(int32 bus, int32 channel) const
{
    if (channel < 0 || channel >= outputChannelCount(bus))
        return nullptr;
    return ownOutputs[static_cast<size_t>(bus)].channels[static_cast<size_t>(channel)];
}

} // namespace tarnel::host
