/*
 * Tests how the application edits its two chains: loading plug-ins with or without saved settings,
 * replacing, appending, removing and moving stages, adding hardware inserts with their default
 * channel routes, opening stage editors and reacting to their bypass button, and clearing results
 * when a chain changes. Each test gets a fresh application from the fixture and checks the chain
 * through chainStages, the status through its pattern and arguments, and the pending flags for the
 * automatic pre-test and live measuring. Chain index 0 appears as "A" and 1 as "B" in status texts
 * and editor titles.
 */
#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "host/audio/RtDuplex.h"

#include <filesystem>

using namespace app_test;

namespace {

class Chains : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Built only after the base SetUp has run, so every test starts from a new application in
        // the fixture's prepared environment.
        app = makeApp();
    }
    void TearDown() override
    {
        // The application is destroyed before the base teardown, so it ends while the fixture it
        // was built from still stands.
        app.reset();
        AppFixture::TearDown();
    }
    // Loads without saved settings (std::nullopt); slot -1 appends, a slot inside the chain
    // replaces that stage, and one past its end appends; returns whether the load succeeded.
    bool load(int chain, const std::string& module, int slot = -1, bool muted = false)
    {
        return app->loadPluginIntoChain(chain, entryFor(module), std::nullopt, muted, slot);
    }
    // Collects each stage's name in chain order, so a test can compare a whole chain in one
    // expectation.
    std::vector<std::string> names(int chain) const
    {
        std::vector<std::string> result;
        for (const auto& stage : app->chainStages(chain))
            result.push_back(stage->stageName());
        return result;
    }
    std::unique_ptr<TNPluginKelvane> app;
};

// Used to post a sentinel "unchanged" status, so a later call can be shown to have posted nothing.
tarnel::Note note(const std::string& pattern, std::vector<std::string> args = {})
{
    return tarnel::Note(pattern, std::move(args));
}

// Both pattern and arguments must match; the default empty list means the status must carry no
// arguments.
void expectStatus(const TNPluginKelvane& app, const std::string& pattern, const std::vector<std::string>& args = {})
{
    EXPECT_EQ(app.state().status.pattern, pattern);
    EXPECT_EQ(app.state().status.args, args);
}

} // namespace

TEST_F(Chains, LoadingIntoChainAReportsItAndSchedulesThePreTest)
{
    ASSERT_TRUE(load(0, "tnpk-gain"));
    // The status names the plug-in as "TNPK Gain (Tarnel Test)", which is more than the stage's
    // entry name checked below.
    expectStatus(*app, "Loaded {0} into chain {1}. Adjust it with \"Show Plugin\"; a page tab measures it.", {"TNPK Gain (Tarnel Test)", "A"});
    EXPECT_TRUE(app->state().autoPreTestPending);
    EXPECT_TRUE(app->state().livePending);
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    const ChainStage& stage = *app->chainStages(0)[0];
    EXPECT_FALSE(stage.hardware);
    EXPECT_EQ(stage.entry.name, "TNPK Gain"); // the entry as the module reports it
    EXPECT_EQ(stage.entry.classId, TNPK_UID_GAIN_TEXT);
    EXPECT_EQ(stage.entry.version, "1.2.3");
}

TEST_F(Chains, LoadingIntoChainBSchedulesNoPreTest)
{
    ASSERT_TRUE(load(1, "tnpk-mono"));
    expectStatus(*app, "Loaded {0} into chain {1}. Adjust it with \"Show Plugin\"; a page tab measures it.", {"TNPK Mono", "B"});
    EXPECT_FALSE(app->state().autoPreTestPending);
    EXPECT_FALSE(app->state().livePending); // chain A is still empty
}

TEST_F(Chains, AStateGivenMeansNoPreTestEvenWhenEmpty)
{
    // An empty string is still a given state, unlike std::nullopt, so the pre-test is not
    // scheduled.
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::string(), false, -1));
    EXPECT_FALSE(app->state().autoPreTestPending);
}

TEST_F(Chains, AStateThatIsRefusedKeepsThePluginWithADifferentText)
{
    // The refused state does not fail the load: the call returns true and the stage stays in the
    // chain.
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::string("garbage"), false, -1));
    expectStatus(*app, "Plugin loaded; previous settings not restored: {0}", {"Not a TN Plugin Kelvane state"});
    EXPECT_EQ(app->chainStages(0).size(), 1u);
}

