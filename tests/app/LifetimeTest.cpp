/*
 * Tests the application's start and end: the defaults of a first start, the language taken from
 * LANGUAGE, reading the catalog, when live measuring is pending, the main-thread executor, and
 * closing while a measurement worker still runs. Each test builds the application with the
 * fixture's makeApp, often after seedSession has written a session file, then checks its state, or
 * resets it and reads the session file written at close. Worker tests give the application a
 * shared MeasureJob and a thread through arrangeMeasureJob and arrangeMeasureThread. Closing sets
 * the job's cancel flag and waits about five seconds for done before leaving the worker behind,
 * and the session is written either way.
 */
#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "host/scan/Catalog.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <condition_variable>
#include <future>
#include <thread>

using namespace app_test;

namespace {

class Lifetime : public AppFixture {};

using Clock = std::chrono::steady_clock;

} // namespace

TEST_F(Lifetime, AFirstStartHasTheDefaults)
{
    ::setenv("LANGUAGE", "de_DE:en", 1);
    // LANGUAGE is set before the application is made, so the start sees it. Its first entry,
    // de_DE, makes German both the system language and the language in use, while the setting
    // itself stays "sys".
    auto app = makeApp();
    EXPECT_EQ(app->paramCount(), 2);
    EXPECT_EQ(app->param(0)->name(), "Input Level");
    EXPECT_EQ(app->param(0)->minValue(), -60);
    EXPECT_EQ(app->param(0)->maxValue(), 0);
    EXPECT_EQ(app->param(0)->step(), 0.5);
    EXPECT_EQ(app->param(0)->unit(), "dBFS");
    EXPECT_EQ(app->param(1)->name(), "Test Frequency");
    EXPECT_EQ(app->param(1)->minValue(), 20);
    EXPECT_EQ(app->param(1)->maxValue(), 20000);
    EXPECT_EQ(app->param(1)->unit(), "Hz");
    EXPECT_EQ(app->inputLevel(), -18);
    EXPECT_EQ(app->testFrequency(), 1000);
    EXPECT_EQ(app->state().viewMode, CompareMode::AAndB);
    EXPECT_EQ(app->state().languageSetting, "sys");
    EXPECT_EQ(app->state().systemLanguage, tarnel::Language::German);
    EXPECT_EQ(app->state().language, tarnel::Language::German);
    EXPECT_TRUE(app->chainStages(0).empty());
    EXPECT_TRUE(app->chainStages(1).empty());
    EXPECT_FALSE(app->state().livePending);
    EXPECT_EQ(app->state().pageKind, tarnel::PageKind::Frequency);
    EXPECT_EQ(app->state().xRanges[3], (std::pair<double, double>{0.0, 1.0}));
    // No session file: the catalog's error stays in the status line.
    EXPECT_EQ(app->state().status.pattern, "{0}");
    EXPECT_EQ(app->state().status.args, (std::vector<std::string>{"No plugin catalog yet: scan plugins"}));
}

TEST_F(Lifetime, AnUnknownSystemLanguageMeansEnglish)
{
    ::setenv("LANGUAGE", "ja_JP", 1);
    // ja_JP has no texts of the program's own, so the language in use falls back to English.
    auto app = makeApp();
    EXPECT_EQ(app->state().language, tarnel::Language::English);
}

TEST_F(Lifetime, TheCatalogIsReadAndANormalStartClearsTheStatus)
{
    tarnel::host::Catalog catalog;
    tarnel::host::PluginEntry entry = entryFor("tnpk-gain", TNPK_UID_GAIN_TEXT);
    entry.name = "Catalogued Gain";
    catalog.entries.push_back(entry);
    std::string error;
    // The catalog goes into the per-user folder under catalogFileName before the start, so the
    // start reads it. If writing fails, the test stops and shows the error text.
    ASSERT_TRUE(tarnel::host::writeCatalog(catalog, file(tarnel::host::catalogFileName), error)) << error;
    seedSession("version\t2\n");
    auto app = makeApp();
    ASSERT_EQ(app->state().catalog.entries.size(), 1u);
    EXPECT_EQ(app->state().catalog.entries[0].name, "Catalogued Gain");
    // With both a catalog and a session file the status pattern is empty, unlike a first start,
    // where the catalog's message stays.
    EXPECT_EQ(app->state().status.pattern, "");
}

TEST_F(Lifetime, LiveMeasuringStartsForAChainAOfPluginsOnly)
{
    seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-gain") + "\n");
    // Each makeApp here is a temporary, so it is destroyed at the end of its line, before the next
    // seedSession replaces the file. Live measuring is pending only when chain A has stages and
    // all of them are plug-ins.
    EXPECT_TRUE(makeApp()->state().livePending);
    seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-gain") + "\nchainA.1.hardware\tBox\n");
    EXPECT_FALSE(makeApp()->state().livePending);
    seedSession("version\t2\nchainB.0.module\t" + bundle("tnpk-gain") + "\n");
    EXPECT_FALSE(makeApp()->state().livePending);
}

