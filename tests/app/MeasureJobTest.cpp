// Measurement jobs on the worker thread, collected by the idle handler, and live re-measurement.

#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"
#include "tests/support/EngineFixtures.h"
#include "tests/support/PageNotes.h"

#include "app/ZoneKind.h"
#include "frame/Geometry.h"
#include "frame/ScriptedHost.h"
#include "host/vst3/Vst3Module.h"
#include "report/NoteRendering.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <cstdlib>
#include <thread>

using namespace app_test;
using kelvane_test::FakeDuplex;

namespace {

class MeasureJobs : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        duplex = std::make_shared<FakeDuplex>();
        duplex->latency = 37;
    }
    void TearDown() override
    {
        app.reset();
        AppFixture::TearDown();
    }
    void make()
    {
        AppOptions o = options();
        std::shared_ptr<FakeDuplex> shared = duplex;
        o.makeDuplex = [shared, this](const pk_io::AudioIoConfig& config, const pk_io::ChannelRoute&) {
            duplexRates.push_back(config.sampleRate);
            return std::shared_ptr<tarnel::AudioDuplex>(shared);
        };
        app = std::make_unique<TNPluginKelvane>(o);
    }
    // Loads a test plug-in into chain A with nothing scheduled afterwards and "A only" shown.
    void loadA(const std::string& module)
    {
        ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor(module), std::nullopt, false, -1));
        app->arrangeAutoPreTestPending(false);
        app->arrangeLivePending(false);
        app->arrangeCompareMode(CompareMode::AOnly);
    }
    // Serves the worker's UI-thread calls until its job is done (without collecting it).
    void waitDone()
    {
        while (app->state().measureJob && !app->state().measureJob->done) {
            app->runMainThreadJobs();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Idle ticks until the current job has been collected.
    void collect()
    {
        const auto job = app->state().measureJob.share();
        ASSERT_TRUE(job);
        waitDone();
        app->OnIdle();
        ASSERT_NE(app->state().measureJob.get(), job.get());
    }
    // Measures a page of chain A once (not live) and returns its notes in English.
    std::vector<std::string> measuredNotes(tarnel::PageKind kind)
    {
        app->measure(kind, false);
        EXPECT_TRUE(app->isMeasuring());
        app->arrangeLivePending(false);
        collect();
        return kelvane_test::englishNotes(app->state().results[0].at(kind));
    }
    void expectStatus(const std::string& pattern, const std::vector<std::string>& args = {})
    {
        EXPECT_EQ(app->state().status.pattern, pattern);
        EXPECT_EQ(app->state().status.args, args);
    }

    std::unique_ptr<TNPluginKelvane> app;
    std::shared_ptr<FakeDuplex> duplex;
    std::vector<std::uint32_t> duplexRates;
};

const std::string kFrequency = tarnel::translatableArg("Frequency");

} // namespace

TEST_F(MeasureJobs, MeasuresOnTheWorkerCollectsInTheIdleHandlerAndThenGoesLive)
{
    make();
    loadA("tnpk-gain");
    app->measure(tarnel::PageKind::Frequency, false);
    ASSERT_TRUE(app->isMeasuring());
    expectStatus("Measuring… Escape cancels between audio blocks.");
    {
        ViewState state;
        app->fillViewState(state);
        EXPECT_TRUE(state.busy);
        EXPECT_FALSE(state.canStore);
        EXPECT_FALSE(state.liveActive);
    }
    waitDone();
    {
        ViewState state;
        app->fillViewState(state);
        // Not collected yet: the page is not there.
        EXPECT_EQ(state.page, nullptr);
        EXPECT_EQ(state.emptyPageText, "No Frequency measurement yet. Click its page tab to measure.");
    }
    app->OnIdle();
    EXPECT_FALSE(app->state().measureJob);
    expectStatus("{0} measured.", {kFrequency});
    ASSERT_EQ(app->state().results[0].count(tarnel::PageKind::Frequency), 1u);
    EXPECT_FALSE(app->state().results[0].at(tarnel::PageKind::Frequency).provisional);
    EXPECT_TRUE(app->state().results[1].empty());

    // The setup rows: the five common rows, then the chain's own.
    const tarnel::SetupTable& setup = app->state().setupRows[0].at(tarnel::PageKind::Frequency);
    ASSERT_GE(setup.size(), 6u);
    EXPECT_EQ(setup[0], tarnel::SetupRow("Tool", "TN Plugin Kelvane 1.0.2"));
    EXPECT_EQ(setup[1], tarnel::SetupRow("Sample rate", "48000 Hz"));
    EXPECT_EQ(setup[2], tarnel::SetupRow("Block size", "256"));
    EXPECT_EQ(setup[3], tarnel::SetupRow("Input level", "-18.0 dBFS peak"));
    EXPECT_EQ(setup[4].first, "Excitation");
    EXPECT_EQ(setup[5].first, "Chain A 1");

    // Choosing the tab starts live measuring; each live job is followed by the next in the same tick.
    app->handleZone(ZoneKind::PageTab, 0, nullptr, frame::Rect{}, false);
    EXPECT_TRUE(app->state().livePending);
    ASSERT_TRUE(app->isMeasuring());
    EXPECT_TRUE(app->state().measureJob->live);
    collect();
    expectStatus("Live: {0}. Change level, page or plugin and the curve follows.", {kFrequency});
    ASSERT_TRUE(app->isMeasuring()); // the next live job
    EXPECT_TRUE(app->state().measureJob->live);
    ViewState state;
    app->fillViewState(state);
    EXPECT_FALSE(state.busy);
    EXPECT_TRUE(state.canStore);
    EXPECT_TRUE(state.liveActive);
    ASSERT_NE(state.page, nullptr);
    EXPECT_EQ(state.statusText, "Live: Frequency. Change level, page or plugin and the curve follows.");

    // Stopping posts nothing and keeps the results.
    app->stopMeasurement();
    EXPECT_FALSE(app->state().measureJob);
    expectStatus("Live: {0}. Change level, page or plugin and the curve follows.", {kFrequency});
    EXPECT_EQ(app->state().results[0].count(tarnel::PageKind::Frequency), 1u);
}

