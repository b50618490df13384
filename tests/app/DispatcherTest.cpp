// The command dispatcher: zone kinds and indices, settings tags, text entries, keys, export.

#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "app/ZoneKind.h"
#include "frame/Geometry.h"
#include "frame/Keys.h"
#include "frame/ScriptedHost.h"
#include "app/ViewState.h"
#include "report/ReportComparison.h"

#include <filesystem>
#include <functional>

using namespace app_test;

namespace {

// Records the arguments of one beginTextEntry hook call, so a test can check which zone asked for
// a text entry, of which kind, for which index and with which starting text.
struct TextEntryCall {
    ZoneKind zoneKind;
    int zoneIndex;
    TextEntryKind entryKind;
    int entryIndex;
    std::string text;
};

// Fixture that builds a fresh app for each test and replaces its view hooks with recorders, so
// menus and text entries show up as counters and vectors instead of real UI.
class Dispatcher : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        app = makeApp();
        ViewHooks hooks;
        // The hook answers true on every call and only logs it; the view pointer it gets is
        // ignored.
        hooks.beginTextEntry = [this](KelvaneView*, ZoneKind zk, int zi, TextEntryKind ek, int ei, const std::string& t) {
            entries.push_back({zk, zi, ek, ei, t});
            return true;
        };
        hooks.showSettingsMenu = [this](KelvaneView*, const frame::Rect&) { ++settingsMenus; };
        hooks.showAudioMenu = [this](AudioSetting row, KelvaneView*, const frame::Rect&) { audioMenus.push_back(row); };
        // The send flag is stored as 0 or 1 so a whole call compares against one std::array<int,
        // 3> of chain, stage index and send.
        hooks.showChannelMenu = [this](int chain, int index, bool send, KelvaneView*, const frame::Rect&) {
            channelMenus.push_back({chain, index, send ? 1 : 0});
        };
        app->setViewHooks(std::move(hooks));
    }
    // The app is released before the base fixture tears down, so the app goes before whatever
    // AppFixture cleans up.
    void TearDown() override
    {
        app.reset();
        AppFixture::TearDown();
    }
    // What the next paint shows.
    ViewState paintedState()
    {
        ViewState state;
        app->fillViewState(state);
        return state;
    }
    // Sends a zone click through handleZone with the fake view and a fixed rect; the hooks above
    // receive both but never use them.
    void zone(ZoneKind kind, int index = 0, bool doubleClick = false)
    {
        app->handleZone(kind, index, fakeView(), frame::Rect{1, 2, 3, 4}, doubleClick);
    }
    static KelvaneView* fakeView() { return reinterpret_cast<KelvaneView*>(0x1000); } // only passed on
    // Only the virtual key code is set; every other KeyPress field keeps its default.
    frame::KeyPress key(int vk) const
    {
        frame::KeyPress k;
        k.vk = vk;
        return k;
    }

    // Created in SetUp through makeApp and rebuilt by ZoneTable for each of its cases.
    std::unique_ptr<TNPluginKelvane> app;
    std::vector<TextEntryCall> entries;
    int settingsMenus = 0;
    std::vector<AudioSetting> audioMenus;
    // One {chain, stage index, send 0/1} triple per channel menu the app asked the view to show.
    std::vector<std::array<int, 3>> channelMenus;
};

} // namespace

// Tab indices are clamped to the six pages: anything below 0 gives Frequency and anything above 5
// gives Reverb, e.g. -3 gives Frequency and 40 gives Reverb. The Pre-Test overlay is shown again
// before each click, so every case also checks that picking a tab hides it.
TEST_F(Dispatcher, PageTabsMapToPageKindsInTabOrder)
{
    using K = tarnel::PageKind;
    const std::vector<std::pair<int, K>> cases = {{-3, K::Frequency}, {0, K::Frequency}, {1, K::Harmonics},
                                                  {2, K::Aliasing},   {3, K::Impulse},   {4, K::Dynamics},
                                                  {5, K::Reverb},     {6, K::Reverb},    {40, K::Reverb}};
    for (const auto& [index, kind] : cases) {
        app->arrangePreTestShown(true);
        zone(ZoneKind::PageTab, index);
        EXPECT_EQ(app->state().pageKind, kind) << index;
        EXPECT_FALSE(app->state().preTestShown) << index;
    }
}

