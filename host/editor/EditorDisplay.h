#pragma once

// The editor windows' connection to the X server (internal to the editor library; the
// tests use it to inspect windows). Opened on first use and kept for the process.

#include <X11/Xlib.h>

#include <map>

namespace pk_editor {

struct EditorWindow;

struct EditorDisplay {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    Atom motifWmHints = 0;
    Atom netActiveWindow = 0;
    Atom netWmPid = 0;
    Atom resourceManager = 0;
    XFontStruct* font = nullptr;
    unsigned long windowColour = 0;
    unsigned long faceColour = 0;
    unsigned long borderColour = 0;
    unsigned long checkedColour = 0;
    unsigned long checkedBorderColour = 0;
    unsigned long textColour = 0;
    // Top-level windows and Bypass buttons of the open editors.
    std::map<Window, EditorWindow*> records;
};

// The connection, opened on first use; null when no X server can be reached (tried again
// on the next call).
EditorDisplay* editorDisplay();
// The connection if it is open, without trying to open it.
EditorDisplay* openedEditorDisplay();

// The screen's DPI from the X resource Xft.dpi, 0 when it is not set.
double editorScreenDpi(EditorDisplay& d);

// Draws the Bypass button in its current state.
void drawBypassButton(EditorDisplay& d, const EditorWindow& editor);

// Reactions of an editor window to its events (EditorWindow.cpp).
// The top-level window's new client size, from a ConfigureNotify.
void editorWindowConfigured(EditorWindow& editor, int clientWidth, int clientHeight);
// The Bypass button was clicked: toggle, title, onBypass.
void bypassButtonClicked(EditorWindow& editor);
// The top-level window was destroyed by someone else: close without touching it.
void editorWindowDestroyed(EditorWindow& editor);

// Handles one event of the editor connection.
void handleEditorEvent(EditorDisplay& d, XEvent& event);

} // namespace pk_editor
