// A pointer move repaints only what depends on the pointer, into the frame the window keeps: the
// frame shown afterwards must be exactly what a full repaint gives.
#include "app/TNPluginKelvane.h"
#include "app/ViewBridge.h"
#include "cli/Fixture.h"
#include "engine/MeasurementConfig.h"
#include "report/PageBuilder.h"
#include "report/Texts.h"
#include "tests/support/DisplayHarness.h"
#include "tests/support/RunProcess.h"
#include "ui/KelvaneView.h"
#include "ui/SpectrogramView.h"
#include "ui/ViewLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Pixels that differ between two frames of one size (-1 when the sizes differ).
long differingPixels(const frame::Image& a, const frame::Image& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return -1;
    long n = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        if (a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2])
            ++n;
    return n;
}

} // namespace

TEST(PartialRepaint, APointerMoveRepaintsOnlyItsPartAndTheFrameEqualsAFullRepaint)
{
    REQUIRE_DISPLAY();
    ::setenv("LANGUAGE", "en", 1);
    tarnel::addUiTextsToHash();
    kelvane_test::TempDir dir;
    AppOptions options;
    options.appDataFolder = dir.path();
    options.listAudioApis = [] { return std::vector<pk_io::AudioApiInfo>{}; };
    TNPluginKelvane app(std::move(options));
    frame::SdlHost host(kelvane_test::hiddenWindow("partial repaint test"));
    ASSERT_TRUE(kelvane_test::openWithUiFonts(host));
    std::unique_ptr<ViewHandler> handler = makeViewHandler(app);
    app.view = layoutMainView(host, *handler, app.view);
    ASSERT_NE(app.view, nullptr);
    app.attachUi(&host);

    using K = tarnel::PageKind;
    tarnel::MeasurementConfig config;
    tarnel::Fixture lowpass(tarnel::FixtureKind::Lowpass), gain(tarnel::FixtureKind::Gain);
    app.results[0][K::Frequency] = tarnel::measurePage(K::Frequency, lowpass, config, {});
    app.results[1][K::Frequency] = tarnel::measurePage(K::Frequency, gain, config, {});
    app.pageKind = K::Frequency;
    app.viewMode = 1;
    host.paintNow();

    // Over the magnitude plot (read-out), along it, onto buttons with tooltips (Scan, page tabs,
    // the difference toggle), onto plain background, and out of the window.
    const float path[][2] = {{700, 400}, {720, 410}, {300, 640}, {1050, 44}, {230, 186}, {60, 240},
                             {700, 850}, {1200, 44}, {400, 186}, {-1, -1}, {700, 420}};
    const frame::MouseMod none;
    for (const auto& p : path) {
        const int partialBefore = host.partialPaintCount();
        if (p[0] < 0)
            host.mouseLeave();
        else
            host.mouseMove(p[0], p[1], none);
        ASSERT_TRUE(host.isDirty()) << p[0] << "," << p[1];
        EXPECT_FALSE(host.fullyDirty()) << p[0] << "," << p[1];
        host.paintNow();
        EXPECT_EQ(host.partialPaintCount(), partialBefore + 1) << p[0] << "," << p[1];
        const frame::Image partial = host.shownFrame();
        host.setDirty();
        host.paintNow();
        const frame::Image full = host.shownFrame();
        ASSERT_GT(full.width, 0);
        EXPECT_EQ(differingPixels(partial, full), 0) << "pointer at " << p[0] << "," << p[1];
    }
    releaseSpectrogramImages(host.vg());
    app.attachUi(nullptr);
    app.view = nullptr;
}