TEST_F(Dispatcher, ZoneTable)
{
    // before arranges the app's state ahead of the click and check asserts on the state after it;
    // `what` names the case in the failure trace.
    struct Case {
        const char* what;
        ZoneKind kind;
        int index;
        std::function<void(TNPluginKelvane&)> before;
        std::function<void(TNPluginKelvane&)> check;
    };
    const auto none = [](TNPluginKelvane&) {};
    // View-mode indices clamp as tab indices do: 7 gives AAndReference and -1 gives AOnly.
    // Switching to AAndReference turns an open chain B panel into References, and mode 1 turns it
    // back. Difference and match level start on, so one click turns them off, while phase and the
    // static curve start off.
    const std::vector<Case> cases = {
        {"view mode clamps", ZoneKind::ViewMode, 7, none, [](TNPluginKelvane& a) { EXPECT_EQ(a.state().viewMode, CompareMode::AAndReference); }},
        {"view mode low", ZoneKind::ViewMode, -1, none, [](TNPluginKelvane& a) { EXPECT_EQ(a.state().viewMode, CompareMode::AOnly); }},
        {"A + Reference turns chain B panel into References", ZoneKind::ViewMode, 2,
         [](TNPluginKelvane& a) { a.arrangeOpenPanel(PanelKind::ChainB); },
         [](TNPluginKelvane& a) { EXPECT_EQ(a.state().openPanel, PanelKind::References); }},
        {"and back", ZoneKind::ViewMode, 1, [](TNPluginKelvane& a) { a.arrangeOpenPanel(PanelKind::References); },
         [](TNPluginKelvane& a) { EXPECT_EQ(a.state().openPanel, PanelKind::ChainB); }},
        {"difference", ZoneKind::DifferenceToggle, 0, none,
         [](TNPluginKelvane& a) { EXPECT_FALSE(a.state().showDifference); }},
        {"match level", ZoneKind::MatchLevelToggle, 0, none, [](TNPluginKelvane& a) { EXPECT_FALSE(a.state().matchLevel); }},
        {"phase", ZoneKind::PhaseToggle, 0, none, [](TNPluginKelvane& a) { EXPECT_TRUE(a.state().showPhase); }},
        {"static curve", ZoneKind::StaticCurveToggle, 0, none,
         [](TNPluginKelvane& a) { EXPECT_TRUE(a.state().showStaticCurve); }},
        {"impulse view clamps", ZoneKind::ImpulseView, 9, none, [](TNPluginKelvane& a) { EXPECT_EQ(a.state().impulseView, ImpulseView::Spectrogram); }},
        {"reset zoom of the page", ZoneKind::ResetZoom, 0,
         [](TNPluginKelvane& a) {
             // Impulse is made the current page, so ResetZoom is expected to act on its window
             // alone.
             a.arrangePageKind(tarnel::PageKind::Impulse);
             a.arrangeXWindow(tarnel::PageKind::Impulse, 0.2, 0.4);
             a.arrangeXWindow(tarnel::PageKind::Frequency, 0.1, 0.3);
         },
         [](TNPluginKelvane& a) {
             // The Impulse window, read here from slot 2, is back to the full 0..1 span, while
             // slot 0 (Frequency) keeps 0.1..0.3, so only the current page's zoom is reset.
             EXPECT_EQ(a.state().xRanges[2], std::make_pair(0.0, 1.0));
             EXPECT_EQ(a.state().xRanges[0], std::make_pair(0.1, 0.3));
         }},
        {"chain card A opens", ZoneKind::ChainCardA, 0, [](TNPluginKelvane& a) { a.arrangeExpandedStageRow(2); },
         [](TNPluginKelvane& a) {
             // Opening a chain panel also collapses any expanded stage row, which -1 marks.
             EXPECT_EQ(a.state().openPanel, PanelKind::ChainA);
             EXPECT_EQ(a.state().expandedStageRow, -1);
         }},
        {"chain card A closes", ZoneKind::ChainCardA, 0, [](TNPluginKelvane& a) { a.arrangeOpenPanel(PanelKind::ChainA); },
         [](TNPluginKelvane& a) { EXPECT_EQ(a.state().openPanel, PanelKind::None); }},
        {"chain card B", ZoneKind::ChainCardB, 0, none,
         [](TNPluginKelvane& a) { EXPECT_EQ(a.state().openPanel, PanelKind::ChainB); }},
        {"chain card B in A + Reference", ZoneKind::ChainCardB, 0, [](TNPluginKelvane& a) { a.arrangeCompareMode(CompareMode::AAndReference); },
         [](TNPluginKelvane& a) { EXPECT_EQ(a.state().openPanel, PanelKind::References); }},
        {"logo", ZoneKind::Logo, 0, none, [](TNPluginKelvane& a) { EXPECT_TRUE(a.state().aboutOpen); }},
        {"about closes", ZoneKind::About, 0, [](TNPluginKelvane& a) { a.arrangeAboutOpen(true); },
         [](TNPluginKelvane& a) { EXPECT_FALSE(a.state().aboutOpen); }},
        {"close panel", ZoneKind::ClosePanel, 0,
         [](TNPluginKelvane& a) {
             // ClosePanel likewise clears both the panel and the expanded stage row.
             a.arrangeOpenPanel(PanelKind::AudioIo);
             a.arrangeExpandedStageRow(1);
         },
         [](TNPluginKelvane& a) {
             EXPECT_EQ(a.state().openPanel, PanelKind::None);
             EXPECT_EQ(a.state().expandedStageRow, -1);
         }},
        {"hardware row toggles its setup box", ZoneKind::ChainEdit, 0,
         [](TNPluginKelvane& a) {
             // With no row expanded, ChainEdit on hardware row 0 expands that row's setup box.
             a.addHardwareInsert(0);
             a.arrangeExpandedStageRow(-1);
         },
         [](TNPluginKelvane& a) { EXPECT_EQ(a.state().expandedStageRow, 0); }},
        {"an index out of range does nothing", ZoneKind::ChainRemove, 3,
         [](TNPluginKelvane& a) { a.addHardwareInsert(0); },
         [](TNPluginKelvane& a) { EXPECT_EQ(a.chainStages(0).size(), 1u); }},
        {"mute of the panel's chain", ZoneKind::ChainMute, 0,
         [](TNPluginKelvane& a) {
             // The stage sits in chain 1 and the chain B panel is open, so ChainMute index 0 must
             // act on chain 1, not chain 0.
             a.addHardwareInsert(1);
             a.arrangeOpenPanel(PanelKind::ChainB);
         },
         [](TNPluginKelvane& a) { EXPECT_TRUE(a.chainStages(1)[0]->muted); }},
        {"add hardware to the panel's chain", ZoneKind::ChainAddHardware, 0,
         [](TNPluginKelvane& a) { a.arrangeOpenPanel(PanelKind::ChainB); },
         [](TNPluginKelvane& a) {
             // ChainAddHardware adds to the open panel's chain, here B (chain 1), and leaves chain
             // 0 empty.
             EXPECT_TRUE(a.chainStages(0).empty());
             EXPECT_EQ(a.chainStages(1).size(), 1u);
         }},
        {"unknown kinds do nothing", static_cast<ZoneKind>(99), 0, none, [](TNPluginKelvane& a) { EXPECT_EQ(a.state().openPanel, PanelKind::None); }},
    };
    // The ZoneKind 99 case casts a value with no enumerator, and the open panel staying None shows
    // the dispatcher ignores it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old app is released, the session file removed and a new app made, in that order, so
        // no case starts from state an earlier case left behind.
        app.reset();
        std::filesystem::remove(file("session.txt")); // every case from a fresh start
        app = makeApp();
        c.before(*app);
        zone(c.kind, c.index);
        c.check(*app);
    }
}

