// The view state the application fills for every paint, and the page it shows.

#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"
#include "engine/probes/DynamicsProbe.h"

#include "host/audio/ChannelLabels.h"
#include "report/NoteRendering.h"
#include "report/ReportComparison.h"
#include "report/ReportCsvWriter.h"

#include <functional>
#include <sstream>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace app_test;

namespace {

// Everything a page shows (plots, series, points, markers, notes) as its report CSV: pages compared by
// content, not by the fingerprint the comparison cache is keyed on.
std::string csvOf(const tarnel::Page& page)
{
    std::ostringstream out;
    tarnel::writeReportCsv(out, page, {}, tarnel::Language::English);
    return out.str();
}

class ViewStateFill : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        app = makeApp();
    }
    void TearDown() override
    {
        app.reset();
        AppFixture::TearDown();
    }
    ViewState fill()
    {
        ViewState state;
        app->fillViewState(state);
        return state;
    }
    void load(int chain, const std::string& module, bool muted = false)
    {
        ASSERT_TRUE(app->loadPluginIntoChain(chain, entryFor(module), std::nullopt, muted, -1));
        app->arrangeAutoPreTestPending(false);
        app->arrangeLivePending(false);
    }
    std::unique_ptr<TNPluginKelvane> app;
};

} // namespace

TEST(ViewStateDefaults, AFreshSnapshot)
{
    const ViewState state;
    EXPECT_EQ(state.language, tarnel::Language::English);
    EXPECT_EQ(state.languageName, "English");
    EXPECT_EQ(state.versionText, "V1.0.2");
    EXPECT_EQ(state.viewMode, CompareMode::AAndB);
    EXPECT_TRUE(state.showDifference);
    EXPECT_TRUE(state.matchLevel);
    EXPECT_EQ(state.scanFraction, -1.0f);
    EXPECT_EQ(state.openPanel, PanelKind::None);
    EXPECT_EQ(state.dragRow, -1);
    EXPECT_EQ(state.hoverX, -1.0f);
    EXPECT_EQ(state.hoverY, -1.0f);
    EXPECT_EQ(state.page, nullptr);
    EXPECT_EQ(state.sampleRate, 48000);
    EXPECT_EQ(state.levelDbfs, -18.0);
    EXPECT_EQ(state.toneHz, 1000.0);
}

TEST_F(ViewStateFill, AFreshApplication)
{
    const ViewState state = fill();
    EXPECT_EQ(state.languageName, "System (English)");
    EXPECT_EQ(state.versionText, "V1.0.2");
    EXPECT_EQ(state.about.versionText, "1.0.2");
    EXPECT_EQ(state.about.buildDate, __DATE__);
    EXPECT_EQ(state.viewMode, CompareMode::AAndB);
    EXPECT_EQ(state.scanFraction, -1.0f);
    EXPECT_FALSE(state.busy);
    EXPECT_TRUE(state.canStore);
    EXPECT_FALSE(state.canExport);
    EXPECT_FALSE(state.hasPluginStage);
    // An empty chain.
    EXPECT_TRUE(state.chainA.rows.empty());
    EXPECT_EQ(state.chainA.latencyText, "0 samples");
    EXPECT_EQ(state.chainA.precisionText, "");
    EXPECT_EQ(state.chainA.layoutText, "");
    // Devices not probed and nothing configured.
    EXPECT_FALSE(state.devicesResolved);
    EXPECT_EQ(state.driverText, "(not chosen)");
    EXPECT_EQ(state.outputText, "(none)");
    EXPECT_EQ(state.audioHelpText,
              "Uses the interface from Audio I/O (-, -, 48 kHz). The return is aligned by the measured latency.");
    EXPECT_EQ(state.hardwareOverviewText, "No hardware insert in a chain yet.");
    EXPECT_TRUE(state.followsInterfaceRate);
    EXPECT_EQ(state.emptyPageText,
              "No Frequency measurement yet. Add a plugin or hardware insert to chain A, then click a page tab.");

    app->arrangeLanguageSetting("de");
    app->applyLanguage();
    app->arrangePreTestShown(true);
    const ViewState german = fill();
    EXPECT_EQ(german.language, tarnel::Language::German);
    EXPECT_EQ(german.languageName, "Deutsch");
    EXPECT_EQ(german.chainA.latencyText.substr(0, 2), "0 ");
    EXPECT_NE(german.emptyPageText.find("Vortest"), std::string::npos) << german.emptyPageText;
}

