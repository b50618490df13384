#pragma once

#include "pluginterfaces/vst/ivstevents.h"

#include <vector>

namespace tarnel::host {

// The events of one block (the analyser sends none), with a fixed capacity made when it
// is created. Owned by the plug-in wrapper; reference counting is a formality.
class EventList final : public Steinberg::Vst::IEventList {
public:
    explicit EventList(Steinberg::int32 capacity);

    void clear() { events.clear(); }

    Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(events.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<Steinberg::Vst::Event> events;
    size_t capacity;
};

} // namespace tarnel::host
