/*
 * Test-side X11 helpers for the editor window tests. displayAvailable holds one connection for the
 * whole process so that an Xvfb server is not reset while the process runs. Observer opens a
 * second connection of its own and inspects windows through it the way any other client would;
 * each query frees whatever Xlib allocated for it. settle and pumpUntil drive the editor code's
 * own servicing and poll its descriptors, so the editors handle server events between the tests'
 * checks. openPlugin records a gtest failure instead of handing back an error text.
 */
#include "tests/host/editor/EditorTestSupport.h"

#include "host/editor/EditorDisplay.h"
#include "host/editor/EditorLoop.h"
#include "host/editor/EditorWindow.h"
#include "tests/host/vst3/TestPlugins.h"
#include "tests/support/RunProcess.h"

#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace editor_test {

bool displayAvailable()
{
    // Xvfb resets itself when its last client disconnects and refuses connections for a
    // moment meanwhile: a test process that starts just after another ended tries for a
    // while, and keeps this connection open so the server does not reset under its feet.
    static Display* keeper = [] {
        // XOpenDisplay(nullptr) reads DISPLAY itself. An unset or empty name therefore means there
        // is no server to try, and no time is spent retrying.
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            return static_cast<Display*>(nullptr);
        // At 50 ms between tries, 40 tries give up after about two seconds.
        for (int attempt = 0; attempt < 40; ++attempt) {
            // The connection that succeeds is never closed. The static initialiser runs once, so
            // later calls return the cached answer without trying again.
            if (Display* d = XOpenDisplay(nullptr))
                return d;
            ::usleep(50000);
        }
        return static_cast<Display*>(nullptr);
    }();
    return keeper != nullptr;
}

// display_ stays null when no server answers. The fixture asserts it is non-null before any other
// member is used.
Observer::Observer() : display_(XOpenDisplay(nullptr)) {}

Observer::~Observer()
{
    if (display_)
        XCloseDisplay(display_);
}

namespace {
int lastError = 0;
// The handler is a plain function pointer with no context, so it reports through the file-scope
// lastError.
int recordError(Display*, XErrorEvent* e)
{
    lastError = e->error_code;
    return 0;
}
} // namespace

bool Observer::exists(Window w)
{
    // X errors arrive asynchronously. XSync waits until the server has answered, so a BadWindow
    // for a missing window reaches recordError before the previous handler is put back. Otherwise
    // it would reach the previous handler, which under Xlib's default exits the process.
    XErrorHandler previous = XSetErrorHandler(recordError);
    lastError = 0;
    XWindowAttributes a;
    Status ok = XGetWindowAttributes(display_, w, &a);
    XSync(display_, False);
    XSetErrorHandler(previous);
    return ok && lastError == 0;
}

Geometry Observer::geometry(Window w)
{
    Geometry g;
    XWindowAttributes a;
    // When the query fails, the result is all zero and not viewable, so a vanished window compares
    // equal to a default Geometry.
    if (!XGetWindowAttributes(display_, w, &a))
        return g;
    g.x = a.x;
    g.y = a.y;
    g.width = a.width;
    g.height = a.height;
    g.viewable = a.map_state == IsViewable;
    return g;
}

std::vector<Window> Observer::children(Window w)
{
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    // The list can be null when there are no children, so it is only freed when present. A failed
    // query yields an empty vector.
    if (XQueryTree(display_, w, &root, &parent, &list, &count)) {
        result.assign(list, list + count);
        if (list)
            XFree(list);
    }
    return result;
}

Window Observer::parent(Window w)
{
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    // The children list is fetched only because XQueryTree returns it. A failed query leaves
    // parent at 0.
    if (XQueryTree(display_, w, &root, &parent, &list, &count) && list)
        XFree(list);
    return parent;
}

