// The status line while live measuring runs: the outcome of something the user did stays readable
// for a while (or until the next user action) before a live measurement's status replaces it.

#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "app/ZoneKind.h"
#include "frame/Geometry.h"
#include "report/PageKinds.h"
#include "report/Texts.h"

#include <chrono>
#include <filesystem>
#include <thread>

using namespace app_test;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kLive = "Live: {0}. Change level, page or plugin and the curve follows.";
const char* const kNoModules = "No .vst3 modules found.";

class StatusLine : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        AppOptions o = options();
        o.scanHelper = "/bin/true"; // never started: the folders hold no module
        o.clock = [this] { return fakeNow; };
        app = std::make_unique<TNPluginKelvane>(o);
        ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
        app->arrangeAutoPreTestPending(false);
        app->arrangeCompareMode(CompareMode::AOnly);
        emptyFolder = dir.path() + "/no-modules";
        std::filesystem::create_directories(emptyFolder);
    }
    void TearDown() override
    {
        app.reset();
        AppFixture::TearDown();
    }
    // Idle ticks (serving the worker) until `jobs` live jobs more have been collected.
    void runLiveJobs(int jobs)
    {
        for (int collected = 0; collected < jobs;) {
            const auto job = app->state().measureJob.share();
            ASSERT_TRUE(job) << "live measuring stopped";
            while (!job->done) {
                app->runMainThreadJobs();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            app->OnIdle();
            if (app->state().measureJob.get() != job.get())
                ++collected;
        }
    }
    // The user chose the page tab: live measuring runs and has shown its status.
    void goLive()
    {
        app->handleZone(ZoneKind::PageTab, 0, nullptr, frame::Rect{}, false);
        runLiveJobs(1);
        ASSERT_EQ(app->state().status.pattern, kLive);
    }

    Clock::time_point fakeNow = Clock::time_point{} + std::chrono::hours(1);
    std::unique_ptr<TNPluginKelvane> app;
    std::string emptyFolder;
};

TEST_F(StatusLine, AnOutcomeOutlivesLiveJobsForFourSeconds)
{
    goLive();
    app->startScan({emptyFolder}, false); // stops the live job; live measuring stays armed
    ASSERT_EQ(app->state().status.pattern, kNoModules);
    app->OnIdle(); // starts the next live job
    // Live jobs end every few milliseconds; the outcome stays while the clock has not moved on.
    runLiveJobs(3);
    EXPECT_EQ(app->state().status.pattern, kNoModules);
    fakeNow += std::chrono::milliseconds(3900);
    runLiveJobs(2);
    EXPECT_EQ(app->state().status.pattern, kNoModules);
    ViewState state;
    app->fillViewState(state);
    EXPECT_EQ(state.statusText, "No .vst3 modules found.");
    // Four seconds after it was posted, the live status takes the line again.
    fakeNow += std::chrono::milliseconds(100);
    runLiveJobs(1);
    EXPECT_EQ(app->state().status.pattern, kLive);
}

TEST_F(StatusLine, AHeldLiveStatusAppearsWhenTheHoldEndsEvenWithoutANewJob)
{
    goLive();
    app->startScan({emptyFolder}, false);
    app->OnIdle();
    runLiveJobs(1); // its live status waits behind the outcome
    app->stopMeasurement();
    app->arrangeLivePending(false); // no further job
    EXPECT_EQ(app->state().status.pattern, kNoModules);
    fakeNow += TNPluginKelvane::kOutcomeShownFor;
    app->OnIdle();
    EXPECT_EQ(app->state().status.pattern, kLive);
}

TEST_F(StatusLine, TheNextUserActionLetsTheLiveStatusBack)
{
    goLive();
    app->startScan({emptyFolder}, false);
    app->OnIdle();
    runLiveJobs(1);
    ASSERT_EQ(app->state().status.pattern, kNoModules);
    // Choosing the page tab again is an action of its own: the live status may follow at once.
    app->handleZone(ZoneKind::PageTab, 0, nullptr, frame::Rect{}, false);
    runLiveJobs(1);
    EXPECT_EQ(app->state().status.pattern, kLive);
}

TEST_F(StatusLine, AnOutcomePostedWhileLiveRunsReplacesTheLiveStatusAtOnce)
{
    goLive();
    // An outcome is never held back, only live statuses are.
    app->startScan({emptyFolder}, false);
    EXPECT_EQ(app->state().status.pattern, kNoModules);
    app->postStatus(tarnel::Note("Cannot show plugin: {0}", {"gone"}));
    EXPECT_EQ(app->state().status.pattern, "Cannot show plugin: {0}");
    app->OnIdle();
    runLiveJobs(2);
    EXPECT_EQ(app->state().status.pattern, "Cannot show plugin: {0}");
}

// Another page tab while live measuring runs: the status names the page now measured at once, not the
// last one until the new page's first measurement ends.
TEST_F(StatusLine, TheLiveStatusNamesThePageBeingMeasured)
{
    goLive();
    ASSERT_EQ(app->state().status.args, std::vector<std::string>{tarnel::translatableArg("Frequency")});
    int reverbTab = -1;
    for (int tab = 0; tab < tarnel::pageTabCount(); ++tab)
        if (tarnel::pageKindOfTab(tab) == tarnel::PageKind::Reverb)
            reverbTab = tab;
    ASSERT_GE(reverbTab, 0);
    app->handleZone(ZoneKind::PageTab, reverbTab, nullptr, frame::Rect{}, false);
    ViewState state;
    app->fillViewState(state);
    EXPECT_EQ(state.statusText, "Live: Reverb. Change level, page or plugin and the curve follows.");
    app->stopMeasurement();
}

} // namespace
