#include "tests/app/AppTestSupport.h"

#include "app/SessionFile.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <sys/wait.h>

using namespace app_test;

namespace {

const char* const kCrashText = "The last plugin crashed the application while loading; the chains were not restored.";

class CrashMarker : public AppFixture {};

// The child died inside the plug-in: killed by the signal, or (under AddressSanitizer, which
// catches the signal itself) ended with a failure code.
bool crashed(int status)
{
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

} // namespace

TEST_F(CrashMarker, APresentMarkerKeepsHardwareStagesBeforeTheFirstPluginOfEachChain)
{
    seedSession("version\t2\nlevel\t-30\n"
                "chainA.0.hardware\tA hw\n"
                "chainA.1.module\t" + bundle("tnpk-gain") + "\n"
                "chainA.2.hardware\tA hw later\n"
                "chainB.0.hardware\tB hw 1\n"
                "chainB.1.hardware\tB hw 2\n"
                "chainB.2.module\t" + bundle("tnpk-mono") + "\n");
    kelvane_test::writeFile(file("loading-plugin.txt"), bundle("tnpk-crash") + "\n");
    auto app = makeApp();
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    EXPECT_EQ(app->chainStages(0)[0]->name, "A hw");
    ASSERT_EQ(app->chainStages(1).size(), 2u);
    EXPECT_EQ(app->chainStages(1)[1]->name, "B hw 2");
    EXPECT_EQ(app->inputLevel(), -30); // the settings are restored as usual
    EXPECT_FALSE(std::filesystem::exists(file("loading-plugin.txt")));
    EXPECT_EQ(app->state().status.pattern, kCrashText);
    EXPECT_FALSE(app->state().livePending); // chain A holds a hardware stage
}

TEST_F(CrashMarker, TheMarkerCountsForOneStartOnly)
{
    seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-gain") + "\n");
    kelvane_test::writeFile(file("loading-plugin.txt"), "/somewhere/Else.vst3\n");
    makeApp().reset();
    // The session written at the end keeps no plug-in it did not reopen; the user loads it again.
    auto app = makeApp();
    EXPECT_EQ(app->state().status.pattern, "");
}

TEST_F(CrashMarker, WithoutASessionFileTheMarkerIsNotExamined)
{
    kelvane_test::writeFile(file("loading-plugin.txt"), "/x.vst3\n");
    auto app = makeApp();
    EXPECT_TRUE(std::filesystem::exists(file("loading-plugin.txt")));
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
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")), bundle("tnpk-crash") + "\n");

    auto app = makeApp();
    EXPECT_EQ(app->state().status.pattern, kCrashText);
    EXPECT_TRUE(app->chainStages(0).empty());
    EXPECT_TRUE(app->chainStages(1).empty());
    EXPECT_FALSE(std::filesystem::exists(file("loading-plugin.txt")));
    EXPECT_FALSE(app->state().livePending);
}

TEST_F(CrashMarker, TheMarkerExistsOnlyWhileAPluginOpens)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares this test's folder
    auto app = makeApp();
    ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
    EXPECT_FALSE(std::filesystem::exists(file("loading-plugin.txt")));
    EXPECT_FALSE(app->loadPluginIntoChain(0, entryFor("tnpk-nofactory"), std::nullopt, false, -1));
    EXPECT_FALSE(std::filesystem::exists(file("loading-plugin.txt")));
    EXPECT_EXIT(app->loadPluginIntoChain(1, entryFor("tnpk-crash"), std::nullopt, false, -1),
                crashed, "");
    EXPECT_EQ(kelvane_test::readFile(file("loading-plugin.txt")), bundle("tnpk-crash") + "\n");
}

TEST_F(CrashMarker, ALegacyFileWithAMarkerReopensNothing)
{
    seedSession("level\t-30\nmodule\t" + bundle("tnpk-gain") + "\nclass\t" + TNPK_UID_GAIN_TEXT + "\n");
    kelvane_test::writeFile(file("loading-plugin.txt"), bundle("tnpk-gain") + "\n");
    auto app = makeApp();
    EXPECT_TRUE(app->chainStages(0).empty());
    EXPECT_EQ(app->inputLevel(), -30);
    EXPECT_EQ(app->state().status.pattern, kCrashText);
}

namespace {

// The application's start as the GUI program runs it: construction, then the idle handler until
// the first measurement after start has been collected (or there is none to make).
void startAndMeasureOnce(TNPluginKelvane& app)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app.state().results[0].empty() && (app.state().livePending || app.isJobRunning()) &&
           std::chrono::steady_clock::now() < until) {
        app.OnIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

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

        // The second start reopens no plug-in, says so, and measures nothing that could crash it.
        EXPECT_EXIT(
            {
                TNPluginKelvane app(options());
                const bool skipped = app.state().status.pattern == kCrashText && app.chainStages(0).empty() &&
                                     app.chainStages(1).empty() && app.inputLevel() == -20 &&
                                     !std::filesystem::exists(file("loading-plugin.txt"));
                startAndMeasureOnce(app);
                std::_Exit(skipped ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(CrashMarker, TheMarkerStaysFromTheSessionRestoreUntilTheFirstMeasurementIsCollected)
{
    seedSession("version\t2\nchainA.0.module\t" + bundle("tnpk-gain") + "\nchainB.0.module\t" + bundle("tnpk-mono") +
                "\n");
    auto app = makeApp();
    ASSERT_EQ(app->chainStages(0).size(), 1u);
    EXPECT_EQ(app->state().status.pattern, "");
    EXPECT_TRUE(std::filesystem::exists(file("loading-plugin.txt")));
    startAndMeasureOnce(*app);
    ASSERT_FALSE(app->state().results[0].empty());
    EXPECT_FALSE(std::filesystem::exists(file("loading-plugin.txt")));

    // Later loads are guarded only while they open.
    ASSERT_TRUE(app->loadPluginIntoChain(1, entryFor("tnpk-gain"), std::string("x"), false, -1));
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
