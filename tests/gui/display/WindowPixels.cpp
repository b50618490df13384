/*
 * Reads pixels over a fresh X connection on each call, as any other client would, and provokes an
 * X error on the connection an SDL window already uses. The readers return -1 or 0 when the
 * display, window or image cannot be had.
 */
#include "tests/gui/display/WindowPixels.h"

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
        // Only the low 24 bits are kept, so bits beyond the colour do not change the result.
        result = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFFul);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return result;
}

unsigned long long windowImageHash(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    unsigned long long hash = 0;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes) && attributes.width > 0 &&
        attributes.height > 0) {
        // Captures the whole window from its own top-left corner, sized from its current
        // attributes.
        if (XImage* image = XGetImage(display, static_cast<Window>(window), 0, 0, static_cast<unsigned>(attributes.width),
                                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
            hash = 14695981039346656037ull; // FNV-1a over the pixel values
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x) {
                    hash ^= XGetPixel(image, x, y) & 0xFFFFFFul;
                    hash *= 1099511628211ull;
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return hash;
}

void sendBadRequestOnWindowConnection(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    // Uses SDL's own Display rather than a new one, so the error reaches that connection; XSync
    // waits until the server has answered.
    XMapWindow(info.info.x11.display, static_cast<Window>(0x7FFFFFF0ul));
    XSync(info.info.x11.display, False);
}

} // namespace kelvane_test
