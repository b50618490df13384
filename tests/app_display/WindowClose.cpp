#include "tests/app_display/WindowClose.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace kelvane_test {

bool requestWindowClose(const std::string& windowId)
{
    char* end = nullptr;
    const unsigned long id = std::strtoul(windowId.c_str(), &end, 10);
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
    const Status sent = XSendEvent(display, id, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

} // namespace kelvane_test