TEST_F(Chains, AFailedOpenLeavesTheChainAlone)
{
    ASSERT_TRUE(load(0, "tnpk-gain"));
    // Cleared here so the final check shows that the failed load did not set it again.
    app->arrangeAutoPreTestPending(false);
    EXPECT_FALSE(load(0, "tnpk-nofactory"));
    ASSERT_EQ(app->state().status.args.size(), 2u);
    EXPECT_EQ(app->state().status.pattern, "Could not load {0}: {1}");
    EXPECT_EQ(app->state().status.args[0], bundle("tnpk-nofactory")); // no name known: the module path
    EXPECT_FALSE(app->state().status.args[1].empty());
    EXPECT_EQ(app->chainStages(0).size(), 1u);
    EXPECT_FALSE(app->state().autoPreTestPending);

    tarnel::host::PluginEntry named = entryFor("tnpk-nofactory");
    named.name = "Known Name";
    // With a name in the entry, the status uses that name instead of the module path.
    EXPECT_FALSE(app->loadPluginIntoChain(0, named, std::nullopt, false, -1));
    EXPECT_EQ(app->state().status.args[0], "Known Name");
}

TEST_F(Chains, ReplacingAStageKeepsItsMuteFlagAndPlace)
{
    ASSERT_TRUE(load(1, "tnpk-gain"));
    ASSERT_TRUE(load(1, "tnpk-gain"));
    // The third gain stage, at index 2, is loaded muted.
    ASSERT_TRUE(load(1, "tnpk-gain", -1, true));
    ASSERT_TRUE(load(1, "tnpk-gain"));
    // Slot 2 replaces the muted gain; the mono stage takes over its place and its mute flag, as
    // the checks below show.
    ASSERT_TRUE(load(1, "tnpk-mono", 2, false));
    expectStatus(*app, "Replaced {0} with {1} in chain {2}.", {"TNPK Gain", "TNPK Mono", "B"});
    EXPECT_EQ(names(1), (std::vector<std::string>{"TNPK Gain", "TNPK Gain", "TNPK Mono", "TNPK Gain"}));
    EXPECT_TRUE(app->chainStages(1)[2]->muted);
    // A slot beyond the chain appends.
    ASSERT_TRUE(load(1, "tnpk-mono", 9));
    EXPECT_EQ(app->chainStages(1).size(), 5u);
}

TEST_F(Chains, ANinthStageIsRefusedBeforeAnythingIsOpened)
{
    // Eight hardware inserts fill chain A to its limit.
    for (int i = 0; i < 8; ++i)
        app->addHardwareInsert(0);
    ASSERT_EQ(app->chainStages(0).size(), 8u);
    app->addHardwareInsert(0); // silently refused
    EXPECT_EQ(app->chainStages(0).size(), 8u);
    // Were the crashing module opened, this test would end here.
    EXPECT_FALSE(load(0, "tnpk-crash"));
    expectStatus(*app, "A chain holds at most eight stages");
    // The refusal text has a German translation in the text table.
    EXPECT_EQ(tarnel::translateText(app->state().status.pattern, tarnel::Language::German),
              "Eine Kette fasst höchstens acht Glieder");
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")), "running\t\t\t\t\t\n"); // no module named
    // Replacing in a full chain is allowed.
    EXPECT_TRUE(load(0, "tnpk-mono", 7));
    EXPECT_EQ(app->chainStages(0)[7]->entry.name, "TNPK Mono");
}

