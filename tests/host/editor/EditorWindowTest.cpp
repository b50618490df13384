// Editor windows on a real X server: geometry of the window, its host child and the
// Bypass button; title and Bypass clicks; sizing by the plug-in, by the user and the
// constraints; closing by the user and by the application; every failure text.

// gtest before Xlib, whose macros clash with it.
#include <gtest/gtest.h>

#include "host/editor/EditorDisplay.h"
#include "host/editor/EditorLoop.h"
#include "host/editor/EditorWindow.h"
#include "host/editor/Frame.h"
#include "host/editor/RunLoop.h"
#include "tests/host/editor/EditorTestSupport.h"
#include "tests/host/vst3/TestPlugins.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <X11/Xatom.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace editor_test;
using pk_editor::EditorWindow;

namespace {

// This is the suffix the tests expect the title to gain while bypassed. When the bypass is lifted,
// the title must return to exactly the plain text.
const std::string kSuffix = "  \xC2\xB7  Bypass";

// Each test gets a fresh Observer connection. The plugin and editor records are members so that
// TearDown can close whatever a test left open.
class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and leaves observer null, and gtest then skips the test
        // body.
        REQUIRE_DISPLAY();
        observer = std::make_unique<Observer>();
        ASSERT_NE(observer->display(), nullptr) << "cannot connect to " << std::getenv("DISPLAY");
    }

    void TearDown() override
    {
        // The editor record goes before the plugin. CloseThenDestroyReleasesTheViewOnce checks the
        // same order, ending with an unload that reports no live objects.
        pk_editor::closeAndDestroyEditorWindow(editor);
        plugin.reset();
    }

    // Opens the class's editor (with a Bypass bar when withBar) and waits until its window
    // is mapped and the view has drawn itself.
    void openEditor(const std::string& classId, bool withBar = true, bool bypassed = false)
    {
        plugin = openPlugin("tnpk-editor", classId);
        ASSERT_TRUE(plugin);
        // An empty callback means no Bypass bar (see WithoutBypassCallbackThereIsNoBar). A set
        // callback appends every state it receives, in order.
        std::function<void(bool)> onBypass;
        if (withBar)
            onBypass = [this](bool state) { bypassCalls.push_back(state); };
        editor = pk_editor::openEditorWindow(plugin.get(), "A1: TNPK Editor", error, onBypass, bypassed);
        ASSERT_TRUE(editor) << error;
        // Mapping and the first draw come through server events. Waiting for "view expose" keeps
        // the pixel checks from racing the view's drawing.
        settle();
        ASSERT_TRUE(pumpUntil([&] { return log.contains("view expose"); })) << log.text();
        ASSERT_TRUE(observer->geometry(editor->window).viewable);
    }

    // Asks the view to resize itself to its base size * (1 + scale) from its run-loop timer.
    void scaleView(double scale)
    {
        // The parameter makes the view call resizeView from its own run-loop timer. The test then
        // waits until the record has no requested sizes outstanding, meaning the server has
        // answered each one.
        plugin->editController()->setParamNormalized(TNPK_PARAM_VIEW_SCALE, scale);
        ASSERT_TRUE(pumpUntil([&] { return log.contains("view resizeView"); })) << log.text();
        settle();
        ASSERT_TRUE(pumpUntil([&] { return editor->requestedSizes.empty(); }));
    }

    // The title is the UTF-8 _NET_WM_NAME, as a window manager would show it.
    std::string title() { return observer->utf8Property(editor->window, "_NET_WM_NAME"); }

    // Clicks the middle of the Bypass button with the real pointer.
    void clickBypass()
    {
        const std::string button = std::to_string(editor->bypassButton);
        // The point (45, 11) is the middle of the 90 x 22 button. xdotool moves the real pointer,
        // so the click reaches the editor only through the server.
        ASSERT_EQ(xdotool({"mousemove", "--window", button, "45", "11", "click", "1"}), 0);
        // The count is taken after xdotool has returned. That is still before the click can be
        // seen, because the callback only runs inside serviceEditors while pumping.
        const size_t before = bypassCalls.size();
        ASSERT_TRUE(pumpUntil([&] { return bypassCalls.size() > before; }));
        settle();
    }

    // Exactly one "view destroy" and no over-release means the view's reference was dropped once,
    // whichever path closed it.
    void expectReleasedOnce()
    {
        EXPECT_EQ(log.count("view destroy"), 1) << log.text();
        EXPECT_EQ(log.count("view overrelease"), 0) << log.text();
    }

    // Declared first, the log is destroyed last, so it outlives the plugin and editor while they
    // release.
    host_test::PluginLog log;
    std::unique_ptr<Observer> observer;
    std::unique_ptr<tarnel::host::Vst3Plugin> plugin;
    // Declared after plugin, the editor is destroyed before it if TearDown did not already destroy
    // it.
    std::unique_ptr<EditorWindow> editor;
    std::vector<bool> bypassCalls;
    std::string error;
};

} // namespace

