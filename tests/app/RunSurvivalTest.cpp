// The GUI application against ends it does not see coming: the session is on disk as soon as it
// changes, a run that ends unexpectedly is known at the next start (whatever ended it), a fault
// record cut short or a configuration folder that cannot be written is never taken for a clean end.
// Each attack is made by the fault test plug-in inside a child process that shares the test's folder.
#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"
#include "app/RunRecord.h"
#include "app/SessionFile.h"
#include "app/SettingsTags.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace app_test;

namespace {

const char* const kUnexplainedText =
    "The application ended unexpectedly in the last run, and no plugin was found at fault. The session's plugins "
    "were not opened: their stages and settings stay in the session, closed; reopen them from the settings menu.";
const char* const kFirstUnexplainedText =
    "The application ended unexpectedly in the last run, and no plugin was found at fault: the session's plugins "
    "were opened again. Should it end so again with them open, they stay closed at the next start.";
const char* const kAgainText =
    "The application ended unexpectedly again with the same plugins open, and no plugin was found at fault. These "
    "plugins were not opened: their stages and settings stay in the session, closed; reopen them from the settings "
    "menu.";
const char* const kStaysClosedUnexplained = "{0} stays closed: it was open when the application ended unexpectedly "
                                            "in an earlier run. Its stage and settings stay in the session until its "
                                            "chain is changed.";
const char* const kCrashedText = "{0} crashed the application during {1} in the last run. It was not opened this "
                                 "time; its stage and settings stay in the session until its chain is changed.";
const std::string kRunning = "running\t\t\t\t\t\n";

class RunSurvival : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        GTEST_FLAG_SET(death_test_style, "fast"); // the children share this test's folder
    }
    std::string record() const { return kelvane_test::readFile(file("loading-plugin.txt")); }
    std::string gainLines(int index) const
    {
        return "chainA." + std::to_string(index) + ".module\t" + bundle("tnpk-gain") + "\n";
    }
    std::string faultLines(int index, const char* classId = TNPK_UID_FAULT_TEXT) const
    {
        const std::string prefix = "chainA." + std::to_string(index) + ".";
        return prefix + "module\t" + bundle("tnpk-fault") + "\n" + prefix + "class\t" + classId + "\n";
    }
};

// The application as the GUI program runs it: the idle handler every few milliseconds, for a while.
void idleFor(TNPluginKelvane& app, std::chrono::milliseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        app.OnIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool anyEnd(int) { return true; }

// The child ended before it got to its own end (code 3), and not because the test found a fault (4).
bool endedBeforeItsEnd(int status) { return !(WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)); }

} // namespace