TEST_F(MeasureJobs, AParameterEditDuringAOneOffJobMarksItsPagesProvisionalButNotDuringLive)
{
    make();
    loadA("tnpk-restart");
    auto* plugin = app->state().chains[0][0]->plugin.get();
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "one-off");
        const std::int64_t before = plugin->editCount();
        app->measure(tarnel::PageKind::Frequency, live);
        ASSERT_TRUE(app->isMeasuring());
        // The worker waits for the UI thread to prepare the plug-in, so the edit lands inside the job.
        plugin->editController()->setParamNormalized(TNPK_PARAM_EDIT, 0.5);
        ASSERT_GT(plugin->editCount(), before);
        app->arrangeLivePending(false);
        collect();
        const tarnel::Page& page = app->state().results[0].at(tarnel::PageKind::Frequency);
        EXPECT_EQ(page.provisional, !live);
        const bool noted = !page.notes.empty() &&
                           page.notes.back().pattern ==
                               "Plugin parameters were changed during the measurement: repeat it with settings left alone.";
        EXPECT_EQ(noted, !live);
        if (!live)
            expectStatus("{0} measured (provisional, see notes).", {kFrequency});
    }
}

TEST_F(MeasureJobs, DynamicsIsRefusedAtTheQuietProbeLevel)
{
    make();
    loadA("tnpk-gain");
    app->param(TNPluginKelvane::kInputLevel)->set(-42.0);
    app->measure(tarnel::PageKind::Dynamics, false);
    EXPECT_FALSE(app->state().measureJob);
    expectStatus("Dynamics needs an input level above -42 dBFS (the quiet probe level).");
    EXPECT_EQ(app->state().pageKind, tarnel::PageKind::Frequency);

    app->param(TNPluginKelvane::kInputLevel)->set(-41.5);
    app->measure(tarnel::PageKind::Dynamics, false);
    ASSERT_TRUE(app->state().measureJob);
    EXPECT_EQ(app->state().pageKind, tarnel::PageKind::Dynamics);
    app->stopMeasurement();
    EXPECT_TRUE(app->state().results[0].empty()); // the stopped job's pages are discarded
}

TEST_F(MeasureJobs, TheToneIsClampedToTheSampleRate)
{
    make();
    app->refreshAudioDevices(); // the fake interface runs at 44100 Hz
    app->param(TNPluginKelvane::kTestFrequency)->set(20000.0);
    EXPECT_EQ(app->measurementConfig().sampleRate, 44100.0);
    EXPECT_EQ(app->measurementConfig().toneHz, 19845.0); // 0.45 x 44100
    arrangeSampleRate(*app, 96000);
    EXPECT_EQ(app->measurementConfig().toneHz, 20000.0);
    app->param(TNPluginKelvane::kTestFrequency)->set(20.0);
    EXPECT_EQ(app->measurementConfig().toneHz, 20.0);

    arrangeSampleRate(*app, 0);
    app->setTestFrequency(20000.0);
    EXPECT_EQ(app->testFrequency(), 19845.0);
    app->setTestFrequency(5.0);
    EXPECT_EQ(app->testFrequency(), 20.0);
    app->setInputLevel(-75.0);
    EXPECT_EQ(app->inputLevel(), -60.0);
    EXPECT_FALSE(app->state().livePending); // chain A is empty
}

