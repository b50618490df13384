/*
 * Builds the application the way the program does and keeps it in a hidden window for in-process
 * view tests. The application gets a temporary data folder, and the window opens with the UI's
 * fonts. The main view is laid out over a handler and attached to the host. paint forces a full
 * repaint and returns the frame shown. The destructor undoes open in reverse order.
 * differingPixels compares two such frames by their RGB values.
 */
#include "tests/gui/display/AppWindow.h"

#include "engine/MeasurementConfig.h"
#include "fixtures/Fixture.h"
#include "report/PageBuilder.h"
#include "report/Texts.h"
#include "tests/support/DisplayHarness.h"
#include "ui/KelvaneView.h"
#include "ui/SpectrogramView.h"
#include "ui/ViewLayout.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace kelvane_test {

AppWindow::AppWindow(const char* title) : host(hiddenWindow(title)) {}

AppWindow::~AppWindow()
{
    // Runs only when open got as far as a main view. The spectrogram images are freed with the
    // host's NanoVG context while it still exists, and then the UI and the view are detached from
    // the application.
    if (app && app->mainView()) {
        releaseSpectrogramImages(app->mainView()->painter.spectrogramImages, host.vg());
        app->attachUi(nullptr);
        app->setView(nullptr);
    }
}

bool AppWindow::open()
{
    ::setenv("LANGUAGE", "en", 1);
    tarnel::addUiTextsToHash();
    AppOptions options;
    options.appDataFolder = dir.path();
    options.listAudioApis = [] { return std::vector<pk_io::AudioApiInfo>{}; };
    app = std::make_unique<TNPluginKelvane>(std::move(options));
    // The application already exists when the fonts fail, so the destructor still finds it and
    // checks mainView.
    if (!openWithUiFonts(host))
        return false;
    handler = makeViewHandler(*app);
    app->setView(layoutMainView(host, *handler, app->mainView()));
    app->attachUi(&host);
    if (!app->mainView())
        ADD_FAILURE() << "no main view";
    return app->mainView() != nullptr;
}

frame::Image AppWindow::paint(const std::string& shot)
{
    // Marking the host dirty first makes paintNow draw a whole frame even when nothing in the
    // state has changed.
    host.setDirty();
    host.paintNow();
    frame::Image image = host.shownFrame();
    if (const char* folder = std::getenv("KELVANE_VIEW_SHOTS"))
        frame::writePng(std::string(folder) + "/" + shot + ".png", image);
    return image;
}

void AppWindow::showLowpassAgainstGain()
{
    using K = tarnel::PageKind;
    tarnel::MeasurementConfig config;
    tarnel::Fixture lowpass(tarnel::FixtureKind::Lowpass), gain(tarnel::FixtureKind::Gain);
    app->arrangeResult(0, K::Frequency, tarnel::measurePage(K::Frequency, lowpass, config, {}));
    app->arrangeResult(1, K::Frequency, tarnel::measurePage(K::Frequency, gain, config, {}));
    app->arrangePageKind(K::Frequency);
    app->arrangeCompareMode(CompareMode::AAndB);
}

long differingPixels(const frame::Image& a, const frame::Image& b)
{
    // Any mismatch in size returns -1, so a caller can tell a size change apart from a count of 0.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return -1;
    long n = 0;
    // Steps 4 bytes per pixel and compares only R, G and B. Two 2 x 1 frames that differ only in
    // alpha give 0.
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        if (a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2])
            ++n;
    return n;
}

} // namespace kelvane_test
