// The main window painted by the real view into a hidden window: zones with the real fonts at the two
// window sizes, theme colours sampled from the pixels, and (on request) screenshots of every page.
#include "tests/ui/FakeViewHandler.h"

#include "app/ZoneKind.h"
#include "frame/Screenshot.h"
#include "frame/platform/SdlHost.h"
#include "ui/ColourTheme.h"
#include "ui/KelvaneView.h"
#include "ui/SpectrogramView.h"
#include "ui/ViewFonts.h"

#include "fixtures/Fixture.h"
#include "engine/MeasurementConfig.h"
#include "report/PageBuilder.h"
#include "report/Texts.h"
#include "tests/support/DisplayHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

// An RGB triple read back from the rendered image; alpha is dropped.
struct Pixel {
    int r, g, b;
};

// Copies everything the checks need from the painter, because the window, host and view are
// destroyed when paint returns.
struct Painted {
    frame::Image image;
    std::vector<HitZone> zones;
    UiRect plotRect, notesRect, cardA, cardB, audioButton;
    Pixel at(float x, float y) const
    {
        // The image is row-major RGBA, 4 bytes per pixel, and the coordinates are truncated: (3,
        // 3) in a 1440-wide image reads bytes from (3 × 1440 + 3) × 4 = 17292.
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
        return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
    }
};

// Opens a hidden window of the given size, loads the view fonts and attaches a real KelvaneView
// whose state comes from FakeViewHandler. It then renders one frame and copies out the image,
// zones and painter rectangles. setUp runs after the view is attached and before rendering, so
// hover or drag positions set there shape the frame. If the window cannot open, the failure is
// recorded and an empty Painted is returned.
Painted paint(int width, int height, const std::function<void(ViewState&)>& fill, int theme = 0,
              const std::function<void(KelvaneView&)>& setUp = {})
{
    tarnel::addUiTextsToHash();
    frame::WindowOptions options;
    options.title = "main window test";
    options.hidden = true;
    options.width = width;
    options.height = height;
    // Both tested sizes are at or above 1180 × 800, so that minimum applies to both; smaller
    // requested sizes lower the minimum to match.
    options.minWidth = std::min(width, 1180);
    options.minHeight = std::min(height, 800);
    frame::SdlHost host(options);
    std::string error;
    Painted painted;
    if (!host.open(error)) {
        ADD_FAILURE() << error;
        return painted;
    }
    loadViewFonts(host);
    FakeViewHandler app;
    // The theme index is set before the caller's fill runs, so a fill can still override it.
    app.fill = [&fill, theme](ViewState& s) {
        s.themeIndex = theme; // the view paints in the theme of the state it is given
        if (fill)
            fill(s);
    };
    auto owned = std::make_unique<KelvaneView>(&app, frame::Rect{0, 0, static_cast<float>(width), static_cast<float>(height)});
    KelvaneView* view = owned.get();
    host.attachControl(std::move(owned));
    if (setUp)
        setUp(*view);
    painted.image = host.renderImage();
    painted.zones = view->painter.hitZones;
    painted.plotRect = view->painter.plotRect;
    painted.notesRect = view->painter.notesRect;
    painted.cardA = view->painter.chainCardARect;
    painted.cardB = view->painter.chainCardBRect;
    painted.audioButton = view->painter.audioButtonRect;
    // Spectrogram images are released through the host's context while the host still exists,
    // since it is destroyed at the end of this function.
    releaseSpectrogramImages(view->painter.spectrogramImages, host.vg());
    return painted;
}