TEST_F(EditorWindowTest, OpensAtTheViewSizeBelowTheBypassBar)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    // 400 x 300 view: window 400 x 330, host child below the 30 px bar, button at 400 - 96.
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 400, 330, true}));
    EXPECT_EQ(observer->geometry(editor->hostChild), (Geometry{0, 30, 400, 300, true}));
    EXPECT_EQ(observer->geometry(editor->bypassButton), (Geometry{304, 4, 90, 22, true}));
    EXPECT_EQ(observer->className(editor->window), "TNPluginKelvaneEditor");
    EXPECT_EQ(observer->className(editor->hostChild), "TNPluginKelvaneEditorHost");
    EXPECT_EQ(title(), "A1: TNPK Editor");
    EXPECT_TRUE(pk_editor::isEditorOpen(*editor));
    EXPECT_FALSE(pk_editor::isEditorBypassed(*editor));

    // The view made its own window inside the host child and drew into it through
    // the run loop's descriptor handler.
    EXPECT_TRUE(log.contains("view attached parent=" + std::to_string(editor->hostChild) + " type=X11EmbedWindowID"))
        << log.text();
    EXPECT_TRUE(log.contains("view registerEventHandler result=0")) << log.text();
    // The view's own window is the only child of the host child, and it fills it.
    auto views = observer->children(editor->hostChild);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(observer->geometry(views[0]), (Geometry{0, 0, 400, 300, true}));
    EXPECT_EQ(observer->pixel(editor->hostChild, 5, 5), TNPK_VIEW_COLOUR);
    EXPECT_EQ(observer->pixel(editor->hostChild, 200, 150), TNPK_VIEW_INNER_COLOUR);
    EXPECT_EQ(observer->pixel(editor->bypassButton, 45, 2), 0xE1E1E1u) << "the button is drawn unchecked";
    // A resizable view's window offers resizing and maximising.
    auto hints = observer->motifHints(editor->window);
    ASSERT_EQ(hints.size(), 5u);
    EXPECT_EQ(hints[1] & (2 | 16), 2 | 16);
}

TEST_F(EditorWindowTest, WithoutBypassCallbackThereIsNoBar)
{
    openEditor(TNPK_UID_EDITOR_TEXT, false);
    // A bypassButton of 0 means no button window. The window is then exactly the 400 x 300 view,
    // with the host child at y 0.
    EXPECT_EQ(editor->bypassButton, 0u);
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 400, 300, true}));
    EXPECT_EQ(observer->geometry(editor->hostChild), (Geometry{0, 0, 400, 300, true}));
    EXPECT_EQ(observer->children(editor->window), std::vector<Window>{editor->hostChild});
    // The title still shows a bypass set by the application.
    pk_editor::setEditorBypassed(*editor, true);
    settle();
    EXPECT_EQ(title(), "A1: TNPK Editor" + kSuffix);
    EXPECT_FALSE(pk_editor::isEditorBypassed(*editor)) << "no button to check";
}

TEST_F(EditorWindowTest, InitialBypassStateShowsInTitleAndButton)
{
    openEditor(TNPK_UID_EDITOR_TEXT, true, true);
    EXPECT_EQ(title(), "A1: TNPK Editor" + kSuffix);
    EXPECT_TRUE(pk_editor::isEditorBypassed(*editor));
    EXPECT_EQ(observer->pixel(editor->bypassButton, 45, 2), 0xCCE4F7u);
    // The initial state is shown but is not reported through the callback.
    EXPECT_TRUE(bypassCalls.empty());
}