TEST_F(MeasureJobs, ChainBEmptyInAPlusBMeasuresOnlyA)
{
    make();
    loadA("tnpk-gain");
    app->arrangeCompareMode(CompareMode::AAndB);
    app->arrangeResult(1, tarnel::PageKind::Frequency, tarnel::Page{});
    app->measure(tarnel::PageKind::Frequency, false);
    ASSERT_TRUE(app->state().measureJob);
    EXPECT_TRUE(app->state().measureJob->chainBEmpty);
    EXPECT_FALSE(app->state().measureJob->measureB);
    EXPECT_TRUE(app->state().results[1].empty());
    collect();
    expectStatus("{0} measured. Chain B is empty: only A was measured.", {kFrequency});

    // A Pre-Test is not reduced to chain A: it stops on the empty chain B.
    app->measure(tarnel::PageKind::PreTest, false);
    EXPECT_FALSE(app->state().measureJob);
    expectStatus("Chain B is empty: add a plugin or hardware insert.");
}

TEST_F(MeasureJobs, EmptyChainAStopsLiveMeasuring)
{
    make();
    app->arrangeLivePending(true);
    app->handleZone(ZoneKind::PageTab, 1, nullptr, frame::Rect{}, false);
    EXPECT_EQ(app->state().pageKind, tarnel::PageKind::Harmonics);
    EXPECT_FALSE(app->state().measureJob);
    EXPECT_FALSE(app->state().livePending);
    expectStatus("Chain A is empty: add a plugin or hardware insert.");
    app->arrangeLivePending(true);
    app->OnIdle();
    EXPECT_FALSE(app->state().livePending);
}

TEST_F(MeasureJobs, DetectsTheLatencyOfAHardwareInsertThroughTheDuplex)
{
    make();
    app->addHardwareInsert(0);
    app->arrangeLivePending(false);
    app->detectInsertLatency(0, 0);
    ASSERT_TRUE(app->state().measureJob);
    EXPECT_EQ(app->state().measureJob->progress, "Detecting latency of Hardware 1…");
    {
        ViewState state;
        app->fillViewState(state);
        EXPECT_TRUE(state.detectingLatency);
        EXPECT_EQ(state.progressText, "Detecting latency of Hardware 1…");
    }
    collect();
    const ChainStage& stage = *app->state().chains[0][0];
    EXPECT_TRUE(stage.latencyMeasured);
    EXPECT_EQ(stage.roundTripSamples, 37u);
    EXPECT_EQ(stage.measuredRate, 44100u);
    EXPECT_NEAR(stage.returnLevelDb, 0.0, 0.1);
    expectStatus("Latency measured for {0}: {1} samples.", {"Hardware 1", "37"});
    EXPECT_TRUE(app->state().status.children.empty());
    ASSERT_FALSE(duplex->rates.empty());
    EXPECT_EQ(duplex->rates.front(), 44100.0);
    // The chain's results were invalidated: live measuring of chain A is armed again.
    EXPECT_TRUE(app->state().livePending);

    // An inverted return is reported.
    duplex->gain = -0.5;
    app->detectInsertLatency(0, 0);
    collect();
    ASSERT_EQ(app->state().status.children.size(), 1u);
    EXPECT_EQ(app->state().status.children[0].pattern, "The return is polarity-inverted.");
}

TEST_F(MeasureJobs, TheFirstMeasurementOfAHardwareInsertRunsAtTheInterfaceRate)
{
    // Session state: an insert measured at the interface's 44100 Hz; the device list is not probed yet.
    make();
    app->addHardwareInsert(0);
    app->arrangeDevicesProbed(false);
    app->arrangeAudioDevices({});
    app->arrangeStageLatency(0, 0, 0, 44100);
    app->arrangeCompareMode(CompareMode::AOnly);
    app->arrangeLivePending(false);
    duplex->latency = 0;
    duplexRates.clear();
    app->measure(tarnel::PageKind::Frequency, false);
    ASSERT_TRUE(app->state().measureJob);
    EXPECT_EQ(app->state().measureJob->config.sampleRate, 44100.0);
    ASSERT_EQ(duplexRates.size(), 1u);
    EXPECT_EQ(duplexRates[0], 44100u);
    collect();
    expectStatus("{0} measured.", {kFrequency});
    for (const double rate : duplex->rates)
        EXPECT_EQ(rate, 44100.0);
    EXPECT_FALSE(app->chainStages(0)[0]->insert); // dropped when the job was collected

    // Switched to 48000 Hz: refused with the stage and the new rate, a muted stage does not block.
    arrangeSampleRate(*app, 48000);
    app->measure(tarnel::PageKind::Frequency, false);
    EXPECT_FALSE(app->state().measureJob);
    expectStatus("{0}: latency not measured at {1} Hz. Open the chain, Setup, Detect latency.",
                 {"Hardware 1", "48000"});
}