// What the user did is on disk before anything can end the program: a plug-in loaded, a hardware
// insert added, a setting chosen. A run killed afterwards loses none of it.
TEST_F(RunSurvival, TheSessionIsWrittenWhenItChangesNotOnlyAtQuit)
{
    EXPECT_EXIT(
        {
            TNPluginKelvane app(options());
            app.loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1);
            app.addHardwareInsert(1);
            app.onSettingsMenu(SettingsTag::FirstTheme + 2);
            app.setInputLevel(-27.0);
            app.OnIdle();
            ::raise(SIGKILL); // no quit
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const std::string session = sessionText();
    EXPECT_NE(session.find("\nlevel\t-27\n"), std::string::npos) << session;
    EXPECT_NE(session.find("\ntheme\tPetrol\n"), std::string::npos) << session;
    EXPECT_NE(session.find("chainA.0.module\t" + bundle("tnpk-gain") + "\n"), std::string::npos) << session;
    EXPECT_NE(session.find("chainB.0.hardware\t"), std::string::npos) << session;

    // The next start has the whole session back: a kill is no evidence against the plug-in.
    auto app = makeApp();
    EXPECT_EQ(app->state().status.pattern, kFirstUnexplainedText);
    EXPECT_EQ(app->chainStages(0).size(), 1u);
    EXPECT_EQ(app->chainStages(1).size(), 1u);
    EXPECT_EQ(app->inputLevel(), -27.0);
    EXPECT_EQ(app->state().themeIndex, 2);
}

// A change of chains or settings is written at once with the settings last known, and the plug-ins are
// asked for theirs at the next idle tick: a run killed after it has the settings the user made in a
// plug-in's own window in its session, not those of the start.
TEST_F(RunSurvival, AfterAChangeThePluginsAreAskedForTheirSettingsAtIdle)
{
    seedSession("version\t2\n" + gainLines(0) + "chainA.0.state\t\n");
    EXPECT_EXIT(
        {
            TNPluginKelvane app(options());
            app.arrangeLivePending(false);
            // The user turns the plug-in's gain knob in its window, then sets the test tone.
            app.stagePlugin(0, 0)->setParameter(TNPK_PARAM_GAIN, 0.75);
            std::vector<double> block(64, 0.0);
            app.stagePlugin(0, 0)->prepare(48000, 64);
            app.stagePlugin(0, 0)->processMono(block.data(), block.size());
            app.setTestFrequency(500.0);
            app.OnIdle();
            ::raise(SIGKILL); // no quit
        },
        ::testing::KilledBySignal(SIGKILL), "");
    auto app = makeApp(); // nothing names a fault: the plug-in is opened again, with what the session holds
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    EXPECT_EQ(app->testFrequency(), 500.0);
    EXPECT_NEAR(gainOf(*app->stagePlugin(0, 0)), 0.75, 1e-9);
}

// kill -9, a power cut or the out-of-memory killer: the first such end costs no plug-in, and the start
// after it names in its record the plug-ins it opened. The same end again: those plug-ins stay closed (a
// plug-in added in between gets its own first chance), and they stay closed at the starts after that.
TEST_F(RunSurvival, AnEndNobodySawCostsNoPluginUntilItComesAgainWithThem)
{
    const std::string mono = "chainB.0.module\t" + bundle("tnpk-mono") + "\nchainB.0.class\t" TNPK_UID_MONO_TEXT "\n";
    seedSession("version\t2\n" + gainLines(0) + "chainA.0.class\t" TNPK_UID_GAIN_TEXT "\n" + mono);
    EXPECT_EXIT(
        {
            TNPluginKelvane app(options());
            app.OnIdle();
            ::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(record(), kRunning);

    // Both open again; the record names them. The user adds a third plug-in; then the same end.
    EXPECT_EXIT(
        {
            TNPluginKelvane app(options());
            const bool reopened = app.chainStages(0).size() == 1 && app.chainStages(1).size() == 1 &&
                                  app.state().status.pattern == kFirstUnexplainedText &&
                                  record() == runningRecord(true, {{bundle("tnpk-gain"), TNPK_UID_GAIN_TEXT},
                                                                   {bundle("tnpk-mono"), TNPK_UID_MONO_TEXT}});
            if (!reopened || !app.loadPluginIntoChain(1, entryFor("tnpk-monostereo"), std::nullopt, false, -1))
                std::_Exit(4);
            app.OnIdle();
            ::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    {
        auto app = makeApp();
        EXPECT_EQ(app->state().status.pattern, kAgainText);
        EXPECT_TRUE(app->chainStages(0).empty());
        ASSERT_EQ(app->chainStages(1).size(), 1u);
        EXPECT_EQ(app->chainStages(1)[0]->entry.classId, TNPK_UID_MONOSTEREO_TEXT);
        EXPECT_EQ(record(), runningRecord(true, {{bundle("tnpk-monostereo"), TNPK_UID_MONOSTEREO_TEXT}}));
        const std::string session = sessionText(); // written at start
        EXPECT_NE(session.find("chainA.0.closed\tunexplained end\n"), std::string::npos) << session;
        EXPECT_NE(session.find("chainB.0.closed\tunexplained end\n"), std::string::npos) << session;
    } // an orderly quit
    auto app = makeApp();
    EXPECT_EQ(app->state().status.pattern, kStaysClosedUnexplained);
    EXPECT_TRUE(app->chainStages(0).empty());
    EXPECT_EQ(app->chainStages(1).size(), 1u);
    EXPECT_EQ(record(), kRunning);
}

// A setting changed while a measurement runs (in live mode, nearly always) writes the chains as they
// are, with the stages kept closed, never the lines of an older file.
TEST_F(RunSurvival, ASaveDuringAMeasurementWritesTheChainsAsTheyAreWithTheirClosedLines)
{
    seedSession("version\t2\n" + gainLines(0) + faultLines(1) + "chainA.1.closed\tprocess\n");
    auto app = makeApp();
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    // The file on disk is older than what the application holds.
    seedSession("version\t2\nchainA.0.hardware\tStale\n");
    startIdleJob(*app, true);
    app->onSettingsMenu(SettingsTag::FirstTheme + 4);
    const std::string session = sessionText();
    EXPECT_NE(session.find("\ntheme\tEmber\n"), std::string::npos) << session;
    EXPECT_EQ(session.find("Stale"), std::string::npos) << session;
    EXPECT_NE(session.find("chainA.0.module\t" + bundle("tnpk-gain") + "\n"), std::string::npos) << session;
    EXPECT_NE(session.find(faultLines(1) + "chainA.1.closed\tprocess\n"), std::string::npos) << session;
}

// Two plug-ins that fail in turn (one crashes while it opens, the other in its first processing): each
// crashes the program once; from then on every start comes up with both closed.
TEST_F(RunSurvival, TwoPluginsFailingInTurnCrashTwiceAndNeverAgain)
{
    seedSession("version\t2\n" + faultLines(0) + "chainA.1.module\t" + bundle("tnpk-afteropen") +
                "\nchainA.1.class\t" TNPK_UID_CRASH_PROCESS_TEXT "\n" + gainLines(2));
    const ChosenFault fault("initialize", "crash");
    int crashes = 0;
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        const pid_t child = ::fork();
        if (child == 0) {
            {
                TNPluginKelvane app(options());
                startAndMeasureOnce(app);
                idleFor(app, std::chrono::milliseconds(50));
            }
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            ++crashes;
    }
    EXPECT_EQ(crashes, 2);
    auto app = makeApp();
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    EXPECT_EQ(app->chainStages(0)[0]->entry.name, "TNPK Gain");
    const std::string session = sessionText();
    EXPECT_NE(session.find("chainA.0.closed\tinitialize\n"), std::string::npos) << session;
    EXPECT_NE(session.find("chainA.1.closed\tprocess\n"), std::string::npos) << session;
}

// Ends no watched call sees: a plug-in's own thread that crashes or calls exit(0) after its call
// returned, leaves a record of an end outside every call; _exit(0) on that thread or inside process leaves
// nothing but the run's own line, as kill -9 would. The next start after the first kind opens none of the
// session's plug-ins, says so and writes them closed at once; after the second kind it opens them again,
// and only once the same end came again with them open does it keep them closed. Either way the start
// after that does not end, though the plug-in would do it again.
TEST_F(RunSurvival, AnEndNoWatchSawClosesTheSessionsPluginsAndLoopsNoMore)
{
    struct Case {
        const char* call;
        const char* kind;
        const char* record; // what the end leaves
    };
    for (const Case& c : {Case{"setActive(1)", "thread-crash", "crashed\t\t\t\t\t\n"},
                          Case{"setProcessing(1)", "thread-exit", "ended\t\t\t\t\t\n"},
                          Case{"initialize", "thread-_exit", "running\t\t\t\t\t\n"},
                          Case{"process", "_exit", "running\t\t\t\t\t\n"}}) {
        SCOPED_TRACE(std::string(c.call) + " " + c.kind);
        std::filesystem::remove(file("loading-plugin.txt"));
        seedSession("version\t2\nlevel\t-20\n" + gainLines(0) + faultLines(1) + "chainB.0.module\t" +
                    bundle("tnpk-mono") + "\n");
        const auto endsBeforeItsEnd = [&] {
            const ChosenFault fault(c.call, c.kind);
            EXPECT_EXIT(
                {
                    TNPluginKelvane app(options());
                    startAndMeasureOnce(app);
                    idleFor(app, std::chrono::milliseconds(3000)); // the plug-in's thread ends it first
                    std::_Exit(3);
                },
                endedBeforeItsEnd, "");
        };
        endsBeforeItsEnd();
        EXPECT_EQ(record(), c.record);
        const bool outsideCalls = std::string(c.record) != kRunning;
        if (!outsideCalls) {
            // Nothing names a fault: the plug-ins are opened again, and end the run again.
            {
                auto app = makeApp();
                EXPECT_EQ(app->state().status.pattern, kFirstUnexplainedText);
                EXPECT_EQ(app->chainStages(0).size(), 2u);
                EXPECT_EQ(app->chainStages(1).size(), 1u);
            } // its quit; the seeded session again for the run that ends
            seedSession("version\t2\nlevel\t-20\n" + gainLines(0) + faultLines(1) + "chainB.0.module\t" +
                        bundle("tnpk-mono") + "\n");
            kelvane_test::writeFile(file("loading-plugin.txt"), kRunning);
            endsBeforeItsEnd();
            EXPECT_EQ(record().rfind("running\t\t\t\t\tagain\nopen\t", 0), 0u) << record();
        }

        auto app = makeApp();
        EXPECT_EQ(app->state().status.pattern, outsideCalls ? kUnexplainedText : kAgainText);
        EXPECT_TRUE(app->chainStages(0).empty());
        EXPECT_TRUE(app->chainStages(1).empty());
        EXPECT_EQ(app->inputLevel(), -20.0);
        const std::string session = sessionText(); // written at start
        EXPECT_NE(session.find(gainLines(0)), std::string::npos) << session;
        EXPECT_NE(session.find(faultLines(1)), std::string::npos) << session;
        EXPECT_NE(session.find("chainA.0.closed\tunexplained end\n"), std::string::npos) << session;
        EXPECT_NE(session.find("chainA.1.closed\tunexplained end\n"), std::string::npos) << session;
        app.reset();

        const ChosenFault fault(c.call, c.kind);
        EXPECT_EXIT(
            {
                TNPluginKelvane next(options());
                const bool closed = next.chainStages(0).empty() &&
                                    next.state().status.pattern == kStaysClosedUnexplained &&
                                    next.state().status.children.size() == 2;
                startAndMeasureOnce(next);
                idleFor(next, std::chrono::milliseconds(600));
                std::_Exit(closed ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A plug-in that puts its own SIGSEGV handling in place (a handler that ends the program quietly, or
// the default action) and then crashes in a call is still named, with the call, at the next start.
TEST_F(RunSurvival, APluginsOwnSignalHandlerDoesNotHideItsCrash)
{
    for (const char* kind : {"own-handler", "reset-handler"}) {
        SCOPED_TRACE(kind);
        std::filesystem::remove(file("loading-plugin.txt"));
        seedSession("version\t2\n" + gainLines(0) + faultLines(1));
        {
            const ChosenFault fault("initialize", kind);
            EXPECT_EXIT(
                {
                    TNPluginKelvane app(options());
                    startAndMeasureOnce(app);
                    std::_Exit(3);
                },
                endedBeforeItsEnd, "");
        }
        EXPECT_EQ(record(), "crashed\t" + bundle("tnpk-fault") + "\t" TNPK_UID_FAULT_TEXT "\tTNPK Fault\tprocess\t\n");
        auto app = makeApp();
        EXPECT_EQ(app->state().status.pattern, kCrashedText);
        EXPECT_EQ(app->state().status.args, (std::vector<std::string>{"TNPK Fault", "process"}));
        ASSERT_EQ(app->chainStages(0).size(), 1u);
        EXPECT_EQ(app->chainStages(0)[0]->entry.name, "TNPK Gain");
    }
}

// Every watched call the fault plug-in can crash in is named in the record with that call: bus set-up,
// parameter queries, the factory's class list, as well as the calls around them.
TEST_F(RunSurvival, ACrashInBusSetUpParameterQueriesOrClassInfoIsNamedWithItsCall)
{
    struct Case {
        const char* call;
        const char* classId;
        const char* recorded; // the call as recorded
        bool named;           // the plug-in's name is known (else its module's path)
    };
    for (const Case& c : {Case{"setBusArrangements", TNPK_UID_FAULT_TEXT, "setBusArrangements", true},
                          Case{"getParameterCount", TNPK_UID_FAULT_CONTROLLED_TEXT, "getParameterInfo", true},
                          Case{"getParameterInfo", TNPK_UID_FAULT_CONTROLLED_TEXT, "getParameterInfo", true},
                          Case{"getClassInfo", TNPK_UID_FAULT_TEXT, "getClassInfo", false}}) {
        SCOPED_TRACE(c.call);
        std::filesystem::remove(file("loading-plugin.txt"));
        seedSession("version\t2\n" + gainLines(0) + faultLines(1, c.classId));
        {
            const ChosenFault fault(c.call, "crash");
            EXPECT_EXIT(
                {
                    TNPluginKelvane app(options());
                    startAndMeasureOnce(app);
                    std::_Exit(3);
                },
                endedBeforeItsEnd, "");
        }
        const std::string name = c.named ? (c.classId == std::string(TNPK_UID_FAULT_TEXT) ? "TNPK Fault"
                                                                                           : "TNPK Fault Controlled")
                                         : bundle("tnpk-fault");
        EXPECT_NE(record().find("\t" + name + "\t" + c.recorded + "\t\n"), std::string::npos) << record();
        EXPECT_EQ(record().rfind("crashed\t" + bundle("tnpk-fault") + "\t", 0), 0u) << record();
        auto app = makeApp();
        EXPECT_EQ(app->state().status.pattern, kCrashedText);
        ASSERT_EQ(app->chainStages(0).size(), 1u); // the others open
        EXPECT_EQ(app->chainStages(0)[0]->entry.name, "TNPK Gain");
    }
}

// A record that is empty or cut short (here inside the class ID) names nothing for certain: the start
// takes it for an end with a fault it cannot name and opens no plug-in of the session. One that only
// says the run was going (this version's or an older one's) tells of an end nobody saw coming: the
// plug-ins are opened, and named in this run's record.
TEST_F(RunSurvival, AnEmptyOrTornRecordCountsAsAnEndWithoutAQuit)
{
    const std::string torn = "crashed\t" + bundle("tnpk-fault") + "\t544E504B46";
    const std::string reopened =
        runningRecord(true, {{bundle("tnpk-gain"), ""}, {bundle("tnpk-fault"), TNPK_UID_FAULT_TEXT}});
    struct Case {
        std::string text;
        bool opens;
    };
    for (const Case& c : {Case{std::string(), false}, Case{torn, false}, Case{kRunning, true},
                          Case{std::string("starting\t\t\t\t\t\n"), true}}) {
        SCOPED_TRACE(c.text);
        seedSession("version\t2\n" + gainLines(0) + faultLines(1));
        kelvane_test::writeFile(file("loading-plugin.txt"), c.text);
        auto app = makeApp();
        EXPECT_EQ(app->state().status.pattern, c.opens ? kFirstUnexplainedText : kUnexplainedText);
        EXPECT_EQ(app->chainStages(0).size(), c.opens ? 2u : 0u);
        EXPECT_EQ(record(), c.opens ? reopened : kRunning);
        app.reset();
        std::filesystem::remove(file("session.txt"));
    }
}

// A configuration folder where files cannot be written any more (here: every file stops growing at a
// limit, as on a full disk): the start says the session cannot be saved, in the status line and on
// standard error; the crash that follows leaves the record it could (none at all: an empty one), and
// the next start is no crash, whichever it finds. At limit 0 standard error cannot be kept either (the
// test reads it from a file), so the child tells by its exit code.
TEST_F(RunSurvival, AFolderThatCannotBeWrittenIsToldAndItsRecordStopsTheLoop)
{
    struct Case {
        rlim_t limit;
        const char* error; // what standard error must say
    };
    // The second limit is the size of the session as seeded: the record (one module path and a few
    // words) fits below it, the session the program writes (the seeded lines and its settings) never
    // does, however long the folder's path.
    const std::string before = "version\t2\n" + gainLines(0) + faultLines(1);
    for (const Case& c : {Case{0, ""}, Case{static_cast<rlim_t>(before.size()),
                                            "The session cannot be saved in .*config: File too large"}}) {
        SCOPED_TRACE(c.limit);
        std::filesystem::remove(file("loading-plugin.txt"));
        seedSession(before);
        {
            const ChosenFault fault("process", "crash");
            EXPECT_EXIT(
                {
                    ::signal(SIGXFSZ, SIG_IGN);
                    rlimit limit{};
                    limit.rlim_cur = limit.rlim_max = c.limit;
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                    TNPluginKelvane app(options());
                    const tarnel::Note& status = app.state().status;
                    const char* const unsaved =
                        "The session cannot be saved in {0}: {1}. Changes will be lost at the next start.";
                    bool told = status.pattern == unsaved;
                    for (const tarnel::Note& child : status.children)
                        told = told || child.pattern == unsaved;
                    if (!told)
                        std::_Exit(4);
                    startAndMeasureOnce(app);
                    std::_Exit(3);
                },
                endedBeforeItsEnd, c.error);
        }
        EXPECT_EQ(sessionText(), before); // the old one, whole
        if (c.limit == 0)
            EXPECT_EQ(record(), "");
        else
            EXPECT_EQ(record().rfind("crashed\t", 0), 0u) << record();
        auto app = makeApp();
        if (c.limit == 0) {
            EXPECT_EQ(app->state().status.pattern, kUnexplainedText);
            EXPECT_TRUE(app->chainStages(0).empty());
        } else {
            EXPECT_EQ(app->state().status.pattern, kCrashedText);
            EXPECT_EQ(app->chainStages(0).size(), 1u);
        }
    }
}

// The session written for a plug-in that fails at the quit has the mode every session gets, not a
// private one.
TEST_F(RunSurvival, TheSessionWrittenAfterAFaultAtQuitKeepsTheUsualMode)
{
    const mode_t oldMask = ::umask(022);
    seedSession("version\t2\n" + gainLines(0) + faultLines(1));
    makeApp().reset();
    struct stat usual {};
    ASSERT_EQ(::stat(file("session.txt").c_str(), &usual), 0);
    EXPECT_EQ(usual.st_mode & 0777, 0644u);
    {
        const ChosenFault fault("getState", "crash");
        EXPECT_EXIT({ TNPluginKelvane app(options()); }, anyEnd, "");
    }
    EXPECT_NE(record().find("\tgetState\tquit\n"), std::string::npos) << record();
    struct stat after {};
    ASSERT_EQ(::stat(file("session.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0644u);
    ::umask(oldMask);
}

// A session that is the user's link to a file of their own (kept with their other settings) with a mode of
// its own: the session written for a plug-in that fails at the quit goes through the link into that file
// and keeps its mode, as every other write of the session does.
TEST_F(RunSurvival, TheSessionWrittenAfterAFaultAtQuitGoesThroughTheUsersLinkAndKeepsItsMode)
{
    seedSession("version\t2\n" + gainLines(0) + faultLines(1));
    const std::string kept = file("kept-session.txt");
    std::filesystem::rename(file("session.txt"), kept);
    std::filesystem::create_symlink(kept, file("session.txt"));
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    {
        const ChosenFault fault("getState", "crash");
        EXPECT_EXIT({ TNPluginKelvane app(options()); }, anyEnd, "");
    }
    EXPECT_NE(record().find("\tgetState\tquit\n"), std::string::npos) << record();
    EXPECT_TRUE(std::filesystem::is_symlink(file("session.txt")));
    struct stat after {};
    ASSERT_EQ(::stat(kept.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_NE(kelvane_test::readFile(kept).find(bundle("tnpk-fault")), std::string::npos);
}

// A stage kept closed is offered for reopening; reopened, it takes its place with its settings, leaves
// the other closed stages as they are, and its closed line goes from the session.
TEST_F(RunSurvival, AClosedStageIsReopenedAtItsPlaceWithItsSettings)
{
    // The test effect's component state with gain 0.75 (normalised) and secret 0.25.
    const std::string state = encodeHex("TNPK-VST3-STATE1") + "1400000000000000" + "54535354" +
                              "000000000000e83f" + "000000000000d03f" + "0000000000000000";
    seedSession("version\t2\n" + gainLines(0) + faultLines(1) + "chainA.1.state\t" + state +
                "\nchainA.1.closed\tprocess\nchainA.2.module\t" + bundle("tnpk-mono") + "\nchainA.3.module\t" +
                bundle("tnpk-gain") + "\nchainA.3.closed\tunexplained end\n");
    auto app = makeApp();
    ASSERT_EQ(app->chainStages(0).size(), 2u);
    EXPECT_EQ(app->closedStageLabels(),
              (std::vector<std::string>{"A2: " + bundle("tnpk-fault"), "A4: " + bundle("tnpk-gain")}));

    app->onSettingsMenu(SettingsTag::FirstReopen); // through the settings menu, as the user does
    ASSERT_EQ(app->chainStages(0).size(), 3u);
    EXPECT_EQ(app->chainStages(0)[0]->entry.name, "TNPK Gain");
    EXPECT_EQ(app->chainStages(0)[1]->entry.name, "TNPK Fault");
    EXPECT_EQ(app->chainStages(0)[2]->entry.name, "TNPK Mono");
    EXPECT_EQ(app->chainStages(0)[1]->lastState, decodeHex(state));
    EXPECT_EQ(app->closedStageLabels(), std::vector<std::string>{"A4: " + bundle("tnpk-gain")});
    app->OnIdle(); // the change reaches the session
    const std::string session = sessionText();
    EXPECT_EQ(session.find("closed\tprocess"), std::string::npos) << session;
    EXPECT_NE(session.find("chainA.1.module\t" + bundle("tnpk-fault") + "\n"), std::string::npos) << session;
    EXPECT_NE(session.find("chainA.1.state\t" + state + "\n"), std::string::npos) << session;
    EXPECT_NE(session.find("chainA.2.module\t" + bundle("tnpk-mono") + "\n"), std::string::npos) << session;
    EXPECT_NE(session.find("chainA.3.module\t" + bundle("tnpk-gain") + "\n"), std::string::npos) << session;
    EXPECT_NE(session.find("chainA.3.closed\tunexplained end\n"), std::string::npos) << session;
}