TEST_F(Dispatcher, MenusAndTextEntriesGoThroughTheView)
{
    // The Settings zone shows no menu of its own; it asks the view once through showSettingsMenu.
    zone(ZoneKind::Settings);
    EXPECT_EQ(settingsMenus, 1);
    // Each audio zone opens the audio menu for its own row, in click order: driver first, then
    // buffer.
    for (ZoneKind kind : {ZoneKind::AudioDriver, ZoneKind::AudioBuffer})
        zone(kind);
    EXPECT_EQ(audioMenus, (std::vector<AudioSetting>{AudioSetting::Driver, AudioSetting::Buffer}));
    app->addHardwareInsert(0);
    // InsertReturn on stage 0 of chain 0 asks for the return menu, so send is 0 and the triple is
    // {0, 0, 0}.
    zone(ZoneKind::InsertReturn, 0);
    ASSERT_EQ(channelMenus.size(), 1u);
    EXPECT_EQ(channelMenus[0], (std::array<int, 3>{0, 0, 0}));

    // InsertName starts a StageName entry seeded with the stage's current name, "Hardware 1" for
    // the first hardware insert.
    zone(ZoneKind::InsertName, 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].zoneKind, ZoneKind::InsertName);
    EXPECT_EQ(entries[0].entryKind, TextEntryKind::StageName);
    EXPECT_EQ(entries[0].text, "Hardware 1");
    zone(ZoneKind::InsertName, 1); // no such stage
    EXPECT_EQ(entries.size(), 1u);

    // Two references that differ only in name, so each text check below shows which row was used.
    StoredReference r;
    r.folder = "1";
    r.name = "First";
    StoredReference second = r;
    second.name = "Second";
    app->arrangeReferences({r, second});
    // A single click on a reference row selects it and starts no entry.
    zone(ZoneKind::ReferenceRow, 1);
    EXPECT_EQ(app->state().selectedReference, 1u);
    EXPECT_EQ(entries.size(), 1u);
    // A double click selects row 0 and starts a ReferenceName entry over that row, seeded with its
    // name.
    zone(ZoneKind::ReferenceRow, 0, true); // double click: rename over the row
    EXPECT_EQ(app->state().selectedReference, 0u);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].zoneKind, ZoneKind::ReferenceRow);
    EXPECT_EQ(entries[1].entryKind, TextEntryKind::ReferenceName);
    EXPECT_EQ(entries[1].text, "First");
    // ReferenceRename reports itself as a ReferenceRow entry at the given index, 1 here with
    // "Second", but does not change the selection.
    zone(ZoneKind::ReferenceRename, 1); // over the row zone, selection kept
    EXPECT_EQ(app->state().selectedReference, 0u);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].zoneKind, ZoneKind::ReferenceRow);
    EXPECT_EQ(entries[2].zoneIndex, 1);
    EXPECT_EQ(entries[2].text, "Second");

    // While no name is pending, the new-reference field starts from defaultReferenceName; once a
    // name is pending it starts from that text.
    zone(ZoneKind::ReferenceNameField);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3].entryKind, TextEntryKind::NewReferenceName);
    EXPECT_EQ(entries[3].text, app->defaultReferenceName());
    app->arrangePendingReferenceName("typed");
    zone(ZoneKind::ReferenceNameField);
    EXPECT_EQ(entries.back().text, "typed");
}

