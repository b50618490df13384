/*
 * Each function opens its own X connection, does one job and closes it, so nothing is shared
 * between calls. One sends a window the close request a window manager's button sends; the other
 * two check whether a window's parent is still the root, either on a throwaway window or on an
 * existing one.
 */
#include "tests/gui/display/WindowClose.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kelvane_test {

bool requestWindowClose(const std::string& windowId)
{
    char* end = nullptr;
    const unsigned long id = std::strtoul(windowId.c_str(), &end, 10);
    // Only a plain decimal id is accepted: "0x1a" stops strtoul at 'x' and is refused, and so are
    // an empty string and 0.
    if (windowId.empty() || !end || *end != '\0' || id == 0)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask, the event goes to the client that created the window. A nonzero status
    // means it was sent, not that the program acted on it.
    const Status sent = XSendEvent(display, id, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

namespace {

int ignoreXError(Display*, XErrorEvent*) { return 0; }

} // namespace

bool windowManagerFramesNewWindows()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 16, 16, 0, 0, 0);
    XMapWindow(display, probe);
    XSync(display, False);
    bool framed = false;
    // At most 50 looks, 20 ms apart, giving the window manager about one second to reparent the
    // probe.
    for (int i = 0; i < 50 && !framed; ++i) {
        Window rootOut = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, probe, &rootOut, &parent, &children, &count))
            framed = parent != 0 && parent != root;
        if (children)
            XFree(children);
        if (!framed)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    XCloseDisplay(display);
    return framed;
}

bool windowReparented(unsigned long windowId)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Errors are swallowed while asking about a window that may already be gone. The XSync before
    // restoring the old handler makes sure any error reply arrives under this one.
    XErrorHandler old = XSetErrorHandler(ignoreXError);
    const bool known = XQueryTree(display, static_cast<Window>(windowId), &root, &parent, &children, &count) != 0;
    XSync(display, False);
    XSetErrorHandler(old);
    if (children)
        XFree(children);
    XCloseDisplay(display);
    return known && parent != 0 && parent != root;
}

} // namespace kelvane_test
