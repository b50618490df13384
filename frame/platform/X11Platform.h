#pragma once

// The X11 side of the window that other code on the UI thread can disturb: plug-in editors make
// their own GL contexts current and send X requests of their own on this thread.

#include <functional>
#include <string>

struct SDL_Window;

namespace frame {

// The X11 window id of an SDL window (0 when it has none or is not on X11).
unsigned long x11WindowId(SDL_Window* window);

// Makes `context` (SDL's GL context of `window`) current with the window as its drawable, whatever
// SDL believes is current: SDL skips the call when it thinks its context is current already, and a
// plug-in editor may have made its own context current in between. False when it failed.
bool forceGlCurrent(SDL_Window* window, void* context);

// Installs the process-wide X error handler: every X error (on any connection, plug-ins' included) is
// recorded and written to standard error, and the process carries on; Xlib's default handler would
// end it. Installing again (after SDL replaced the handler) is harmless.
void installXErrorHandler();
// Installs the process-wide handler of a lost connection to the X server (the server ended: a logout, a
// display that was shut down). Xlib ends the process once that handler returns, and nothing can be drawn
// or asked of the server any more, so the handler never returns: on the thread that installed it (the
// window's), it says on standard error which display was lost, runs the action set by
// setDisplayLostAction (which must not touch the window system) and ends the process with _exit and the
// status the action returns (1 without an action). Lost again while the action runs: _exit(1) at once.
// Another thread that finds its connection lost (a plug-in's own) waits there for the window's thread,
// whose connection is gone as well, to end the process. Installing again (after SDL) is harmless.
void installXIoErrorHandler();
void setDisplayLostAction(std::function<int()> action);

// How many X errors were recorded since the process started.
int xErrorCount();
// The last recorded X error as text ("BadDrawable (invalid Pixmap or Window parameter), request 70"),
// empty when there was none.
std::string lastXError();

} // namespace frame
