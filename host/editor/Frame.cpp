// The editor window's IPlugFrame and run loop.

#include "host/editor/Frame.h"

#include "host/editor/RunLoop.h"

namespace pk_editor {

using namespace Steinberg;

// The reference count starts at 1 through its member initialiser.
Frame::Frame(ResizeCallback onResize) : resize(std::move(onResize)) {}

Frame::~Frame()
{
    // After detach() the registrations are already dropped; a frame never detached drops them on
    // deletion.
    if (!detached)
        RunLoop::instance().dropOwner(this);
}

void Frame::detach()
{
    // With the callback empty, resizeView answers kInvalidArgument, and new registrations are
    // refused from now on.
    resize = nullptr;
    detached = true;
    RunLoop::instance().dropOwner(this);
}

tresult PLUGIN_API Frame::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // Both IPlugFrame and FUnknown yield the IPlugFrame base, and IRunLoop yields the other base.
    // Each success adds a reference that the caller must release.
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        addRef();
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Frame::addRef() { return ++refs; }

uint32 PLUGIN_API Frame::release()
{
    const uint32 left = --refs;
    // The destructor is private, so deletion happens only here, when the last reference goes.
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API Frame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!view || !newSize || !resize)
        return kInvalidArgument;
    // The callback may close the window (and empty itself) while it runs: call a copy.
    ResizeCallback callback = resize;
    // A rect with left 0 and right 800 asks for a width of 800. When the callback refuses, because
    // the size is invalid or the window is gone, the view is not told.
    if (!callback(newSize->right - newSize->left, newSize->bottom - newSize->top))
        return kResultFalse;
    try {
        view->onSize(newSize);
    } catch (...) {
    }
    return kResultOk;
}

tresult PLUGIN_API Frame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (detached)
        return kResultFalse;
    // The frame registers as the owner, so dropOwner can remove the handler when the frame
    // detaches.
    return RunLoop::instance().registerEventHandler(this, handler, fd);
}

tresult PLUGIN_API Frame::unregisterEventHandler(Linux::IEventHandler* handler)
{
    // Unregistering is allowed after detach.
    return RunLoop::instance().unregisterEventHandler(handler);
}

tresult PLUGIN_API Frame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (detached)
        return kResultFalse;
    return RunLoop::instance().registerTimer(this, handler, milliseconds);
}

tresult PLUGIN_API Frame::unregisterTimer(Linux::ITimerHandler* handler)
{
    return RunLoop::instance().unregisterTimer(handler);
}

} // namespace pk_editor