TEST_F(EditorWindowTest, ClickingBypassTogglesTitleButtonAndCallsBack)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    clickBypass();
    // The first click turns bypass on and reports true. The second turns it off and reports false.
    EXPECT_EQ(bypassCalls, std::vector<bool>{true});
    EXPECT_EQ(title(), "A1: TNPK Editor" + kSuffix);
    EXPECT_TRUE(pk_editor::isEditorBypassed(*editor));
    EXPECT_EQ(observer->pixel(editor->bypassButton, 45, 2), 0xCCE4F7u);
    clickBypass();
    EXPECT_EQ(bypassCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(title(), "A1: TNPK Editor");
    EXPECT_EQ(observer->pixel(editor->bypassButton, 45, 2), 0xE1E1E1u);
}

TEST_F(EditorWindowTest, ApplicationSetsBypassWithoutCallback)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    // Setting bypass from the application changes the title and button without calling back.
    pk_editor::setEditorBypassed(*editor, true);
    settle();
    EXPECT_EQ(title(), "A1: TNPK Editor" + kSuffix);
    EXPECT_TRUE(pk_editor::isEditorBypassed(*editor));
    // A refused toggle is undone by the application the same way.
    clickBypass();
    EXPECT_EQ(bypassCalls, std::vector<bool>{false});
    pk_editor::setEditorBypassed(*editor, true);
    settle();
    EXPECT_EQ(title(), "A1: TNPK Editor" + kSuffix);
    EXPECT_EQ(bypassCalls.size(), 1u);
}

TEST_F(EditorWindowTest, PluginResizesItsWindowFromARunLoopTimer)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    log.clear();
    scaleView(0.2); // 400 x 300 * 1.2
    EXPECT_TRUE(log.contains("view registerTimer result=0")) << log.text();
    // 400 x 300 scaled by 1.2 gives 480 x 360. The window is 360 + 30 = 390 high, and the button
    // moves to 480 - 96 = 384.
    EXPECT_TRUE(log.contains("view resizeView 480x360 result=0")) << log.text();
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 480, 390, true}));
    EXPECT_EQ(observer->geometry(editor->hostChild), (Geometry{0, 30, 480, 360, true}));
    EXPECT_EQ(observer->geometry(editor->bypassButton), (Geometry{384, 4, 90, 22, true}));
    // The view hears of its new size once, from the frame; the server's later report of
    // the same size is recognised as the window's own resize and not fed back.
    EXPECT_EQ(log.matching("view onSize"), std::vector<std::string>{"view onSize 480x360"}) << log.text();
    EXPECT_EQ(log.count("view checkSizeConstraint"), 0) << log.text();
    EXPECT_EQ(log.count("view timer"), 1) << "the timer unregistered itself";
    // After the resize the run loop holds no timers.
    EXPECT_EQ(pk_editor::RunLoop::instance().timerCount(), 0u);
}

TEST_F(EditorWindowTest, QuickSuccessiveResizesAreNotMistakenForTheUsers)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    log.clear();
    // Two requests before the server reports either: the report of the first arrives when
    // the window is already laid out for the second, and must not be taken for a user's.
    Steinberg::ViewRect first(0, 0, 500, 400);
    Steinberg::ViewRect second(0, 0, 600, 450);
    // Both requests are accepted before any server report, and requestedSizes keeps them in order.
    ASSERT_EQ(editor->frame->resizeView(editor->view, &first), Steinberg::kResultOk);
    ASSERT_EQ(editor->frame->resizeView(editor->view, &second), Steinberg::kResultOk);
    settle();
    ASSERT_TRUE(pumpUntil([&] { return editor->requestedSizes.empty(); }));
    settle();
    // The window ends at the second size: 450 + 30 = 480 high. The view hears both sizes in order,
    // and neither is sent through checkSizeConstraint as a user resize would be.
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 600, 480, true}));
    EXPECT_EQ(observer->geometry(editor->hostChild), (Geometry{0, 30, 600, 450, true}));
    EXPECT_EQ(log.matching("view onSize"), (std::vector<std::string>{"view onSize 500x400", "view onSize 600x450"}))
        << log.text();
    EXPECT_EQ(log.count("view checkSizeConstraint"), 0) << log.text();
}

