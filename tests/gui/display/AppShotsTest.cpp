// Screenshots of the application's main window for a person to look at: every page kind in the three
// comparison modes, with measured pages of the built-in processors and the gain test plug-in in both
// chains. Set KELVANE_APP_SHOTS to a folder to write them there; otherwise the test skips.
#include "app/AppState.h"
#include "app/TNPluginKelvane.h"
#include "gui/ViewBridge.h"
#include "fixtures/Fixture.h"
#include "engine/MeasurementConfig.h"
#include "frame/Screenshot.h"
#include "frame/platform/SdlHost.h"
#include "report/PageBuilder.h"
#include "report/Texts.h"
#include "tests/support/DisplayHarness.h"
#include "tests/support/RunProcess.h"
#include "ui/KelvaneView.h"
#include "ui/SpectrogramView.h"
#include "ui/ViewLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

// A catalog entry for the gain test bundle in the build's test plug-in folder; only its module
// path is filled in.
tarnel::host::PluginEntry gainPlugin()
{
    tarnel::host::PluginEntry entry;
    entry.modulePath = std::string(KELVANE_TEST_PLUGIN_DIR) + "/tnpk-gain.vst3";
    return entry;
}

// One screenshot subject: the page kind, the fixture measured for chain A, the fixture for chain B
// (also used as the stored reference's page), the impulse view, and the file name stem.
struct PageShot {
    tarnel::PageKind kind;
    tarnel::FixtureKind a, b;
    ImpulseView impulseView;
    const char* name;
};

} // namespace

