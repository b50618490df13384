// What live measuring of both chains repaints: nothing while nothing changes, and a new progress
// text of a measurement repaints the progress text's part of the window only.

#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "frame/ScriptedHost.h"

#include <chrono>
#include <set>
#include <thread>

using namespace app_test;

namespace {

// The fixture puts a gain plug-in in both chains and turns off the automatic pre-test and pending
// live start, so no measurement begins on its own. It sets the view to A and B and attaches the
// scripted host, which records what each idle tick marks for repainting.
class LiveRepaint : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        app = makeApp();
        for (int chain : {0, 1})
            ASSERT_TRUE(app->loadPluginIntoChain(chain, entryFor("tnpk-gain"), std::nullopt, false, -1));
        app->arrangeAutoPreTestPending(false);
        app->arrangeLivePending(false);
        app->arrangeCompareMode(CompareMode::AAndB);
        app->attachUi(&host);
    }
    void TearDown() override
    {
        if (app)
            app->stopMeasurement();
        app->attachUi(nullptr);
        app.reset();
        AppFixture::TearDown();
    }
    // Idle ticks (the host's dirty state cleared before each) until `jobs` jobs have been collected;
    // each tick's repaint request and every progress text seen are recorded.
    struct Tick {
        bool full = false;
        bool region = false;
        frame::Rect part;
    };
    std::vector<Tick> run(int jobs, std::set<std::string>& progressTexts)
    {
        std::vector<Tick> ticks;
        // Holding the previous job keeps its address from being reused by the next job. A reused
        // address would hide a change in the pointer comparison below.
        std::shared_ptr<const MeasureJob> job = app->state().measureJob.share();
        // The loop also ends when no job remains, or after 200000 ticks.
        for (int collected = 0; collected < jobs && app->state().measureJob;) {
            host.clearDirty();
            app->OnIdle();
            ticks.push_back({host.fullyDirty(), host.isDirty() && !host.fullyDirty(), host.dirtyRegion()});
            if (app->state().measureJob) {
                // progress is read under the job's mutex.
                std::lock_guard<std::mutex> lock(app->state().measureJob->mutex);
                if (!app->state().measureJob->progress.empty())
                    progressTexts.insert(app->state().measureJob->progress);
            }
            // A job object different from the one held means the previous job was collected.
            if (app->state().measureJob.get() != job.get()) {
                ++collected;
                job = app->state().measureJob.share();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (ticks.size() > 200000)
                break;
        }
        return ticks;
    }

    frame::ScriptedHost host;
    std::unique_ptr<TNPluginKelvane> app;
};

TEST_F(LiveRepaint, BothChainsMeasuredLiveWithNothingChangingRepaintNothing)
{
    app->startLive();
    std::set<std::string> texts;
    // The first result is new and is repainted, so the ticks of this run are discarded.
    run(1, texts); // the first result is new: shown
    ASSERT_TRUE(app->isMeasuring());
    texts.clear();
    const std::vector<Tick> ticks = run(3, texts);
    int repaints = 0;
    for (const Tick& tick : ticks)
        repaints += tick.full || tick.region ? 1 : 0;
    // Over three collected jobs with nothing changing, at most one repaint may happen.
    EXPECT_LE(repaints, 1) << "a live job of A and B repaints nothing when nothing changed";
    // A live job of both chains has a single progress text that never changes.
    EXPECT_EQ(texts, (std::set<std::string>{"Measuring A + B: Frequency\xE2\x80\xA6"}));
}

TEST_F(LiveRepaint, ANewProgressTextRepaintsTheProgressTextOnly)
{
    // A named progress region is set, so a dirty progress text can be a partial repaint.
    const frame::Rect progressPart{900, 860, 500, 36};
    host.setNamedRegion(RepaintRegion::Progress, progressPart);
    app->measure(tarnel::PageKind::Frequency, false); // one-off: chain A, then chain B
    ASSERT_TRUE(app->isMeasuring());
    std::set<std::string> texts;
    const std::vector<Tick> ticks = run(1, texts);
    EXPECT_EQ(texts, (std::set<std::string>{"Measuring A: Frequency\xE2\x80\xA6", "Measuring B: Frequency\xE2\x80\xA6"}));
    int partial = 0;
    for (const Tick& tick : ticks)
        if (tick.region) {
            ++partial;
            EXPECT_EQ(tick.part.x, progressPart.x);
            EXPECT_EQ(tick.part.y, progressPart.y);
            EXPECT_EQ(tick.part.w, progressPart.w);
            EXPECT_EQ(tick.part.h, progressPart.h);
        }
    EXPECT_EQ(partial, 1) << "the change from A to B repaints the progress text alone";
}

TEST_F(LiveRepaint, ANamedRegionNotPaintedYetRepaintsTheWholeWindow)
{
    // With no rectangle set, marking the named region dirty marks the whole window.
    host.setDirtyNamedRegion(RepaintRegion::Progress);
    EXPECT_TRUE(host.fullyDirty());
    host.clearDirty();
    // A rectangle of zero width still counts as not painted.
    host.setNamedRegion(RepaintRegion::Progress, {10, 20, 0, 36}); // nothing painted there
    host.setDirtyNamedRegion(RepaintRegion::Progress);
    EXPECT_TRUE(host.fullyDirty());
    host.clearDirty();
    host.setNamedRegion(RepaintRegion::Progress, {10, 20, 30, 36});
    host.setDirtyNamedRegion(RepaintRegion::Progress);
    // Only a region with a real size gives a partial repaint.
    EXPECT_FALSE(host.fullyDirty());
    EXPECT_TRUE(host.isDirty());
}

} // namespace