TEST_F(EditorWindowTest, UserResizeIsConstrainedByTheView)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    log.clear();
    // xdotool takes the window id as a decimal string.
    const std::string window = std::to_string(editor->window);
    // 1000 x 700 of view is constrained to 1000 x 650: the window shrinks to fit.
    ASSERT_EQ(xdotool({"windowsize", window, "1000", "730"}), 0);
    settle();
    // 650 of view plus the 30 px bar is 680. Pumping stops once the window has shrunk to fit the
    // constrained view.
    ASSERT_TRUE(pumpUntil([&] { return observer->geometry(editor->window).height == 680; }))
        << observer->geometry(editor->window).height;
    settle();
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 1000, 680, true}));
    EXPECT_EQ(observer->geometry(editor->hostChild), (Geometry{0, 30, 1000, 650, true}));
    // The button follows the new width: 1000 - 96 = 904.
    EXPECT_EQ(observer->geometry(editor->bypassButton), (Geometry{904, 4, 90, 22, true}));
    EXPECT_EQ(log.matching("view checkSizeConstraint"),
              std::vector<std::string>{"view checkSizeConstraint 1000x700 -> 1000x650"})
        << log.text();
    EXPECT_EQ(log.matching("view onSize"), std::vector<std::string>{"view onSize 1000x650"}) << log.text();
    // A size the view accepts as it is reaches it unchanged.
    log.clear();
    // 530 minus the bar is 700 x 500, which the view accepts, so onSize gets it as is.
    ASSERT_EQ(xdotool({"windowsize", window, "700", "530"}), 0);
    settle();
    ASSERT_TRUE(pumpUntil([&] { return log.contains("view onSize"); })) << log.text();
    settle();
    EXPECT_EQ(log.matching("view onSize"), std::vector<std::string>{"view onSize 700x500"}) << log.text();
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 700, 530, true}));
}

TEST_F(EditorWindowTest, ViewThatCannotResizeKeepsItsSize)
{
    // A fixed 300 x 200 view gives a 300 x 230 window. Equal minimum and maximum in
    // WM_NORMAL_HINTS ask the window manager not to resize it.
    openEditor(TNPK_UID_EDITOR_FIXED_TEXT);
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 300, 230, true}));
    EXPECT_EQ(observer->sizeLimits(editor->window), (std::vector<int>{300, 230, 300, 230}));
    auto hints = observer->motifHints(editor->window);
    ASSERT_EQ(hints.size(), 5u);
    EXPECT_EQ(hints[1] & (2 | 16), 0) << "no resizing, no maximising";
    EXPECT_EQ(hints[2] & (4 | 64), 0) << "no sizing border, no maximise box";
    log.clear();
    // The window is forced to 700 x 500 from outside. It returns to 300 wide, and neither onSize
    // nor checkSizeConstraint reaches the view.
    ASSERT_EQ(xdotool({"windowsize", std::to_string(editor->window), "700", "500"}), 0);
    settle();
    ASSERT_TRUE(pumpUntil([&] { return observer->geometry(editor->window).width == 300; }));
    settle();
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 300, 230, true}));
    EXPECT_EQ(observer->geometry(editor->hostChild), (Geometry{0, 30, 300, 200, true}));
    EXPECT_EQ(log.count("view onSize"), 0) << log.text();
    EXPECT_EQ(log.count("view checkSizeConstraint"), 0) << log.text();
    // The plug-in itself may still change its size.
    scaleView(0.5);
    // 300 x 200 scaled by 1.5 gives 450 x 300, so the window is 450 x 330. The size limits move
    // with it and still pin the window to that size.
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 450, 330, true}));
    EXPECT_EQ(observer->sizeLimits(editor->window), (std::vector<int>{450, 330, 450, 330}));
}

