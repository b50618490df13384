/*
 * A fixed-capacity list of one block's events. The caller empties it with clear between blocks,
 * and addEvent refuses events once it is full.
 */
#include "host/vst3/EventList.h"

namespace tarnel::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A negative capacity becomes zero, which makes every addEvent fail.
EventList::EventList(int32 capacity_) : capacity(static_cast<size_t>(capacity_ > 0 ? capacity_ : 0))
{
    // Reserving the whole capacity up front means addEvent never reallocates while below the
    // limit.
    events.reserve(capacity);
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= static_cast<int32>(events.size()))
        return kInvalidArgument;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e)
{
    // A full list returns kResultFalse rather than growing.
    if (events.size() >= capacity)
        return kResultFalse;
    events.push_back(e);
    return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID queried, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // No reference is added, because addRef and release do nothing here.
    if (FUnknownPrivate::iidEqual(queried, IEventList::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
        *obj = static_cast<IEventList*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace tarnel::host
