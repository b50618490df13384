// Plug-in editors run their code on the UI thread: an editor that draws with its own GL context
// (made current when attached and from its run-loop timer) and one whose X requests fail must leave
// the main window painting, its screenshots right, and the application running.
#include "app/AppState.h"
#include "app/TNPluginKelvane.h"
#include "frame/platform/Spawn.h"
#include "frame/platform/X11Platform.h"
#include "test-plugins/TestPluginIds.h"
#include "tests/gui/display/EditorEntry.h"
#include "tests/gui/display/WindowClose.h"
#include "tests/gui/display/WindowPixels.h"
#include "tests/support/DisplayHarness.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

AppOptions appOptions(const std::string& folder)
{
    AppOptions options;
    options.appDataFolder = folder;
    options.listAudioApis = [] { return std::vector<pk_io::AudioApiInfo>{}; };
    return options;
}

// A window away from the top-left corner, where the editor windows open without a window manager.
frame::WindowOptions windowBesideTheEditors()
{
    frame::WindowOptions options;
    options.title = "foreign GL editor test";
    options.x = 700;
    options.y = 100;
    options.width = 1000;
    options.height = 700;
    options.minWidth = 640;
    options.minHeight = 480;
    return options;
}

// Idle ticks of the application (serving the editors' timers) for about `ms` milliseconds.
void idleFor(TNPluginKelvane& app, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        app.OnIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    app.OnIdle(); // the editor's timer may have run last: its context is current now
}

long rgb(const kelvane_test::Pixel& p) { return (long(p.r) << 16) | (long(p.g) << 8) | long(p.b); }

struct FillColour {
    int r, g, b;
    long value() const { return (long(r) << 16) | (long(g) << 8) | long(b); }
};

} // namespace

namespace {

// The main window before, during and after the GL editor is open: on screen and in screenshots.
// Pumps the window's loop until the condition holds, at most about `seconds`.
bool pumpUntil(frame::SdlHost& host, const std::function<bool()>& condition, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        host.pumpOnce(10);
    }
    return true;
}

void expectTheMainWindowToKeepPaintingAroundTheGlEditor(bool underWindowManager = false)
{
    kelvane_test::TempDir dir;
    TNPluginKelvane app(appOptions(dir.path()));
    frame::SdlHost host(windowBesideTheEditors());
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    FillColour colour{20, 200, 90};
    host.attachControl(std::make_unique<kelvane_test::PaintControl>([&colour](NVGcontext* vg) {
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, 1440, 960);
        nvgFillColor(vg, nvgRGB(static_cast<unsigned char>(colour.r), static_cast<unsigned char>(colour.g),
                                static_cast<unsigned char>(colour.b)));
        nvgFill(vg);
    }));
    for (int i = 0; i < 10; ++i)
        host.pumpOnce(10); // mapped and exposed
    if (underWindowManager) {
        ASSERT_TRUE(pumpUntil(host, [&] { return kelvane_test::windowReparented(host.nativeWindowId()); }, 10))
            << "the window manager never framed the main window";
    }

    // The window on screen (painted now) and the screenshot both show the colour of the moment.
    const auto expectShows = [&](const char* when) {
        host.paintNow();
        EXPECT_EQ(kelvane_test::windowPixel(host.nativeWindowId(), 500, 350), colour.value()) << when << ": window";
        const frame::Image shot = host.renderImage();
        ASSERT_EQ(shot.width, 1000) << when;
        EXPECT_EQ(rgb(kelvane_test::pixelAt(shot, 500, 350)), colour.value()) << when << ": screenshot";
    };
    expectShows("before");

    app.loadCatalogEntry(0, -1, editorEntry(TNPK_UID_EDITOR_GL_TEXT));
    ASSERT_EQ(app.chainStages(0).size(), 1u);
    ASSERT_NE(app.chainStages(0)[0]->editor, nullptr) << app.state().status.pattern;
    app.arrangeAutoPreTestPending(false); // no measurement: only the editor runs on this thread
    app.arrangeLivePending(false);
    idleFor(app, 150);
    colour = {200, 40, 160};
    expectShows("editor open");
    idleFor(app, 60);
    colour = {230, 230, 40};
    expectShows("editor open, after more timer calls");

    app.removeStage(0, 0); // closes the editor; it releases whatever context is current
    idleFor(app, 50);
    colour = {40, 90, 230};
    expectShows("after the editor closed");
}

} // namespace

TEST(ForeignGlEditor, TheMainWindowPaintsAndScreenshotsBeforeDuringAndAfterTheEditor)
{
    REQUIRE_DISPLAY();
    expectTheMainWindowToKeepPaintingAroundTheGlEditor();
}

TEST(ForeignGlEditor, TheSameUnderARealWindowManager)
{
    REQUIRE_DISPLAY();
    // Openbox reparents both windows into frames, places the editor beside the main window and
    // gives focus, as a desktop does. Skipped where it is not installed.
    frame::SpawnedProcess wm = frame::spawnProgram({"openbox", "--sm-disable"}, false);
    if (wm.pid <= 0)
        GTEST_SKIP() << "openbox is not installed";
    struct Ender {
        pid_t pid;
        ~Ender()
        {
            int status = 0;
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
        }
    } ender{wm.pid};
    // It takes the screen over: wait until it frames a new window (or ends).
    int status = 0;
    bool ended = false, managing = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!managing && !ended && std::chrono::steady_clock::now() < end) {
        ended = waitpid(wm.pid, &status, WNOHANG) == wm.pid;
        managing = !ended && kelvane_test::windowManagerFramesNewWindows();
    }
    ASSERT_FALSE(ended) << "openbox ended at once (another window manager runs?)";
    ASSERT_TRUE(managing) << "openbox did not take the screen over within 20 s";
    expectTheMainWindowToKeepPaintingAroundTheGlEditor(true);
}

TEST(ForeignGlEditor, XErrorsOfAnEditorAndOfTheWindowAreRecordedAndTheApplicationCarriesOn)
{
    REQUIRE_DISPLAY();
    kelvane_test::TempDir dir;
    TNPluginKelvane app(appOptions(dir.path()));
    frame::SdlHost host(windowBesideTheEditors());
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;

    const int before = frame::xErrorCount();
    app.loadCatalogEntry(0, -1, editorEntry(TNPK_UID_EDITOR_X_ERROR_TEXT)); // BadDrawable while attaching
    ASSERT_EQ(app.chainStages(0).size(), 1u);
    EXPECT_NE(app.chainStages(0)[0]->editor, nullptr) << app.state().status.pattern;
    EXPECT_EQ(frame::xErrorCount(), before + 1);
    EXPECT_NE(frame::lastXError().find("BadDrawable"), std::string::npos) << frame::lastXError();

    kelvane_test::sendBadRequestOnWindowConnection(host.window()); // BadWindow on the window's own connection
    EXPECT_EQ(frame::xErrorCount(), before + 2);
    EXPECT_NE(frame::lastXError().find("BadWindow"), std::string::npos) << frame::lastXError();

    app.arrangeAutoPreTestPending(false);
    app.removeStage(0, 0);
    EXPECT_TRUE(app.chainStages(0).empty());
    host.paintNow();
    EXPECT_GT(host.paintCount(), 0);
}