TEST_F(EditorWindowTest, ASizeTheWindowManagerInsistsOnIsNotFoughtOver)
{
    openEditor(TNPK_UID_EDITOR_FIXED_TEXT);
    // Reported twice without our own size confirmed in between, as a tiling window
    // manager does: the first time the window asks for its size back, the second time not.
    pk_editor::editorWindowConfigured(*editor, 700, 500);
    // On the first unconfirmed report, the window requests its own 300 x 230 back. That request is
    // recorded in requestedSizes.
    EXPECT_EQ(editor->requestedSizes, (std::vector<std::pair<int, int>>{{300, 230}}));
    pk_editor::editorWindowConfigured(*editor, 700, 500);
    // On the second report the request is dropped and 700 x 500 is taken as the client size. The
    // view is not told of it.
    EXPECT_TRUE(editor->requestedSizes.empty());
    EXPECT_EQ(editor->clientWidth, 700);
    EXPECT_EQ(editor->clientHeight, 500);
    settle();
    EXPECT_EQ(log.count("view onSize"), 0) << log.text();
}

TEST_F(EditorWindowTest, ViewWithoutASizeOpensAtTheDefaultSize)
{
    openEditor(TNPK_UID_EDITOR_ZERO_TEXT);
    // A view without a size gets 640 x 400, so the window is 430 high and the button sits at 640 -
    // 96 = 544.
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 640, 430, true}));
    EXPECT_EQ(observer->geometry(editor->hostChild), (Geometry{0, 30, 640, 400, true}));
    EXPECT_EQ(observer->geometry(editor->bypassButton), (Geometry{544, 4, 90, 22, true}));
}

TEST_F(EditorWindowTest, NarrowWindowKeepsTheButtonAtTheLeftEdge)
{
    openEditor(TNPK_UID_EDITOR_FIXED_TEXT);
    // An 80-wide client would put the button at 80 - 96 = -16. Instead it stays at x 4, the same
    // margin as its y.
    ASSERT_TRUE(pk_editor::resizeEditorClient(*editor, 80, 100));
    settle();
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 80, 130, true}));
    EXPECT_EQ(observer->geometry(editor->bypassButton), (Geometry{4, 4, 90, 22, true}));
    EXPECT_EQ(observer->geometry(editor->hostChild), (Geometry{0, 30, 80, 100, true}));
}

TEST_F(EditorWindowTest, SizesNoWindowCanHaveAreRefused)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    // Zero, negative and oversized extents in either direction are each refused. The window keeps
    // its 400 x 330.
    EXPECT_FALSE(pk_editor::resizeEditorClient(*editor, 0, 300));
    EXPECT_FALSE(pk_editor::resizeEditorClient(*editor, 400, -5));
    EXPECT_FALSE(pk_editor::resizeEditorClient(*editor, 40000, 300));
    EXPECT_FALSE(pk_editor::resizeEditorClient(*editor, 400, 32767));
    settle();
    EXPECT_EQ(observer->geometry(editor->window), (Geometry{0, 0, 400, 330, true}));
}

TEST_F(EditorWindowTest, ClosedByTheUserTheRecordStaysButIsNotOpen)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    const Window window = editor->window;
    // This is the close request a window manager would send. The record survives it, but with
    // window 0 and no view.
    observer->requestClose(window);
    ASSERT_TRUE(pumpUntil([&] { return !pk_editor::isEditorOpen(*editor); }));
    EXPECT_EQ(editor->window, 0u);
    EXPECT_EQ(editor->view, nullptr);
    // The window's destruction reaches the server after the record closes: wait for the server to say so.
    settle();
    EXPECT_TRUE(pumpUntil([&] { return !observer->exists(window); }));
    // The view is detached from its frame, then removed, then released, in that order.
    EXPECT_TRUE(log.inOrder({"view setFrame null", "view removed", "view destroy"})) << log.text();
    EXPECT_EQ(pk_editor::RunLoop::instance().handlerCount(), 0u) << "the view unregistered its descriptor";
    // The application's idle tick then destroys the record: the view is not released again.
    pk_editor::closeAndDestroyEditorWindow(editor);
    EXPECT_FALSE(editor);
    expectReleasedOnce();
}

