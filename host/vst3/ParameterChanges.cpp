/*
 * Holds one block's parameter changes in storage made in advance. ParameterChanges owns a fixed
 * set of ParamValueQueue objects, handing them out in order as parameters are added, and clear
 * makes them reusable. Each queue keeps its points sorted by sample offset.
 */
#include "host/vst3/ParameterChanges.h"

namespace tarnel::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// Each queue reserves room for this many points, so that many points can be added without
// allocating.
const size_t kPointsPerQueue = 64;

// Answers a query for one interface or FUnknown without adding a reference, because these objects'
// reference counting is a formality.
template <typename Interface, typename Self>
tresult answer(Self* self, const TUID queried, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(queried, Interface::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
        *obj = static_cast<Interface*>(self);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace

ParamValueQueue::ParamValueQueue() { points.reserve(kPointsPerQueue); }

void ParamValueQueue::reset(ParamID newId)
{
    id = newId;
    // Clearing the points keeps the vector's reserved capacity.
    points.clear();
}

int32 PLUGIN_API ParamValueQueue::getPointCount() { return static_cast<int32>(points.size()); }

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= static_cast<int32>(points.size()))
        return kResultFalse;
    sampleOffset = points[static_cast<size_t>(index)].first;
    value = points[static_cast<size_t>(index)].second;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // Points stay ordered by offset; a second point at the same offset replaces the first.
    size_t i = 0;
    // The search finds the first point whose offset is not smaller. With points at 0 and 128,
    // adding 64 stops at index 1 and inserts there, while adding 128 afterwards stops at index 2
    // and replaces the value.
    while (i < points.size() && points[i].first < sampleOffset)
        ++i;
    if (i < points.size() && points[i].first == sampleOffset) {
        points[i].second = value;
    } else {
        try {
            // Adding points beyond the reserved 64 can allocate, and a failure there is reported
            // as kOutOfMemory.
            points.insert(points.begin() + static_cast<std::ptrdiff_t>(i), {sampleOffset, value});
        } catch (...) {
            return kOutOfMemory;
        }
    }
    index = static_cast<int32>(i);
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID queried, void** obj)
{
    return answer<IParamValueQueue>(this, queried, obj);
}

// Every queue is built up front, and a negative capacity gives none.
ParameterChanges::ParameterChanges(int32 capacity) : queues(static_cast<size_t>(capacity > 0 ? capacity : 0)) {}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    // Queues past `used` may still hold the points of an earlier block, so they are never handed
    // out.
    if (index < 0 || index >= used)
        return nullptr;
    return &queues[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    // The search is linear, so adding a parameter that already has a queue returns that same queue
    // and index.
    for (int32 i = 0; i < used; ++i) {
        if (queues[static_cast<size_t>(i)].getParameterId() == id) {
            index = i;
            return &queues[static_cast<size_t>(i)];
        }
    }
    // When every queue is in use, null is returned and the change is dropped.
    if (used >= static_cast<int32>(queues.size()))
        return nullptr;
    // A reused queue is reset here, which clears the points left from its last use.
    queues[static_cast<size_t>(used)].reset(id);
    index = used;
    return &queues[static_cast<size_t>(used++)];
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID queried, void** obj)
{
    return answer<IParameterChanges>(this, queried, obj);
}

} // namespace tarnel::host
