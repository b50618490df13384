/*
 * Tests Application parameters and ScriptedHost, a host that runs layouts without a window and
 * records every request. File choosers, menus, text entries and message boxes take a queued answer
 * when one is waiting. Otherwise they stay pending until the test completes them, or they return a
 * default. DemoApp builds its UI the way the GUI does, so layout and resize can be checked against
 * a real layoutUi.
 */
#include "tests/frame/TestHost.h"

#include "frame/Application.h"
#include "frame/ScriptedHost.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace frame;
using namespace frame_test;

namespace {

// An application as the GUI builds it: two parameters, a layout that loads fonts and attaches one view.
class DemoApp : public Application {
public:
    DemoApp() : Application(2)
    {
        // initDouble takes the name, default, minimum, maximum, step and unit.
        param(0)->initDouble("Input Level", -18, -60, 0, 0.5, "dBFS");
        param(1)->initDouble("Test Frequency", 1000, 20, 20000, 1, "Hz");
    }
    void layoutUi(Host& host) override
    {
        // The first layout attaches the resizer, a font and the full-size view. Later layouts,
        // such as the one after a resize, only stretch the view.
        if (host.controlCount() == 0) {
            host.attachCornerResizer(20);
            host.loadFont("Michroma", "Michroma-Regular.ttf");
            view = static_cast<LoggingControl*>(
                host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, host.width(), host.height()})));
        } else if (view) {
            view->setRect({0, 0, host.width(), host.height()});
        }
    }
    // Clears the pointer to the view, which the host owns through attachControl, once the UI
    // closes.
    void onUiClosed() override { view = nullptr; }
    LoggingControl* view = nullptr;
};

} // namespace

TEST(Application, ParametersStartAtTheirDefaultsAndClampToTheirRange)
{
    DemoApp app;
    ASSERT_EQ(app.paramCount(), 2);
    EXPECT_EQ(app.param(0)->name(), "Input Level");
    EXPECT_EQ(app.param(0)->value(), -18);
    EXPECT_EQ(app.param(1)->value(), 1000);
    EXPECT_EQ(app.param(0)->step(), 0.5);
    EXPECT_EQ(app.param(1)->unit(), "Hz");
    // Out-of-range values clamp: 6 goes to the 0 maximum, -75 to -60, and 12.5 to the 20 minimum.
    // A NaN is ignored.
    app.param(0)->set(6);
    EXPECT_EQ(app.param(0)->value(), 0);
    app.param(0)->set(-75);
    EXPECT_EQ(app.param(0)->value(), -60);
    app.param(1)->set(std::nan(""));
    EXPECT_EQ(app.param(1)->value(), 1000) << "NaN keeps the old value";
    app.param(1)->set(12.5);
    EXPECT_EQ(app.param(1)->value(), 20);
    EXPECT_EQ(app.param(2), nullptr);
    EXPECT_EQ(app.ui(), nullptr) << "headless until a host is attached";
}

TEST(ScriptedHost, LayoutAttachesTheViewAndRecordsFonts)
{
    DemoApp app;
    ScriptedHost host;
    app.attachUi(&host);
    host.setLayoutFunction([&](Host& h) { app.layoutUi(h); });
    host.runLayout();
    ASSERT_NE(app.view, nullptr);
    EXPECT_EQ(host.loadedFonts.size(), 1u);
    // resize reruns the layout, which stretches the view; the two controls are the resizer and the
    // view.
    host.resize(1300, 900);
    EXPECT_FLOAT_EQ(app.view->rect().w, 1300);
    EXPECT_EQ(host.controlCount(), 2);
}