// Only spaces and tabs are trimmed, so " \nnext\n " keeps its newlines. A blank-only stage name
// leaves the old name in place, a blank-only new-reference name clears the pending name, and a
// stage index with no stage (4) is ignored.
TEST_F(Dispatcher, TextEntriesAreTrimmedOfBlanksOnly)
{
    app->addHardwareInsert(0);
    app->applyTextEntry(TextEntryKind::StageName, 0, " \t Desk EQ \t ");
    EXPECT_EQ(app->chainStages(0)[0]->name, "Desk EQ");
    app->applyTextEntry(TextEntryKind::StageName, 0, "  \t ");
    EXPECT_EQ(app->chainStages(0)[0]->name, "Desk EQ");
    app->applyTextEntry(TextEntryKind::StageName, 4, "Elsewhere");
    app->applyTextEntry(TextEntryKind::NewReferenceName, 0, " \nnext\n ");
    EXPECT_EQ(app->state().pendingReferenceName, "\nnext\n");
    app->applyTextEntry(TextEntryKind::NewReferenceName, 0, "   ");
    EXPECT_EQ(app->state().pendingReferenceName, "");
}

// The tags form groups: 200s pick the language (202 gives "de", 200 gives "sys" and follows the
// system language), small values pick the theme (3 is stored as "Mint"), 100s pick the line width
// (100 gives 0.75, 101 gives 1.0, 102 gives 1.6), and 300 turns tooltips off. Each choice is
// written to the session as a tab-separated key and value.
TEST_F(Dispatcher, SettingsTagsWriteTheSession)
{
    app->onSettingsMenu(202);
    EXPECT_EQ(app->state().languageSetting, "de");
    EXPECT_EQ(app->state().language, tarnel::Language::German);
    EXPECT_NE(sessionText().find("lang\tde"), std::string::npos) << sessionText();
    app->onSettingsMenu(200);
    EXPECT_EQ(app->state().languageSetting, "sys");
    EXPECT_EQ(app->state().language, app->state().systemLanguage);
    app->onSettingsMenu(3);
    EXPECT_EQ(app->state().themeIndex, 3);
    // The painted state carries the theme and, as a float, the line width, so a menu choice
    // reaches the next paint.
    EXPECT_EQ(paintedState().themeIndex, 3);
    EXPECT_NE(sessionText().find("theme\tMint"), std::string::npos) << sessionText();
    app->onSettingsMenu(102);
    EXPECT_EQ(app->state().lineWidthFactor, 1.6);
    EXPECT_EQ(paintedState().curveWidthFactor, 1.6f);
    app->onSettingsMenu(100);
    EXPECT_EQ(app->state().lineWidthFactor, 0.75);
    app->onSettingsMenu(300);
    EXPECT_FALSE(app->state().tooltipsOn);
    // 77 falls in no group and leaves theme and line width as they were.
    app->onSettingsMenu(77);
    EXPECT_EQ(app->state().themeIndex, 3);
    EXPECT_EQ(app->state().lineWidthFactor, 0.75);
    app->onSettingsMenu(0);
    app->onSettingsMenu(101);
    EXPECT_EQ(paintedState().themeIndex, 0);
    EXPECT_EQ(paintedState().curveWidthFactor, 1.0f);
}

