#pragma once

// The IPlugFrame of one editor window. It also answers Linux::IRunLoop: what the plug-in
// registers through it is served by the process's editor run loop until the window closes.

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <functional>

namespace pk_editor {

class Frame final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
public:
    using ResizeCallback = std::function<bool(Steinberg::int32 width, Steinberg::int32 height)>;

    // Created with a reference count of 1.
    explicit Frame(ResizeCallback onResize);

    // Called when the window closes: the resize callback is emptied, everything registered
    // through this frame is dropped and further registrations are refused.
    void detach();
    bool isDetached() const { return detached; }

    // IPlugFrame
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    // Linux::IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

private:
    ~Frame();

    ResizeCallback resize;
    std::atomic<Steinberg::uint32> refs{1};
    bool detached = false;
};

} // namespace pk_editor