TEST(ScriptedHost, FileChooserAnswersFromTheQueueOrWhenCompleted)
{
    ScriptedHost host;
    std::string fileName = "PluginKelvane-Frequency.csv", folder;
    std::vector<std::string> got;
    auto completion = [&](const std::string& f, const std::string& p) { got = {f, p}; };

    host.fileAnswers.push_back("/exports/mine");
    // The queued answer is used at once: Save adds the ".csv" extension, and the answer's parent
    // folder is written back into folder.
    host.promptForFile(fileName, folder, FileAction::Save, "csv", completion);
    EXPECT_EQ(got, (std::vector<std::string>{"/exports/mine.csv", "/exports"}));
    ASSERT_EQ(host.fileCalls.size(), 1u);
    EXPECT_EQ(host.fileCalls[0].fileName, "PluginKelvane-Frequency.csv");
    EXPECT_EQ(host.fileCalls[0].extension, "csv");

    got.clear();
    // With the queue empty, the chooser stays pending until completeFileDialog is called. An empty
    // answer is reported as two empty strings.
    host.promptForFile(fileName, folder, FileAction::Open, "csv", completion);
    EXPECT_TRUE(host.fileDialogPending());
    EXPECT_TRUE(got.empty());
    host.completeFileDialog("");
    EXPECT_EQ(got, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(folder, "/exports") << "a cancelled chooser keeps the folder";
}

TEST(ScriptedHost, MenusAndTextEntriesWaitForTheTest)
{
    ScriptedHost host;
    auto* view = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 100, 100})));
    PopupMenu menu;
    menu.addItem("Thin", 100);
    menu.addItem("Bold", 102, PopupMenu::Disabled);
    int chosen = -2;
    menu.setFunction([&](PopupMenu& m) { chosen = m.chosenItem() ? m.chosenItem()->tag : -1; });
    // There is no queued answer, so the menu is only recorded and waits.
    host.createPopupMenu(*view, menu, Rect{1, 2, 3, 4});
    ASSERT_EQ(host.menus.size(), 1u);
    EXPECT_EQ(host.menus[0].items.size(), 2u);
    // The refused choice still ends the menu with no item, so the function sees a null choice and
    // sets -1.
    EXPECT_FALSE(host.chooseMenuTag(102)) << "disabled items cannot be chosen";
    EXPECT_EQ(chosen, -1);

    host.menuAnswers.push_back(100);
    // A queued tag answers the menu as soon as it opens.
    host.createPopupMenu(*view, menu, Rect{1, 2, 3, 4});
    EXPECT_EQ(chosen, 100);

    TextStyle style;
    style.font = "Saira";
    host.createTextEntry(*view, style, Rect{10, 10, 50, 20}, "Old", 3);
    ASSERT_TRUE(host.textEntryPending());
    EXPECT_EQ(host.entries[0].text, "Old");
    // The text goes to the view's text handler; a null completion reaches it too and is logged as
    // "<null>".
    host.completeTextEntry("New");
    host.createTextEntry(*view, style, Rect{10, 10, 50, 20}, "Old", 3);
    host.completeTextEntry(nullptr);
    EXPECT_EQ(view->texts, (std::vector<std::string>{"New", "<null>"}));
}

TEST(ScriptedHost, MessageBoxesUrlsAndCapturesAreRecorded)
{
    ScriptedHost host;
    // With no queued answer, a Yes/No box returns No, and each box is recorded either way.
    EXPECT_EQ(host.showMessageBox("Screenshot Saved", "Screenshot saved to:\n/tmp/x.png\n\nOpen it?",
                                  MessageBoxButtons::YesNo),
              MessageBoxResult::No);
    host.messageBoxAnswers.push_back(MessageBoxResult::Yes);
    EXPECT_EQ(host.showMessageBox("t", "m", MessageBoxButtons::YesNo), MessageBoxResult::Yes);
    EXPECT_EQ(host.messageBoxes.size(), 2u);
    EXPECT_TRUE(host.openUrl("https://example.org/"));
    EXPECT_EQ(host.openedUrls, std::vector<std::string>{"https://example.org/"});
    // captureResult sets what a capture returns, and the call is recorded even when it fails.
    host.captureResult = false;
    EXPECT_FALSE(host.captureWindowPng("/tmp/shot.png"));
    EXPECT_EQ(host.captures.size(), 1u);
}