TEST(AppShots, EveryPageKindInEveryComparisonMode)
{
    // Rendering needs an X display even though the window stays hidden, so without one the test
    // skips before creating anything.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display (DISPLAY is not set): run under xvfb-run -a -s \"-screen 0 1920x1200x24\"";
    const char* folder = std::getenv("KELVANE_APP_SHOTS");
    if (!folder || !*folder)
        GTEST_SKIP() << "set KELVANE_APP_SHOTS to a folder to write screenshots";
    std::filesystem::create_directories(folder);
    ::setenv("LANGUAGE", "en", 1);
    tarnel::addUiTextsToHash();

    kelvane_test::TempDir dir;
    AppOptions options;
    // The application's config lives under a temporary folder, so the test neither reads nor
    // writes real user settings. The folder is created before the application is constructed.
    options.appDataFolder = dir.path() + "/config";
    std::filesystem::create_directories(*options.appDataFolder);
    // No audio APIs are listed, so the application is offered no audio device.
    options.listAudioApis = [] { return std::vector<pk_io::AudioApiInfo>{}; };
    TNPluginKelvane app(std::move(options));

    frame::WindowOptions windowOptions;
    windowOptions.title = "application shots";
    windowOptions.hidden = true;
    windowOptions.width = 1440;
    windowOptions.height = 960;
    windowOptions.minWidth = 1180;
    windowOptions.minHeight = 800;
    frame::SdlHost host(windowOptions);
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    // The view laid out over this handler is detached at the end, before the handler goes out of
    // scope.
    std::unique_ptr<ViewHandler> handler = makeViewHandler(app);
    app.setView(layoutMainView(host, *handler, app.mainView()));
    ASSERT_NE(app.mainView(), nullptr);

    // Plug-ins first: loading one drops the chain's results.
    ASSERT_TRUE(app.loadPluginIntoChain(0, gainPlugin(), std::nullopt, false, -1));
    ASSERT_TRUE(app.loadPluginIntoChain(1, gainPlugin(), std::nullopt, false, -1));

    const PageShot shots[] = {
        {tarnel::PageKind::Frequency, tarnel::FixtureKind::Lowpass, tarnel::FixtureKind::Gain, ImpulseView::Off, "frequency"},
        {tarnel::PageKind::Harmonics, tarnel::FixtureKind::Saturator, tarnel::FixtureKind::CubicSaturator, ImpulseView::Off, "harmonics"},
        {tarnel::PageKind::Aliasing, tarnel::FixtureKind::Saturator, tarnel::FixtureKind::CubicSaturator, ImpulseView::Off, "aliasing"},
        {tarnel::PageKind::Impulse, tarnel::FixtureKind::Lowpass, tarnel::FixtureKind::Gain, ImpulseView::Off, "impulse"},
        {tarnel::PageKind::Impulse, tarnel::FixtureKind::Lowpass, tarnel::FixtureKind::Gain, ImpulseView::Waterfall, "impulse-waterfall"},
        {tarnel::PageKind::Impulse, tarnel::FixtureKind::Lowpass, tarnel::FixtureKind::Gain, ImpulseView::Spectrogram, "impulse-spectrogram"},
        {tarnel::PageKind::Dynamics, tarnel::FixtureKind::Compressor, tarnel::FixtureKind::Saturator, ImpulseView::Off, "dynamics"},
        {tarnel::PageKind::PreTest, tarnel::FixtureKind::Compressor, tarnel::FixtureKind::Lowpass, ImpulseView::Off, "pretest"},
        {tarnel::PageKind::Reverb, tarnel::FixtureKind::Reverb, tarnel::FixtureKind::Lowpass, ImpulseView::Off, "reverb"},
    };
    // Caches measurements by (page kind, fixture kind). The three Impulse shots all measure the
    // Lowpass and Gain fixtures only once. Harmonics and Aliasing on Saturator are separate
    // entries because their kinds differ.
    std::map<std::pair<int, int>, tarnel::Page> measured;
    const auto page = [&](tarnel::PageKind kind, tarnel::FixtureKind fixtureKind) -> const tarnel::Page& {
        const auto key = std::make_pair(static_cast<int>(kind), static_cast<int>(fixtureKind));
        auto found = measured.find(key);
        if (found == measured.end()) {
            tarnel::Fixture fixture(fixtureKind);
            tarnel::MeasurementConfig config;
            // Elements of a std::map keep their addresses when more are inserted, so references
            // returned earlier stay valid while the loop goes on.
            found = measured.emplace(key, tarnel::measurePage(kind, fixture, config, {})).first;
        }
        return found->second;
    };

    // One stored reference is reused for every shot. Each pass fills its page for the current kind
    // with chain B's page, so A + reference shows the same data as A + B.
    StoredReference reference;
    reference.folder = "1";
    reference.name = "Desk";
    reference.when = "2026-12-14 08:00";
    // Each name is indexed by the same integer that is cast to CompareMode below, so the order
    // must follow the enum's first three values.
    const char* const modes[] = {"a-only", "a-plus-b", "a-plus-reference"};
    for (const PageShot& shot : shots) {
        app.arrangeResult(0, shot.kind, page(shot.kind, shot.a));
        app.arrangeResult(1, shot.kind, page(shot.kind, shot.b));
        reference.pages[shot.kind] = page(shot.kind, shot.b);
        // The references are handed over again on each pass because the page just added to this
        // copy must reach the application.
        app.arrangeReferences({reference});
        app.arrangeSelectedReference(0);
        app.arrangePreTestShown(shot.kind == tarnel::PageKind::PreTest);
        // The Pre-Test shot is shown as a flag over the Frequency page, not as a page kind of its
        // own.
        app.arrangePageKind(app.state().preTestShown ? tarnel::PageKind::Frequency : shot.kind);
        app.setImpulseView(shot.impulseView);
        for (int mode = 0; mode < 3; ++mode) {
            app.arrangeCompareMode(static_cast<CompareMode>(mode));
            // Renders a fresh image in each comparison mode. An empty image stops the test before
            // a PNG is written.
            const frame::Image image = host.renderImage();
            ASSERT_GT(image.width, 0);
            EXPECT_TRUE(frame::writePng(std::string(folder) + "/" + shot.name + "-" + modes[mode] + ".png", image));
        }
    }
    // The spectrogram images need the host's NanoVG context, so they are freed before the view is
    // detached and before the host is destroyed at the end of the scope.
    releaseSpectrogramImages(app.mainView()->painter.spectrogramImages, host.vg());
    app.setView(nullptr);
}
