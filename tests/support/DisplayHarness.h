#pragma once

// What the tests that draw into a real window share: the display check, a hidden window with the
// UI's fonts, a control that paints through a function, and pixel sampling of a rendered image.
// Header only; every test program that links the frame library can include it from any number of
// its sources.

#include "frame/Control.h"
#include "frame/Screenshot.h"
#include "frame/platform/SdlHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

// Sanitizer builds: the system's GL driver, D-Bus and X libraries keep some memory until exit.
// Inline and kept, so each program holds exactly one copy however many sources include this.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libLLVM\nleak:swrast_dri.so\nleak:libGLX_mesa.so\nleak:libX11.so\n"
           "leak:libSDL2\nleak:libgallium\n";
}

namespace kelvane_test {

// The GL driver is unloaded when a window's display connection closes; keeping it loaded lets a
// sanitizer name (and so suppress) what it keeps.
struct KeepGlDriverLoaded {
    KeepGlDriverLoaded()
    {
        for (const char* lib : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    }
};
inline KeepGlDriverLoaded keepGlDriverLoaded;

inline bool haveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// Options of a hidden window of the default size (1440 x 960), titled `title`.
inline frame::WindowOptions hiddenWindow(const char* title)
{
    frame::WindowOptions options;
    options.title = title;
    options.hidden = true;
    return options;
}

// Opens `host` and loads the three faces the UI draws with. Adds a test failure naming the
// error and returns false when the window cannot open or a face cannot be loaded (without its file
// the face draws nothing, and every text and what stands beside it would be measured wrong).
inline bool openWithUiFonts(frame::SdlHost& host)
{
    std::string error;
    if (!host.open(error)) {
        ADD_FAILURE() << error;
        return false;
    }
    bool loaded = true;
    for (const auto& [face, file] : {std::pair<const char*, const char*>{"Michroma", "Michroma-Regular.ttf"},
                                     {"Saira", "Saira-Medium.ttf"},
                                     {"Rajdhani", "Rajdhani-SemiBold.ttf"}})
        if (!host.loadFont(face, file)) {
            ADD_FAILURE() << "the UI font " << file << " cannot be loaded: scripts/setup installs it";
            loaded = false;
        }
    return loaded;
}

// A control over the whole 1440 x 960 window that paints through a function.
class PaintControl : public frame::Control {
public:
    explicit PaintControl(std::function<void(NVGcontext*)> paint)
        : frame::Control({0, 0, 1440, 960}), paint_(std::move(paint))
    {
    }
    void Draw(NVGcontext* vg) override { paint_(vg); }

private:
    std::function<void(NVGcontext*)> paint_;
};

struct Pixel {
    int r, g, b;
};

// The pixel of `image` that holds the point (x, y).
inline Pixel pixelAt(const frame::Image& image, float x, float y)
{
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

// Each channel of `actual` within `tolerance` of `expected`.
inline ::testing::AssertionResult pixelNear(Pixel actual, Pixel expected, int tolerance)
{
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.r << "," << actual.g << "," << actual.b << " expected "
                                         << expected.r << "," << expected.g << "," << expected.b << " within "
                                         << tolerance;
}

} // namespace kelvane_test

#define REQUIRE_DISPLAY()                                                                                    \
    if (!kelvane_test::haveDisplay()) {                                                                      \
        GTEST_SKIP() << "no X display (DISPLAY is not set): run under xvfb-run -a -s \"-screen 0 1920x1200x24\""; \
    }
