// A stage the session keeps closed is seen where the chain is seen: on its card and in its panel (named,
// marked, with Reopen and Remove), in the status until the user acts, and on every page measured
// without it.
#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"
#include "app/ZoneKind.h"
#include "frame/Geometry.h"
#include "report/NoteRendering.h"

#include <chrono>
#include <thread>

using namespace app_test;

namespace {

class ClosedStageView : public AppFixture {
protected:
    void TearDown() override
    {
        app.reset();
        AppFixture::TearDown();
    }
    // Chain A as read: gain, a fault stage closed in process, mono.
    void start()
    {
        seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-gain") + "\nchainA.1.module\t" +
                    bundle("tnpk-fault") + "\nchainA.1.class\t" + TNPK_UID_FAULT_TEXT +
                    "\nchainA.1.closed\tprocess\nchainA.2.module\t" + bundle("tnpk-mono") + "\n");
        app = makeApp();
        app->arrangeAutoPreTestPending(false);
        app->arrangeLivePending(false);
    }
    ViewState fill()
    {
        ViewState state;
        app->fillViewState(state);
        return state;
    }
    void click(ZoneKind kind, int index)
    {
        app->arrangeOpenPanel(PanelKind::ChainA);
        app->handleZone(kind, index, nullptr, frame::Rect{}, false);
    }
    std::unique_ptr<TNPluginKelvane> app;
};

} // namespace

TEST_F(ClosedStageView, TheClosedStageIsShownAtItsPlace)
{
    start();
    const ViewState state = fill();
    ASSERT_EQ(state.chainA.rows.size(), 2u);
    ASSERT_EQ(state.chainA.closed.size(), 1u);
    EXPECT_EQ(state.chainA.closed[0].position, 1u);
    EXPECT_EQ(state.chainA.closed[0].which, 0);
    EXPECT_EQ(state.chainA.closed[0].name, "tnpk-fault.vst3"); // the catalog does not name it: its bundle does
    EXPECT_TRUE(state.chainB.closed.empty());
}

// The live measurements that follow the start wait behind what the start said, however long they run;
// the first thing the user does lets them through.
TEST_F(ClosedStageView, TheStartsMessageStaysUntilTheUserActs)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point fakeNow = Clock::time_point{} + std::chrono::hours(1);
    seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-gain") + "\nchainA.1.module\t" + bundle("tnpk-fault") +
                "\nchainA.1.class\t" + TNPK_UID_FAULT_TEXT + "\nchainA.1.closed\tprocess\n");
    AppOptions o = options();
    o.clock = [&fakeNow] { return fakeNow; };
    app = std::make_unique<TNPluginKelvane>(o);
    app->arrangeAutoPreTestPending(false);
    app->arrangeCompareMode(CompareMode::AOnly);
    const std::string said = app->state().status.pattern;
    ASSERT_FALSE(said.empty());
    const auto runLiveJob = [&] {
        app->arrangeLivePending(true);
        app->OnIdle(); // starts it
        const auto job = app->state().measureJob.share();
        ASSERT_TRUE(job);
        while (!job->done) {
            app->runMainThreadJobs();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        app->OnIdle(); // collects it
    };
    runLiveJob();
    fakeNow += std::chrono::hours(2);
    runLiveJob();
    EXPECT_EQ(app->state().status.pattern, said);
    // The user acts (a view of the impulse page chosen): the next live status is shown.
    app->handleZone(ZoneKind::ImpulseView, 1, nullptr, frame::Rect{}, false);
    runLiveJob();
    EXPECT_NE(app->state().status.pattern, said);
}

TEST_F(ClosedStageView, ReopenAndRemoveActOnTheClosedStage)
{
    start();
    click(ZoneKind::ClosedStageReopen, 0);
    ASSERT_EQ(app->chainStages(0).size(), 3u);
    EXPECT_EQ(app->chainStages(0)[1]->entry.name, "TNPK Fault");
    EXPECT_TRUE(fill().chainA.closed.empty());

    app.reset();
    start();
    click(ZoneKind::ClosedStageRemove, 0);
    EXPECT_EQ(app->chainStages(0).size(), 2u);
    EXPECT_TRUE(fill().chainA.closed.empty());
    app->OnIdle(); // the change reaches the session
    const std::string session = sessionText();
    EXPECT_EQ(session.find("tnpk-fault"), std::string::npos) << session;
    EXPECT_NE(session.find("chainA.1.module\t" + bundle("tnpk-mono")), std::string::npos) << session;
}

TEST_F(ClosedStageView, APageMeasuredWithoutItSaysSo)
{
    start();
    app->measure(tarnel::PageKind::Frequency, false);
    ASSERT_TRUE(app->state().measureJob);
    while (app->state().measureJob && !app->state().measureJob->done) {
        app->runMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    app->OnIdle();
    const auto page = app->state().results[0].find(tarnel::PageKind::Frequency);
    ASSERT_NE(page, app->state().results[0].end());
    bool said = false;
    for (const tarnel::Note& note : page->second.notes)
        said = said || tarnel::localizeNote(note, tarnel::Language::English) ==
                           "Chain A was measured without tnpk-fault.vst3, which stays closed: reopen or remove it "
                           "in the chain's panel.";
    EXPECT_TRUE(said);
}

// A stage closed while it was being opened (its record named no call) gets a sentence of its own: no
// English call name is put into another language's sentence.
TEST_F(ClosedStageView, AStageClosedWhileBeingOpenedIsSaidSoInEveryLanguage)
{
    seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-fault") + "\nchainA.0.class\t" + TNPK_UID_FAULT_TEXT +
                "\nchainA.0.closed\topening\n");
    app = makeApp();
    const tarnel::Note& said = app->state().status;
    ASSERT_EQ(said.pattern, "{0} stays closed: it failed while it was being opened in an earlier run. Its stage and "
                            "settings stay in the session until its chain is changed.");
    for (tarnel::Language language : {tarnel::Language::German, tarnel::Language::French,
                                      tarnel::Language::Italian, tarnel::Language::Spanish}) {
        tarnel::addUiTextsToHash();
        const std::string text = tarnel::localizeNote(said, language);
        EXPECT_EQ(text.find("opening"), std::string::npos) << text;
        EXPECT_NE(text.find(bundle("tnpk-fault")), std::string::npos) << text;
    }
}
