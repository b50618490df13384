#pragma once

#include "host/vst3/ParamChange.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tarnel::host {

// The host side of one plug-in's edit controller: collects the edits its editor makes
// (delivered to the processor with the next block) and remembers a reload request.
// Reference counted; created with a count of 1 and deletes itself at 0.
class ComponentHandler final : public Steinberg::Vst::IComponentHandler {
public:
    ComponentHandler() = default;
    virtual ~ComponentHandler() = default;
    ComponentHandler(const ComponentHandler&) = delete;
    ComponentHandler& operator=(const ComponentHandler&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    std::atomic<std::int32_t> refCount{1};
    std::mutex mutex;
    std::vector<ParamChange> pendingEdits; // guarded by mutex
    std::atomic<bool> reloadRequested{false};
    std::atomic<std::int64_t> editCount{0};
};

} // namespace tarnel::host
