// The editor module's views: X11 windows on a connection of their own.

#include "test-plugins/TestViews.h"

#if TNPK_EDITOR_VIEWS
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's macros clash with names used below.
#undef None
#undef Bool
#undef Status

namespace tnpk {
namespace {

// ---------------------------------------------------------------------------------
// The editor view: a child window of the host's window, drawn on the view's own X
// connection, whose descriptor and timers are served by the host's run loop.

class TestView;
// Declared ahead of the class so that release() can call it; it drops the view from openViews, so
// scaleViews no longer reaches a view whose count has reached zero.
void viewClosed(TestView* view); // the controller forgets the view

// Views whose count reached zero are kept here instead of being deleted, so a later release()
// still finds refs_ at zero and only logs. They are deleted only by freeDeadViews().
std::vector<TestView*> deadViews; // released views, kept so a release too many is seen

class TestView final : public IPlugView,
                       public IPlugViewContentScaleSupport,
                       public Linux::IEventHandler,
                       public Linux::ITimerHandler {
public:
    // The creator gets the first reference, because refs_ starts at 1. The owner is held with
    // addRef until the view's own count reaches zero. EditorFixed starts at the fixed size, and
    // the other kinds keep the TNPK_VIEW_* defaults from the field initialisers.
    TestView(ControllerKind kind, FUnknown* owner) : kind_(kind), owner_(owner)
    {
        owner_->addRef();
        ++liveObjects;
        if (kind_ == ControllerKind::EditorFixed) {
            width_ = TNPK_FIXED_VIEW_WIDTH;
            height_ = TNPK_FIXED_VIEW_HEIGHT;
        }
        tlog("view create live=%d", liveObjects.load());
    }

    // IPlugView
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override
    {
        // Only one platform type is accepted per kind: EditorNoX11 accepts only HWND, so an X11
        // host is refused. A null type is always refused.
        const char* supported = kind_ == ControllerKind::EditorNoX11 ? kPlatformTypeHWND : kPlatformTypeX11EmbedWindowID;
        return type && std::strcmp(type, supported) == 0 ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API attached(void* parent, FIDString type) override
    {
        tlog("view attached parent=%lu type=%s", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)),
             type ? type : "");
        // EditorThrow lets a C++ exception leave the interface call instead of returning a result.
        if (kind_ == ControllerKind::EditorThrow)
            throw std::runtime_error("Test view refused to attach");
        if (kind_ == ControllerKind::EditorNoAttach || !parent)
            return kResultFalse;
        // Opens a second connection to the display named by DISPLAY. The child is created under
        // the host's window ID, which the X server knows on any connection. If the connection
        // fails, display_ stays null and removed() has nothing to close.
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return kResultFalse;
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes attributes{};
        // pixel() allocates on display_, so it must come after XOpenDisplay.
        attributes.background_pixel = pixel(TNPK_VIEW_COLOUR);
        attributes.event_mask = ExposureMask | StructureNotifyMask;
        // EditorZero reports 0x0 from getSize, but X refuses windows of zero width or height, so
        // the real window is 640x400.
        const int w = kind_ == ControllerKind::EditorZero ? 640 : width_;
        const int h = kind_ == ControllerKind::EditorZero ? 400 : height_;
        const Window parentWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
        if (kind_ == ControllerKind::EditorGl) {
            // Requests a double-buffered RGBA visual with at least 8 bits per channel. The 0 ends
            // the list, written as a number because None is undefined above.
            int visualAttributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                      GLX_BLUE_SIZE, 8, 0};
            visual_ = glXChooseVisual(display_, screen, visualAttributes);
            if (!visual_)
                return kResultFalse;
            // The GL visual may differ from the parent's. The child therefore needs a colormap of
            // its own visual and an explicit border pixel, or XCreateWindow answers BadMatch.
            attributes.colormap = XCreateColormap(display_, parentWindow, visual_->visual, AllocNone);
            attributes.border_pixel = 0;
            window_ = XCreateWindow(display_, parentWindow, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                    0, visual_->depth, InputOutput, visual_->visual,
                                    CWColormap | CWBorderPixel | CWEventMask, &attributes);
            // A direct-rendering context with no shared lists. It is destroyed in removed().
            glContext_ = glXCreateContext(display_, visual_, nullptr, True);
        } else {
            window_ = XCreateWindow(display_, parentWindow, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                    CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                                    &attributes);
        }
        XMapWindow(display_, window_);
        // Waits until the map request, and any error it causes, has reached the server before
        // drawing and before the descriptor is handed to the run loop.
        XSync(display_, False);
        if (kind_ == ControllerKind::EditorGl)
            drawGl(); // and the context stays current
        // XSync inside drawIntoFreedPixmap makes the BadDrawable error arrive during attached().
        // It then goes to whatever Xlib error handler the process has installed.
        if (kind_ == ControllerKind::EditorXError)
            drawIntoFreedPixmap();
        // frame_ comes from setFrame(), so setFrame must come before attached for events to flow.
        // A successful queryInterface adds a reference that removed() releases. Without a run loop
        // the view still attaches, but nothing drains its X events or runs its timer, so scale()
        // requests are never sent.
        if (frame_ && frame_->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop_)) == kResultOk &&
            runLoop_) {
            tresult r = runLoop_->registerEventHandler(this, ConnectionNumber(display_));
            tlog("view registerEventHandler result=%d", r);
        } else {
            // Cleared so that removed() releases only a run loop that was actually obtained.
            runLoop_ = nullptr;
            tlog("view has no run loop");
        }
        return kResultOk;
    }

    // Undoes attached() in order: the run-loop callbacks go first, so none arrives on a closed
    // connection, then the context, visual, window and connection. Each step checks its own
    // handle, so parts never created are skipped.
    tresult PLUGIN_API removed() override
    {
        tlog("view removed");
        if (runLoop_) {
            // Called even when no timer was registered; only scale() registers one.
            runLoop_->unregisterTimer(this);
            runLoop_->unregisterEventHandler(this);
            runLoop_->release();
            runLoop_ = nullptr;
        }
        if (display_ && glContext_) {
            // Like many editors: release whatever context is current, then destroy its own.
            glXMakeCurrent(display_, 0, nullptr);
            glXDestroyContext(display_, glContext_);
            glContext_ = nullptr;
        }
        if (visual_) {
            XFree(visual_);
            visual_ = nullptr;
        }
        if (display_) {
            // window_ is already 0 if onFDIsSet saw its DestroyNotify.
            if (window_) {
                // The host's window may be gone already (and this one with it).
                XErrorHandler previous = XSetErrorHandler(ignoreErrors);
                XDestroyWindow(display_, window_);
                // XSync makes any BadWindow error arrive while ignoreErrors is installed. Without
                // it, the error could reach the restored handler later.
                XSync(display_, False);
                XSetErrorHandler(previous);
            }
            // Closing the connection also frees the server resources it created, such as the GL
            // window's colormap.
            XCloseDisplay(display_);
            display_ = nullptr;
            window_ = 0;
        }
        return kResultOk;
    }

    // Input is declined, so the host keeps these events.
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }

    tresult PLUGIN_API getSize(ViewRect* size) override
    {
        if (!size)
            return kInvalidArgument;
        // EditorZero keeps reporting an empty rect even though its window is 640x400.
        if (kind_ == ControllerKind::EditorZero)
            *size = ViewRect(0, 0, 0, 0);
        else
            *size = ViewRect(0, 0, width_, height_);
        return kResultOk;
    }

    tresult PLUGIN_API onSize(ViewRect* newSize) override
    {
        if (!newSize)
            return kInvalidArgument;
        // The size is stored even before attach or when it is zero, so getSize and drawGl's
        // viewport follow it. The X window is resized only when it exists and both sides are
        // positive.
        width_ = newSize->getWidth();
        height_ = newSize->getHeight();
        tlog("view onSize %dx%d", width_, height_);
        if (display_ && window_ && width_ > 0 && height_ > 0) {
            XResizeWindow(display_, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
            XFlush(display_);
        }
        return kResultOk;
    }

    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }

    tresult PLUGIN_API setFrame(IPlugFrame* frame) override
    {
        tlog("view setFrame %s", frame ? "set" : "null");
        // Stored without addRef.
        frame_ = frame;
        return kResultOk;
    }

    tresult PLUGIN_API canResize() override
    {
        return kind_ == ControllerKind::EditorResizable ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override
    {
        if (!rect)
            return kInvalidArgument;
        // Each side is clamped on its own, and left/top stay put. For example, left=10 with a
        // clamped width w gives right=10+w, and a too-narrow request becomes exactly
        // TNPK_VIEW_MIN_WIDTH wide.
        const int32 w = std::clamp<int32>(rect->getWidth(), TNPK_VIEW_MIN_WIDTH, TNPK_VIEW_MAX_WIDTH);
        const int32 h = std::clamp<int32>(rect->getHeight(), TNPK_VIEW_MIN_HEIGHT, TNPK_VIEW_MAX_HEIGHT);
        tlog("view checkSizeConstraint %dx%d -> %dx%d", rect->getWidth(), rect->getHeight(), w, h);
        rect->right = rect->left + w;
        rect->bottom = rect->top + h;
        return kResultOk;
    }

    // IPlugViewContentScaleSupport
    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override
    {
        // The factor is only logged; the size is not changed.
        tlog("view scale %.3f", factor);
        return kResultOk;
    }

    // Linux::IEventHandler: the view's own X connection has something to read.
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override
    {
        if (!display_)
            return;
        // XPending also reads whatever is waiting on the socket. The loop therefore empties Xlib's
        // queue, because events already queued would not make the descriptor readable again.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            // Only the last Expose of a series (count 0) redraws, giving one draw per exposure. A
            // DestroyNotify for this window clears window_ so that draw and removed() skip it.
            if (event.type == Expose && event.xexpose.count == 0)
                kind_ == ControllerKind::EditorGl ? drawGl() : draw();
            else if (event.type == ConfigureNotify && event.xconfigure.window == window_)
                tlog("view configure %dx%d", event.xconfigure.width, event.xconfigure.height);
            else if (event.type == DestroyNotify && event.xdestroywindow.window == window_)
                window_ = 0;
        }
    }

    // Linux::ITimerHandler: a pending resize request goes to the frame.
    void PLUGIN_API onTimer() override
    {
        // For EditorGl the timer is a repeating redraw tick that stays registered once scale() has
        // started it. glTimerCalls_ only throttles logging.
        if (kind_ == ControllerKind::EditorGl) {
            ++glTimerCalls_;
            drawGl();
            return;
        }
        tlog("view timer");
        // Unregistered before the request, so each scale() call yields at most one resizeView.
        if (runLoop_)
            runLoop_->unregisterTimer(this);
        if (!frame_)
            return;
        ViewRect rect(0, 0, requestedWidth_, requestedHeight_);
        // The result is only logged. width_ and height_ change only if the host then calls onSize.
        tresult result = frame_->resizeView(this, &rect);
        tlog("view resizeView %dx%d result=%d", requestedWidth_, requestedHeight_, result);
    }

    // The controller's "View Scale" changed: ask for a new size from the next timer call.
    void scale(double value)
    {
        // The requested size is base*(1+value), rounded half away from zero. For example, base 800
        // and value 0.25 give 1000; value 0 gives the base size and -1 gives 0. The request waits
        // for the timer; without a run loop it is stored but never sent.
        const int32 baseWidth = kind_ == ControllerKind::EditorFixed ? TNPK_FIXED_VIEW_WIDTH : TNPK_VIEW_WIDTH;
        const int32 baseHeight = kind_ == ControllerKind::EditorFixed ? TNPK_FIXED_VIEW_HEIGHT : TNPK_VIEW_HEIGHT;
        requestedWidth_ = static_cast<int32>(std::lround(baseWidth * (1.0 + value)));
        requestedHeight_ = static_cast<int32>(std::lround(baseHeight * (1.0 + value)));
        if (runLoop_) {
            tresult r = runLoop_->registerTimer(this, TNPK_VIEW_TIMER_MS);
            tlog("view registerTimer result=%d", r);
        }
    }

    // FUnknown, one count for every interface
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        // FUnknown maps to the IPlugView pointer, so an identity query always yields the same
        // address.
        if (FUnknownPrivate::iidEqual(iid, IPlugView::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
            *obj = static_cast<IPlugView*>(this);
        else if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid))
            *obj = static_cast<IPlugViewContentScaleSupport*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid))
            *obj = static_cast<Linux::IEventHandler*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid))
            *obj = static_cast<Linux::ITimerHandler*>(this);
        else {
            *obj = nullptr;
            return kNoInterface;
        }
        // Each successful query adds one reference for the caller to release.
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++refs_; }
    uint32 PLUGIN_API release() override
    {
        // A release on a view already at zero, such as a parked one, logs and returns 0 instead of
        // wrapping the unsigned count.
        if (refs_ == 0) {
            tlog("view overrelease");
            return 0;
        }
        const uint32 left = --refs_;
        // At zero the view is dropped from openViews, its owner is released and it is parked in
        // deadViews. removed() is not called here.
        if (left == 0) {
            // Not deleted: a release too many must be seen, not crash.
            --liveObjects;
            tlog("view destroy live=%d", liveObjects.load());
            viewClosed(this);
            owner_->release();
            owner_ = nullptr;
            deadViews.push_back(this);
        }
        return left;
    }

    // Deletes every parked view. Pointers to them must not be used after this; the header ties the
    // call to module unload.
    static void freeDeadViews()
    {
        for (TestView* v : deadViews)
            delete v;
        deadViews.clear();
    }