TEST_F(MeasureJobs, AFinishedJobNotYetCollectedIsCollectedBeforeTheNextStarts)
{
    make();
    app->addHardwareInsert(0);
    app->arrangeLivePending(false);
    app->arrangeCompareMode(CompareMode::AOnly);
    app->detectInsertLatency(0, 0);
    waitDone();
    // No idle tick in between: the next request must not lose the measured latency.
    app->measure(tarnel::PageKind::Frequency, false);
    EXPECT_TRUE(app->state().chains[0][0]->latencyMeasured);
    EXPECT_EQ(app->state().chains[0][0]->roundTripSamples, 37u);
    ASSERT_TRUE(app->state().measureJob);
    EXPECT_EQ(app->state().measureJob->kind, MeasureJobKind::Measure);
    collect();
    expectStatus("{0} measured.", {kFrequency});
}

TEST_F(MeasureJobs, TheAutomaticPreTestHoldsLiveMeasuringUntilATabIsChosen)
{
    make();
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
    app->arrangeCompareMode(CompareMode::AOnly);
    ASSERT_TRUE(app->state().autoPreTestPending);
    app->OnIdle();
    ASSERT_TRUE(app->state().measureJob);
    EXPECT_EQ(app->state().measureJob->pages, std::vector<tarnel::PageKind>{tarnel::PageKind::PreTest});
    EXPECT_FALSE(app->state().measureJob->live);
    EXPECT_FALSE(app->state().livePending);
    EXPECT_TRUE(app->state().preTestShown);
    EXPECT_EQ(app->state().pageKind, tarnel::PageKind::Frequency);
    collect();
    expectStatus("{0} measured.", {tarnel::translatableArg("Pre-Test")});
    // Live measuring is armed again by the next setting change, but held while the Pre-Test is shown.
    app->arrangeLivePending(true);
    app->OnIdle();
    EXPECT_FALSE(app->state().measureJob);
    app->handleZone(ZoneKind::PageTab, 3, nullptr, frame::Rect{}, false);
    EXPECT_FALSE(app->state().preTestShown);
    ASSERT_TRUE(app->state().measureJob);
    EXPECT_TRUE(app->state().measureJob->live);
    EXPECT_EQ(app->state().measureJob->pages, std::vector<tarnel::PageKind>{tarnel::PageKind::Impulse});
    app->stopMeasurement();
}