TEST_F(Dispatcher, AudioMenuResultsClearResultsAndUnmeasureInserts)
{
    // Audio devices are listed first so the audio config has an API and devices for the driver
    // check below.
    app->refreshAudioDevices();
    app->addHardwareInsert(0);
    // The insert is given a measured latency and chain A a result, so the test can see the
    // sample-rate change discard both.
    app->arrangeStageLatency(0, 0, 0, 0);
    app->arrangeResult(0, tarnel::PageKind::Frequency, plainPage(tarnel::PageKind::Frequency, 0));
    // Item 2 of the list, "96000", becomes the sample rate; results are cleared, the insert loses
    // its measured latency and the status asks for new detection.
    app->onAudioMenu(AudioSetting::SampleRate, {"device", "44100", "96000"}, 2);
    EXPECT_EQ(app->state().audioConfig.sampleRate, 96000u);
    EXPECT_TRUE(app->state().results[0].empty());
    EXPECT_FALSE(app->state().chains[0][0]->latencyMeasured);
    EXPECT_EQ(app->state().status.pattern, "Audio I/O changed: detect the latency of every hardware insert again.");
    // Item 0, "device", sets the sample rate to 0.
    app->onAudioMenu(AudioSetting::SampleRate, {"device", "44100"}, 0);
    EXPECT_EQ(app->state().audioConfig.sampleRate, 0u);
    // An index past the end of the list is ignored, so the earlier 0 stays.
    app->onAudioMenu(AudioSetting::SampleRate, {"device"}, 5); // outside the list
    EXPECT_EQ(app->state().audioConfig.sampleRate, 0u);
    // The same driver again keeps the devices.
    const std::string output = app->state().audioConfig.outputDevice;
    // Choosing the API that is already selected keeps the chosen output device.
    app->onAudioMenu(AudioSetting::Driver, {app->state().audioConfig.apiName}, 0);
    EXPECT_EQ(app->state().audioConfig.outputDevice, output);

    // The options are {first, count} channel pairs; picking option 1 {2, 2} for a send sets
    // firstSend 2 and sendCount 2.
    app->channelMenuCallback(0, 0, true, {{0, 1}, {2, 2}}, 1);
    EXPECT_EQ(app->state().chains[0][0]->route.firstSend, 2u);
    EXPECT_EQ(app->state().chains[0][0]->route.sendCount, 2u);
    app->channelMenuCallback(0, 0, false, {{3, 1}}, 0);
    EXPECT_EQ(app->state().chains[0][0]->route.firstReturn, 3u);
    // Chain 0 has no stage 1, so the return stays at 3.
    app->channelMenuCallback(0, 1, false, {{5, 1}}, 0); // no such stage
    EXPECT_EQ(app->state().chains[0][0]->route.firstReturn, 3u);
}

