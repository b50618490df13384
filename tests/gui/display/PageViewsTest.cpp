// Pages in the real window: what their plots, legends and empty plots show. With KELVANE_VIEW_SHOTS set
// to a folder, each window is also written there for a person to look at.
#include "app/AppState.h"
#include "app/TNPluginKelvane.h"
#include "app/MeasureJob.h"
#include "app/ZoneKind.h"
#include "engine/probes/DynamicsProbe.h"
#include "gui/ViewBridge.h"
#include "fixtures/Fixture.h"
#include "engine/MeasurementConfig.h"
#include "frame/Screenshot.h"
#include "report/PageBuilder.h"
#include "report/StereoPage.h"
#include "report/Texts.h"
#include "tests/gui/display/AppWindow.h"
#include "tests/support/DisplayHarness.h"
#include "tests/support/RunProcess.h"
#include "ui/ColourTheme.h"
#include "ui/KelvaneView.h"
#include "ui/PlotLayout.h"
#include "ui/SpectrogramView.h"
#include "ui/ViewLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

tarnel::host::PluginEntry gainPlugin()
{
    tarnel::host::PluginEntry entry;
    entry.modulePath = std::string(KELVANE_TEST_PLUGIN_DIR) + "/tnpk-gain.vst3";
    return entry;
}

// A two-channel compressor's Dynamics page: the left and right channels time their attack differently.
tarnel::Page stereoCompressorPage(double thresholdDb, double attackLeftS, double attackRightS)
{
    tarnel::MeasurementConfig config;
    tarnel::Fixture left(tarnel::FixtureKind::Compressor), right(tarnel::FixtureKind::Compressor);
    left.thresholdDb = right.thresholdDb = thresholdDb;
    left.attackS = attackLeftS;
    right.attackS = attackRightS;
    return tarnel::combineStereoPages(tarnel::measurePage(tarnel::PageKind::Dynamics, left, config, {}),
                                      tarnel::measurePage(tarnel::PageKind::Dynamics, right, config, {}), "", -300.0);
}

} // namespace

// Dynamics of two stereo devices in A + B: five tones, left and right, in each of the four plots. The
// difference plots are low (lower still when a note about the page takes a strip above the plots).
TEST(PageViews, DynamicsOfTwoStereoDevicesNamesEverySeriesAndHidesNoCurve)
{
    REQUIRE_DISPLAY();
    struct Case {
        const char* shot;
        double thresholdDb; // -18 at the test level: no gain change, and a note says so above the plots
    };
    for (const Case& c : {Case{"dynamics-stereo-a-plus-b", -30.0}, Case{"dynamics-stereo-a-plus-b-noted", -18.0}}) {
        SCOPED_TRACE(c.shot);
        kelvane_test::AppWindow w("page views test");
        ASSERT_TRUE(w.open());
        w.app->arrangeResult(0, tarnel::PageKind::Dynamics, stereoCompressorPage(c.thresholdDb, 0.010, 0.014));
        w.app->arrangeResult(1, tarnel::PageKind::Dynamics, stereoCompressorPage(c.thresholdDb, 0.004, 0.006));
        w.app->arrangePageKind(tarnel::PageKind::Dynamics);
        w.app->arrangeCompareMode(CompareMode::AAndB);
        w.paint(c.shot);

        // Every tone of every plot shown is named, and L and R; the difference plots show their legends
        // beside their data, over none of their curves.
        const ViewPainter& painter = w.app->mainView()->painter;
        ASSERT_TRUE(w.app->state().shownComparison);
        const tarnel::Page& page = *w.app->state().shownComparison;
        std::set<std::string> named;
        for (const LegendZone& zone : painter.legendZones)
            named.insert(zone.name);
        const std::vector<PlacedPlot> placed = layoutPagePlots(page, painter.plotRect, ImpulseView::Off, false);
        ASSERT_EQ(placed.size(), painter.readoutRects.size()); // one data rectangle per plot, in order
        int differencePlots = 0;
        for (std::size_t k = 0; k < placed.size(); ++k) {
            const tarnel::Plot& plot = page.plots[placed[k].plotIndex];
            for (const tarnel::Series& series : plot.series) {
                EXPECT_TRUE(named.count(tarnel::translateText(series.name, tarnel::Language::English)))
                    << plot.title << ": " << series.name << " is not named";
                if (series.channel != 0) {
                    EXPECT_TRUE(named.count(series.channel == 1 ? "L" : "R")) << plot.title;
                }
            }
            if (!plot.difference)
                continue;
            ++differencePlots;
            const UiRect& D = painter.readoutRects[k];
            for (const LegendZone& zone : painter.legendZones)
                EXPECT_FALSE(zone.x < D.x + D.w && zone.x + zone.w > D.x && zone.y < D.y + D.h && zone.y + zone.h > D.y)
                    << zone.name << " stands over the data of " << plot.title << " (" << D.h << " px high)";
        }
        EXPECT_EQ(differencePlots, 2);
    }
}

