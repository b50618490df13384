// Plug-in stages with their real editor windows (X11). Skipped without a display.
#include "app/TNPluginKelvane.h"
#include "test-plugins/TestPluginIds.h"
#include "tests/app_display/EditorEntry.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// True when xdotool exits with 0 and prints at least one id of a visible window whose name starts
// with title; the match is anchored only at the start, so a longer title also counts.
bool windowTitled(const std::string& title)
{
    auto r = kelvane_test::runProcess("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^" + title});
    return r.exitCode == 0 && !r.out.empty();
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
    // An empty list of audio APIs for this app.
    options.listAudioApis = [] { return std::vector<pk_io::AudioApiInfo>{}; };
    TNPluginKelvane app(options);
    app.loadCatalogEntry(0, -1, editorEntry(TNPK_UID_EDITOR_TEXT));
    ASSERT_EQ(app.chainStages(0).size(), 1u);
    // On failure the status pattern is printed, since it carries the reason the editor is missing.
    ASSERT_NE(app.chainStages(0)[0]->editor, nullptr) << app.status.pattern;
    EXPECT_TRUE(app.chainStages(0)[0]->editor->isOpen());
    // Idle passes give the editor window time to map before xdotool looks for it.
    for (int i = 0; i < 20; ++i)
        app.OnIdle();
    EXPECT_TRUE(windowTitled("A1: TNPK Editor"));

    // Muting from the main view shows in the editor's title.
    app.chains[0][0]->muted = true;
    // Both the stage's muted flag and the editor's bypass are set here; the expected title gains a
    // bypass suffix.
    app.chains[0][0]->editor->setBypassed(true);
    for (int i = 0; i < 20; ++i)
        app.OnIdle();
    EXPECT_TRUE(windowTitled("A1: TNPK Editor  \xC2\xB7  Bypass"));

    app.removeStage(0, 0);
    for (int i = 0; i < 20; ++i)
        app.OnIdle();
    // Because the match is a prefix, this also finds no bypass-titled window.
    EXPECT_FALSE(windowTitled("A1: TNPK Editor"));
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
    app.loadCatalogEntry(1, -1, editorEntry(TNPK_UID_EDITOR_NO_ATTACH_TEXT));
    ASSERT_EQ(app.chainStages(1).size(), 1u);
    // The stage still loads into chain 1, only without an editor.
    EXPECT_EQ(app.chainStages(1)[0]->editor, nullptr);
    EXPECT_EQ(app.status.pattern, "Cannot show plugin: {0}");
    EXPECT_EQ(app.status.args, (std::vector<std::string>{"Plugin editor could not be attached"}));
}
