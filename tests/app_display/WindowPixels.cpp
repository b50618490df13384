/*
 * Reads test windows through X11. One helper samples a single pixel; the other makes an SDL
 * window's own X connection issue a map request for a fixed window id and waits for the server.
 */
#include "tests/app_display/WindowPixels.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kelvane_test {

long windowPixel(unsigned long window, int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    long result = -1;
    if (XImage* image = XGetImage(display, static_cast<Window>(window), x, y, 1, 1, AllPlanes, ZPixmap)) {
        // Keeps the low 24 bits of the pixel value; -1 stays the result for a failed connection or
        // image.
        result = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFFul);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return result;
}

void sendBadRequestOnWindowConnection(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    XMapWindow(info.info.x11.display, static_cast<Window>(0x7FFFFFF0ul));
    XSync(info.info.x11.display, False);
}

} // namespace kelvane_test