TEST_F(Chains, HardwareInsertsGetNumberedNamesAndTheirDefaultRoutes)
{
    app->addHardwareInsert(0);
    EXPECT_EQ(app->state().expandedStageRow, 0);
    EXPECT_TRUE(app->state().devicesProbed);
    // Only one device listing is made for the first insert.
    EXPECT_EQ(audioListings, 1);
    EXPECT_EQ(app->state().audioConfig.apiName, "Fake"); // device names resolved and written back
    EXPECT_EQ(app->state().audioConfig.outputDevice, "Fake Interface");
    app->addHardwareInsert(1);
    app->addHardwareInsert(0);
    app->addHardwareInsert(0);
    app->addHardwareInsert(1);
    EXPECT_EQ(app->state().expandedStageRow, 1);
    // Hardware numbers count across both chains in the order added, 1 to 5.
    EXPECT_EQ(names(0), (std::vector<std::string>{"Hardware 1", "Hardware 3", "Hardware 4"}));
    EXPECT_EQ(names(1), (std::vector<std::string>{"Hardware 2", "Hardware 5"}));
    auto route = [&](int chain, int index) { return app->chainStages(chain)[static_cast<size_t>(index)]->route; };
    // Device outputs 3-4 / input 3 first, then 5-6 / 5, 7-8 / 7, 9-10 / 9, then again from 3 (counted from 1).
    EXPECT_EQ(route(0, 0).firstSend, 2u);
    EXPECT_EQ(route(0, 0).firstReturn, 2u);
    EXPECT_EQ(route(1, 0).firstSend, 4u);
    EXPECT_EQ(route(0, 1).firstSend, 6u);
    EXPECT_EQ(route(0, 2).firstSend, 8u);
    // The fifth insert wraps: after sends 2, 4, 6 and 8 the next one starts again at 2.
    EXPECT_EQ(route(1, 1).firstSend, 2u);
    EXPECT_EQ(route(1, 1).firstReturn, 2u);
    for (int chain = 0; chain < 2; ++chain)
        for (const auto& stage : app->chainStages(chain)) {
            EXPECT_TRUE(stage->hardware);
            EXPECT_EQ(stage->route.sendCount, 2u);
            EXPECT_EQ(stage->route.returnCount, 1u);
            EXPECT_FALSE(stage->latencyMeasured);
        }
}

TEST_F(Chains, HardwareInsertNamesAreTranslated)
{
    app->arrangeLanguage(tarnel::Language::French);
    app->addHardwareInsert(0);
    app->arrangeLanguage(tarnel::Language::German);
    app->addHardwareInsert(0);
    // A name is translated in the language current when the insert is added; the earlier French
    // name is not renamed after the switch.
    EXPECT_EQ(names(0), (std::vector<std::string>{"Matériel 1", "Hardware 2"}));
}

TEST_F(Chains, RemovingAStage)
{
    app->addHardwareInsert(0);
    ASSERT_TRUE(load(0, "tnpk-gain"));
    app->arrangeExpandedStageRow(1);
    // Removing a stage also resets expandedStageRow, which was 1, to -1.
    app->removeStage(0, 0);
    expectStatus(*app, "Removed {0} from chain {1}.", {"Hardware 1", "A"});
    EXPECT_EQ(names(0), (std::vector<std::string>{"TNPK Gain"}));
    EXPECT_EQ(app->state().expandedStageRow, -1);
    app->postStatus(note("unchanged"));
    // After the removal, index 1 is past the end, -1 is negative and chain 2 does not exist: each
    // call changes nothing.
    app->removeStage(0, 1);
    app->removeStage(0, -1);
    app->removeStage(2, 0);
    expectStatus(*app, "unchanged");
    EXPECT_EQ(app->chainStages(0).size(), 1u);
}

TEST_F(Chains, MovingTheFirstOfFourStagesToPositionThree)
{
    for (int i = 0; i < 4; ++i)
        app->addHardwareInsert(0);
    // Index 0 moves to index 2; the status gives the position counted from 1, "3".
    app->moveStage(0, 0, 2);
    EXPECT_EQ(names(0), (std::vector<std::string>{"Hardware 2", "Hardware 3", "Hardware 1", "Hardware 4"}));
    expectStatus(*app, "Moved {0} to position {1} in chain {2}.", {"Hardware 1", "3", "A"});
    EXPECT_EQ(app->state().expandedStageRow, -1);
    app->moveStage(0, 3, 0);
    EXPECT_EQ(names(0), (std::vector<std::string>{"Hardware 4", "Hardware 2", "Hardware 3", "Hardware 1"}));
    app->postStatus(note("unchanged"));
    // A move onto its own place, a source or target index of 4 in a four-stage chain, and a
    // negative source are all ignored.
    app->moveStage(0, 1, 1);
    app->moveStage(0, 4, 0);
    app->moveStage(0, 0, 4);
    app->moveStage(0, -1, 0);
    expectStatus(*app, "unchanged");
}

