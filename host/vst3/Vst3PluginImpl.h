#pragma once

// Private state of Vst3Plugin; included by the wrapper's own sources only.

#include "host/vst3/ComponentHandler.h"
#include "host/vst3/EventList.h"
#include "host/vst3/HostProcessData.h"
#include "host/vst3/ParamChange.h"
#include "host/vst3/ParameterChanges.h"
#include "host/vst3/PlugProvider.h"
#include "host/PluginEntry.h"
#include "host/vst3/PluginOptions.h"
#include "host/vst3/Vst3Module.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tarnel::host {

class Vst3PluginImpl {
public:
    Vst3PluginImpl() = default;
    Vst3PluginImpl(const Vst3PluginImpl&) = delete;
    Vst3PluginImpl& operator=(const Vst3PluginImpl&) = delete;

    // Processing off, component inactive; nothing when not active.
    void deactivate();
    // Releases the plug-in's objects in teardown order, the module last.
    void releaseAll();

    PluginEntry entry;
    PluginOptions options;
    std::shared_ptr<Vst3Module> module;
    std::unique_ptr<PlugProvider> provider;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<ComponentHandler> handler;
    HostProcessData processData;
    ParameterChanges inputChanges{256};
    ParameterChanges outputChanges{256};
    EventList inputEvents{50};
    EventList outputEvents{50};
    Steinberg::Vst::ProcessContext processContext{};
    std::int32_t inputChannels = 0;
    std::int32_t outputChannels = 0;
    bool use64Bit = false;
    bool active = false;
    double sampleRate = 0.0;
    std::uint64_t blockSize = 0;
    std::uint64_t processedSamples = 0; // since the last preparation; the process context's time
    // Steady-clock time (ns) at which the process() call running now began; 0 when none runs.
    std::atomic<std::int64_t> processCallStart{0};
    std::mutex mutex;
    std::vector<ParamChange> pendingOutputs; // guarded by mutex
};

} // namespace tarnel::host
