#pragma once

// Helpers for the editor window tests: a display check, an observing X connection of the
// test's own, servicing the editors until something happened, and xdotool.

#include "host/vst3/Vst3Plugin.h"

// Before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editor_test {

// True when an X server can be reached (DISPLAY set and answering).
bool displayAvailable();

#define REQUIRE_DISPLAY()                                                                                       \
    do {                                                                                                         \
        if (!editor_test::displayAvailable())                                                                   \
            GTEST_SKIP() << "No X display: the editor window tests need one (scripts/test runs them under "      \
                            "xvfb-run)";                                                                         \
    } while (false)

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
    bool operator==(const Geometry&) const = default;
};

// Looks at windows as another client of the server would.
class Observer {
public:
    Observer();
    ~Observer();
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    Display* display() const { return display_; }
    bool exists(Window w);
    // Position relative to the parent, size, and whether it is mapped and viewable.
    Geometry geometry(Window w);
    std::vector<Window> children(Window w);
    Window parent(Window w);
    std::string utf8Property(Window w, const char* name);
    std::string className(Window w);
    // 0xRRGGBB of one pixel of a viewable window.
    unsigned long pixel(Window w, int x, int y);
    std::vector<long> motifHints(Window w);
    // min and max size of WM_NORMAL_HINTS (0 when not set).
    std::vector<int> sizeLimits(Window w);
    // Top-level windows of the editor's window class.
    std::vector<Window> editorWindows();
    // A window manager's close request (WM_DELETE_WINDOW).
    void requestClose(Window w);
    void unmap(Window w);
    void sync();

private:
    Display* display_ = nullptr;
};

// Waits until the editors' connection's requests were handled by the server, then services
// the editors for a few rounds.
void settle();
// Services the editors until `done` holds; false after about five seconds.
bool pumpUntil(const std::function<bool()>& done);

// Runs xdotool with the arguments; its exit code.
int xdotool(const std::vector<std::string>& args);

std::unique_ptr<tarnel::host::Vst3Plugin> openPlugin(const std::string& module, const std::string& classId);

} // namespace editor_test
