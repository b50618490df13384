// A stage the session keeps closed is seen where the chain is seen: on its card and in its panel (named,
// marked, with Reopen and Remove), in the status until the user acts, and on every page measured
// without it.
#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"
#include "app/SettingsTags.h"
#include "app/ZoneKind.h"
#include "frame/Geometry.h"
#include "report/NoteRendering.h"

#include <chrono>
#include <thread>

using namespace app_test;

namespace {

// The session lines of a plug-in stage: the prefix ("chainB.1.") and the bundle, kept closed in `closedIn`
// when that is given.
std::string stageLines(const std::string& prefix, const std::string& bundleName, const char* closedIn = nullptr)
{
    std::string lines = prefix + "module\t" + bundle(bundleName) + "\n";
    if (closedIn)
        lines += prefix + "closed\t" + closedIn + "\n";
    return lines;
}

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
    // Starts with the session's lines, nothing measuring.
    void startWith(const std::string& lines)
    {
        seedSession("version\t2\n" + lines);
        app = makeApp();
        app->arrangeAutoPreTestPending(false);
        app->arrangeLivePending(false);
    }
    // Measures the page as the page tab (or live mode) does and collects the job as the idle handler does.
    void measureAndCollect(tarnel::PageKind kind, bool live)
    {
        app->measure(kind, live);
        while (app->state().measureJob && !app->state().measureJob->done) {
            app->runMainThreadJobs();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        app->OnIdle();
        app->arrangeLivePending(false);
    }
    std::string said() const { return tarnel::localizeNote(app->state().status, tarnel::Language::English); }
    // Whether chain A's page of the kind has a note that reads so in English.
    bool pageSays(tarnel::PageKind kind, const std::string& text) const
    {
        const auto page = app->state().results[0].find(kind);
        if (page == app->state().results[0].end())
            return false;
        for (const tarnel::Note& note : page->second.notes)
            if (tarnel::localizeNote(note, tarnel::Language::English) == text)
                return true;
        return false;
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
    measureAndCollect(tarnel::PageKind::Frequency, false);
    EXPECT_TRUE(pageSays(tarnel::PageKind::Frequency, "Chain A was measured without tnpk-fault.vst3, which stays "
                                                      "closed: reopen or remove it in the chain's panel."));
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

// Each chain's panel shows the closed stages of that chain, with the index that Reopen and Remove act on
// (chain A's first, then chain B's), whichever chains hold them.
TEST_F(ClosedStageView, EachChainShowsItsOwnClosedStages)
{
    struct Row {
        std::string name;
        std::size_t position;
        int which;
    };
    struct Case {
        const char* what;
        std::string lines;
        std::vector<Row> a, b;
    };
    const std::vector<Case> cases = {
        {"on A only", stageLines("chainA.0.", "tnpk-gain") + stageLines("chainA.1.", "tnpk-fault", "process"),
         {{"tnpk-fault.vst3", 1, 0}}, {}},
        {"on B only", stageLines("chainA.0.", "tnpk-gain") + stageLines("chainB.0.", "tnpk-mono") +
                          stageLines("chainB.1.", "tnpk-fault", "process"),
         {}, {{"tnpk-fault.vst3", 1, 0}}},
        {"on both", stageLines("chainA.0.", "tnpk-fault", "process") + stageLines("chainA.1.", "tnpk-gain") +
                        stageLines("chainB.0.", "tnpk-mono", "opening") + stageLines("chainB.1.", "tnpk-fault", "process"),
         {{"tnpk-fault.vst3", 0, 0}}, {{"tnpk-mono.vst3", 0, 1}, {"tnpk-fault.vst3", 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startWith(c.lines);
        const ViewState state = fill();
        for (const auto& [shown, wanted] : {std::pair{&state.chainA.closed, &c.a}, std::pair{&state.chainB.closed, &c.b}}) {
            ASSERT_EQ(shown->size(), wanted->size());
            for (std::size_t i = 0; i < wanted->size(); ++i) {
                EXPECT_EQ((*shown)[i].name, (*wanted)[i].name);
                EXPECT_EQ((*shown)[i].position, (*wanted)[i].position);
                EXPECT_EQ((*shown)[i].which, (*wanted)[i].which);
            }
        }
        // Reopen on chain B's last row opens that stage in chain B.
        if (!c.b.empty()) {
            const std::size_t before = app->chainStages(1).size();
            click(ZoneKind::ClosedStageReopen, c.b.back().which);
            EXPECT_EQ(app->chainStages(1).size(), before + 1);
            EXPECT_EQ(fill().chainB.closed.size(), c.b.size() - 1);
        }
        app.reset();
    }
}

// A chain whose every stage stays closed is not "empty": the empty plot, the status of a measurement and
// of live measuring say that its stages stay closed and where to reopen them; a page measured without
// several closed stages names them all.
TEST_F(ClosedStageView, HintsSeeAChainWhoseEveryStageStaysClosed)
{
    startWith(stageLines("chainA.0.", "tnpk-fault", "process"));
    EXPECT_EQ(fill().emptyPageText, "No Frequency measurement yet. Every stage of chain A stays closed: reopen one in "
                                    "the chain's panel, or add a plugin or hardware insert.");
    app->measure(tarnel::PageKind::Frequency, false);
    EXPECT_EQ(said(), "Every stage of chain A stays closed: reopen one in the chain's panel, or add a plugin or "
                      "hardware insert.");
    app.reset();

    startWith(stageLines("chainA.0.", "tnpk-gain") + stageLines("chainA.1.", "tnpk-fault", "process") +
              stageLines("chainA.2.", "tnpk-mono", "process") + stageLines("chainB.0.", "tnpk-fault", "process") +
              stageLines("chainB.1.", "tnpk-mono", "opening"));
    app->arrangeCompareMode(CompareMode::AAndB);
    measureAndCollect(tarnel::PageKind::Frequency, false);
    EXPECT_EQ(said(), "Frequency measured. Every stage of chain B stays closed: only A was measured.");
    EXPECT_TRUE(pageSays(tarnel::PageKind::Frequency, "Chain A was measured without tnpk-fault.vst3, tnpk-mono.vst3, "
                                                      "which stay closed: reopen or remove them in the chain's panel."));
    app->handleZone(ZoneKind::ImpulseView, 1, nullptr, frame::Rect{}, false); // the user acts: live may speak
    measureAndCollect(tarnel::PageKind::Frequency, true);
    EXPECT_EQ(said(), "Live: Frequency. Every stage of chain B stays closed: only A is measured.");
}

// One step reopens every closed stage at its place; one that cannot be opened stays closed and is said.
TEST_F(ClosedStageView, ReopenAllOpensEveryClosedStageThatCanBeOpened)
{
    startWith(stageLines("chainA.0.", "tnpk-gain") + stageLines("chainA.1.", "tnpk-fault", "process") +
              stageLines("chainA.2.", "tnpk-mono", "process") +
              "chainB.0.module\t/nowhere/Gone.vst3\nchainB.0.closed\tprocess\n");
    ASSERT_EQ(app->closedStageLabels().size(), 3u);
    app->onSettingsMenu(SettingsTag::ReopenAll);
    ASSERT_EQ(app->chainStages(0).size(), 3u);
    EXPECT_EQ(app->chainStages(0)[0]->entry.name, "TNPK Gain");
    EXPECT_EQ(app->chainStages(0)[1]->entry.name, "TNPK Fault");
    EXPECT_EQ(app->chainStages(0)[2]->entry.name, "TNPK Mono");
    EXPECT_EQ(app->closedStageLabels(), std::vector<std::string>{"B1: /nowhere/Gone.vst3"});
    EXPECT_EQ(app->state().status.pattern, "Reopened {0} of {1} closed plugins.");
    EXPECT_EQ(app->state().status.args, (std::vector<std::string>{"2", "3"}));
    ASSERT_EQ(app->state().status.children.size(), 1u);
    EXPECT_EQ(app->state().status.children[0].pattern, "Could not load {0}: {1}");
}

// In A + B the notes of both pages follow the comparison's own; the one that says B was measured
// without its closed stage comes first, before every note that is no warning.
TEST_F(ClosedStageView, ThePagesWarningThatAStageWasLeftOutComesFirst)
{
    startWith(stageLines("chainA.0.", "tnpk-gain") + stageLines("chainB.0.", "tnpk-gain") +
              stageLines("chainB.1.", "tnpk-gain", "process"));
    app->arrangeCompareMode(CompareMode::AAndB);
    measureAndCollect(tarnel::PageKind::Frequency, false);
    const ViewState state = fill();
    ASSERT_NE(state.page, nullptr);
    ASSERT_TRUE(state.page->comparison);
    ASSERT_GT(state.page->notes.size(), 3u);
    const std::string warning = "B: Chain B was measured without tnpk-gain.vst3, which stays closed: reopen or remove "
                                "it in the chain's panel.";
    EXPECT_EQ(tarnel::localizeNote(state.page->notes.back(), tarnel::Language::English), warning)
        << "the page holds it last";
    const std::string shown = tarnel::pageNotesText(*state.page, tarnel::Language::English);
    EXPECT_EQ(shown.substr(0, shown.find('\n')), warning) << shown;
    // Every other note follows in the page's order.
    std::string rest;
    for (std::size_t i = 0; i + 1 < state.page->notes.size(); ++i)
        rest += tarnel::localizeNote(state.page->notes[i], tarnel::Language::English) + "\n";
    EXPECT_EQ(shown.substr(shown.find('\n') + 1), rest);
}