// The empty plot says what the user can do in each state, never to click a tab that does not exist
// or that would only report an empty chain.
TEST_F(ViewStateFill, EmptyPlotTextSaysWhatLeadsToAMeasurement)
{
    struct Case {
        const char* what;
        std::function<void()> setUp;
        const char* text;
    };
    const Case cases[] = {
        {"chain A empty", [] {}, "No Frequency measurement yet. Add a plugin or hardware insert to chain A, then click a page tab."},
        {"chain A empty, Pre-Test", [this] { app->arrangePreTestShown(true); },
         "No Pre-Test measurement yet. Add a plugin or hardware insert to chain A, then click a page tab."},
        {"a plug-in in A", [this] { load(0, "tnpk-gain"); }, "No Frequency measurement yet. Click its page tab to measure."},
        {"a plug-in in A, Pre-Test", [this] {
             load(0, "tnpk-gain");
             app->arrangePreTestShown(true);
         },
         "No Pre-Test measurement yet. Click a page tab to measure."},
        {"a hardware insert in A without latency, Pre-Test", [this] {
             app->addHardwareInsert(0);
             app->arrangePreTestShown(true);
         },
         "No Pre-Test measurement yet. First detect the latency of Hardware 1: open its chain, Setup, Detect latency."},
        {"a hardware insert in B without latency, A + B", [this] {
             load(0, "tnpk-gain");
             app->addHardwareInsert(1);
             app->arrangeCompareMode(CompareMode::AAndB);
         },
         "No Frequency measurement yet. First detect the latency of Hardware 1: open its chain, Setup, Detect latency."},
        {"a hardware insert in B without latency, A only", [this] {
             load(0, "tnpk-gain");
             app->addHardwareInsert(1);
             app->arrangeCompareMode(CompareMode::AOnly);
         },
         "No Frequency measurement yet. Click its page tab to measure."},
        {"a muted hardware insert in A", [this] {
             load(0, "tnpk-gain");
             app->addHardwareInsert(0);
             muteStage(*app, 0, static_cast<int>(app->chainStages(0).size()) - 1);
         },
         "No Frequency measurement yet. Click its page tab to measure."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.reset();
        std::filesystem::remove(file("session.txt")); // each case starts without the last one's chains
        app = makeApp();
        c.setUp();
        app->arrangeLivePending(false);
        app->arrangeAutoPreTestPending(false);
        EXPECT_EQ(fill().emptyPageText, c.text);
    }
}

// A measurement that stops (a gate returns the Dynamics step test's quiet probe silent) says why where
// the page's plots would be, whole in every language, until the page is measured or a chain changes.
TEST_F(ViewStateFill, AStoppedMeasurementSaysWhyWhereThePlotsWouldBe)
{
    using K = tarnel::PageKind;
    load(0, "tnpk-gain");
    app->arrangePageKind(K::Dynamics);
    const auto finish = [this](const std::string& error) {
        auto job = std::make_shared<MeasureJob>();
        job->pages = {K::Dynamics};
        job->error = error;
        if (error.empty())
            job->results[0][K::Dynamics] = tarnel::Page{};
        job->done = true;
        app->arrangeMeasureJob(job);
        app->arrangeMeasureThread(std::thread([] {}));
        app->finishMeasureJob();
    };
    finish(tarnel::dynamicsQuietProbeSilent);
    EXPECT_TRUE(fill().emptyPageStopped);
    EXPECT_EQ(fill().emptyPageText,
              "Dynamics stopped: The -42 dBFS quiet probe comes back silent: a gate or expander closes there. Set its "
              "threshold below -42 dBFS (or give it a range that lets the probe through) to time attack and release.");
    for (const tarnel::Language language : {tarnel::Language::German, tarnel::Language::French,
                                            tarnel::Language::Italian, tarnel::Language::Spanish}) {
        app->arrangeLanguage(language);
        const std::string text = fill().emptyPageText;
        const std::string reason = tarnel::translateText(tarnel::dynamicsQuietProbeSilent, language);
        ASSERT_NE(reason, tarnel::dynamicsQuietProbeSilent) << "the reason has a row of its own";
        // Whole: the reason after the page's name (its first letter lower-cased there).
        EXPECT_TRUE(text.size() > reason.size() && text.compare(text.size() - reason.size() + 1, std::string::npos,
                                                                reason, 1, std::string::npos) == 0)
            << text << "\n" << reason;
        EXPECT_EQ(text.rfind(tarnel::translateText("Dynamics", language), 0), 0u) << text;
    }
    app->arrangeLanguage(tarnel::Language::English);
    // Another page says what it always says.
    app->arrangePageKind(K::Reverb);
    EXPECT_EQ(fill().emptyPageText, "No Reverb measurement yet. Click its page tab to measure.");
    app->arrangePageKind(K::Dynamics);
    // A changed chain may measure now: the reason goes.
    muteStage(*app, 0, 0);
    app->arrangeLivePending(false);
    EXPECT_EQ(fill().emptyPageText, "No Dynamics measurement yet. Click its page tab to measure.");
    EXPECT_FALSE(fill().emptyPageStopped);
    // Stopped again, then measured: the page shows.
    finish(tarnel::dynamicsQuietProbeSilent);
    EXPECT_NE(fill().emptyPageText.find("stopped"), std::string::npos);
    finish("");
    const ViewState measured = fill();
    EXPECT_NE(measured.page, nullptr);
    EXPECT_EQ(measured.emptyPageText, "");
}

TEST_F(ViewStateFill, ChainTextsFromThePlugins)
{
    load(0, "tnpk-gain");
    load(0, "tnpk-monostereo");
    ViewState state = fill();
    ASSERT_EQ(state.chainA.rows.size(), 2u);
    EXPECT_EQ(state.chainA.rows[0].name, "TNPK Gain");
    EXPECT_EQ(state.chainA.rows[0].badge, "STEREO");
    EXPECT_EQ(state.chainA.rows[1].badge, "M→S");
    EXPECT_EQ(state.chainA.latencyText, std::to_string(TNPK_GAIN_LATENCY) + " samples");
    EXPECT_EQ(state.chainA.precisionText, "64-bit");
    EXPECT_EQ(state.chainA.layoutText, "MIXED MONO/STEREO");
    EXPECT_TRUE(state.hasPluginStage);
    EXPECT_TRUE(state.chainB.rows.empty());

    // A muted 32-bit plug-in still makes the chain 32-bit; a muted stage adds no latency.
    load(0, "tnpk-mono", true);
    muteStage(*app, 0, 0);
    state = fill();
    EXPECT_EQ(state.chainA.rows[2].badge, "MONO");
    EXPECT_TRUE(state.chainA.rows[2].muted);
    EXPECT_EQ(state.chainA.precisionText, "32-bit");
    EXPECT_EQ(state.chainA.latencyText, "0 samples");

    load(1, "tnpk-mono");
    load(1, "tnpk-mono");
    state = fill();
    EXPECT_EQ(state.chainB.layoutText, "MONO PLUGIN");
}

TEST_F(ViewStateFill, HardwareRowsAndAudioTexts)
{
    app->addHardwareInsert(1); // probes the fake interface at 44100 Hz
    ViewState state = fill();
    ASSERT_EQ(state.chainB.rows.size(), 1u);
    const StageRow& row = state.chainB.rows[0];
    EXPECT_TRUE(row.isHardware);
    EXPECT_EQ(row.name, "Hardware 1");
    EXPECT_EQ(row.sendText, pk_io::sendChannelLabel(2, 2));
    EXPECT_EQ(row.returnText, pk_io::returnChannelLabel(2, 1));
    EXPECT_EQ(row.statusText, "Not measured yet: send a click through the hardware first.");
    EXPECT_FALSE(row.latencyCurrent);
    EXPECT_EQ(row.badge, "");
    EXPECT_EQ(state.chainB.precisionText, "");
    EXPECT_EQ(state.chainB.layoutText, "");
    EXPECT_EQ(state.chainB.latencyText, "0 samples");
    EXPECT_FALSE(state.hasPluginStage);
    EXPECT_EQ(state.hardwareOverviewText, "In use: B: Hardware 1 (" + row.sendText + " → " + row.returnText + ")");

    EXPECT_TRUE(state.devicesResolved);
    EXPECT_EQ(state.sampleRate, 44100);
    EXPECT_EQ(state.driverText, "Fake");
    EXPECT_EQ(state.outputText, "Fake Interface");
    EXPECT_EQ(state.audioHelpText, "Uses the interface from Audio I/O (Fake Interface, Fake, 44.1 kHz). The return "
                                   "is aligned by the measured latency.");
    app->arrangeOpenPanel(PanelKind::AudioIo);
    state = fill();
    EXPECT_EQ(state.audioHelpText, "8 inputs / 8 outputs available. Changing driver, device, sample rate or buffer "
                                   "asks to measure the latency of every hardware insert again.");

    app->arrangeStageLatency(1, 0, 0, 44100);
    state = fill();
    EXPECT_TRUE(state.chainB.rows[0].latencyCurrent);

    // A configured device that is gone falls back to the default one, on a copy only.
    changeAudioConfig(*app, [](pk_io::AudioIoConfig& config) { config.outputDevice = "Gone"; });
    state = fill();
    EXPECT_EQ(state.outputText, "Fake Interface");
    EXPECT_EQ(app->state().audioConfig.outputDevice, "Gone"); // filling writes nothing back
    // No interface at all.
    app->arrangeAudioDevices({});
    state = fill();
    EXPECT_FALSE(state.devicesResolved);
    EXPECT_EQ(state.audioHelpText, "No audio interface found.");
}

TEST_F(ViewStateFill, TheComparisonPageIsRebuiltOnEveryCall)
{
    using K = tarnel::PageKind;
    app->arrangeResult(0, K::Frequency, plainPage(K::Frequency, -6.0));
    ViewState state = fill();
    EXPECT_EQ(state.page, &app->state().results[0].at(K::Frequency)); // "A + B" without a B page: A alone
    EXPECT_TRUE(state.canExport);
    EXPECT_TRUE(state.emptyPageText.empty());

    app->arrangeResult(1, K::Frequency, plainPage(K::Frequency, -8.0));
    state = fill();
    ASSERT_NE(state.page, nullptr);
    EXPECT_TRUE(state.page->comparison);
    const std::size_t withDifference = state.page->plots.size();
    app->setShowDifference(false);
    state = fill();
    EXPECT_LT(state.page->plots.size(), withDifference);

    app->arrangeCompareMode(CompareMode::AAndReference); // no reference selected
    state = fill();
    EXPECT_EQ(state.page, &app->state().results[0].at(K::Frequency));
    StoredReference reference;
    reference.name = "Studio";
    reference.pages[K::Frequency] = plainPage(K::Frequency, -3.0);
    addReference(*app, reference);
    state = fill();
    ASSERT_TRUE(state.page->comparison);
    bool named = false;
    for (const auto& plot : state.page->plots)
        for (const auto& series : plot.series)
            named = named || series.name == "Ref: Studio" || series.prefix == "Ref: Studio";
    EXPECT_TRUE(named);

    // A page whose comparison fails shows A alone.
    std::vector<StoredReference> plotless = app->state().references;
    plotless[0].pages.at(K::Frequency).plots.clear();
    app->arrangeReferences(plotless);
    state = fill();
    EXPECT_EQ(state.page, &app->state().results[0].at(K::Frequency));
}

TEST_F(ViewStateFill, TheComparisonIsBuiltOnceWhileItsInputsStayTheSame)
{
    using K = tarnel::PageKind;
    app->arrangeResult(0, K::Frequency, plainPage(K::Frequency, -6.0));
    app->arrangeResult(1, K::Frequency, plainPage(K::Frequency, -8.0));
    const tarnel::Page first = *fill().page;
    const int builds = app->state().comparisonBuilds;
    EXPECT_EQ(builds, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(fill().page->comparison);
    EXPECT_EQ(app->state().comparisonBuilds, builds) << "paints with nothing changed compare nothing";

    // A live job that measured the same again: a new page of the same content.
    app->arrangeResult(1, K::Frequency, plainPage(K::Frequency, -8.0));
    const tarnel::Page* same = fill().page;
    EXPECT_EQ(app->state().comparisonBuilds, builds);
    EXPECT_EQ(csvOf(*same), csvOf(first));

    // Every input counts: one point of B, an option, the view mode, the page kind.
    struct Step {
        const char* what;
        std::function<void(TNPluginKelvane&)> change;
    };
    const Step steps[] = {
        {"one point of B", [](TNPluginKelvane& a) {
             tarnel::Page b = a.state().results[1].at(K::Frequency);
             b.plots[0].series[0].points[1].second += 0.01;
             a.arrangeResult(1, K::Frequency, b);
         }},
        {"difference off", [](TNPluginKelvane& a) { a.setShowDifference(false); }},
        {"no level match", [](TNPluginKelvane& a) { a.setMatchLevel(false); }},
        {"A only", [](TNPluginKelvane& a) { a.arrangeCompareMode(CompareMode::AOnly); }},
        {"A + B again", [](TNPluginKelvane& a) { a.arrangeCompareMode(CompareMode::AAndB); }},
    };
    int expected = builds;
    for (const Step& step : steps) {
        step.change(*app);
        const tarnel::Page* page = fill().page;
        ASSERT_NE(page, nullptr) << step.what;
        if (app->state().viewMode != CompareMode::AOnly)
            ++expected;
        EXPECT_EQ(app->state().comparisonBuilds, expected) << step.what;
        // The kept result is what a fresh comparison gives.
        if (app->state().viewMode == CompareMode::AAndB) {
            tarnel::CompareOptions options;
            options.difference = app->state().showDifference;
            options.levelMatch = app->state().matchLevel;
            options.matchLowHz = 200.0;
            options.matchHighHz = 5000.0;
            const tarnel::Page fresh =
                tarnel::compareReports(app->state().results[0].at(K::Frequency), app->state().results[1].at(K::Frequency), options);
            EXPECT_EQ(csvOf(*page), csvOf(fresh)) << step.what;
        }
    }
}

TEST_F(ViewStateFill, ASilentOutputIsNotComparedWith)
{
    // Chain A measured in stereo; the reference was stored from a device whose right output was silent (its
    // Frequency curve at the -300 dB clamp, as earlier releases wrote it). The comparison shows no -300 dB
    // line and computes no A - B difference against it: left against left only.
    using K = tarnel::PageKind;
    const auto stereoPage = [](double rightLevel) {
        tarnel::Page page = plainPage(K::Frequency, -6.0);
        tarnel::Series right = page.plots[0].series[0];
        for (auto& p : right.points)
            p.second = rightLevel;
        right.channel = 2;
        page.plots[0].series[0].channel = 1;
        page.plots[0].series.push_back(right);
        return page;
    };
    app->arrangeResult(0, K::Frequency, stereoPage(-7.0));
    app->arrangeCompareMode(CompareMode::AAndReference);
    StoredReference reference;
    reference.name = "Decoder";
    reference.pages[K::Frequency] = stereoPage(-300.0);
    addReference(*app, reference);

    const ViewState state = fill();
    ASSERT_NE(state.page, nullptr);
    ASSERT_TRUE(state.page->comparison);
    bool anyDifference = false;
    for (const auto& plot : state.page->plots) {
        anyDifference = anyDifference || plot.difference;
        for (const auto& series : plot.series) {
            for (const auto& p : series.points)
                EXPECT_GT(p.second, -100.0) << plot.title << " " << series.prefix << " " << series.channel;
            if (plot.difference) {
                EXPECT_EQ(series.channel, 1);
            }
        }
    }
    EXPECT_TRUE(anyDifference);
    for (const auto& note : state.page->notes)
        for (const auto& child : note.children) {
            const std::string text = tarnel::localizeNote(child, tarnel::Language::English);
            EXPECT_NE(text.find("max. 0.00 dB"), std::string::npos) << text;
        }
}

// While a measurement of the shown page runs, its empty plot says that it is being measured, by the
// chains measured; a job of another page leaves the plot's own words.
TEST_F(ViewStateFill, AnEmptyPlotSaysItIsBeingMeasured)
{
    using K = tarnel::PageKind;
    load(0, "tnpk-gain");
    // A job that has begun says which chain and page it measures now (its progress), and the plot says
    // the same as the status line: a reference store shown on Frequency while it measures Dynamics, the
    // automatic Pre-Test of chain A in A + B. One that has not begun says what it will measure.
    struct Case {
        const char* what;
        K shown;
        bool preTest;
        std::vector<K> jobPages;
        bool measureB;
        const char* progress; // empty: not begun
        const char* text;
    };
    const Case cases[] = {
        {"Reverb clicked", K::Reverb, false, {K::Reverb}, false, "", "Measuring A: Reverb\xE2\x80\xA6"},
        {"Reverb clicked, A + B", K::Reverb, false, {K::Reverb}, true, "", "Measuring A + B: Reverb\xE2\x80\xA6"},
        {"the automatic Pre-Test", K::Reverb, true, {K::PreTest}, false, "", "Measuring A: Pre-Test\xE2\x80\xA6"},
        {"Store as Reference", K::Dynamics, false, {K::Frequency, K::Dynamics}, false, "",
         "Measuring A: Dynamics\xE2\x80\xA6"},
        {"another page measured", K::Reverb, false, {K::Frequency}, false, "",
         "No Reverb measurement yet. Click its page tab to measure."},
        {"Store as Reference begun", K::Frequency, false, {K::Frequency, K::Dynamics}, false,
         "Measuring A: Dynamics\xE2\x80\xA6", "Measuring A: Dynamics\xE2\x80\xA6"},
        {"the automatic Pre-Test begun in A + B", K::Reverb, true, {K::PreTest}, true,
         "Measuring A: Pre-Test\xE2\x80\xA6", "Measuring A: Pre-Test\xE2\x80\xA6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->arrangePageKind(c.shown);
        app->arrangePreTestShown(c.preTest);
        auto job = std::make_shared<MeasureJob>();
        job->pages = c.jobPages;
        job->measureB = c.measureB;
        job->progress = c.progress;
        app->arrangeMeasureJob(job);
        app->arrangeMeasureThread(std::thread([job] {
            while (!job->cancel)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            job->done = true;
        }));
        const ViewState state = fill();
        EXPECT_EQ(state.emptyPageText, c.text);
        if (*c.progress) {
            EXPECT_EQ(state.progressText, c.progress);
        }
        app->stopMeasurement();
    }
    // Nothing measures: the plot says again what starts a measurement.
    app->arrangePreTestShown(false);
    app->arrangePageKind(K::Reverb);
    EXPECT_EQ(fill().emptyPageText, "No Reverb measurement yet. Click its page tab to measure.");
}

namespace {

tarnel::Page emptyReverbPage(bool tail)
{
    tarnel::Page page;
    page.kind = tarnel::PageKind::Reverb;
    page.title = "Reverb";
    page.plots.emplace_back("Energy decay", "Time / s", "Level / dB", false);
    page.plots.emplace_back("Decay times", "Frequency / Hz", "Time / s", true);
    page.notes.emplace_back("Impulse at {0} dBFS", std::vector<std::string>{"-18.0"});
    if (!tail) {
        page.notes.emplace_back("No reverb tail: the decay is not longer than the ringing of the analysis filters ({0} "
                                "ms). This is not a reverb.",
                                std::vector<std::string>{"12"});
    } else {
        tarnel::Series rt60;
        rt60.name = "RT60";
        rt60.points = {{500.0, 1.2}, {1000.0, 1.1}};
        page.plots[1].series.push_back(rt60);
    }
    return page;
}

// A page of the kind with one curve per channel (stereo) or one curve (mono).
tarnel::Page channelPage(tarnel::PageKind kind, bool stereo)
{
    tarnel::Page page = plainPage(kind, -6.0);
    tarnel::Series series = page.plots[0].series[0];
    page.plots[0].series.clear();
    for (int channel : stereo ? std::vector<int>{1, 2} : std::vector<int>{0}) {
        series.channel = channel;
        page.plots[0].series.push_back(series);
    }
    return page;
}

// An Aliasing page: its plots are compared side by side.
tarnel::Page sideBySidePage()
{
    tarnel::Page page = plainPage(tarnel::PageKind::Aliasing, -6.0);
    page.plots[0].title = "Output at the test tone";
    page.plots[0].series[0].name = "Output spectrum";
    page.plots[0].compareSideBySide = true;
    return page;
}

} // namespace

// Empty or flat plots say why in the plot: the note of a device without a reverb tail or without a
// level-dependent gain, and a comparison asked for its difference that has none.
TEST_F(ViewStateFill, EmptyOrFlatPlotsSayWhy)
{
    using K = tarnel::PageKind;
    const std::string noTail =
        "No reverb tail: the decay is not longer than the ringing of the analysis filters (12 ms). This is not a reverb.";
    tarnel::Page flatDynamics = plainPage(K::Dynamics, 0.0);
    flatDynamics.notes.emplace_back("Gain is the same at every level: no level-dependent gain change was found.",
                                    std::vector<std::string>{});
    struct Case {
        const char* what;
        K kind;
        CompareMode mode;
        bool difference;
        std::vector<tarnel::Page> pages; // A, then B
        std::string text;
    };
    const Case cases[] = {
        {"Reverb without a tail", K::Reverb, CompareMode::AOnly, true, {emptyReverbPage(false)}, noTail},
        {"Reverb with a tail", K::Reverb, CompareMode::AOnly, true, {emptyReverbPage(true)}, ""},
        {"Dynamics without a level-dependent gain", K::Dynamics, CompareMode::AOnly, true, {flatDynamics},
         "Gain is the same at every level: no level-dependent gain change was found."},
        {"A + B, a reverb in A, no tail in B", K::Reverb, CompareMode::AAndB, true,
         {emptyReverbPage(true), emptyReverbPage(false)},
         "B: " + noTail + "\nNo difference plot: B has no curve on this page."},
        // One curve without a channel (a mono device, or a stereo one whose outputs are identical) is set
        // against each channel of the other side: there is a difference plot and nothing to explain.
        {"A + B, stereo A, mono B", K::Frequency, CompareMode::AAndB, true,
         {channelPage(K::Frequency, true), channelPage(K::Frequency, false)}, ""},
        {"A + B, mono A, stereo B", K::Frequency, CompareMode::AAndB, true,
         {channelPage(K::Frequency, false), channelPage(K::Frequency, true)}, ""},
        {"A + B, stereo A, mono B, difference off", K::Frequency, CompareMode::AAndB, false,
         {channelPage(K::Frequency, true), channelPage(K::Frequency, false)}, ""},
        {"A + B with a difference plot", K::Frequency, CompareMode::AAndB, true,
         {channelPage(K::Frequency, true), channelPage(K::Frequency, true)}, ""},
        // Aliasing sets its plots side by side: both sides have an output spectrum, none is missing.
        {"A + B on a page of side-by-side plots", K::Aliasing, CompareMode::AAndB, true,
         {sideBySidePage(), sideBySidePage()}, "No difference plot: this page shows A and B side by side."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.reset();
        std::filesystem::remove(file("session.txt"));
        app = makeApp();
        app->arrangePageKind(c.kind);
        app->arrangeCompareMode(c.mode);
        app->setShowDifference(c.difference);
        for (std::size_t chain = 0; chain < c.pages.size(); ++chain)
            app->arrangeResult(static_cast<int>(chain), c.kind, c.pages[chain]);
        const ViewState state = fill();
        ASSERT_NE(state.page, nullptr);
        EXPECT_EQ(state.plotNoteText, c.text);
    }
}

// The LIVE lamp is lit while live measuring is armed, and dark while the Pre-Test shown holds it.
TEST_F(ViewStateFill, TheLiveLampIsDarkWhileThePreTestHoldsLiveMeasuring)
{
    app->arrangeLivePending(true);
    app->arrangePreTestShown(false);
    EXPECT_TRUE(fill().liveActive);
    app->arrangePreTestShown(true);
    EXPECT_FALSE(fill().liveActive);
    app->arrangeLivePending(false);
    app->arrangePreTestShown(false);
    EXPECT_FALSE(fill().liveActive);
}
