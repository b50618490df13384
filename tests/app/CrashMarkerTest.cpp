#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "app/SessionFile.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include <sys/wait.h>

using namespace app_test;

namespace {

const char* const kCrashedText = "{0} crashed the application during {1} in the last run. It was not opened this "
                                 "time; its stage and settings stay in the session until its chain is changed.";
const char* const kEndedText = "{0} ended the application during {1} in the last run. It was not opened this time; "
                               "its stage and settings stay in the session until its chain is changed.";
const char* const kHungText = "{0} did not return from {1} in the last run. It was not opened this time; its stage "
                             "and settings stay in the session until its chain is changed.";
const char* const kOpeningText = "{0} ended the application while it was being opened in the last run. It was not "
                                 "opened this time; its stage and settings stay in the session until its chain is "
                                 "changed.";

// The run record while the application runs and names no plug-in.
const std::string kRunning = "running\t\t\t\t\t\n";

class CrashMarker : public AppFixture {};

// The child died inside the plug-in: killed by the signal, or (under AddressSanitizer, which
// catches the signal itself) ended with a failure code.
bool crashed(int status)
{
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

} // namespace

// A marker of an earlier version holds the path of the module that was being opened: only that module
// is kept out; every other stage, hardware or plug-in, is restored.
TEST_F(CrashMarker, AMarkerOfAnEarlierVersionKeepsOutOnlyTheModuleItNames)
{
    seedSession("version\t2\nlevel\t-30\n"
                "chainA.0.hardware\tA hw\n"
                "chainA.1.module\t" + bundle("tnpk-gain") + "\n"
                "chainA.2.hardware\tA hw later\n"
                "chainB.0.hardware\tB hw 1\n"
                "chainB.1.hardware\tB hw 2\n"
                "chainB.2.module\t" + bundle("tnpk-mono") + "\n");
    kelvane_test::writeFile(file("loading-plugin.txt"), bundle("tnpk-gain") + "\n");
    auto app = makeApp();
    ASSERT_EQ(app->chainStages(0).size(), 2u);
    EXPECT_EQ(app->chainStages(0)[0]->name, "A hw");
    EXPECT_EQ(app->chainStages(0)[1]->name, "A hw later");
    ASSERT_EQ(app->chainStages(1).size(), 3u);
    EXPECT_EQ(app->chainStages(1)[1]->name, "B hw 2");
    EXPECT_EQ(app->chainStages(1)[2]->entry.name, "TNPK Mono");
    EXPECT_EQ(app->inputLevel(), -30); // the settings are restored as usual
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")), kRunning); // this run's record
    EXPECT_EQ(app->state().status.pattern, kOpeningText);
    EXPECT_EQ(app->state().status.args, std::vector<std::string>{bundle("tnpk-gain")});
    EXPECT_FALSE(app->state().livePending); // chain A holds a hardware stage
    app.reset();
    // The stage not opened is written back at its place.
    EXPECT_NE(sessionText().find("chainA.1.module\t" + bundle("tnpk-gain") + "\n"), std::string::npos) << sessionText();
    EXPECT_NE(sessionText().find("chainA.2.hardware\tA hw later\n"), std::string::npos) << sessionText();
}

TEST_F(CrashMarker, TheMarkerCountsForOneStartOnly)
{
    seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-gain") + "\n");
    kelvane_test::writeFile(file("loading-plugin.txt"), "/somewhere/Else.vst3\n");
    makeApp().reset();
    auto app = makeApp();
    EXPECT_EQ(app->state().status.pattern, "");
    EXPECT_EQ(app->chainStages(0).size(), 1u);
}

// A start without a session still reads the record of the last run and tells what it says (the next
// orderly quit must not delete it unread).
TEST_F(CrashMarker, WithoutASessionFileTheRecordIsStillReadAndTold)
{
    kelvane_test::writeFile(file("loading-plugin.txt"), "crashed\t/x/Bad.vst3\tC1\tBad Plug\tprocess\t\n");
    auto app = makeApp();
    EXPECT_EQ(app->state().status.pattern, kCrashedText);
    EXPECT_EQ(app->state().status.args, (std::vector<std::string>{"Bad Plug", "process"}));
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")), kRunning);
    EXPECT_TRUE(std::filesystem::exists(file("session.txt"))); // written at start
}

TEST_F(CrashMarker, APluginThatCrashesWhileLoadingIsSkippedAtTheNextStart)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares this test's folder
    seedSession("version\t2\n"
                "chainA.0.module\t" + bundle("tnpk-crash") + "\n"
                "chainA.1.module\t" + bundle("tnpk-gain") + "\n"
                "chainB.0.module\t" + bundle("tnpk-mono") + "\n");
    // The first start reopens the session's plug-ins and dies inside the crashing one.
    EXPECT_EXIT({ TNPluginKelvane app(options()); }, crashed, "");
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")),
              "crashed\t" + bundle("tnpk-crash") + "\t\t" + bundle("tnpk-crash") + "\tModuleEntry\t\n");

    // The next start keeps the crashing module out and reopens the others; nothing is lost.
    auto app = makeApp();
    EXPECT_EQ(app->state().status.pattern, kCrashedText);
    EXPECT_EQ(app->state().status.args, (std::vector<std::string>{bundle("tnpk-crash"), "ModuleEntry"}));
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    EXPECT_EQ(app->chainStages(0)[0]->entry.name, "TNPK Gain");
    ASSERT_EQ(app->chainStages(1).size(), 1u);
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")), kRunning);
    // It stays in the session, closed, at its place: written at once, before anything else can happen.
    EXPECT_NE(sessionText().find("chainA.0.closed\tModuleEntry\n"), std::string::npos) << sessionText();
    app.reset();
    EXPECT_EQ(sessionText().find("chainA.0.module\t" + bundle("tnpk-crash") +
                                 "\nchainA.0.closed\tModuleEntry\nchainA.1.muted\t0\nchainA.1.module\t" +
                                 bundle("tnpk-gain") + "\n"),
              sessionText().find("chainA.0.module")) << sessionText();
    EXPECT_NE(sessionText().find("chainB.0.module\t" + bundle("tnpk-mono") + "\n"), std::string::npos);
}