TEST_F(Chains, EditorsOpenWithTheStageTitleAndMuteState)
{
    ASSERT_TRUE(load(0, "tnpk-gain"));
    ASSERT_TRUE(load(0, "tnpk-mono", -1, true));
    app->openStageEditor(0, 1);
    ASSERT_EQ(editors->opened.size(), 1u);
    // The title is the chain letter, the position counted from 1, and the stage name.
    EXPECT_EQ(editors->opened[0].title, "A2: TNPK Mono");
    EXPECT_TRUE(editors->opened[0].bypassed);
    // A second open creates no new editor; the fake counts one show for it.
    app->openStageEditor(0, 1); // already open: brought to the front
    EXPECT_EQ(editors->opened.size(), 1u);
    EXPECT_EQ(editors->shows, 1);
    app->addHardwareInsert(0);
    app->openStageEditor(0, 2); // a hardware stage has no editor
    app->openStageEditor(0, 5);
    EXPECT_EQ(editors->opened.size(), 1u);

    // The fake editor host fails with this text; the status reports it and the stage keeps no
    // editor.
    editors->failWith = "Plugin has no editor; use the generic parameter list in a later version";
    app->openStageEditor(0, 0);
    expectStatus(*app, "Cannot show plugin: {0}", {editors->failWith});
    EXPECT_EQ(app->chainStages(0)[0]->editor, nullptr);
}

TEST_F(Chains, RemovingOrReplacingAStageClosesItsEditor)
{
    ASSERT_TRUE(load(1, "tnpk-gain"));
    ASSERT_TRUE(load(1, "tnpk-gain"));
    app->openStageEditor(1, 0);
    app->openStageEditor(1, 1);
    // Replacing stage 0 closes its editor; removing stage 1 below closes the other.
    ASSERT_TRUE(load(1, "tnpk-mono", 0));
    EXPECT_EQ(editors->closed, 1);
    app->removeStage(1, 1);
    EXPECT_EQ(editors->closed, 2);
}

TEST_F(Chains, TheBypassButtonMutesTheStage)
{
    ASSERT_TRUE(load(0, "tnpk-gain"));
    app->openStageEditor(0, 0);
    ASSERT_EQ(editors->callbacks.size(), 1u);
    // Both chains get a result first, so the checks can show that only chain A's results are
    // cleared.
    app->arrangeResult(0, tarnel::PageKind::Frequency, tarnel::Page());
    app->arrangeResult(1, tarnel::PageKind::Frequency, tarnel::Page());
    app->arrangeLivePending(false);
    // The callback the editor was given; true asks for bypass.
    editors->callbacks[0](true);
    EXPECT_TRUE(app->chainStages(0)[0]->muted);
    EXPECT_TRUE(app->state().results[0].empty());
    EXPECT_FALSE(app->state().results[1].empty());
    EXPECT_TRUE(app->state().livePending);
    editors->callbacks[0](false);
    EXPECT_FALSE(app->chainStages(0)[0]->muted);
}

TEST_F(Chains, TheBypassButtonIsSetBackWhileAMeasurementRuns)
{
    ASSERT_TRUE(load(0, "tnpk-gain"));
    app->openStageEditor(0, 0);
    startIdleJob(*app, false);
    // While a measurement runs the mute is refused and the editor's bypass button is set back to
    // false.
    editors->callbacks[0](true);
    EXPECT_FALSE(app->chainStages(0)[0]->muted);
    EXPECT_EQ(editors->bypassSet, (std::vector<bool>{false}));
    app->stopMeasurement();
    // A stage that is gone is ignored.
    auto stale = editors->callbacks[0];
    app->removeStage(0, 0);
    // The callback of a removed stage is still callable; the test only needs it to do nothing.
    stale(true);
}

