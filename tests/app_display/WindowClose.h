#pragma once
// Asks a top-level window to close the way a window manager's close button does: a WM_DELETE_WINDOW
// client message. Kept apart: the X11 headers define macros that clash with test code.
#include <string>

namespace kelvane_test {

// False when the display cannot be opened or the id is not a number.
bool requestWindowClose(const std::string& windowId);

} // namespace kelvane_test
