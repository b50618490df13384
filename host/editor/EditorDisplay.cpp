// The editor windows' X connection, the Bypass button's drawing and the event dispatch.

#include "host/editor/EditorDisplay.h"

#include "host/editor/EditorWindow.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <charconv>
#include <cstring>
#include <string_view>

namespace pk_editor {

namespace {

// The one X connection shared by all editor windows; openedEditorDisplay returns it without
// opening one.
EditorDisplay* opened = nullptr;

// Scales 8-bit components to X's 16-bit range, for example 0xFF * 257 = 65535 and 0xE1 * 257 =
// 57825. Returns the fallback pixel when the colour cannot be allocated.
unsigned long colour(Display* display, int screen, unsigned short r, unsigned short g, unsigned short b,
                     unsigned long fallback)
{
    XColor c{};
    c.red = static_cast<unsigned short>(r * 257);
    c.green = static_cast<unsigned short>(g * 257);
    c.blue = static_cast<unsigned short>(b * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, DefaultColormap(display, screen), &c))
        return c.pixel;
    return fallback;
}

// A record may be stored under more than one window id. Callers compare the id with the record's
// window or bypassButton to tell which one an event hit.
EditorWindow* recordOf(EditorDisplay& d, Window w)
{
    auto it = d.records.find(w);
    return it == d.records.end() ? nullptr : it->second;
}

} // namespace

EditorDisplay* openedEditorDisplay() { return opened; }

EditorDisplay* editorDisplay()
{
    if (opened)
        return opened;
    // A null display name uses the DISPLAY environment variable. On failure nothing is stored, so
    // the next call tries again.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    auto* d = new EditorDisplay;
    d->display = display;
    d->screen = DefaultScreen(display);
    d->root = RootWindow(display, d->screen);
    d->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    d->wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    d->netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    d->utf8String = XInternAtom(display, "UTF8_STRING", False);
    d->motifWmHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    d->netActiveWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    d->netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    d->resourceManager = XInternAtom(display, "RESOURCE_MANAGER", False);
    // May be null; drawBypassButton then uses an estimated text position.
    d->font = XLoadQueryFont(display, "fixed");
    const unsigned long white = WhitePixel(display, d->screen);
    const unsigned long black = BlackPixel(display, d->screen);
    d->windowColour = colour(display, d->screen, 0xFF, 0xFF, 0xFF, white);
    d->faceColour = colour(display, d->screen, 0xE1, 0xE1, 0xE1, white);
    d->borderColour = colour(display, d->screen, 0xAD, 0xAD, 0xAD, black);
    d->checkedColour = colour(display, d->screen, 0xCC, 0xE4, 0xF7, white);
    d->checkedBorderColour = colour(display, d->screen, 0x00, 0x54, 0x99, black);
    d->textColour = black;
    opened = d;
    return d;
}

double editorScreenDpi(EditorDisplay& d)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Offset and length count 32-bit units. Returns 0 when the root window has no resource
    // database string.
    if (XGetWindowProperty(d.display, d.root, d.resourceManager, 0, 1 << 16, False, XA_STRING, &type, &format,
                           &count, &after, &data) != Success || !data)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data), count);
    double dpi = 0;
    const std::string_view key = "Xft.dpi:";
    size_t at = 0;
    // Scans the text line by line. A later valid Xft.dpi line replaces an earlier one. Unparsable
    // values and values outside (0, 10000) are ignored. For example, the line "Xft.dpi:\t96" gives
    // 96.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (line.substr(0, key.size()) == key) {
            size_t v = key.size();
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t'))
                ++v;
            double value = 0;
            auto [ptr, ec] = std::from_chars(line.data() + v, line.data() + line.size(), value);
            if (ec == std::errc() && value > 0 && value < 10000)
                dpi = value;
        }
        // After the last line, end + 1 passes the text size and the loop ends.
        at = end + 1;
    }
    XFree(data);
    return dpi;
}

