// The main view's side of the application: the handler it calls and text entries over its zones.

#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "gui/ViewBridge.h"
#include "app/ZoneKind.h"
#include "frame/ScriptedHost.h"
#include "app/browser/BrowserActions.h"
#include "host/scan/Catalog.h"
#include "report/NoteRendering.h"
#include "frame/Keys.h"
#include "ui/KelvaneView.h"
#include "ui/ViewLayout.h"

#include <filesystem>

using namespace app_test;

namespace {

frame::KeyPress escapeKey()
{
    frame::KeyPress k;
    k.vk = frame::key::Escape;
    return k;
}

class ViewBridge : public AppFixture {
protected:
    void TearDown() override
    {
        app.reset();
        AppFixture::TearDown();
    }
    std::unique_ptr<TNPluginKelvane> app;
};

} // namespace

TEST_F(ViewBridge, TheHandlerForwardsToTheApplication)
{
    app = makeApp();
    auto handler = makeViewHandler(*app);
    app->arrangePageKind(tarnel::PageKind::Impulse);
    handler->setXWindow(0.25, 0.5);
    EXPECT_EQ(app->state().xRanges[2], std::make_pair(0.25, 0.5));
    ViewState shown;
    app->fillViewState(shown); // the view reads the window back from its snapshot
    EXPECT_EQ(std::make_pair(shown.xLo, shown.xHi), std::make_pair(0.25, 0.5));
    EXPECT_EQ(app->state().xRanges[0], std::make_pair(0.0, 1.0));
    handler->toggleHiddenSeries("B");
    EXPECT_EQ(app->state().hiddenSeries.count("B"), 1u);
    handler->toggleHiddenSeries("B");
    EXPECT_TRUE(app->state().hiddenSeries.empty());
    handler->setImpulseView(static_cast<ImpulseView>(7));
    EXPECT_EQ(app->state().impulseView, ImpulseView::Spectrogram);
    app->arrangeOpenPanel(PanelKind::ChainA);
    EXPECT_TRUE(handler->onKey(escapeKey(), false));
    EXPECT_EQ(app->state().openPanel, PanelKind::None);
    EXPECT_FALSE(handler->onKey(escapeKey(), false));

    // The rest of what the view asks, each seen in the application's own state.
    app->arrangeThemeIndex(4);
    app->arrangeLineWidthFactor(1.6);
    ViewState state;
    handler->fillViewState(state);
    EXPECT_EQ(state.themeIndex, 4);
    EXPECT_FLOAT_EQ(state.curveWidthFactor, 1.6f);
    EXPECT_EQ(state.pageKind, tarnel::PageKind::Impulse);
    EXPECT_DOUBLE_EQ(state.xLo, 0.25);
    EXPECT_DOUBLE_EQ(state.xHi, 0.5);
    handler->resetZoom();
    EXPECT_EQ(app->state().xRanges[2], std::make_pair(0.0, 1.0));
    handler->handleZone(ZoneKind::Logo, 0, nullptr, frame::Rect{}, false);
    EXPECT_TRUE(app->state().aboutOpen);
    handler->applyTextEntry(TextEntryKind::NewReferenceName, 0, "  Desk take 2 ");
    EXPECT_EQ(app->state().pendingReferenceName, "Desk take 2");
    handler->setInputLevel(-24.5);
    EXPECT_DOUBLE_EQ(app->inputLevel(), -24.5);
    handler->setTestFrequency(2000.0);
    EXPECT_DOUBLE_EQ(app->testFrequency(), 2000.0);
    for (const bool on : {false, true}) {
        handler->setShowDifference(on);
        handler->setMatchLevel(on);
        handler->setShowPhase(on);
        handler->setShowStaticCurve(on);
        EXPECT_EQ(app->state().showDifference, on);
        EXPECT_EQ(app->state().matchLevel, on);
        EXPECT_EQ(app->state().showPhase, on);
        EXPECT_EQ(app->state().showStaticCurve, on);
    }
    app->addHardwareInsert(0);
    app->addHardwareInsert(0);
    handler->moveStage(0, 1, 0);
    EXPECT_EQ(app->chainStages(0)[0]->name, "Hardware 2");
    EXPECT_EQ(app->chainStages(0)[1]->name, "Hardware 1");
    handler->writeSession();
    EXPECT_NE(sessionText().find("chainA.0.hardware\tHardware 2\n"), std::string::npos) << sessionText();
    EXPECT_FALSE(handler->browserOpen());
    app->arrangeBrowserOpen(true);
    EXPECT_TRUE(handler->browserOpen());
}

