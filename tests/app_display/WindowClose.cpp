/*
 * X11 helpers for display tests, each on its own connection to the default display, closed before
 * returning. One sends a window the WM_DELETE_WINDOW close request, one checks for a live window
 * manager, and one checks whether a window has been reparented. Queries about windows that may
 * already be gone run under a handler that swallows X errors, restored after an XSync.
 */
#include "tests/app_display/WindowClose.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace kelvane_test {

bool requestWindowClose(const std::string& windowId)
{
    char* end = nullptr;
    const unsigned long id = std::strtoul(windowId.c_str(), &end, 10);
    // Accepts only a decimal string with nothing after the digits and not zero. "4194305" passes,
    // while "12x", "" and "0" return false before any connection is opened.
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
    // Sent to the window itself with an empty event mask, so that window's client receives it. The
    // XSync makes the request reach the server before the connection closes.
    const Status sent = XSendEvent(display, id, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

namespace {

int ignoreXError(Display*, XErrorEvent*) { return 0; }

} // namespace

bool windowManagerRunning()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // only_if_exists is True, so when no client ever interned the atom, None comes back and the
    // result stays false.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    bool running = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1 && data) {
            const Window child = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
            // The check window may be gone with a window manager that ended: ask for it.
            XErrorHandler old = XSetErrorHandler(ignoreXError);
            XWindowAttributes attributes;
            running = XGetWindowAttributes(display, child, &attributes) != 0;
            XSync(display, False);
            XSetErrorHandler(old);
        }
        if (data)
            XFree(data);
    }
    XCloseDisplay(display);
    return running;
}

bool windowReparented(unsigned long windowId)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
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