void drawBypassButton(EditorDisplay& d, const EditorWindow& editor)
{
    if (!editor.bypassButton)
        return;
    Display* display = d.display;
    // The button is drawn pressed while bypass is checked or while the mouse button is held on it.
    const bool down = editor.bypassChecked || editor.buttonPressed;
    // A graphics context is created and freed on each draw.
    GC gc = XCreateGC(display, editor.bypassButton, 0, nullptr);
    XSetForeground(display, gc, down ? d.checkedColour : d.faceColour);
    XFillRectangle(display, editor.bypassButton, gc, 0, 0, kButtonWidth, kButtonHeight);
    XSetForeground(display, gc, down ? d.checkedBorderColour : d.borderColour);
    XDrawRectangle(display, editor.bypassButton, gc, 0, 0, kButtonWidth - 1, kButtonHeight - 1);
    XSetForeground(display, gc, d.textColour);
    const int length = static_cast<int>(std::strlen(kBypassText));
    // With no font, the text is centred assuming about 6 px per character; a 6-character text
    // starts 18 px left of centre.
    int x = kButtonWidth / 2 - 3 * length;
    int y = kButtonHeight / 2 + 4;
    if (d.font) {
        XSetFont(display, gc, d.font->fid);
        // Centres the measured width. The baseline at (height + ascent - descent) / 2 centres the
        // glyph box vertically.
        x = (kButtonWidth - XTextWidth(d.font, kBypassText, length)) / 2;
        y = (kButtonHeight + d.font->ascent - d.font->descent) / 2;
    }
    XDrawString(display, editor.bypassButton, gc, x, y, kBypassText, length);
    XFreeGC(display, gc);
}

void handleEditorEvent(EditorDisplay& d, XEvent& event)
{
    // For ConfigureNotify and DestroyNotify, xany.window is the window the event was reported on,
    // so those cases look the record up again by the affected window.
    EditorWindow* editor = recordOf(d, event.xany.window);
    switch (event.type) {
    case ConfigureNotify:
        editor = recordOf(d, event.xconfigure.window);
        // Only size changes of the top-level window are forwarded, not the button's.
        if (editor && editor->window == event.xconfigure.window)
            editorWindowConfigured(*editor, event.xconfigure.width, event.xconfigure.height);
        break;
    case ClientMessage:
        // This is the window manager's close request. The format is checked before data.l is read.
        if (editor && editor->window == event.xclient.window && event.xclient.message_type == d.wmProtocols &&
            event.xclient.format == 32 && static_cast<Atom>(event.xclient.data.l[0]) == d.wmDeleteWindow)
            closeEditorWindow(*editor);
        break;
    case DestroyNotify:
        // Our own closes forget the window before destroying it, so this is someone else's.
        editor = recordOf(d, event.xdestroywindow.window);
        if (editor && editor->window == event.xdestroywindow.window)
            editorWindowDestroyed(*editor);
        break;
    case Expose:
        // Only the last Expose of a series repaints, so one damage burst draws once.
        if (editor && editor->bypassButton == event.xexpose.window && event.xexpose.count == 0)
            drawBypassButton(d, *editor);
        break;
    case ButtonPress:
        if (editor && editor->bypassButton == event.xbutton.window && event.xbutton.button == Button1) {
            editor->buttonPressed = true;
            drawBypassButton(d, *editor);
        }
        break;
    case ButtonRelease:
        if (editor && editor->bypassButton == event.xbutton.window && event.xbutton.button == Button1 &&
            editor->buttonPressed) {
            editor->buttonPressed = false;
            // The release goes to the button with coordinates relative to it even after the
            // pointer has left. Releasing outside the button cancels the click and redraws it
            // raised.
            const bool inside = event.xbutton.x >= 0 && event.xbutton.x < kButtonWidth && event.xbutton.y >= 0 &&
                                event.xbutton.y < kButtonHeight;
            if (inside)
                bypassButtonClicked(*editor); // may close or free the record: not touched afterwards
            else
                drawBypassButton(d, *editor);
        }
        break;
    default:
        break;
    }
}

} // namespace pk_editor
