// Plug-in stages with their real editor windows (X11). Skipped without a display.
#include "app/AppState.h"
#include "app/TNPluginKelvane.h"
#include "frame/Geometry.h"
#include "test-plugins/TestPluginIds.h"
#include "tests/gui/display/EditorEntry.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// xdotool searches for visible windows whose name matches a regular expression anchored only at
// the start. A match needs exit code 0 and some output, so a title with a suffix still counts.
bool windowTitled(const std::string& title)
{
    auto r = kelvane_test::runProcess("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^" + title});
    return r.exitCode == 0 && !r.out.empty();
}

// Idle ticks (the editors' events and timers) until a visible window with that title is there or not,
// as wanted, at most about 10 s; whether it came to be so.
bool tickUntilWindow(TNPluginKelvane& app, const std::string& title, bool shown)
{
    // Each round runs five idle ticks, checks the title, then sleeps 20 ms. After about 10 s the
    // loop gives up, having checked one last time after the final ticks.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        for (int i = 0; i < 5; ++i)
            app.OnIdle();
        if (windowTitled(title) == shown)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

TEST(EditorStage, LoadingFromTheBrowserOpensTheEditorAndRemovingTheStageClosesIt)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    kelvane_test::TempDir dir;
    AppOptions options;
    options.appDataFolder = dir.path();
    options.listAudioApis = [] { return std::vector<pk_io::AudioApiInfo>{}; };
    TNPluginKelvane app(options);
    app.loadCatalogEntry(0, -1, editorEntry(TNPK_UID_EDITOR_TEXT));
    ASSERT_EQ(app.chainStages(0).size(), 1u);
    // On failure, the status pattern is printed to explain why the stage has no editor.
    ASSERT_NE(app.chainStages(0)[0]->editor, nullptr) << app.state().status.pattern;
    EXPECT_TRUE(app.chainStages(0)[0]->editor->isOpen());
    EXPECT_TRUE(tickUntilWindow(app, "A1: TNPK Editor", true));

    // Muting from the main view shows in the editor's title.
    app.arrangeOpenPanel(PanelKind::ChainA);
    // With chain A's panel open, the mute zone at index 0 acts on the first stage of chain A.
    app.handleZone(ZoneKind::ChainMute, 0, nullptr, {}, false);
    ASSERT_TRUE(app.chainStages(0)[0]->muted);
    // The expected title is the plain title followed by a UTF-8 middle dot and the word Bypass.
    EXPECT_TRUE(tickUntilWindow(app, "A1: TNPK Editor  \xC2\xB7  Bypass", true));

    app.removeStage(0, 0);
    // Because the search is anchored only at the start, this waits until no visible title begins
    // with the plain title, bypassed or not.
    EXPECT_TRUE(tickUntilWindow(app, "A1: TNPK Editor", false));
}

TEST(EditorStage, AnEditorThatCannotAttachLeavesTheStageWithTheReason)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    kelvane_test::TempDir dir;
    AppOptions options;
    options.appDataFolder = dir.path();
    TNPluginKelvane app(options);
    // The stage stays in chain B without an editor, and the status keeps the message pattern with
    // the reason as its one argument.
    app.loadCatalogEntry(1, -1, editorEntry(TNPK_UID_EDITOR_NO_ATTACH_TEXT));
    ASSERT_EQ(app.chainStages(1).size(), 1u);
    EXPECT_EQ(app.chainStages(1)[0]->editor, nullptr);
    EXPECT_EQ(app.state().status.pattern, "Cannot show plugin: {0}");
    EXPECT_EQ(app.state().status.args, (std::vector<std::string>{"Plugin editor could not be attached"}));
}