// A + B, the Pre-Test measuring: a page tab clicked while it measures chain B chooses that page at once
// and measures it live, A and B, as soon as the Pre-Test is collected; nothing is left showing A alone
// with LIVE off.
TEST_F(MeasureJobs, APageTabClickedWhileThePreTestMeasuresBIsMeasuredLiveOnceItIsCollected)
{
    make();
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
    ASSERT_TRUE(app->loadPluginIntoChain(1, entryFor("tnpk-gain"), std::nullopt, false, -1));
    app->arrangeAutoPreTestPending(false);
    app->arrangeLivePending(false);
    // A's Impulse page from an earlier look at A alone; B has none.
    app->arrangeCompareMode(CompareMode::AOnly);
    app->measure(tarnel::PageKind::Impulse, false);
    collect();
    app->arrangeCompareMode(CompareMode::AAndB);
    ASSERT_TRUE(app->state().results[0].count(tarnel::PageKind::Impulse));
    ASSERT_FALSE(app->state().results[1].count(tarnel::PageKind::Impulse));

    app->measure(tarnel::PageKind::PreTest, false);
    ASSERT_TRUE(app->state().measureJob);
    ASSERT_TRUE(app->state().measureJob->measureB);
    // Until the job says it measures B.
    const auto measuringB = [this] {
        std::lock_guard<std::mutex> lock(app->state().measureJob->mutex);
        return app->state().measureJob->progress.rfind("Measuring B", 0) == 0;
    };
    while (!app->state().measureJob->done && !measuringB()) {
        app->runMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(app->state().measureJob->done) << "the Pre-Test ended before it measured B";
    app->handleZone(ZoneKind::PageTab, 3, nullptr, frame::Rect{}, false); // Impulse
    EXPECT_EQ(app->state().pageKind, tarnel::PageKind::Impulse);
    EXPECT_FALSE(app->state().preTestShown);
    EXPECT_EQ(app->state().measureJob->pages, std::vector<tarnel::PageKind>{tarnel::PageKind::PreTest})
        << "the Pre-Test runs on";
    {
        ViewState state;
        app->fillViewState(state);
        EXPECT_TRUE(state.liveActive) << "LIVE is on: the page is measured next";
    }
    collect();
    // The Pre-Test's results are kept; the page chosen is measured live, A and B.
    EXPECT_TRUE(app->state().results[1].count(tarnel::PageKind::PreTest));
    ASSERT_TRUE(app->state().measureJob) << "the chosen page is measured at once";
    EXPECT_TRUE(app->state().measureJob->live);
    EXPECT_TRUE(app->state().measureJob->measureB);
    EXPECT_EQ(app->state().measureJob->pages, std::vector<tarnel::PageKind>{tarnel::PageKind::Impulse});
    collect();
    ViewState state;
    app->fillViewState(state);
    EXPECT_TRUE(state.liveActive);
    ASSERT_NE(state.page, nullptr);
    EXPECT_EQ(state.page->kind, tarnel::PageKind::Impulse);
    EXPECT_TRUE(state.page->comparison) << "A and B, not A alone";
    app->stopMeasurement();
}

TEST_F(MeasureJobs, TheAutomaticPreTestInAPlusBWithChainBEmptyStopsAtOnce)
{
    make();
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
    ASSERT_EQ(app->state().viewMode, CompareMode::AAndB);
    app->OnIdle();
    EXPECT_FALSE(app->state().measureJob);
    EXPECT_FALSE(app->state().livePending);
    expectStatus("Chain B is empty: add a plugin or hardware insert.");
    app->OnIdle();
    EXPECT_FALSE(app->state().measureJob);
}

TEST_F(MeasureJobs, ARunningScanHoldsThePreTestAndLiveMeasuringBack)
{
    make();
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
    app->arrangeCompareMode(CompareMode::AOnly);
    auto scan = std::make_shared<ScanJob>();
    scan->total = 4;
    scan->doneCount = 1;
    app->arrangeScanJob(scan);
    app->OnIdle();
    EXPECT_FALSE(app->state().measureJob);
    EXPECT_TRUE(app->state().autoPreTestPending);
    expectStatus("Scanning plugins in isolated helper processes: {0} / {1}", {"1", "4"});
    ViewState state;
    app->fillViewState(state);
    EXPECT_EQ(state.scanFraction, 0.25f);
    EXPECT_TRUE(state.busy);
    // Collected in a tick, the Pre-Test follows in the same tick.
    scan->done = true;
    app->arrangeScanThread(std::thread([] {}));
    app->OnIdle();
    EXPECT_FALSE(app->state().scanJob);
    ASSERT_TRUE(app->state().measureJob);
    EXPECT_EQ(app->state().measureJob->pages, std::vector<tarnel::PageKind>{tarnel::PageKind::PreTest});
    app->stopMeasurement();
}

TEST_F(MeasureJobs, FailuresEndTheJobWithTheirTextsAndStopLiveMeasuring)
{
    make();
    app->addHardwareInsert(0);
    app->arrangeCompareMode(CompareMode::AOnly);
    app->arrangeLivePending(false);
    // A silent return: no round trip to find.
    duplex->gain = 0.0;
    app->detectInsertLatency(0, 0);
    collect();
    EXPECT_EQ(app->state().status.pattern, "Detect latency failed: {0}");
    EXPECT_FALSE(app->state().chains[0][0]->latencyMeasured);

    // A device that returns the wrong length fails the page; live measuring stops.
    duplex->gain = 1.0;
    app->detectInsertLatency(0, 0);
    collect();
    ASSERT_TRUE(app->state().chains[0][0]->latencyMeasured);
    app->stopMeasurement(); // the live job armed by the new latency
    duplex->extraSamples = 5;
    app->arrangeLivePending(true);
    app->measure(tarnel::PageKind::Frequency, true);
    ASSERT_TRUE(app->state().measureJob);
    collect();
    EXPECT_FALSE(app->state().livePending);
    EXPECT_EQ(app->state().status.pattern, "{0} stopped: {1}");
    ASSERT_EQ(app->state().status.args.size(), 2u);
    EXPECT_EQ(app->state().status.args[0], kFrequency);
    EXPECT_FALSE(app->state().measureJob);
    EXPECT_TRUE(app->state().results[0].empty());
}

TEST_F(MeasureJobs, EscapeStopsAOneOffJobKeepingThePagesMeasuredBeforeButNeverALiveOne)
{
    make();
    loadA("tnpk-gain");
    app->measure(tarnel::PageKind::Frequency, false);
    collect();
    const tarnel::Page before = app->state().results[0].at(tarnel::PageKind::Frequency);
    frame::KeyPress escape;
    escape.vk = frame::key::Escape;

    // A reference store of every page: Escape first closes an open panel, then stops the job.
    app->storeReference("Desk");
    ASSERT_TRUE(app->isMeasuring());
    expectStatus("Measuring… Escape cancels between audio blocks.");
    app->arrangeOpenPanel(PanelKind::ChainA);
    EXPECT_TRUE(app->onKey(escape, false));
    EXPECT_EQ(app->state().openPanel, PanelKind::None);
    EXPECT_TRUE(app->isMeasuring());
    EXPECT_TRUE(app->onKey(escape, false));
    EXPECT_FALSE(app->isMeasuring());
    expectStatus("{0} stopped: {1}", {kFrequency, tarnel::translatableArg("Measurement cancelled")});
    for (int i = 0; i < 3; ++i)
        app->OnIdle();
    EXPECT_TRUE(app->state().references.empty());
    ASSERT_EQ(app->state().results[0].size(), 1u);
    EXPECT_EQ(app->state().results[0].at(tarnel::PageKind::Frequency).plots.size(), before.plots.size());
    EXPECT_EQ(app->state().results[0].at(tarnel::PageKind::Frequency).notes.size(), before.notes.size());
    expectStatus("{0} stopped: {1}", {kFrequency, tarnel::translatableArg("Measurement cancelled")});

    // A live job is not the user's to cancel: Escape leaves it (and the key) alone.
    app->startLive();
    ASSERT_TRUE(app->isMeasuring());
    EXPECT_FALSE(app->onKey(escape, false));
    EXPECT_TRUE(app->isMeasuring());
    waitDone();
}

TEST_F(MeasureJobs, LiveMeasuringWithNothingChangingRepaintsNothing)
{
    make();
    loadA("tnpk-gain");
    frame::ScriptedHost host;
    app->attachUi(&host);
    app->startLive();
    collect(); // the first live result is new: shown
    EXPECT_TRUE(host.isDirty());
    ASSERT_TRUE(app->isMeasuring()) << "live measuring goes on";

    // Ticks of the idle handler while the same page is measured again and again.
    int dirtyTicks = 0, jobs = 0;
    std::shared_ptr<const MeasureJob> job = app->state().measureJob.share();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < end || jobs < 2) {
        host.clearDirty();
        app->OnIdle();
        dirtyTicks += host.isDirty() ? 1 : 0;
        if (app->state().measureJob.get() != job.get()) {
            ++jobs;
            job = app->state().measureJob.share();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_LT(jobs + dirtyTicks, 10000);
    }
    EXPECT_GE(jobs, 2);
    EXPECT_LE(dirtyTicks, 1) << "only a changed progress text or result repaints";

    // A changed setting changes what is measured: the next result is shown.
    app->stopMeasurement();
    app->setInputLevel(-12.0);
    app->OnIdle();
    ASSERT_TRUE(app->isMeasuring());
    host.clearDirty();
    collect();
    EXPECT_TRUE(host.isDirty());
    waitDone();
    app->attachUi(nullptr);
}

// The idle gate decides whether the loop ticks at all: each kind of pending work opens it, and an
// application with nothing to do keeps it closed (the loop then sleeps; the loop side is a display
// test of the frame).
TEST_F(MeasureJobs, TheIdleGateOpensForEachKindOfPendingWorkAndOnlyThen)
{
    struct Case {
        const char* what;
        std::function<void(TNPluginKelvane&)> arrange;
        bool wanted;
        std::function<void(TNPluginKelvane&)> tidy;
    };
    const auto none = [](TNPluginKelvane&) {};
    std::thread queued;
    const std::vector<Case> cases{
        {"nothing to do", none, false, none},
        {"a stage in chain A", [](TNPluginKelvane& a) { a.addHardwareInsert(0); }, true, none},
        {"a stage in chain B only", [](TNPluginKelvane& a) { a.addHardwareInsert(1); }, true, none},
        {"a live re-measurement due", [](TNPluginKelvane& a) { a.arrangeLivePending(true); }, true, none},
        {"a Pre-Test due after a load", [](TNPluginKelvane& a) { a.arrangeAutoPreTestPending(true); }, true, none},
        {"a measurement running", [](TNPluginKelvane& a) { startIdleJob(a, false); }, true,
         [](TNPluginKelvane& a) { a.stopMeasurement(); }},
        {"a finished measurement not yet collected",
         [](TNPluginKelvane& a) {
             startIdleJob(a, true)->cancel = true;
             while (!a.state().measureJob->done)
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
         },
         true, [](TNPluginKelvane& a) { a.finishMeasureJob(); }},
        {"a scan running", [](TNPluginKelvane& a) { a.arrangeScanJob(std::make_shared<ScanJob>()); }, true,
         [](TNPluginKelvane& a) { a.arrangeScanJob(nullptr); }},
        {"a finished scan not yet collected",
         [](TNPluginKelvane& a) {
             auto job = std::make_shared<ScanJob>();
             a.arrangeScanJob(job);
             a.arrangeScanThread(std::thread([] {}));
             job->done = true;
         },
         true,
         [](TNPluginKelvane& a) {
             a.arrangeScanThread(std::thread()); // waits for the finished worker
             a.arrangeScanJob(nullptr);
         }},
        {"a plug-in's UI-thread job waiting",
         [&queued](TNPluginKelvane& a) {
             tarnel::host::MainExecutor executor = a.mainThreadExecutor();
             queued = std::thread([executor] { executor([] {}); });
             while (a.mainThreadJobsWaiting() == 0)
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
         },
         true,
         [&queued](TNPluginKelvane& a) {
             a.runMainThreadJobs();
             queued.join();
         }},
    };
    for (const Case& c : cases) {
        make();
        ASSERT_FALSE(app->wantsIdle()) << "a fresh application has nothing to do";
        c.arrange(*app);
        EXPECT_EQ(app->wantsIdle(), c.wanted) << c.what;
        c.tidy(*app);
        app.reset();
        std::filesystem::remove(file("session.txt")); // the next case starts from an empty session
    }
}

TEST_F(MeasureJobs, AnEchoKeepingItsTailAcrossPrepareShowsTheSameCrosstalkOnEveryPage)
{
    // The stereo test echo: a left impulse a gives a * 0.8^k on the left and a * 0.25 * 0.8^k on the right,
    // k delays of 2400 samples later; three of them fall inside the crosstalk probe's 38 blocks of 256:
    // 10 log10(0.0625 * (0.64 + 0.64^2 + 0.64^3) / (1 + 0.64 + 0.64^2 + 0.64^3)) = -14.50 dB. Each page
    // leaves the echo ringing with its own signal (a held tone, a sweep, impulses) before the next.
    make();
    loadA("tnpk-echo");
    for (const tarnel::PageKind kind : {tarnel::PageKind::Harmonics, tarnel::PageKind::Aliasing,
                                        tarnel::PageKind::Impulse, tarnel::PageKind::Frequency}) {
        const std::vector<std::string> notes = measuredNotes(kind);
        ASSERT_GE(notes.size(), 2u) << static_cast<int>(kind);
        EXPECT_EQ(notes[0], "Stereo: left and right measured separately.");
        EXPECT_EQ(notes[1], "Channels linked: crosstalk left to right -14.5 dB.") << static_cast<int>(kind);
        if (kind == tarnel::PageKind::Impulse) {
            EXPECT_NE(std::find(notes.begin(), notes.end(), "Repeat error 0.0000 %; 12 dB level-check error 0.0000 %."),
                      notes.end());
        }
    }
}

TEST_F(MeasureJobs, APlugInThatNeverWritesItsSecondOutputIsSaidToOnEveryPage)
{
    // "TNPK Left Only" writes its first output alone. The Pre-Test measures that output and says the second
    // stays silent; the other pages measure both outputs and show the first alone, as they say.
    make();
    loadA("tnpk-leftonly");
    const std::pair<tarnel::PageKind, std::string> cases[] = {
        {tarnel::PageKind::PreTest, "Output channel 2 writes only zeros: the page analyses output channel 1, the only "
                                    "one that answers the test signal."},
        {tarnel::PageKind::Frequency, "The right output gives no measurable response (it is silent or mutes the test "
                                      "signal): the page shows the left output only."},
    };
    for (const auto& [kind, said] : cases) {
        const std::vector<std::string> notes = measuredNotes(kind);
        EXPECT_EQ(std::count(notes.begin(), notes.end(), said), 1) << tarnel::pageKindName(kind);
    }
}

TEST_F(MeasureJobs, APlugInDrawingFromRandStartsFromTheDefaultSeedOnEveryLoad)
{
    // The module stays loaded here, so loading it into the chain runs none of its initialisers; before each
    // load the generator is left somewhere else, as code that ran earlier in the program may leave it. Each
    // load restores the default seed, so the plug-in's noise, and its page, are the same both times.
    std::string error;
    const std::shared_ptr<tarnel::host::Vst3Module> held = tarnel::host::Vst3Module::create(bundle("tnpk-random"), error);
    ASSERT_TRUE(held) << error;
    make();
    std::vector<tarnel::Page> pages;
    for (unsigned elsewhere : {12345u, 777u}) {
        std::srand(elsewhere);
        std::rand();
        loadA("tnpk-random");
        app->measure(tarnel::PageKind::Frequency, false);
        collect();
        ASSERT_EQ(app->state().results[0].count(tarnel::PageKind::Frequency), 1u);
        pages.push_back(app->state().results[0].at(tarnel::PageKind::Frequency));
        app->removeStage(0, 0);
    }
    ASSERT_FALSE(pages[0].plots.empty());
    ASSERT_EQ(pages[0].plots.size(), pages[1].plots.size());
    for (std::size_t p = 0; p < pages[0].plots.size(); ++p) {
        ASSERT_EQ(pages[0].plots[p].series.size(), pages[1].plots[p].series.size());
        for (std::size_t s = 0; s < pages[0].plots[p].series.size(); ++s)
            EXPECT_TRUE(pages[0].plots[p].series[s].points == pages[1].plots[p].series[s].points)
                << pages[0].plots[p].title << " / " << pages[0].plots[p].series[s].name;
    }
}

// "Detect latency" in chain B's open panel measures chain B's insert, not chain A's at the same row.
TEST_F(MeasureJobs, DetectLatencyInChainBsPanelMeasuresChainBsInsert)
{
    make();
    app->addHardwareInsert(0);
    app->addHardwareInsert(1);
    app->arrangeLivePending(false);
    app->arrangeAutoPreTestPending(false);
    app->arrangeCompareMode(CompareMode::AAndB);
    app->arrangeOpenPanel(PanelKind::ChainB);
    app->handleZone(ZoneKind::InsertDetectLatency, 0, nullptr, frame::Rect{}, false);
    ASSERT_TRUE(app->state().measureJob);
    EXPECT_EQ(app->state().measureJob->chainIndex, 1);
    EXPECT_EQ(app->state().measureJob->stageIndex, 0);
    collect();
    EXPECT_TRUE(app->state().chains[1][0]->latencyMeasured);
    EXPECT_FALSE(app->state().chains[0][0]->latencyMeasured);
}

// A mute click changes the chain: its results go (the plot and Export no longer show a chain that no
// longer exists) and live measuring is armed again.
TEST_F(MeasureJobs, AMuteClickDropsTheChainsResultsAndMeasuresAgain)
{
    make();
    loadA("tnpk-gain");
    app->arrangePageKind(tarnel::PageKind::Frequency);
    app->arrangeResult(0, tarnel::PageKind::Frequency, app_test::plainPage(tarnel::PageKind::Frequency, 0.0));
    app->arrangeLivePending(false);
    ASSERT_TRUE(app->state().results[0].count(tarnel::PageKind::Frequency));
    app_test::muteStage(*app, 0, 0);
    EXPECT_TRUE(app->chainStages(0)[0]->muted);
    EXPECT_FALSE(app->state().results[0].count(tarnel::PageKind::Frequency));
    EXPECT_TRUE(app->state().livePending);
    ViewState state;
    app->fillViewState(state);
    EXPECT_EQ(state.page, nullptr);
    EXPECT_FALSE(state.canExport);
}

// A change of the view mode stops a live measurement that was started for the mode before.
TEST_F(MeasureJobs, AViewModeChangeStopsThePendingLiveMeasurement)
{
    make();
    loadA("tnpk-gain");
    app->arrangeLivePending(true);
    app_test::startIdleJob(*app, true);
    ASSERT_TRUE(app->isMeasuring());
    app->handleZone(ZoneKind::ViewMode, static_cast<int>(CompareMode::AAndB), nullptr, frame::Rect{}, false);
    EXPECT_EQ(app->state().viewMode, CompareMode::AAndB);
    EXPECT_FALSE(app->isMeasuring());
}

// With A + B shown, a plug-in added to chain B while the automatic Pre-Test is shown measures the
// Pre-Test again, of both chains, and the page compares them.
TEST_F(MeasureJobs, APluginAddedToChainBInAAndBRunsThePreTestOfBothChains)
{
    make();
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
    app->arrangeCompareMode(CompareMode::AAndB);
    ASSERT_TRUE(app->loadPluginIntoChain(1, entryFor("tnpk-gain"), std::nullopt, false, -1));
    // The automatic Pre-Test of chain A's first plug-in.
    app->OnIdle();
    ASSERT_TRUE(app->state().measureJob);
    collect();
    ASSERT_TRUE(app->state().preTestShown);
    // Now a second plug-in goes into chain B.
    ASSERT_TRUE(app->loadPluginIntoChain(1, entryFor("tnpk-mono"), std::nullopt, false, -1));
    EXPECT_TRUE(app->state().autoPreTestPending);
    app->OnIdle();
    ASSERT_TRUE(app->state().measureJob);
    EXPECT_TRUE(app->state().measureJob->measureB);
    EXPECT_EQ(app->state().measureJob->pages, std::vector<tarnel::PageKind>{tarnel::PageKind::PreTest});
    collect();
    EXPECT_TRUE(app->state().preTestShown);
    EXPECT_TRUE(app->state().results[0].count(tarnel::PageKind::PreTest));
    EXPECT_TRUE(app->state().results[1].count(tarnel::PageKind::PreTest));
    ViewState state;
    app->fillViewState(state);
    ASSERT_NE(state.page, nullptr);
    EXPECT_EQ(state.page->kind, tarnel::PageKind::PreTest);
    EXPECT_TRUE(state.page->comparison);
}