TEST_F(CrashMarker, TheRecordNamesAPluginOnlyWhileItOpens)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares this test's folder
    auto app = makeApp();
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")), kRunning);
    EXPECT_FALSE(app->loadPluginIntoChain(0, entryFor("tnpk-nofactory"), std::nullopt, false, -1));
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")), kRunning);
    EXPECT_EXIT(app->loadPluginIntoChain(1, entryFor("tnpk-crash"), std::nullopt, false, -1),
                crashed, "");
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")),
              "crashed\t" + bundle("tnpk-crash") + "\t\t" + bundle("tnpk-crash") + "\tModuleEntry\t\n");
}

TEST_F(CrashMarker, ALegacyFileWithAMarkerReopensNothing)
{
    seedSession("level\t-30\nmodule\t" + bundle("tnpk-gain") + "\nclass\t" + TNPK_UID_GAIN_TEXT + "\n");
    kelvane_test::writeFile(file("loading-plugin.txt"), bundle("tnpk-gain") + "\n");
    auto app = makeApp();
    EXPECT_TRUE(app->chainStages(0).empty());
    EXPECT_EQ(app->inputLevel(), -30);
    EXPECT_EQ(app->state().status.pattern, kOpeningText);
    app.reset();
    EXPECT_NE(sessionText().find("chainA.0.module\t" + bundle("tnpk-gain") + "\nchainA.0.class\t" TNPK_UID_GAIN_TEXT "\n"),
              std::string::npos) << sessionText();
}