TEST_F(EditorWindowTest, CloseThenDestroyReleasesTheViewOnce)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    // Closing alone already releases the view, so the destroy that follows must not release it
    // again.
    pk_editor::closeEditorWindow(*editor);
    EXPECT_FALSE(pk_editor::isEditorOpen(*editor));
    EXPECT_EQ(log.count("view destroy"), 1);
    pk_editor::destroyEditorWindow(editor);
    settle();
    expectReleasedOnce();
    // No window of the editor class is left at the root.
    EXPECT_TRUE(observer->editorWindows().empty());
    plugin.reset();
    // The plugin's module unload is logged last, reporting no live objects.
    EXPECT_EQ(log.lines().back(), "unload live=0") << log.text();
}

TEST_F(EditorWindowTest, DestroyingAnOpenRecordClosesItsWindow)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    const Window window = editor->window;
    // The record is destroyed while still open. That alone has to remove the view and destroy the
    // window.
    pk_editor::destroyEditorWindow(editor);
    settle();
    EXPECT_TRUE(pumpUntil([&] { return !observer->exists(window); }));
    EXPECT_TRUE(log.contains("view removed"));
    expectReleasedOnce();
}

TEST_F(EditorWindowTest, WindowDestroyedFromOutsideEndsTheEditor)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    // xdotool closes the window from another client. The editor notices through its events and
    // ends without the application asking.
    ASSERT_EQ(xdotool({"windowclose", std::to_string(editor->window)}), 0);
    ASSERT_TRUE(pumpUntil([&] { return !pk_editor::isEditorOpen(*editor); }));
    EXPECT_EQ(editor->window, 0u);
    EXPECT_TRUE(log.contains("view removed"));
    pk_editor::closeAndDestroyEditorWindow(editor);
    expectReleasedOnce();
}

TEST_F(EditorWindowTest, ShowMapsAHiddenWindowAgain)
{
    openEditor(TNPK_UID_EDITOR_TEXT);
    // The window is unmapped by another client. The record still counts as open, and
    // showEditorWindow maps it again.
    observer->unmap(editor->window);
    settle();
    EXPECT_FALSE(observer->geometry(editor->window).viewable);
    pk_editor::showEditorWindow(*editor);
    settle();
    EXPECT_TRUE(observer->geometry(editor->window).viewable);
    EXPECT_TRUE(pk_editor::isEditorOpen(*editor));
}