std::string Observer::utf8Property(Window w, const char* name)
{
    Atom property = XInternAtom(display_, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length is counted in 32-bit units, so values beyond 16 KiB are cut off. count is in
    // items, which equals bytes for the 8-bit text formats read here.
    if (XGetWindowProperty(display_, w, property, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

std::string Observer::className(Window w)
{
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(display_, w, &hint)) {
        // Only res_class is kept. editorWindows compares it with the editor's window class.
        name = hint.res_class ? hint.res_class : "";
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    return name;
}

unsigned long Observer::pixel(Window w, int x, int y)
{
    // Reading fails for a window that is not viewable or a point outside it. 0xFFFFFFFF is then
    // returned, a value no masked pixel can equal.
    XImage* image = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0xFFFFFFFFul;
    unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p & 0xFFFFFFul;
}

std::vector<long> Observer::motifHints(Window w)
{
    Atom property = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> hints;
    // Only data whose type is _MOTIF_WM_HINTS itself is returned, up to 5 items. Xlib hands
    // format-32 data back as longs, hence the cast.
    if (XGetWindowProperty(display_, w, property, 0, 5, False, property, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        const long* values = reinterpret_cast<const long*>(data);
        hints.assign(values, values + count);
        XFree(data);
    }
    return hints;
}

std::vector<int> Observer::sizeLimits(Window w)
{
    XSizeHints hints{};
    long supplied = 0;
    // The order is min width, min height, max width, max height. A limit whose flag is absent
    // stays 0.
    std::vector<int> limits{0, 0, 0, 0};
    if (XGetWMNormalHints(display_, w, &hints, &supplied)) {
        if (hints.flags & PMinSize) {
            limits[0] = hints.min_width;
            limits[1] = hints.min_height;
        }
        if (hints.flags & PMaxSize) {
            limits[2] = hints.max_width;
            limits[3] = hints.max_height;
        }
    }
    return limits;
}

std::vector<Window> Observer::editorWindows()
{
    std::vector<Window> found;
    // Only direct children of the root are searched, so an editor window reparented under another
    // window is not listed.
    for (Window w : children(DefaultRootWindow(display_)))
        if (className(w) == pk_editor::kEditorWindowClass)
            found.push_back(w);
    return found;
}

void Observer::requestClose(Window w)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. XSync makes
    // sure it is sent before the call returns.
    XSendEvent(display_, w, False, NoEventMask, &event);
    XSync(display_, False);
}

void Observer::unmap(Window w)
{
    XUnmapWindow(display_, w);
    XSync(display_, False);
}

void Observer::sync() { XSync(display_, False); }

void settle()
{
    // In each round the editors' own connection is synced first, so the server has handled their
    // requests and queued its answers. serviceEditors then processes those answers, and the next
    // round catches anything that processing caused.
    for (int round = 0; round < 3; ++round) {
        if (pk_editor::EditorDisplay* d = pk_editor::openedEditorDisplay())
            XSync(d->display, False);
        pk_editor::serviceEditors();
    }
}

bool pumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        pk_editor::serviceEditors();
        if (done())
            return true;
        // Sleep in poll as an application loop would, at most a few milliseconds.
        std::vector<pollfd> fds;
        for (int fd : pk_editor::editorPollDescriptors())
            fds.push_back({fd, POLLIN, 0});
        int timeout = pk_editor::editorTimeoutMs();
        // The wait is capped at 5 ms, including when there is no timer (negative). done() often
        // tests the observer's connection, whose events cannot wake this poll.
        if (timeout < 0 || timeout > 5)
            timeout = 5;
        ::poll(fds.data(), fds.size(), timeout);
    }
    // One last service and check after the deadline, so a condition that became true during the
    // final sleep still counts.
    pk_editor::serviceEditors();
    return done();
}

int xdotool(const std::vector<std::string>& args)
{
    return kelvane_test::runProcess("/usr/bin/xdotool", args).exitCode;
}

std::unique_ptr<tarnel::host::Vst3Plugin> openPlugin(const std::string& module, const std::string& classId)
{
    std::string error;
    // On failure the null plugin is returned along with an added failure. Callers ASSERT on the
    // result.
    auto plugin = tarnel::host::openVst3Plugin(host_test::entryFor(module, classId), error, {});
    if (!plugin)
        ADD_FAILURE() << "cannot open " << module << ": " << error;
    return plugin;
}

} // namespace editor_test