// A gate returns the step test's quiet probe silent: the Dynamics page says why in its plot area, in a
// box in the middle of it, in every language.
TEST(PageViews, AStoppedDynamicsMeasurementSaysWhyInThePlotArea)
{
    REQUIRE_DISPLAY();
    kelvane_test::AppWindow w("page views test");
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.app->loadPluginIntoChain(0, gainPlugin(), std::nullopt, false, -1));
    w.app->arrangeLivePending(false);
    w.app->arrangeAutoPreTestPending(false);
    w.app->arrangePageKind(tarnel::PageKind::Dynamics);
    std::vector<frame::Image> stopped;
    for (int language = 0; language < 5; ++language) {
        auto job = std::make_shared<MeasureJob>();
        job->pages = {tarnel::PageKind::Dynamics};
        job->error = tarnel::dynamicsQuietProbeSilent;
        job->done = true;
        w.app->arrangeMeasureJob(job);
        w.app->arrangeMeasureThread(std::thread([] {}));
        w.app->finishMeasureJob();
        const auto lang = static_cast<tarnel::Language>(language);
        w.app->arrangeLanguage(lang);
        stopped.push_back(w.paint(std::string("dynamics-stopped-") + tarnel::languageCode(lang)));
        ASSERT_GT(stopped.back().width, 0);
        // The chain changes: the page says again what starts its measurement.
        w.app->invalidateChainResults(0);
        w.app->arrangeLivePending(false);
        const frame::Image hint = w.paint(std::string("dynamics-hint-") + tarnel::languageCode(lang));
        // Where the two differ in the plot area: the reason's box, in the middle of it, lines of it.
        const UiRect& plot = w.app->mainView()->painter.plotRect;
        float left = plot.right(), right = plot.x, top = plot.bottom(), bottom = plot.y;
        for (float y = plot.y; y < plot.bottom(); y += 1.0f)
            for (float x = plot.x; x < plot.right(); x += 1.0f) {
                const kelvane_test::Pixel a = kelvane_test::pixelAt(stopped.back(), x, y);
                if (!kelvane_test::pixelNear(a, kelvane_test::pixelAt(hint, x, y), 0)) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1.0f);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y + 1.0f);
                }
            }
        const char* code = tarnel::languageCode(lang);
        ASSERT_LT(left, right) << code << ": the reason is not shown";
        EXPECT_NEAR((left + right) / 2.0f, plot.x + plot.w / 2.0f, 3.0f) << code;
        EXPECT_NEAR((top + bottom) / 2.0f, plot.y + plot.h / 2.0f, 3.0f) << code;
        EXPECT_GE(bottom - top, 40.0f) << code << ": two lines at least, in a box";
        EXPECT_GT(left, plot.x + 20.0f) << code;
        EXPECT_LT(right, plot.right() - 20.0f) << code;
    }
}

// Harmonics of two saturators in A + B: both spectra stand at their floors between the harmonics. The
// difference plot draws the harmonics' differences and nothing between them.
TEST(PageViews, HarmonicsDifferenceIsDrawnOnlyWhereASideStandsAboveItsFloor)
{
    REQUIRE_DISPLAY();
    kelvane_test::AppWindow w("page views test");
    ASSERT_TRUE(w.open());
    tarnel::MeasurementConfig config;
    tarnel::Fixture a(tarnel::FixtureKind::Saturator), b(tarnel::FixtureKind::CubicSaturator);
    w.app->arrangeResult(0, tarnel::PageKind::Harmonics, tarnel::measurePage(tarnel::PageKind::Harmonics, a, config, {}));
    w.app->arrangeResult(1, tarnel::PageKind::Harmonics, tarnel::measurePage(tarnel::PageKind::Harmonics, b, config, {}));
    w.app->arrangePageKind(tarnel::PageKind::Harmonics);
    w.app->arrangeCompareMode(CompareMode::AAndB);
    w.paint("harmonics-a-plus-b");
    ASSERT_TRUE(w.app->state().shownComparison);
    const tarnel::Page& page = *w.app->state().shownComparison;
    const tarnel::Plot* difference = nullptr;
    for (const tarnel::Plot& plot : page.plots)
        if (plot.difference)
            difference = &plot;
    ASSERT_NE(difference, nullptr);
    ASSERT_FALSE(difference->series.empty());
    std::size_t finite = 0, gaps = 0;
    for (const tarnel::Point& p : difference->series.front().points)
        (std::isfinite(p.second) ? finite : gaps) += 1;
    EXPECT_GT(finite, 0u);
    EXPECT_GT(gaps, 10 * finite) << "between the harmonics both spectra stand at their floors";
    // The axis spans the harmonics' differences, not those of two floors (hundreds of dB).
    EXPECT_LT(difference->yMax, 100.0);
}