::testing::AssertionResult near(Pixel actual, NVGcolor expected, int tolerance)
{
    // Each channel is rounded to 0..255 and compared within the tolerance; a failure message
    // prints both colours.
    const int r = static_cast<int>(std::lround(expected.r * 255)), g = static_cast<int>(std::lround(expected.g * 255)),
              b = static_cast<int>(std::lround(expected.b * 255));
    if (std::abs(actual.r - r) <= tolerance && std::abs(actual.g - g) <= tolerance && std::abs(actual.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.r << "," << actual.g << "," << actual.b << " expected " << r
                                         << "," << g << "," << b << " within " << tolerance;
}

// Reduces the zones to their kinds, keeping paint order, so a whole layout can be compared in one
// expectation.
std::vector<ZoneKind> kinds(const std::vector<HitZone>& zones)
{
    std::vector<ZoneKind> list;
    for (const HitZone& z : zones)
        list.push_back(z.kind);
    return list;
}

// The returned pointer points into the given vector, so it stays valid only while that Painted
// lives.
const HitZone* first(const std::vector<HitZone>& zones, ZoneKind kind, int index = 0)
{
    for (const HitZone& z : zones)
        if (z.kind == kind && z.index == index)
            return &z;
    return nullptr;
}

void expectRect(const HitZone* z, float x, float y, float w, float h)
{
    // An ASSERT inside a helper returns only from the helper, so a missing zone fails the test
    // while the caller's remaining checks still run.
    ASSERT_NE(z, nullptr);
    EXPECT_NEAR(z->x, x, 0.01);
    EXPECT_NEAR(z->y, y, 0.01);
    EXPECT_NEAR(z->w, w, 0.01);
    EXPECT_NEAR(z->h, h, 0.01);
}

// Parameterised by (width, height) in pixels.
class MainWindowSizes : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(MainWindowSizes, ZonesInPaintOrderWithTheirRectangles)
{
    REQUIRE_DISPLAY();
    const auto [W, H] = GetParam();
    // One stereo plug-in row and a plugin stage make the plug-in button appear enabled.
    const Painted p = paint(W, H, [](ViewState& s) {
        s.chainA.rows.push_back({"EQ", false, false, "", "", "", false, "STEREO"});
        s.hasPluginStage = true;
    });
    ASSERT_EQ(p.image.width, W);
    using Z = ZoneKind;
    // 26 zones in paint order: the top bar, the two chain cards, six page tabs, three view modes,
    // three toggles, the plot and the controls below it.
    const std::vector<ZoneKind> expected{Z::Logo,       Z::Settings,   Z::ShowPlugin, Z::Scan,      Z::AudioIo,  Z::ChainCardA,
                                    Z::ChainCardB, Z::PageTab,    Z::PageTab,    Z::PageTab,   Z::PageTab,  Z::PageTab,
                                    Z::PageTab,    Z::ViewMode,   Z::ViewMode,   Z::ViewMode,  Z::DifferenceToggle,
                                    Z::MatchLevelToggle, Z::PhaseToggle, Z::PlotArea, Z::ResetZoom, Z::LevelSlider,
                                    Z::ToneSlider, Z::ExportCsv,  Z::StoreReference, Z::LoadReference};
    EXPECT_EQ(kinds(p.zones), expected);

    const float w = static_cast<float>(W), h = static_cast<float>(H);
    // A 44 px square kept 24 px from the right edge: at 1440, x 1372 to 1416.
    expectRect(first(p.zones, Z::Settings), w - 68, 22, 44, 44);
    // The cards split the width with 24 px outer margins and a 12 px gap: at 1440, A spans 24..714
    // and B spans 726..1416.
    expectRect(first(p.zones, Z::ChainCardA), 24, 84, w / 2 - 30, 51);
    expectRect(first(p.zones, Z::ChainCardB), w / 2 + 6, 84, w / 2 - 30, 51);
    EXPECT_NEAR(first(p.zones, Z::PageTab)->x, 24, 0.01);
    EXPECT_NEAR(first(p.zones, Z::PageTab)->y, 165, 0.01);
    // The toggles continue the first row, or start a second row at (24, 220); the plot follows them.
    const HitZone* difference = first(p.zones, Z::DifferenceToggle);
    ASSERT_NE(difference, nullptr);
    // T is the toggles' row: 165 when they fit beside the page tabs, or 220 when they wrap.
    const float T = difference->y;
    if (T == 220.0f)
        EXPECT_EQ(difference->x, 24.0f);
    else
        EXPECT_EQ(T, 165.0f);
    // The plot starts 55 px below the toggle row, and its bottom stays at h − 276 for either value
    // of T. At 960 with T = 165 it runs from y 220, 464 px high, to 684, which is 8 px above the
    // notes at 692.
    expectRect(first(p.zones, Z::PlotArea), 24, T + 55, w - 48, h - 331 - T);
    // The 40 px reset button sits 80 px from the right and 238 px from the bottom, and it is
    // disabled while the plot is not zoomed.
    expectRect(first(p.zones, Z::ResetZoom), w - 24 - 56, h - 268 + 30, 40, 40);
    EXPECT_FALSE(first(p.zones, Z::ResetZoom)->enabled);
    EXPECT_NEAR(first(p.zones, Z::ExportCsv)->y, h - 102, 0.01);
    EXPECT_NEAR(first(p.zones, Z::ExportCsv)->w, 150, 0.01);
    // Store reference follows the 150 px export button after an 8 px gap.
    EXPECT_NEAR(first(p.zones, Z::StoreReference)->x, first(p.zones, Z::ExportCsv)->x + 158, 0.01);
    EXPECT_NEAR(first(p.zones, Z::LevelSlider)->y, h - 148, 0.01);
    EXPECT_FALSE(first(p.zones, Z::ExportCsv)->enabled);
    EXPECT_TRUE(first(p.zones, Z::ShowPlugin)->enabled);
    // Top-bar buttons laid out leftwards from the settings button, 8 px apart.
    EXPECT_NEAR(first(p.zones, Z::ShowPlugin)->x + first(p.zones, Z::ShowPlugin)->w, w - 68 - 8, 0.01);
    EXPECT_NEAR(first(p.zones, Z::Scan)->x + first(p.zones, Z::Scan)->w, first(p.zones, Z::ShowPlugin)->x - 8, 0.01);
    EXPECT_NEAR(p.audioButton.right(), first(p.zones, Z::Scan)->x - 8, 0.01);
    EXPECT_GE(first(p.zones, Z::ShowPlugin)->w, 180.0f);
    EXPECT_GE(first(p.zones, Z::Scan)->w, 130.0f);
    EXPECT_GE(first(p.zones, Z::AudioIo)->w, 160.0f);
    EXPECT_NEAR(p.notesRect.y, h - 268, 0.01);
}

INSTANTIATE_TEST_SUITE_P(BothWindowSizes, MainWindowSizes, ::testing::Values(std::make_pair(1440, 960), std::make_pair(1180, 800)));

TEST(MainWindowPixels, ThemeColoursOfBackgroundNotesLampAndSlider)
{
    REQUIRE_DISPLAY();
    for (int theme = 0; theme < colourThemeCount; ++theme) {
        // Every theme is painted live, with the level at 0 dBFS so the knob sits at the track's
        // right end.
        const Painted p = paint(1440, 960, [](ViewState& s) {
            s.liveActive = true;
            s.levelDbfs = 0.0; // the knob at the track's right end
        }, theme);
        const ColourTheme& t = themeAt(theme);
        // Window background outside the frame; the frame's gradient top; the notes box.
        EXPECT_TRUE(near(p.at(3, 3), t.grey(17, 19, 23), 2)) << theme;
        EXPECT_TRUE(near(p.at(p.notesRect.x + 700, p.notesRect.y + 100), t.grey(16, 18, 21), 2)) << theme;
        // The LIVE lamp glows in the accent colour.
        EXPECT_TRUE(near(p.at(30, 960 - 102 + 18), t.accentColour(), 8)) << theme;
        // The level knob (accentB) at the right end of the track.
        const HitZone* level = first(p.zones, ZoneKind::LevelSlider);
        ASSERT_NE(level, nullptr);
        // Sampled 8 px in from the slider's right end at its vertical centre, inside the knob.
        EXPECT_TRUE(near(p.at(level->x + level->w - 8, level->y + level->h / 2), t.accentBColour(), 8)) << theme;
    }
}

TEST(MainWindowPixels, AboutOverlayLiesOverEverything)
{
    REQUIRE_DISPLAY();
    // An open audio panel under the about overlay checks that the overlay's zones come last, after
    // the panel's.
    const Painted p = paint(1440, 960, [](ViewState& s) {
        s.aboutOpen = true;
        s.openPanel = PanelKind::AudioIo;
    });
    ASSERT_GE(p.zones.size(), 2u);
    const HitZone& whole = p.zones[p.zones.size() - 2];
    const HitZone& link = p.zones.back();
    EXPECT_EQ(whole.kind, ZoneKind::About);
    EXPECT_EQ(whole.index, 0);
    EXPECT_EQ(whole.w, 1440.0f);
    EXPECT_EQ(link.kind, ZoneKind::About);
    EXPECT_EQ(link.index, 1);
    // s = min(1440 x 0.94 / 900, 960 x 0.94 / 790) = 1.1423; logical 1260.7 x 840.4; card x 180, y 170.
    const float s = 960.0f * 0.94f / 790.0f;
    EXPECT_NEAR(link.x, s * (std::round((1440 / s - 900) / 2) + 40), 0.05);
    EXPECT_NEAR(link.w, 340 * s, 0.05);
}

// Screenshots of the main window for every page tab, for a person to look at: set
// KELVANE_VIEW_SHOTS to a folder to write them there.
TEST(MainWindowShots, EveryPageTab)
{
    REQUIRE_DISPLAY();
    // Runs only when the variable names a folder; the folder is created if it does not exist.
    const char* folder = std::getenv("KELVANE_VIEW_SHOTS");
    if (!folder || !*folder)
        GTEST_SKIP() << "set KELVANE_VIEW_SHOTS to a folder to write screenshots";
    std::filesystem::create_directories(folder);
    struct Shot {
        tarnel::PageKind kind;
        tarnel::FixtureKind fixture;
        const char* name;
    };
    const Shot shots[] = {{tarnel::PageKind::Frequency, tarnel::FixtureKind::Lowpass, "frequency"},
                          {tarnel::PageKind::Harmonics, tarnel::FixtureKind::Saturator, "harmonics"},
                          {tarnel::PageKind::Aliasing, tarnel::FixtureKind::Saturator, "aliasing"},
                          {tarnel::PageKind::Impulse, tarnel::FixtureKind::Lowpass, "impulse"},
                          {tarnel::PageKind::Dynamics, tarnel::FixtureKind::Compressor, "dynamics"},
                          {tarnel::PageKind::Reverb, tarnel::FixtureKind::Reverb, "reverb"}};
    for (const Shot& shot : shots) {
        tarnel::Fixture fixture(shot.fixture);
        tarnel::MeasurementConfig config;
        // Each page is measured once from its fixture, then painted in themes 0 and 5; the page
        // outlives both paints that point at it.
        const tarnel::Page page = tarnel::measurePage(shot.kind, fixture, config, {});
        for (int theme : {0, 5}) {
            const Painted p = paint(1440, 960, [&](ViewState& s) {
                s.pageKind = shot.kind;
                s.page = &page;
                s.viewMode = CompareMode::AOnly;
                s.chainA.rows.push_back({"TN Lowpass", false, false, "", "", "", false, "MONO"});
                s.chainA.latencyText = "0 samples";
                s.chainA.precisionText = "64-bit";
                s.chainA.layoutText = "MONO PLUGIN";
                s.hasPluginStage = true;
                s.canExport = s.canStore = true;
                s.liveActive = true;
                s.statusText = "Measured.";
                s.impulseView = ImpulseView::Waterfall;
            }, theme, [](KelvaneView& view) {
                // The pointer is placed over the plot so that each screenshot shows hover
                // feedback.
                view.hoverX = 700;
                view.hoverY = 400;
            });
            frame::writePng(std::string(folder) + "/" + shot.name + "-theme" + std::to_string(theme) + ".png", p.image);
        }
    }
}


// Three rows for the chain panel pictures: a stereo plug-in, one with routing and latency texts
// filled in, and one whose name is too long for its card.
ChainView fixtureChain()
{
    ChainView chain;
    chain.rows.push_back({"Pro-Q 3", false, false, "", "", "", false, "STEREO"});
    chain.rows.push_back({"Desk", true, false, "Out 3/4", "In 3/4", "Latency 6100 samples at 48000 Hz", true, ""});
    chain.rows.push_back({"Old Compressor with a rather long name that will not fit", false, true, "", "", "", false, "MONO"});
    chain.latencyText = "64 samples";
    chain.precisionText = "32-bit";
    chain.layoutText = "MIXED MONO/STEREO";
    return chain;
}

// Screenshots of the panels and overlays (KELVANE_VIEW_SHOTS as above).
TEST(MainWindowShots, PanelsAndOverlays)
{
    REQUIRE_DISPLAY();
    const char* folder = std::getenv("KELVANE_VIEW_SHOTS");
    if (!folder || !*folder)
        GTEST_SKIP() << "set KELVANE_VIEW_SHOTS to a folder to write screenshots";
    std::filesystem::create_directories(folder);
    // Paints in theme 0 and writes name.png into the shots folder.
    const auto shot = [&](const std::string& name, int w, int h, const std::function<void(ViewState&)>& fill,
                          const std::function<void(KelvaneView&)>& setUp = {}) {
        const Painted p = paint(w, h, fill, 0, setUp);
        frame::writePng(std::string(folder) + "/" + name + ".png", p.image);
    };
    shot("chain-a-panel", 1440, 960, [](ViewState& s) {
        s.chainA = fixtureChain();
        s.openPanel = PanelKind::ChainA;
        s.expandedStageRow = 1;
        s.audioHelpText = "Uses the interface from Audio I/O (loop, Pulse, 48 kHz). The return is aligned by the measured latency.";
        s.emptyPageText = "No Frequency measurement yet. Click its page tab to measure.";
    }, [](KelvaneView& view) {
        // Row 0 is shown mid-drag at y 400.
        view.dragRow = 0;
        view.dragY = 400;
    });
    shot("chain-b-panel-busy-1180", 1180, 800, [](ViewState& s) {
        s.chainB = fixtureChain();
        s.openPanel = PanelKind::ChainB;
        s.busy = true;
        s.scanFraction = 0.42f;
        s.progressText = "Scanning 3 of 7 modules";
    });
    shot("references-panel", 1440, 960, [](ViewState& s) {
        s.viewMode = CompareMode::AAndReference;
        s.openPanel = PanelKind::References;
        s.references = {{"Desk EQ flat", "2026-12-01 10:12", "Frequency", false},
                        {"Tape 15 ips", "2026-12-02 18:40", "", true},
                        {"A reference with a very long name that should be shortened before the date", "2026-12-03 09:00",
                         "Frequency, Harmonics", false}};
    });
    shot("audio-panel-german", 1440, 960, [](ViewState& s) {
        s.language = tarnel::Language::German;
        s.openPanel = PanelKind::AudioIo;
        s.driverText = "Pulse";
        s.outputText = "loop";
        s.inputText = "Monitor of loop";
        s.audioHelpText = "2 inputs / 2 outputs available.";
        s.hardwareOverviewText = "In use: A: Desk (Out 3/4 \xE2\x86\x92 In 3/4)";
    });
    shot("tooltip-and-zoom", 1440, 960, [](ViewState& s) {
        // A zoomed x range enables the reset button, and the pointer at (1380, 730) lies inside
        // that button's zone (1360..1400, 722..762 at 1440 × 960), so its tooltip is drawn.
        s.xLo = 0.25;
        s.xHi = 0.3;
    }, [](KelvaneView& view) {
        view.hoverX = 1380;
        view.hoverY = 730;
    });
    shot("tooltip-page-tab", 1440, 960, [](ViewState&) {}, [](KelvaneView& view) {
        // y 180 lies within the page tab row, which starts at y 165, so a page tab's tooltip is
        // drawn.
        view.hoverX = 450;
        view.hoverY = 180;
    });
    shot("browser-over-chain-panel", 1440, 960, [](ViewState& s) {
        s.chainA = fixtureChain();
        s.openPanel = PanelKind::ChainA;
        // The browser opens over the chain A panel to replace the stage in slot 0, with three
        // catalog rows and four filters.
        s.browser.open = true;
        s.browser.slot = 0;
        s.browser.replacedName = "Pro-Q 3";
        s.browser.rows = {{"Pro-Q 3", "FabFilter", "EQ", 0, {}}, {"TN Lowpass", "Tarnel Audio", "Filter", 1, {}},
                          {"Old Compressor", "", "Dynamics", 2, {}}};
        s.browser.filters = {{"All", 3}, {"Dynamics", 1}, {"EQ", 1}, {"Filter", 1}};
        s.browser.catalogCount = 3;
    });
    shot("about", 1440, 960, [](ViewState& s) {
        // The about overlay filled with version, build date and system name.
        s.aboutOpen = true;
        s.about.versionText = "1.0.2";
        s.about.buildDate = "Dec 14 2026";
        s.about.osName = "Linux";
    });
}

} // namespace