private:
    // The destructor is private, so only freeDeadViews can delete a view.
    ~TestView() = default;

    // Returning 0 discards the error.
    static int ignoreErrors(Display*, XErrorEvent*) { return 0; }

    unsigned long pixel(uint32 rgb)
    {
        XColor c{};
        // Each 8-bit channel is widened to X's 16-bit range by multiplying by 257: 0xFF becomes
        // 65535 and 0x80 becomes 32896. A colour is allocated in the default colormap on every
        // call.
        c.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
        c.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
        c.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        XAllocColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &c);
        return c.pixel;
    }

    // Clears the window with its own GL context and leaves that context current on this thread.
    void drawGl()
    {
        // Does nothing before attach or for kinds without a GL context.
        if (!window_ || !glContext_)
            return;
        glXMakeCurrent(display_, window_, glContext_);
        // The viewport follows width_ and height_ from onSize, not the server's idea of the window
        // size.
        glViewport(0, 0, width_, height_);
        glClearColor(((TNPK_VIEW_COLOUR >> 16) & 0xFF) / 255.0f, ((TNPK_VIEW_COLOUR >> 8) & 0xFF) / 255.0f,
                     (TNPK_VIEW_COLOUR & 0xFF) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glXSwapBuffers(display_, window_);
        // Logs only the draw before any timer tick and the tenth tick's draw.
        if (glTimerCalls_ == 0 || glTimerCalls_ == 10)
            tlog("view gl draw timer=%d", glTimerCalls_);
    }

    // Draws into a pixmap that no longer exists: the X server answers with BadDrawable.
    void drawIntoFreedPixmap()
    {
        Pixmap pixmap = XCreatePixmap(display_, window_, 8, 8,
                                      static_cast<unsigned>(DefaultDepth(display_, DefaultScreen(display_))));
        GC gc = XCreateGC(display_, window_, 0, nullptr);
        // Freeing the pixmap before the fill is what makes the fill refer to a dead drawable.
        XFreePixmap(display_, pixmap);
        XFillRectangle(display_, pixmap, gc, 0, 0, 4, 4);
        XFreeGC(display_, gc);
        XSync(display_, False);
        tlog("view drew into a freed pixmap");
    }

    void draw()
    {
        if (!window_)
            return;
        XWindowAttributes a;
        // Returns 0 when the window no longer exists, in which case nothing is drawn.
        if (!XGetWindowAttributes(display_, window_, &a))
            return;
        GC gc = XCreateGC(display_, window_, 0, nullptr);
        XSetForeground(display_, gc, pixel(TNPK_VIEW_COLOUR));
        XFillRectangle(display_, window_, gc, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
        // Draws a centred square a quarter of the shorter side. For example, 800x600 gives side
        // 150 at (325, 225).
        const int side = std::min(a.width, a.height) / 4;
        XSetForeground(display_, gc, pixel(TNPK_VIEW_INNER_COLOUR));
        XFillRectangle(display_, window_, gc, (a.width - side) / 2, (a.height - side) / 2, static_cast<unsigned>(side),
                       static_cast<unsigned>(side));
        XFreeGC(display_, gc);
        XFlush(display_);
        tlog("view expose %dx%d", a.width, a.height);
    }

    ControllerKind kind_;
    // Holds one reference from the constructor until the view's last release.
    FUnknown* owner_;
    std::atomic<uint32> refs_{1};
    IPlugFrame* frame_ = nullptr;
    // Holds a reference from attached() until removed().
    Linux::IRunLoop* runLoop_ = nullptr;
    Display* display_ = nullptr;
    // 0 when not attached or after its DestroyNotify.
    Window window_ = 0;
    XVisualInfo* visual_ = nullptr;
    GLXContext glContext_ = nullptr;
    int glTimerCalls_ = 0;
    int32 width_ = TNPK_VIEW_WIDTH;
    int32 height_ = TNPK_VIEW_HEIGHT;
    // The size sent by the next timer call. It is set by scale().
    int32 requestedWidth_ = TNPK_VIEW_WIDTH;
    int32 requestedHeight_ = TNPK_VIEW_HEIGHT;
};

// Open views of every controller of the module (UI thread only).
struct OpenView {
    // Compared only for equality with scaleViews' argument.
    const void* controller;
    TestView* view;
};
std::vector<OpenView> openViews;

void viewClosed(TestView* view)
{
    // Erases every entry for this view.
    openViews.erase(std::remove_if(openViews.begin(), openViews.end(),
                                   [&](const OpenView& v) { return v.view == view; }),
                    openViews.end());
}

} // namespace

IPlugView* newTestView(ControllerKind kind, IEditController* owner, const void* controller)
{
    // The returned pointer carries the view's initial reference.
    auto* view = new TestView(kind, owner);
    openViews.push_back({controller, view});
    return view;
}

void scaleViews(const void* controller, double value)
{
    // Loops over a copy, so a view erased from openViews during the loop does not disturb
    // iteration.
    const auto views = openViews;
    for (const OpenView& v : views)
        if (v.controller == controller)
            v.view->scale(value);
}

void freeDeadViews()
{
    TestView::freeDeadViews();
}

} // namespace tnpk
#endif