TEST_F(Dispatcher, EscapeClosesAboutThenThePanel)
{
    app->arrangeAboutOpen(true);
    app->arrangeOpenPanel(PanelKind::ChainA);
    // With the second argument true, Escape is not handled and nothing closes. With false, each
    // press closes one layer, the about box first and then the panel, and returns false once
    // nothing is left to close.
    EXPECT_FALSE(app->onKey(key(frame::key::Escape), true));
    EXPECT_TRUE(app->onKey(key(frame::key::Escape), false));
    EXPECT_FALSE(app->state().aboutOpen);
    EXPECT_EQ(app->state().openPanel, PanelKind::ChainA);
    EXPECT_TRUE(app->onKey(key(frame::key::Escape), false));
    EXPECT_EQ(app->state().openPanel, PanelKind::None);
    EXPECT_FALSE(app->onKey(key(frame::key::Escape), false));
}

TEST_F(Dispatcher, TheAboutLinkOpensTheAddressTheOverlayShows)
{
    frame::ScriptedHost host;
    app->attachUi(&host);
    app->arrangeAboutOpen(true);
    // Zone index 1 of the About overlay is its link: the host opens makerWebAddress and the
    // overlay closes. The null view and empty rect are enough for this path.
    app->handleZone(ZoneKind::About, 1, nullptr, {}, false);
    EXPECT_FALSE(app->state().aboutOpen);
    EXPECT_EQ(host.openedUrls, std::vector<std::string>{makerWebAddress});
    app->attachUi(nullptr);
}

