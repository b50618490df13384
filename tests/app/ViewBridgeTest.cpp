// The main view's side of the application: the handler it calls and text entries over its zones.

#include "tests/app/AppTestSupport.h"

#include "gui/ViewBridge.h"
#include "app/ZoneKind.h"
#include "frame/ScriptedHost.h"
#include "ui/KelvaneView.h"

using namespace app_test;

namespace {

// Each test builds its own application. TearDown destroys it before the base fixture's teardown.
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
    // With the Impulse page shown, the x window lands in xRanges[2], while xRanges[0] keeps its
    // full range of 0 to 1.
    app->pageKind = tarnel::PageKind::Impulse;
    handler->setXWindow(0.25, 0.5);
    EXPECT_EQ(app->xRanges[2], std::make_pair(0.25, 0.5));
    EXPECT_EQ(handler->xWindow(), std::make_pair(0.25, 0.5));
    EXPECT_EQ(app->xRanges[0], std::make_pair(0.0, 1.0));
    // Toggling the same series twice adds it and then removes it again.
    handler->toggleHiddenSeries("B");
    EXPECT_EQ(app->hiddenSeries.count("B"), 1u);
    handler->toggleHiddenSeries("B");
    EXPECT_TRUE(app->hiddenSeries.empty());
    // A request for view 7 is stored as 2.
    handler->setImpulseView(7);
    EXPECT_EQ(app->impulseView, 2);
    app->openPanel = PanelKind::ChainA;
    EXPECT_TRUE(handler->panelOpen());
    handler->closePanel();
    EXPECT_FALSE(handler->panelOpen());
}

TEST_F(ViewBridge, ATextEntryOpensOverTheZoneAndRenamesTheStage)
{
    app = makeApp();
    // This hook lets handleZone open a text entry on the host instead of doing nothing.
    installTextEntryHook(*app);
    auto handler = makeViewHandler(*app);
    frame::ScriptedHost host;
    app->attachUi(&host);
    app->addHardwareInsert(0);
    auto* view = static_cast<KelvaneView*>(
        host.attachControl(std::make_unique<KelvaneView>(handler.get(), frame::Rect{0, 0, 1440, 960})));
    // This hit zone has the same kind and index as the handleZone call below, which itself passes
    // an empty Rect.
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
    // Leading and trailing spaces are trimmed before the text becomes the stage name.
    host.completeTextEntry("  Desk EQ ");
    EXPECT_EQ(app->chainStages(0)[0]->name, "Desk EQ");
    // The controls are removed and the application detached before the local host ends with this
    // scope, while app lives on until TearDown.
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

    app->viewHooks.showSettingsMenu(view, anchor);
    ASSERT_EQ(host.menus.size(), 1u);
    // In the settings menu, the tag becomes the theme index directly.
    ASSERT_TRUE(host.chooseMenuTag(3));
    EXPECT_EQ(app->themeIndex, 3);

    // Choosing a driver stores the driver only: the devices stay unset (the interface's defaults
    // are resolved when a stream opens), so a missing device is never silently replaced.
    app->audioDevices = fakeAudioApis();
    // Starting from an empty config shows that choosing the driver fills in nothing else.
    app->audioConfig = pk_io::AudioIoConfig{};
    app->viewHooks.showAudioMenu(ZoneKind::AudioDriver, view, anchor);
    ASSERT_EQ(host.menus.size(), 2u);
    ASSERT_TRUE(host.chooseMenuTag(0));
    EXPECT_EQ(app->audioConfig.apiName, "Fake");
    EXPECT_EQ(app->audioConfig.outputDevice, "");
    EXPECT_EQ(app->audioConfig.inputDevice, "");

    app->addHardwareInsert(0);
    // This is the channel menu of chain 0, stage 0. Tag 1 is stored as the channels starting at
    // index 2, two of them, shown as Out 3/4.
    app->viewHooks.showChannelMenu(0, 0, true, view, anchor);
    ASSERT_EQ(host.menus.size(), 3u);
    ASSERT_TRUE(host.chooseMenuTag(1)); // Out 3/4
    EXPECT_EQ(app->chainStages(0)[0]->route.firstSend, 2u);
    EXPECT_EQ(app->chainStages(0)[0]->route.sendCount, 2u);

    host.removeAllControls();
    app->attachUi(nullptr);
}