// Keys as the window delivers them: the layout installs the application's one key handler, so every
// Escape rule the user relies on is the one that runs. In order: the About overlay closes, then the
// open browser (empty query) closes, then the panel, then a one-off measurement is cancelled; a
// release is never handled and a live measurement is not the user's to cancel.
TEST_F(ViewBridge, EscapeThroughTheWindowClosesAboutBrowserPanelThenCancelsAOneOffMeasurement)
{
    app = makeApp();
    auto handler = makeViewHandler(*app);
    frame::ScriptedHost host(1440, 960);
    app->attachUi(&host);
    app->setView(layoutMainView(host, *handler, nullptr));
    app->arrangeAboutOpen(true);
    app->arrangeBrowserOpen(true);
    app->arrangeOpenPanel(PanelKind::ChainA);
    startIdleJob(*app, false);

    host.keyUp(escapeKey());
    EXPECT_TRUE(app->state().aboutOpen);
    host.keyDown(escapeKey());
    EXPECT_FALSE(app->state().aboutOpen);
    EXPECT_TRUE(app->state().browser.state.open);
    host.keyDown(escapeKey());
    EXPECT_FALSE(app->state().browser.state.open);
    EXPECT_EQ(app->state().openPanel, PanelKind::ChainA);
    host.keyDown(escapeKey());
    EXPECT_EQ(app->state().openPanel, PanelKind::None);
    EXPECT_TRUE(app->isMeasuring());
    host.keyDown(escapeKey());
    EXPECT_FALSE(app->isMeasuring());
    EXPECT_EQ(app->state().status.pattern, "{0} stopped: {1}");
    app->finishMeasureJob();

    startIdleJob(*app, true);
    host.keyDown(escapeKey());
    EXPECT_TRUE(app->isMeasuring());
    app->stopMeasurement();

    host.removeAllControls();
    app->attachUi(nullptr);
}

// Typing into the browser's search field as the window delivers text: each character reaches the
// browser's own keys through the application's key handler and narrows the rows.
TEST_F(ViewBridge, TypingIntoTheBrowserSearchFiltersTheRows)
{
    app = makeApp();
    for (const char* name : {"Echo Ten", "Echo Eleven", "Room"}) {
        tarnel::host::PluginEntry entry = entryFor(name);
        entry.name = name;
        entry.vendor = "Desk";
        entry.subcategories = "Fx";
        changeCatalog(*app, [&entry](tarnel::host::Catalog& catalog) { catalog.entries.push_back(entry); });
    }
    auto handler = makeViewHandler(*app);
    frame::ScriptedHost host(1440, 960);
    app->attachUi(&host);
    app->setView(layoutMainView(host, *handler, nullptr));
    app->handleZone(ZoneKind::ChainAddPlugin, 0, nullptr, {}, false); // chain A's "Add plugin"
    ASSERT_TRUE(app->state().browser.state.open);
    ASSERT_EQ(app->state().browser.state.rows.size(), 3u);

    host.textInput("ech");
    EXPECT_EQ(app->state().browser.state.query, "ech");
    ASSERT_EQ(app->state().browser.state.rows.size(), 2u);
    host.textInput("o elev");
    ASSERT_EQ(app->state().browser.state.rows.size(), 1u);
    EXPECT_EQ(app->state().browser.state.rows[0].name, "Echo Eleven");
    host.keyDown(escapeKey()); // clears the query, the browser stays
    EXPECT_EQ(app->state().browser.state.query, "");
    EXPECT_EQ(app->state().browser.state.rows.size(), 3u);
    EXPECT_TRUE(app->state().browser.state.open);

    host.removeAllControls();
    app->attachUi(nullptr);
}