// In A and B mode, a setup row both sides share is written once with A's value (B's "Tool" is
// dropped). Chain rows keep their own labels, and the other shared rows are prefixed with their
// side, as in "A Note" and "B Note".
TEST_F(Dispatcher, ExportUsesThePageNameAndTheSetupRowsOfBothSides)
{
    frame::ScriptedHost host;
    app->attachUi(&host);
    using K = tarnel::PageKind;
    app->arrangeResult(0, K::Frequency, plainPage(K::Frequency, -6.0));
    app->arrangeResult(1, K::Frequency, plainPage(K::Frequency, -7.0));
    app->arrangeSetupRows(0, K::Frequency, {{"Tool", "TN Plugin Kelvane 1.0.2"}, {"Chain A 1", "Gain"}, {"Note", "a"}});
    app->arrangeSetupRows(1, K::Frequency, {{"Tool", "other"}, {"Chain B 1", "Mono"}, {"Note", "b"}});
    app->arrangeCompareMode(CompareMode::AAndB);
    zone(ZoneKind::ExportCsv);
    ASSERT_EQ(host.fileCalls.size(), 1u);
    // The suggested file name is built from the current page's name.
    EXPECT_EQ(host.fileCalls[0].fileName, "PluginKelvane-Frequency.csv");
    const std::string path = dir.path() + "/out.csv";
    host.completeFileDialog(path);
    EXPECT_EQ(app->state().status.pattern, "Exported {0}");
    const std::string text = kelvane_test::readFile(path);
    // Only the header is compared, up to the "# A and B" line that follows it.
    EXPECT_EQ(text.substr(0, text.find("\n# A and B")),
              "# Page: Frequency | Frequency response: A vs B\n"
              "# Tool: TN Plugin Kelvane 1.0.2\n"
              "# Chain A 1: Gain\n"
              "# A Note: a\n"
              "# Chain B 1: Mono\n"
              "# B Note: b")
        << text;

    // A + Reference: the reference's name and date; A only: A's rows as they are.
    StoredReference r;
    // In A + Reference mode the header names the reference and shows its `when` text in
    // parentheses.
    r.name = "Ref";
    r.when = "2026-01-01 00:00";
    r.pages[K::Frequency] = plainPage(K::Frequency, -5.0);
    app->arrangeReferences({r});
    app->arrangeCompareMode(CompareMode::AAndReference);
    zone(ZoneKind::ExportCsv);
    host.completeFileDialog(path);
    EXPECT_NE(kelvane_test::readFile(path).find("# Reference: Ref (2026-01-01 00:00)\n"), std::string::npos);
    // A file that cannot be written is reported; a cancelled dialog changes nothing.
    zone(ZoneKind::ExportCsv);
    // A path in a folder that does not exist fails, and the status names the path as its one
    // argument.
    const std::string bad = dir.path() + "/no/such/folder/out.csv";
    host.completeFileDialog(bad);
    EXPECT_EQ(app->state().status.pattern, "Could not write {0}");
    EXPECT_EQ(app->state().status.args, std::vector<std::string>{bad});
    zone(ZoneKind::ExportCsv);
    // An empty path is a cancelled dialog: nothing is written and the status keeps the earlier
    // failure.
    host.completeFileDialog("");
    EXPECT_EQ(app->state().status.pattern, "Could not write {0}");
    app->arrangeCompareMode(CompareMode::AOnly);
    app->arrangePreTestShown(true);
    // With the Pre-Test overlay shown in A-only mode there is no page to export, so no dialog
    // opens and the count stays at the four earlier exports.
    zone(ZoneKind::ExportCsv); // no Pre-Test page: nothing to export
    EXPECT_EQ(host.fileCalls.size(), 4u);
    app->attachUi(nullptr);
}

