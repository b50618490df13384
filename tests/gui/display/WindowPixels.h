#pragma once
// Reads what an X server shows in a window, as another client would, and sends a bad request on the
// SDL window's own connection. Kept apart: the X11 headers define macros that clash with test code.

struct SDL_Window;

namespace kelvane_test {

// 0xRRGGBB of the pixel (x, y) of a mapped window, read on a connection of the test's own; -1 when
// it cannot be read.
long windowPixel(unsigned long window, int x, int y);

// A hash of every pixel of a mapped window (0 when it cannot be read): tells a repaint that changed
// what the window shows from none.
unsigned long long windowImageHash(unsigned long window);

// Maps a window id that does not exist on the SDL window's own X connection and waits for the
// server's answer (BadWindow).
void sendBadRequestOnWindowConnection(SDL_Window* window);

} // namespace kelvane_test
