#pragma once
// Asks a top-level window to close the way a window manager's close button does: a WM_DELETE_WINDOW
// client message; and asks the X server about the window manager. Kept apart: the X11 headers define
// macros that clash with test code.
#include <string>

namespace kelvane_test {

// False when the display cannot be opened or the id is not a number.
bool requestWindowClose(const std::string& windowId);

// Whether a window manager has taken the screen over and manages new windows: a small window mapped
// for the question is put into a frame within about a second (it is destroyed again).
bool windowManagerFramesNewWindows();

// Whether the top-level window has been put into a frame of a window manager (its parent is not the
// root window any more).
bool windowReparented(unsigned long windowId);

} // namespace kelvane_test
