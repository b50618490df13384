#pragma once
// The application with its main view in a hidden window of its own, as the program builds them (the
// views' handler over the application, the main view laid out), for tests that drive the view in
// process and look at what it shows.
#include "app/TNPluginKelvane.h"
#include "frame/Screenshot.h"
#include "frame/platform/SdlHost.h"
#include "gui/ViewBridge.h"
#include "tests/support/RunProcess.h"

#include <memory>
#include <string>

namespace kelvane_test {

struct AppWindow {
    explicit AppWindow(const char* title);
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // Opens the window with the UI's fonts and lays out the main view; false (with a test failure
    // added) when that fails. The application reads its texts in English first.
    bool open();
    // A full repaint and the frame it shows; written to $KELVANE_VIEW_SHOTS/<shot>.png when that is set.
    frame::Image paint(const std::string& shot);
    // The Frequency page in A + B: the built-in lowpass in A, the built-in gain in B, both measured.
    void showLowpassAgainstGain();

    TempDir dir;
    std::unique_ptr<TNPluginKelvane> app;
    frame::SdlHost host;
    std::unique_ptr<ViewHandler> handler;
};

// Pixels that differ between two frames of one size (-1 when the sizes differ).
long differingPixels(const frame::Image& a, const frame::Image& b);

} // namespace kelvane_test