TEST_F(Lifetime, PluginCallsOfOtherThreadsRunOnTheUiThread)
{
    auto app = makeApp();
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id ranOn;
    tarnel::host::MainExecutor executor = app->mainThreadExecutor();
    // Whether the executor is called from another thread decides the test; the job only records
    // the id of the thread that runs it.
    std::thread worker([&] { executor([&] { ranOn = std::this_thread::get_id(); }); });
    // Waiting until the job is queued makes the single OnIdle call below the one that runs it.
    // ranOn is read only after join.
    while (app->mainThreadJobsWaiting() == 0)
        std::this_thread::yield();
    app->OnIdle();
    worker.join();
    EXPECT_EQ(ranOn, ui);
}

TEST_F(Lifetime, AWorkerThatFinishesInTimeLetsTheSessionKeepTheChains)
{
    seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-gain") + "\n");
    {
        auto app = makeApp();
        // The session written at close lists this second stage with muted set to 1.
        ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-mono"), std::nullopt, true, -1));
        auto job = std::make_shared<MeasureJob>();
        tarnel::host::Vst3Plugin* plugin = app->stagePlugin(0, 0);
        app->arrangeMeasureJob(job);
        // The worker needs the UI thread (the plug-in prepares there) once it is asked to stop.
        app->arrangeMeasureThread(std::thread([job, plugin] {
            // cancel is set only when the application starts to close, so the worker runs until
            // then.
            while (!job->cancel)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The test passes only if closing keeps running main-thread jobs while it waits for
            // done; otherwise prepare could not finish.
            plugin->prepare(48000, 256);
            job->done = true;
        }));
    }
    // The application was destroyed at the end of the block above. The worker finished in time, so
    // both stages are in the session.
    const std::string text = sessionText();
    EXPECT_NE(text.find("chainA.0.module\t" + bundle("tnpk-gain")), std::string::npos) << text;
    EXPECT_NE(text.find("chainA.1.muted\t1\nchainA.1.module\t" + bundle("tnpk-mono")), std::string::npos) << text;
}

TEST_F(Lifetime, AStuckWorkerIsLeftBehindAfterFiveSecondsAndTheQueueOutlivesTheApplication)
{
    seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-gain") + "\nchainA.1.hardware\tBox\n");
    auto app = makeApp();
    ASSERT_EQ(app->chainStages(0).size(), 2u);
    tarnel::host::Vst3Plugin* plugin = app->stagePlugin(0, 0);
    // The test's own insert replaces the hardware stage's insert. The weak_ptr shows whether
    // something still owns it after the application is gone.
    auto made = std::make_shared<tarnel::HardwareInsert>();
    std::weak_ptr<tarnel::HardwareInsert> insert = made;
    app->arrangeStageInsert(0, 1, std::move(made));
    tarnel::host::MainExecutor executor = app->mainThreadExecutor();
    auto job = std::make_shared<MeasureJob>();
    auto lateCall = std::make_shared<std::promise<std::string>>();
    std::shared_future<void> appGone;
    std::promise<void> goneSignal;
    // The worker waits on this shared future until reset has returned, so it is stuck for the
    // whole grace time.
    appGone = goneSignal.get_future().share();
    app->arrangeMeasureJob(job);
    // The worker holds copies of the executor and the plug-in pointer, so it can call them after
    // the application is destroyed.
    app->arrangeMeasureThread(std::thread([job, executor, plugin, appGone, lateCall] {
        appGone.wait(); // stuck until the application is gone
        std::string error;
        try {
            // Called after the application is gone, the executor throws instead of queuing. The
            // message of that exception is passed back through lateCall.
            executor([plugin] { (void)plugin->latencySamples(); });
        } catch (const std::exception& e) {
            error = e.what();
        }
        (void)plugin->channelCount(); // the plug-in was left alive
        lateCall->set_value(error);
        job->done = true;
    }));
    const auto start = Clock::now();
    app.reset();
    const auto waited = Clock::now() - start;
    // The 4900 ms lower bound on the five-second grace time leaves room for timer slack.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_TRUE(job->cancel);
    EXPECT_FALSE(insert.expired()); // the job keeps what its chains point to
    // The worker is released only now, after close, so every call it makes happens without an
    // application.
    goneSignal.set_value();
    // get() blocks until the worker has set the value, so the worker's late calls are done before
    // the session is checked.
    EXPECT_EQ(lateCall->get_future().get(), "Application is closing");

    // The session was written, with the chains as they are (the plug-in's settings as last known).
    const std::string text = sessionText();
    // The hardware stage keeps muted 0, and the plug-in's state field is written empty.
    EXPECT_NE(text.find("chainA.0.module\t" + bundle("tnpk-gain") + "\nchainA.0.class\t" TNPK_UID_GAIN_TEXT
                        "\nchainA.0.state\t\nchainA.1.muted\t0\nchainA.1.hardware\tBox\n"),
              std::string::npos)
        << text;
}