TEST_F(Dispatcher, BrowserZonesOpenCloseAndLoadAFile)
{
    frame::ScriptedHost host;
    app->attachUi(&host);
    app->arrangeOpenPanel(PanelKind::ChainB);
    // With the chain B panel open, ChainAddPlugin opens the browser for chain 1 with slot -1.
    zone(ZoneKind::ChainAddPlugin);
    ASSERT_TRUE(app->state().browser.state.open);
    EXPECT_EQ(app->state().browser.state.chain, 1);
    EXPECT_EQ(app->state().browser.state.slot, -1);
    {
        // fillViewState copies the browser's open flag and chain into what the view paints.
        ViewState state;
        app->fillViewState(state);
        EXPECT_TRUE(state.browser.open);
        EXPECT_EQ(state.browser.chain, 1);
    }
    // Close closes the browser first, the panel stays.
    zone(ZoneKind::ClosePanel);
    EXPECT_FALSE(app->state().browser.state.open);
    EXPECT_EQ(app->state().openPanel, PanelKind::ChainB);

    zone(ZoneKind::ChainAddPlugin);
    // BrowserOpenFile closes the browser and hands over to a host file dialog.
    zone(ZoneKind::BrowserOpenFile);
    EXPECT_FALSE(app->state().browser.state.open);
    ASSERT_TRUE(host.fileDialogPending());
    // A .vst3 plug-in is a bundle folder: the dialog chooses the folder.
    EXPECT_EQ(host.fileCalls.back().action, frame::FileAction::OpenBundle);
    EXPECT_EQ(host.fileCalls.back().extension, "vst3");
    // Completing the dialog with a bundle folder loads that plug-in into the browser's chain,
    // chain 1.
    host.completeFileDialog(bundle("tnpk-mono"));
    ASSERT_EQ(app->chainStages(1).size(), 1u);
    EXPECT_EQ(app->chainStages(1)[0]->entry.name, "TNPK Mono");
    app->attachUi(nullptr);
}

TEST_F(Dispatcher, ShowPluginAndMuteFollowThePanelsChain)
{
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
    ASSERT_TRUE(app->loadPluginIntoChain(1, entryFor("tnpk-mono"), std::nullopt, false, -1));
    // The pending auto pre-test and live flags are cleared and the editor log emptied, so only the
    // zone clicks below add to it.
    app->arrangeAutoPreTestPending(false);
    app->arrangeLivePending(false);
    editors->opened.clear();
    app->arrangeOpenPanel(PanelKind::ChainB);
    // The editor of the open panel's chain is shown; its title gives the chain letter, the 1-based
    // stage position and the plug-in name.
    zone(ZoneKind::ShowPlugin);
    ASSERT_EQ(editors->opened.size(), 1u);
    EXPECT_EQ(editors->opened[0].title, "B1: TNPK Mono");

    // Muting a plug-in stage also sets its editor's bypass to true.
    zone(ZoneKind::ChainMute, 0);
    EXPECT_TRUE(app->chainStages(1)[0]->muted);
    ASSERT_FALSE(editors->bypassSet.empty());
    EXPECT_TRUE(editors->bypassSet.back());

    // Refused while a one-off measurement runs; a live one is stopped first.
    startIdleJob(*app, false);
    zone(ZoneKind::ChainMute, 0);
    EXPECT_TRUE(app->chainStages(1)[0]->muted);
    app->stopMeasurement();
    startIdleJob(*app, true);
    zone(ZoneKind::ChainMute, 0);
    EXPECT_FALSE(app->state().measureJob);
    EXPECT_FALSE(app->chainStages(1)[0]->muted);
}

// "Show Plugin" opens a plug-in of the other chain when the open panel's chain has none.
TEST_F(Dispatcher, ShowPluginFindsAPluginInTheOtherChain)
{
    // Only chain B has a plug-in, so with the chain A panel open ShowPlugin falls back to B's
    // first stage.
    ASSERT_TRUE(app->loadPluginIntoChain(1, entryFor("tnpk-mono"), std::nullopt, false, -1));
    app->arrangeAutoPreTestPending(false);
    app->arrangeLivePending(false);
    editors->opened.clear();
    app->arrangeOpenPanel(PanelKind::ChainA);
    zone(ZoneKind::ShowPlugin);
    ASSERT_EQ(editors->opened.size(), 1u);
    EXPECT_EQ(editors->opened[0].title, "B1: TNPK Mono");
}