// A plug-in that opens cleanly and then crashes while its saved state is restored, or in its first
// processing after start, would kill every start: the marker covers those calls too.
TEST_F(CrashMarker, APluginThatCrashesAfterOpeningIsSkippedAtTheNextStart)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the children share this test's folder
    // A state blob with the test effect's component state (gain 0.5, secret 0.25) and no controller part.
    const std::string kGainState = encodeHex("TNPK-VST3-STATE1") + "1400000000000000" + "54535354" +
                                   "000000000000e03f" + "000000000000d03f" + "0000000000000000";
    struct Case {
        const char* what;
        const char* classId;
    };
    for (const Case& c : {Case{"state restore", TNPK_UID_CRASH_STATE_TEXT},
                          Case{"first processing", TNPK_UID_CRASH_PROCESS_TEXT}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file("loading-plugin.txt"));
        seedSession("version\t2\nlevel\t-20\n"
                    "chainA.0.module\t" + bundle("tnpk-gain") + "\n"
                    "chainA.1.module\t" + bundle("tnpk-afteropen") + "\nchainA.1.class\t" + c.classId + "\n"
                    "chainA.1.state\t" + kGainState + "\n"
                    "chainB.0.module\t" + bundle("tnpk-mono") + "\n");
        EXPECT_EXIT(
            {
                TNPluginKelvane app(options());
                startAndMeasureOnce(app);
            },
            crashed, "");
        EXPECT_TRUE(std::filesystem::exists(file("loading-plugin.txt")));

        // The second start keeps the crashing plug-in out, names it and the call, reopens the others and
        // measures them without crashing.
        EXPECT_EXIT(
            {
                TNPluginKelvane app(options());
                const bool skipped = app.state().status.pattern == kCrashedText &&
                                     app.state().status.args.size() == 2 &&
                                     app.state().status.args[1] == (c.classId == std::string(TNPK_UID_CRASH_STATE_TEXT)
                                                                        ? "setState"
                                                                        : "process") &&
                                     app.chainStages(0).size() == 1 && app.chainStages(1).size() == 1 &&
                                     app.inputLevel() == -20 &&
                                     kelvane_test::readFile(file("loading-plugin.txt")) == kRunning;
                startAndMeasureOnce(app);
                std::_Exit(skipped ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// The run's record stands from the start to the orderly quit, whatever is measured or loaded between.
TEST_F(CrashMarker, TheRunRecordStandsUntilTheOrderlyQuit)
{
    seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-gain") + "\nchainB.0.module\t" + bundle("tnpk-mono") +
                "\n");
    auto app = makeApp();
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    EXPECT_EQ(app->state().status.pattern, "");
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")), kRunning);
    startAndMeasureOnce(*app);
    ASSERT_FALSE(app->state().results[0].empty());
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")), kRunning);
    ASSERT_TRUE(app->loadPluginIntoChain(1, entryFor("tnpk-gain"), std::string("x"), false, -1));
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")), kRunning);
    app.reset();
    EXPECT_FALSE(std::filesystem::exists(file("loading-plugin.txt")));
}

TEST_F(CrashMarker, AnOrderlyEndWithoutAMeasurementRemovesTheMarker)
{
    // A hardware stage in chain A keeps the live measurement off.
    seedSession("version\t2\nchainA.0.hardware\tHW\nchainB.0.module\t" + bundle("tnpk-mono") + "\n");
    auto app = makeApp();
    ASSERT_EQ(app->chainStages(1).size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(file("loading-plugin.txt")));
    app.reset();
    EXPECT_FALSE(std::filesystem::exists(file("loading-plugin.txt")));
    EXPECT_EQ(makeApp()->chainStages(1).size(), 1u);
}

namespace {

// A state blob with the test effect's component state (gain 0.5, secret 0.25) and no controller part.
const std::string kEffectState = encodeHex("TNPK-VST3-STATE1") + "1400000000000000" + "54535354" +
                                 "000000000000e03f" + "000000000000d03f" + "0000000000000000";

bool anyEnd(int) { return true; }

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const std::string& line : kelvane_test::splitLines(text))
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

} // namespace

// A chain plug-in that crashes, aborts, ends the program or hangs while it is opened, its settings restored,
// prepared or first run: the next start keeps that plug-in alone out, names it and the call, reopens
// every other stage, and writes the stage it kept out back unchanged; the start after that opens it again.
TEST_F(CrashMarker, APluginFailingInAnyCallIsKeptOutAloneAndNothingIsLost)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the children share this test's folder
    struct Case {
        const char* call;
        const char* kind;
        const char* pattern;
    };
    const std::string faultLines = "chainA.1.muted\t0\nchainA.1.module\t" + bundle("tnpk-fault") +
                                   "\nchainA.1.class\t" TNPK_UID_FAULT_TEXT "\nchainA.1.state\t" + kEffectState + "\n";
    for (const Case& c : {Case{"initialize", "crash", kCrashedText}, Case{"setState", "abort", kCrashedText},
                          Case{"setActive(1)", "exit", kEndedText}, Case{"process", "crash", kCrashedText},
                          Case{"setupProcessing", "hang", kHungText}}) { // ended after its limit (30 s)
        SCOPED_TRACE(c.call);
        std::string call = c.call;
        call = call.substr(0, call.find('('));
        std::filesystem::remove(file("loading-plugin.txt"));
        seedSession("version\t2\nlevel\t-20\n"
                    "chainA.0.muted\t0\nchainA.0.module\t" + bundle("tnpk-gain") + "\n" + faultLines +
                    "chainB.0.muted\t1\nchainB.0.module\t" + bundle("tnpk-mono") + "\n");
        {
            const ChosenFault fault(c.call, c.kind);
            EXPECT_EXIT(
                {
                    TNPluginKelvane app(options());
                    startAndMeasureOnce(app);
                },
                anyEnd, "");
        }
        EXPECT_NE(kelvane_test::readFile(file("loading-plugin.txt")).find("\tTNPK Fault\t" + call + "\t\n"),
                  std::string::npos);

        auto app = makeApp();
        EXPECT_EQ(app->state().status.pattern, c.pattern);
        EXPECT_EQ(app->state().status.args, (std::vector<std::string>{"TNPK Fault", call}));
        ASSERT_EQ(app->chainStages(0).size(), 1u);
        EXPECT_EQ(app->chainStages(0)[0]->entry.name, "TNPK Gain");
        ASSERT_EQ(app->chainStages(1).size(), 1u);
        EXPECT_TRUE(app->chainStages(1)[0]->muted);
        app.reset();
        const std::string session = sessionText();
        EXPECT_NE(session.find(faultLines), std::string::npos) << session;
        EXPECT_EQ(linesStartingWith(session, "chainA.0.module"),
                  std::vector<std::string>{"chainA.0.module\t" + bundle("tnpk-gain")});
        EXPECT_EQ(linesStartingWith(session, "chainB.0."),
                  (std::vector<std::string>{"chainB.0.muted\t1", "chainB.0.module\t" + bundle("tnpk-mono"),
                                            "chainB.0.class\t" TNPK_UID_MONO_TEXT, "chainB.0.state\t" +
                                                linesStartingWith(session, "chainB.0.state")
                                                    .front()
                                                    .substr(std::string("chainB.0.state\t").size())}));

        // It stays closed at the next starts, and says so, until the user changes its chain.
        auto third = makeApp();
        EXPECT_EQ(third->chainStages(0).size(), 1u);
        EXPECT_EQ(third->state().status.pattern, "{0} stays closed: it failed in {1} in an earlier run. Its stage and "
                                                 "settings stay in the session until its chain is changed.");
        EXPECT_EQ(third->state().status.args, (std::vector<std::string>{bundle("tnpk-fault"), call}));
        third.reset();
        EXPECT_NE(sessionText().find(faultLines + "chainA.1.closed\t" + call + "\n"), std::string::npos);
        third = makeApp();
        third->removeStage(0, 0);
        third.reset();
        EXPECT_EQ(sessionText().find("tnpk-fault"), std::string::npos) << sessionText();
    }
}

// A module of the session that can no longer be opened is named at start; its stage stays in the session.
TEST_F(CrashMarker, ASessionModuleThatCannotBeOpenedIsNamedAndKept)
{
    const std::string missing = file("Gone.vst3");
    seedSession("version\t2\nchainA.0.muted\t0\nchainA.0.module\t" + missing + "\nchainA.0.class\t" TNPK_UID_GAIN_TEXT
                "\nchainA.1.muted\t0\nchainA.1.module\t" + bundle("tnpk-gain") + "\n");
    auto app = makeApp();
    EXPECT_EQ(app->state().status.pattern, "Could not open {0} from the session: {1}. Its stage and settings stay in "
                                           "the session until its chain is changed.");
    ASSERT_FALSE(app->state().status.args.empty());
    EXPECT_EQ(app->state().status.args[0], missing);
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    app.reset();
    EXPECT_NE(sessionText().find("chainA.0.muted\t0\nchainA.0.module\t" + missing + "\nchainA.0.class\t" TNPK_UID_GAIN_TEXT
                                 "\nchainA.1.muted\t0\nchainA.1.module\t" + bundle("tnpk-gain") + "\n"),
              std::string::npos) << sessionText();
    // Once the user changes the chain, the stage that could not be opened goes.
    app = makeApp();
    app->removeStage(0, 0);
    app.reset();
    EXPECT_EQ(sessionText().find(missing), std::string::npos) << sessionText();
}

// A plug-in that crashes, ends the program or hangs while the application ends (asked for its settings,
// or closed): the end comes within seconds, the session is written with everything else that changed and
// the settings last known of that plug-in, and the next start names the plug-in and the call.
TEST_F(CrashMarker, AFaultWhileTheApplicationEndsKeepsTheSessionAndIsNamedAtTheNextStart)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the children share this test's folder
    struct Case {
        const char* call;
        const char* kind;
        const char* pattern;
    };
    for (const Case& c :
         {Case{"getState", "crash",
               "At the last quit, {0} crashed during {1}; the session was saved with the settings last read from it."},
          Case{"getState", "hang",
               "At the last quit, {0} did not return from {1}; the session was saved with the settings last read "
               "from it."},
          Case{"terminate", "hang",
               "At the last quit, {0} did not return from {1}; the session was saved with the settings last read "
               "from it."}}) {
        SCOPED_TRACE(std::string(c.call) + " " + c.kind);
        std::filesystem::remove(file("loading-plugin.txt"));
        seedSession("version\t2\nlevel\t-20\nchainA.0.module\t" + bundle("tnpk-gain") + "\nchainA.1.module\t" +
                    bundle("tnpk-fault") + "\nchainA.1.class\t" TNPK_UID_FAULT_TEXT "\nchainA.1.state\t" + kEffectState +
                    "\n");
        {
            const ChosenFault fault(c.call, c.kind);
            EXPECT_EXIT(
                {
                    ::alarm(30); // an end that never comes fails the test
                    TNPluginKelvane app(options());
                    app.param(TNPluginKelvane::kInputLevel)->set(-33.0);
                },
                [](int status) { return !(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM); }, "");
        }
        const std::string session = sessionText();
        EXPECT_NE(session.find("\nlevel\t-33\n"), std::string::npos) << session;
        EXPECT_NE(session.find("chainA.1.module\t" + bundle("tnpk-fault") + "\nchainA.1.class\t" TNPK_UID_FAULT_TEXT
                               "\nchainA.1.state\t" + kEffectState + "\n"),
                  std::string::npos) << session;
        EXPECT_EQ(linesStartingWith(session, "chainA.0.module"),
                  std::vector<std::string>{"chainA.0.module\t" + bundle("tnpk-gain")});

        // A fault at the quit is a fault like any other: the plug-in stays closed (else every quit
        // would crash again), in the session at once, until its chain is changed.
        auto app = makeApp();
        EXPECT_EQ(app->state().status.pattern, c.pattern);
        EXPECT_EQ(app->state().status.args, (std::vector<std::string>{"TNPK Fault", c.call}));
        ASSERT_EQ(app->state().status.children.size(), 1u);
        EXPECT_EQ(app->state().status.children[0].pattern, "It was not opened this time; its stage and settings stay "
                                                           "in the session until its chain is changed.");
        ASSERT_EQ(app->chainStages(0).size(), 1u);
        EXPECT_EQ(app->chainStages(0)[0]->entry.name, "TNPK Gain");
        EXPECT_NE(sessionText().find("chainA.1.closed\t" + std::string(c.call) + "\n"), std::string::npos)
            << sessionText();
        app.reset();
        {
            const ChosenFault fault(c.call, c.kind); // the next quit does not ask it again
            auto next = makeApp();
            EXPECT_EQ(next->chainStages(0).size(), 1u);
            next.reset();
        }
        EXPECT_FALSE(std::filesystem::exists(file("loading-plugin.txt")));
    }
}
