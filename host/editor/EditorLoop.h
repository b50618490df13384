#pragma once

// Serving the editor windows from the application's loop on the UI thread: the windows'
// own X events, and the descriptor handlers and timers that plug-in editors registered
// through their frame's Linux::IRunLoop. Linux plug-in editors get no events, repaints or
// animation without it.
//
// The application calls serviceEditors on every idle tick (20 ms is enough for timers and
// input). A loop that sleeps in poll() may instead watch editorPollDescriptors() for
// reading with a timeout of at most editorTimeoutMs(), then call serviceEditors; it must
// still call serviceEditors at least once per tick, as Xlib may hold events already read.

#include <vector>

namespace pk_editor {

// Handles pending window events (Bypass clicks, closes, resizes, repaints), calls the
// handlers of readable registered descriptors and the due timers, then flushes requests.
// Does nothing costly when no editor was ever opened.
void serviceEditors();

// The X connection's descriptor (once an editor was opened) and every registered descriptor.
std::vector<int> editorPollDescriptors();

// Milliseconds until the next plug-in timer is due, 0 when one is due, -1 without timers.
int editorTimeoutMs();

} // namespace pk_editor