// The wheel over the browser's lists as the view receives it: one wheel event scrolls by 3 entries,
// up towards the top, whatever its notch count; other places of the open browser scroll nothing.
TEST_F(ViewBridge, TheWheelScrollsTheBrowserListsThreeEntriesPerEvent)
{
    app = makeApp();
    for (int i = 0; i < 20; ++i) {
        const std::string name = "Echo " + std::to_string(10 + i);
        tarnel::host::PluginEntry entry = entryFor(name);
        entry.name = name;
        entry.vendor = i % 2 ? "Odd" : "Even";
        entry.subcategories = "Fx|Delay";
        changeCatalog(*app, [&entry](tarnel::host::Catalog& catalog) { catalog.entries.push_back(entry); });
    }
    auto handler = makeViewHandler(*app);
    handler->setBrowserFit(5, 1); // as a paint of a small window reports it
    frame::ScriptedHost host(1440, 960);
    app->attachUi(&host);
    KelvaneView* view = layoutMainView(host, *handler, nullptr);
    app->setView(view);
    app->handleZone(ZoneKind::ChainAddPlugin, 0, nullptr, {}, false); // chain A's "Add plugin"
    app->handleZone(ZoneKind::BrowserGrouping, 1, nullptr, {}, false); // All, Even, Odd
    ASSERT_EQ(app->state().browser.state.rows.size(), 20u);
    ASSERT_EQ(app->state().browser.state.filters.size(), 3u);
    HitZone rows, filters, search;
    rows.x = 400, rows.y = 200, rows.w = 600, rows.h = 300, rows.kind = ZoneKind::BrowserRowList;
    filters.x = 100, filters.y = 200, filters.w = 200, filters.h = 300, filters.kind = ZoneKind::BrowserFilterList;
    search.x = 400, search.y = 100, search.w = 600, search.h = 40, search.kind = ZoneKind::BrowserSearch;
    view->painter.hitZones = {rows, filters, search};
    const auto wheelAt = [&](float x, float y, float notches) {
        host.mouseMove(x, y, frame::MouseMod{});
        host.mouseWheel(notches, frame::MouseMod{});
    };
    wheelAt(500, 300, -1); // down
    EXPECT_EQ(app->state().browser.state.rowScroll, 3);
    wheelAt(500, 300, -10);
    EXPECT_EQ(app->state().browser.state.rowScroll, 6);
    for (int i = 0; i < 10; ++i)
        wheelAt(500, 300, -1);
    EXPECT_EQ(app->state().browser.state.rowScroll, 15); // 20 rows - 5 shown
    wheelAt(500, 300, 10);
    EXPECT_EQ(app->state().browser.state.rowScroll, 12);
    EXPECT_EQ(app->state().browser.state.selectedRow, 0);
    wheelAt(150, 300, -4);
    EXPECT_EQ(app->state().browser.state.filterScroll, 2); // 3 filters - 1 shown
    wheelAt(150, 300, 1);
    EXPECT_EQ(app->state().browser.state.filterScroll, 0);
    wheelAt(500, 120, -1); // the search field
    EXPECT_EQ(app->state().browser.state.rowScroll, 12);
    EXPECT_EQ(app->state().browser.state.filterScroll, 0);

    host.removeAllControls();
    app->attachUi(nullptr);
}

// Input that reaches the view before its next paint acts on the page a click has just switched to:
// after the Impulse tab, the wheel zooms Impulse's own window, not the one the last paint showed.
TEST_F(ViewBridge, AWheelRightAfterAPageTabZoomsThePageNowShown)
{
    app = makeApp();
    auto handler = makeViewHandler(*app);
    frame::ScriptedHost host(1440, 960);
    app->attachUi(&host);
    KelvaneView* view = layoutMainView(host, *handler, nullptr);
    app->setView(view);
    app->arrangeXWindow(tarnel::PageKind::Impulse, 0.25, 0.75);
    // The last paint showed the whole Frequency page.
    ASSERT_EQ(view->state.xLo, 0.0);
    ASSERT_EQ(view->state.xHi, 1.0);
    HitZone tab, plot;
    tab.x = 24, tab.y = 165, tab.w = 100, tab.h = 45, tab.kind = ZoneKind::PageTab, tab.index = 3;
    plot.x = 24, plot.y = 220, plot.w = 1392, plot.h = 409, plot.kind = ZoneKind::PlotArea;
    view->painter.plotRect = {24, 220, 1392, 409};
    view->painter.hitZones = {tab, plot};
    host.mouseDown(50, 180, frame::MouseMod{});
    host.mouseUp(50, 180, frame::MouseMod{});
    ASSERT_EQ(app->state().pageKind, tarnel::PageKind::Impulse);
    // One notch out around the middle of the plot (t = (739 - 86) / 1306 = 0.5): the window's middle
    // stays, its span grows by 1.25.
    host.mouseMove(739, 300, frame::MouseMod{});
    host.mouseWheel(-1, frame::MouseMod{});
    const auto impulse = app->state().xRanges[static_cast<std::size_t>(tarnel::PageKind::Impulse)];
    EXPECT_NEAR(impulse.first, 0.1875, 1e-12);
    EXPECT_NEAR(impulse.second, 0.8125, 1e-12);
    EXPECT_EQ(app->state().xRanges[static_cast<std::size_t>(tarnel::PageKind::Frequency)], std::make_pair(0.0, 1.0));

    host.removeAllControls();
    app->attachUi(nullptr);
}