TEST_F(EditorWindowTest, ContentScaleFollowsTheScreenDpi)
{
    Display* d = observer->display();
    const Window root = DefaultRootWindow(d);
    const Atom resources = XInternAtom(d, "RESOURCE_MANAGER", False);
    // The root's resources are saved first so they can be put back after opening. An empty value
    // means there were none, and the property is then deleted instead.
    const std::string saved = observer->utf8Property(root, "RESOURCE_MANAGER");
    const std::string text = "Xft.antialias:\t1\nXft.dpi:\t144\n";
    XChangeProperty(d, root, resources, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    observer->sync();
    // The scale is read while the editor opens: after setFrame and before attach. So the resources
    // can be restored as soon as openEditor returns.
    openEditor(TNPK_UID_EDITOR_TEXT);
    if (saved.empty())
        XDeleteProperty(d, root, resources);
    else
        XChangeProperty(d, root, resources, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(saved.data()), static_cast<int>(saved.size()));
    observer->sync();
    // With Xft.dpi at 144, the log shows a scale of 1.500.
    EXPECT_EQ(log.matching("view scale"), std::vector<std::string>{"view scale 1.500"}) << log.text();
    EXPECT_TRUE(log.inOrder({"view setFrame set", "view scale", "view attached"})) << log.text();
}

TEST_F(EditorWindowTest, WithoutDpiSettingNoScaleIsGiven)
{
    Display* d = observer->display();
    const std::string saved = observer->utf8Property(DefaultRootWindow(d), "RESOURCE_MANAGER");
    // A server with its own DPI resource would give a scale, so the check would not hold there.
    if (saved.find("Xft.dpi") != std::string::npos)
        GTEST_SKIP() << "this X server has a DPI resource";
    openEditor(TNPK_UID_EDITOR_TEXT);
    EXPECT_EQ(log.count("view scale"), 0) << log.text();
}

TEST_F(EditorWindowTest, FailuresGiveTheirTextAndLeaveNothingBehind)
{
    // viewCreated means a view was made and must be released once. attachTried means attaching was
    // attempted.
    struct Case {
        const char* module;
        const char* classId;
        const char* error;
        bool viewCreated;
        bool attachTried;
    };
    // The gain plugin has no editor view at all. The no-X11 view is made but never attached. The
    // no-attach and throwing views are attached and then released after the attempt.
    const Case cases[] = {
        {"tnpk-gain", TNPK_UID_GAIN_TEXT, "Plugin has no editor; use the generic parameter list in a later version",
         false, false},
        {"tnpk-editor", TNPK_UID_EDITOR_NO_X11_TEXT, "Plugin editor does not support this platform", true, false},
        {"tnpk-editor", TNPK_UID_EDITOR_NO_ATTACH_TEXT, "Plugin editor could not be attached", true, true},
        {"tnpk-editor", TNPK_UID_EDITOR_THROW_TEXT, "Plugin editor could not be attached", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classId);
        log.clear();
        auto opened = openPlugin(c.module, c.classId);
        ASSERT_TRUE(opened);
        std::string text;
        bool called = false;
        // A callback is passed so that a Bypass bar would be built. It must never run for an
        // editor that fails to open.
        auto window = pk_editor::openEditorWindow(opened.get(), "A1: x", text, [&](bool) { called = true; }, false);
        EXPECT_FALSE(window);
        EXPECT_EQ(text, c.error);
        settle();
        EXPECT_TRUE(observer->editorWindows().empty()) << "no window is left";
        EXPECT_EQ(log.count("view destroy"), c.viewCreated ? 1 : 0) << log.text();
        EXPECT_EQ(log.count("view overrelease"), 0) << log.text();
        EXPECT_EQ(log.contains("view attached"), c.attachTried) << log.text();
        if (c.attachTried) {
            // A failed attach still detaches the frame before releasing the view.
            EXPECT_TRUE(log.inOrder({"view setFrame set", "view attached", "view setFrame null", "view destroy"}))
                << log.text();
        }
        EXPECT_FALSE(log.contains("view removed")) << "a view that was never attached is not removed";
        EXPECT_FALSE(called);
        // Releasing the plugin must end with an unload that reports no live objects, for every
        // case.
        opened.reset();
        EXPECT_EQ(log.lines().back(), "unload live=0") << log.text();
    }
    std::string text;
    // The casts pick between the plugin and the controller overloads. Both give the same text for
    // null.
    EXPECT_FALSE(pk_editor::openEditorWindow(static_cast<tarnel::host::Vst3Plugin*>(nullptr), "t", text, {}, false));
    EXPECT_EQ(text, "Plugin has no edit controller");
    text.clear();
    EXPECT_FALSE(pk_editor::openEditorWindow(static_cast<Steinberg::Vst::IEditController*>(nullptr), "t", text, {},
                                             false));
    EXPECT_EQ(text, "Plugin has no edit controller");
    // A plugin that opens without an edit controller gives the same text as a null one.
    auto noController = openPlugin("tnpk-refusals", TNPK_UID_NO_CONTROLLER_TEXT);
    ASSERT_TRUE(noController);
    EXPECT_FALSE(pk_editor::openEditorWindow(noController.get(), "t", text, {}, false));
    EXPECT_EQ(text, "Plugin has no edit controller");
}

// Without an X server the window cannot be made. Run in a fresh process, which has not
// connected to a server yet, with DISPLAY removed.
TEST(EditorWindowNoServer, CouldNotCreateEditorWindow)
{
    // The threadsafe style re-runs the test binary for the death test. The child has never
    // connected to a server, and the keeper connection of displayAvailable stays in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("DISPLAY");
            host_test::PluginLog log;
            std::string error;
            std::string outcome;
            {
                auto plugin = openPlugin("tnpk-editor", TNPK_UID_EDITOR_TEXT);
                auto window = pk_editor::openEditorWindow(plugin.get(), "A1", error, {}, false);
                outcome = error + (window ? " window" : "") +
                          (log.count("view destroy") == 1 && !log.contains("view overrelease") ? " released" : "");
            }
            std::fprintf(stderr, "%s\n", outcome.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^Could not create editor window released\n$");
}