TEST_F(Chains, EditsWaitForNoNonLiveJobButStopALiveOne)
{
    ASSERT_TRUE(load(0, "tnpk-gain"));
    startIdleJob(*app, false);
    // While a non-live job runs, adding, removing, loading and refreshing devices are all ignored:
    // the chain stays as it was and no device listing happens.
    app->addHardwareInsert(0);
    app->removeStage(0, 0);
    app->loadCatalogEntry(0, -1, entryFor("tnpk-mono"));
    app->refreshAudioDevices();
    EXPECT_EQ(names(0), (std::vector<std::string>{"TNPK Gain"}));
    EXPECT_EQ(audioListings, 0);
    EXPECT_TRUE(app->isMeasuring());
    app->stopMeasurement();

    startIdleJob(*app, true);
    // A live job is stopped and dropped instead, and the edit goes through.
    app->addHardwareInsert(0);
    EXPECT_FALSE(app->isMeasuring()); // the live job was stopped and dropped
    EXPECT_EQ(app->state().measureJob, nullptr);
    EXPECT_EQ(names(0), (std::vector<std::string>{"TNPK Gain", "Hardware 1"}));

    auto scan = std::make_shared<ScanJob>();
    app->arrangeScanJob(scan);
    // An unfinished scan job blocks the removal; once it is marked done, the same removal works.
    app->removeStage(0, 0);
    EXPECT_EQ(app->chainStages(0).size(), 2u);
    scan->done = true;
    app->removeStage(0, 0);
    EXPECT_EQ(app->chainStages(0).size(), 1u);
}

TEST_F(Chains, LoadingFromTheBrowserOpensTheEditor)
{
    app->addHardwareInsert(0);
    // Slot 7 is past the end of a one-stage chain, so the stage is appended as A2 and its editor
    // opens.
    app->loadCatalogEntry(0, 7, entryFor("tnpk-gain"));
    ASSERT_EQ(editors->opened.size(), 1u);
    EXPECT_EQ(editors->opened[0].title, "A2: TNPK Gain");
    EXPECT_TRUE(app->state().autoPreTestPending);
    // Slot 0 replaces the hardware insert, and the editor opens for the new stage.
    app->loadCatalogEntry(0, 0, entryFor("tnpk-mono"));
    EXPECT_EQ(editors->opened.back().title, "A1: TNPK Mono");
    expectStatus(*app, "Replaced {0} with {1} in chain {2}.", {"Hardware 1", "TNPK Mono", "A"});
}

TEST_F(Chains, InvalidatingAChainClearsItsResultsAndArmsLiveMeasuring)
{
    app->arrangeResult(0, tarnel::PageKind::Harmonics, tarnel::Page());
    app->arrangeSetupRows(0, tarnel::PageKind::Harmonics, {{"Tool", "x"}});
    app->arrangeResult(1, tarnel::PageKind::Harmonics, tarnel::Page());
    // Only chain A's results and setup rows are cleared; chain B's result stays.
    app->invalidateChainResults(0);
    EXPECT_TRUE(app->state().results[0].empty());
    EXPECT_TRUE(app->state().setupRows[0].empty());
    EXPECT_EQ(app->state().results[1].size(), 1u);
    EXPECT_FALSE(app->state().livePending); // chain A is empty
    app->addHardwareInsert(0);
    app->arrangeLivePending(false);
    // With chain A now holding a stage, invalidating chain B arms live measuring.
    app->invalidateChainResults(1);
    EXPECT_TRUE(app->state().results[1].empty());
    EXPECT_TRUE(app->state().livePending);
}

TEST_F(Chains, TheCurrentAudioConfigurationFollowsTheInterfaceRate)
{
    // Before any device listing the configuration falls back to 48000.
    EXPECT_EQ(app->currentAudioIoConfig().sampleRate, 48000u); // devices not listed yet
    app->refreshAudioDevices();
    pk_io::AudioIoConfig config = app->currentAudioIoConfig();
    // After the listing the fake interface's rate of 44100 is used and marked as coming from the
    // device.
    EXPECT_EQ(config.sampleRate, 44100u);
    EXPECT_TRUE(config.rateFromDevice);
    EXPECT_EQ(app->state().audioConfig.sampleRate, 0u); // the setting itself stays "the interface's own rate"
    // A rate that is set takes over from the device's rate.
    arrangeSampleRate(*app, 96000);
    config = app->currentAudioIoConfig();
    EXPECT_EQ(config.sampleRate, 96000u);
    EXPECT_FALSE(config.rateFromDevice);
    // Chain A is empty here, so the literal route is used; its first send of 2 is what the duplex
    // must report.
    auto duplex = makeRtDuplex(config, app->chainStages(0).empty() ? pk_io::ChannelRoute{2, 2, 2, 1}
                                                                  : app->chainStages(0)[0]->route);
    EXPECT_EQ(duplex->sampleRate, 96000u);
    EXPECT_EQ(duplex->route.firstSend, 2u);
    EXPECT_EQ(duplex->outputDevice, "Fake Interface");
}