TEST_F(ViewBridge, ATextEntryOpensOverTheZoneAndRenamesTheStage)
{
    app = makeApp();
    installTextEntryHook(*app);
    auto handler = makeViewHandler(*app);
    frame::ScriptedHost host;
    app->attachUi(&host);
    app->addHardwareInsert(0);
    auto* view = static_cast<KelvaneView*>(
        host.attachControl(std::make_unique<KelvaneView>(handler.get(), frame::Rect{0, 0, 1440, 960})));
    HitZone zone;
    zone.x = 100;
    zone.y = 200;
    zone.w = 300;
    zone.h = 24;
    zone.kind = ZoneKind::InsertName;
    zone.index = 0;
    view->painter.hitZones.push_back(zone);
    app->handleZone(ZoneKind::InsertName, 0, view, frame::Rect{}, false);
    ASSERT_EQ(host.entries.size(), 1u);
    EXPECT_EQ(host.entries[0].text, "Hardware 1");
    host.completeTextEntry("  Desk EQ ");
    EXPECT_EQ(app->chainStages(0)[0]->name, "Desk EQ");
    host.removeAllControls();
    app->attachUi(nullptr);
}

TEST_F(ViewBridge, MenusOpenAtTheZoneAndStoreOnlyTheChoice)
{
    app = makeApp();
    installMenuHooks(*app);
    auto handler = makeViewHandler(*app);
    frame::ScriptedHost host;
    app->attachUi(&host);
    auto* view = static_cast<KelvaneView*>(
        host.attachControl(std::make_unique<KelvaneView>(handler.get(), frame::Rect{0, 0, 1440, 960})));
    const frame::Rect anchor{10, 10, 100, 20};

    app->state().viewHooks.showSettingsMenu(view, anchor);
    ASSERT_EQ(host.menus.size(), 1u);
    ASSERT_TRUE(host.chooseMenuTag(3));
    EXPECT_EQ(app->state().themeIndex, 3);

    // Choosing a driver stores the driver only: the devices stay unset (the interface's defaults
    // are resolved when a stream opens), so a missing device is never silently replaced.
    app->arrangeAudioDevices(fakeAudioApis());
    app->arrangeAudioConfig(pk_io::AudioIoConfig{});
    app->state().viewHooks.showAudioMenu(AudioSetting::Driver, view, anchor);
    ASSERT_EQ(host.menus.size(), 2u);
    ASSERT_TRUE(host.chooseMenuTag(0));
    EXPECT_EQ(app->state().audioConfig.apiName, "Fake");
    EXPECT_EQ(app->state().audioConfig.outputDevice, "");
    EXPECT_EQ(app->state().audioConfig.inputDevice, "");

    app->addHardwareInsert(0);
    app->state().viewHooks.showChannelMenu(0, 0, true, view, anchor);
    ASSERT_EQ(host.menus.size(), 3u);
    ASSERT_TRUE(host.chooseMenuTag(1)); // Out 3/4
    EXPECT_EQ(app->chainStages(0)[0]->route.firstSend, 2u);
    EXPECT_EQ(app->chainStages(0)[0]->route.sendCount, 2u);

    host.removeAllControls();
    app->attachUi(nullptr);
}

// "Open .vst3 file…" as the dialog's completion reaches the application: the module's classes join the
// catalog, the catalog file is written, the first class is loaded and the status line says so in the
// application's own words; an unwritable catalog adds its failure to that message and loses nothing.
TEST_F(ViewBridge, AVst3FileChosenInTheDialogIsLoadedAndTheStatusLineSaysSo)
{
    app = makeApp();
    app->openVst3DialogCallback(bundle("tnpk-multi"), 1, -1);
    ASSERT_EQ(app->chainStages(1).size(), 1u);
    EXPECT_EQ(app->chainStages(1)[0]->entry.classId, TNPK_UID_MULTI_A_TEXT);
    EXPECT_EQ(tarnel::localizeNote(app->state().status, tarnel::Language::English),
              "Loaded TNPK Multi A (Tarnel Test) into chain B. Adjust it with \"Show Plugin\"; a page tab measures it.");
    EXPECT_TRUE(std::filesystem::exists(file(tarnel::host::catalogFileName)));

    // The catalog's place taken by a folder: the file cannot be written.
    std::filesystem::remove(file(tarnel::host::catalogFileName));
    std::filesystem::create_directories(file(tarnel::host::catalogFileName) + "/in-the-way");
    app->openVst3DialogCallback(bundle("tnpk-gain"), 0, -1);
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    const std::string text = tarnel::localizeNote(app->state().status, tarnel::Language::English);
    const std::string loaded = "Loaded TNPK Gain (Tarnel Test) into chain A. Adjust it with \"Show Plugin\"; a page tab measures it. | ";
    EXPECT_EQ(text.substr(0, loaded.size()), loaded) << text;
    EXPECT_GT(text.size(), loaded.size()) << text;
    EXPECT_EQ(app->state().catalog.entries.size(), 4u); // multi A, the synth, multi B and gain stay in memory
}