TEST_F(Lifetime, APluginThatHangsInProcessingDoesNotHoldTheApplicationEnd)
{
    auto app = makeApp();
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-hangprocess"), std::nullopt, false, -1));
    app->writeSession(); // what a settings change would have stored before
    ASSERT_NE(sessionText().find("tnpk-hangprocess"), std::string::npos);
    tarnel::host::Vst3Plugin* plugin = app->stagePlugin(0, 0);
    auto job = std::make_shared<MeasureJob>();
    // The job's chain A holds the same plug-in pointer as stage 0 of the application.
    job->chains[0].addStage(plugin, "TNPK Hang Process", false);
    auto processing = std::make_shared<std::promise<void>>();
    app->arrangeMeasureJob(job);
    app->arrangeMeasureThread(std::thread([job, processing] {
        // Because prepare goes through the UI thread, the loop below must keep calling OnIdle
        // until processing has begun. Without it, the worker would stall in prepare.
        job->chains[0].prepare(48000, 256); // through the UI thread
        processing->set_value();
        std::vector<double> block(256, 0.0);
        job->chains[0].processMono(block.data(), block.size()); // never returns
        job->done = true;
    }));
    auto started = processing->get_future();
    while (started.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        app->OnIdle();
    // The level is changed after the plug-in hangs. Finding -6 in the session shows that the
    // session written at close does not depend on the hung worker.
    app->param(TNPluginKelvane::kInputLevel)->set(-6);
    const auto start = Clock::now();
    app.reset();
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(4900));
    // done stays false because processMono never returns: the worker was left behind.
    EXPECT_FALSE(job->done);
    const std::string text = sessionText();
    EXPECT_NE(text.find("level\t-6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("chainA.0.module\t" + bundle("tnpk-hangprocess")), std::string::npos) << text;
}

TEST_F(Lifetime, TheGivenPerUserFolderIsCreatedWhenMissing)
{
    AppOptions o = options();
    // A folder two levels deep that does not exist yet.
    o.appDataFolder = dir.file("new/deeper");
    {
        TNPluginKelvane app(o);
        EXPECT_EQ(app.appDataPath(), dir.file("new/deeper"));
        EXPECT_EQ(app.appDataFilePath("session.txt"), dir.file("new/deeper/session.txt"));
    }
    // session.txt is written when the application in the block above is destroyed.
    EXPECT_TRUE(std::filesystem::exists(dir.file("new/deeper/session.txt")));
}

TEST_F(Lifetime, WithoutAFolderOptionTheSystemFolderIsUsed)
{
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The old value is copied now, because setenv below may change what the returned pointer
    // shows.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    {
        AppOptions o = options();
        o.appDataFolder.reset();
        TNPluginKelvane app(o);
        // The folder is a fixed two-level path under XDG_CONFIG_HOME.
        EXPECT_EQ(app.appDataPath(), dir.path() + "/Tarnel Audio/TN Plugin Kelvane");
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/Tarnel Audio/TN Plugin Kelvane/session.txt"));
    // XDG_CONFIG_HOME is restored, or removed if it was unset, so later tests see the environment
    // as it was.
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

// A plug-in whose processing never returns keeps the worker for good: once a call has lasted longer
// than the limit, the status says so, once, with what the user can do (close; the worker is left
// behind), in the user's language.
TEST_F(Lifetime, AStuckProcessCallIsToldInTheStatus)
{
    AppOptions o = options();
    // A one-second limit keeps the wait short. The application is built directly so these options
    // apply.
    o.processCallLimit = std::chrono::seconds(1);
    auto app = std::make_unique<TNPluginKelvane>(o);
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-hangprocess"), std::nullopt, false, -1));
    app->measure(tarnel::PageKind::Frequency, false);
    ASSERT_TRUE(app->isMeasuring());
    const char* const stuck = "{0} has not returned from processing for over {1} s: the measurement cannot finish. "
                              "Close the application; the stuck plugin is left behind.";
    const auto start = Clock::now();
    // OnIdle runs every 5 ms until the stuck note appears, for at most 60 s.
    while (app->state().status.pattern != stuck && Clock::now() - start < std::chrono::seconds(60)) {
        app->OnIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(app->state().status.pattern, stuck);
    // The arguments are the plug-in's name and the limit in whole seconds.
    EXPECT_EQ(app->state().status.args, (std::vector<std::string>{"TNPK Hang Process", "1"}));
    // The measurement is neither cancelled nor ended by the note.
    EXPECT_TRUE(app->isMeasuring());
    // Told once: a later status stays.
    app->postStatus(tarnel::Note("{0}", {"other"}));
    // Twenty idle ticks give the stuck check the chance to post its note again; the later status
    // must stay.
    for (int i = 0; i < 20; ++i)
        app->OnIdle();
    EXPECT_EQ(app->state().status.pattern, "{0}");
    // The note's pattern is the English key. Posting it again and then switching the language
    // shows that it is translated when the view state is filled.
    app->postStatus(tarnel::Note(stuck, {"TNPK Hang Process", "1"}));
    app->arrangeLanguage(tarnel::Language::German);
    ViewState state;
    app->fillViewState(state);
    EXPECT_EQ(state.statusText, "TNPK Hang Process hängt seit über 1 s in der Verarbeitung fest: die Messung kann "
                                "nicht abgeschlossen werden. Anwendung schließen; das hängende Plugin bleibt zurück.");
    app.reset(); // the worker is detached after the grace time
}
