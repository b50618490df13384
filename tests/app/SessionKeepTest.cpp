// The session file is never lost: the writer makes only files its own reader accepts, and a file
// the reader refuses is kept aside instead of being written over at the end.
#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "app/ViewState.h"
#include "platform/SafeFiles.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace app_test;

namespace {

class SessionKeep : public AppFixture {};

std::string statusOf(TNPluginKelvane& app)
{
    ViewState state;
    app.fillViewState(state);
    return state.statusText;
}

// A session the reader refuses for its size: valid lines, then one long value past the limit.
std::string oversizedSession()
{
    std::string text = "version\t2\nlevel\t-30\nchainA.0.module\t/kept/Plug.vst3\nchainA.0.state\t";
    text.append(tarnel::files::sessionFileLimit, 'a');
    text += "\n";
    return text;
}

} // namespace

TEST_F(SessionKeep, AStateTooLargeForTheFileIsLeftOutAndEverythingElseIsKept)
{
    {
        auto app = makeApp();
        ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-gain"), std::nullopt, false, -1));
        ASSERT_TRUE(app->loadPluginIntoChain(0, entryFor("tnpk-afteropen", TNPK_UID_HUGE_STATE_TEXT), std::nullopt,
                                             true, -1));
        ASSERT_TRUE(app->loadPluginIntoChain(1, entryFor("tnpk-mono"), std::nullopt, false, -1));
        app->setInputLevel(-24);
        app->stagePlugin(0, 0)->setParameter(TNPK_PARAM_GAIN, 0.75);
        std::vector<double> block(256, 0.0);
        app->stagePlugin(0, 0)->prepare(48000, 256);
        app->stagePlugin(0, 0)->processMono(block.data(), block.size());

        app->writeSession();
        // 40 MB of state are 80 MB of hexadecimal text: more than the reader takes.
        EXPECT_EQ(app->state().status.pattern,
                  "The settings of {0} are too large to keep ({1} MB); it will reopen with its defaults.");
        EXPECT_EQ(app->state().status.args, (std::vector<std::string>{"TNPK Huge State", "40"}));
        EXPECT_EQ(statusOf(*app), "The settings of TNPK Huge State are too large to keep (40 MB); it will reopen "
                                  "with its defaults.");
        std::string text;
        ASSERT_EQ(tarnel::files::readRegularFile(file("session.txt"), tarnel::files::sessionFileLimit, text),
                  tarnel::files::ReadStatus::Ok);
        EXPECT_NE(text.find("chainA.1.muted\t1\nchainA.1.module\t" + bundle("tnpk-afteropen") +
                            "\nchainA.1.class\t" TNPK_UID_HUGE_STATE_TEXT "\nchainB.0.muted\t0\n"),
                  std::string::npos);
        EXPECT_NE(text.find("chainA.0.state\t"), std::string::npos);
        EXPECT_NE(text.find("chainB.0.state\t"), std::string::npos);
    } // the application end writes the session once more

    auto app = makeApp();
    EXPECT_EQ(app->state().status.pattern, ""); // a normal start
    EXPECT_EQ(app->inputLevel(), -24);
    ASSERT_EQ(app->chainStages(0).size(), 2u);
    EXPECT_NEAR(gainOf(*app->stagePlugin(0, 0)), 0.75, 1e-9);
    EXPECT_EQ(app->chainStages(0)[1]->entry.name, "TNPK Huge State");
    EXPECT_TRUE(app->chainStages(0)[1]->muted);
    ASSERT_EQ(app->chainStages(1).size(), 1u);
    EXPECT_EQ(app->chainStages(1)[0]->entry.name, "TNPK Mono");
}

TEST_F(SessionKeep, AnUnreadableSessionIsKeptAsideAndNeverWrittenOver)
{
    const std::string path = file("session.txt");
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
        bool regular; // the kept file is a regular file with the seeded text
    };
    const std::string big = oversizedSession();
    const std::vector<Case> cases = {
        {"too large", [&] { seedSession(big); }, "File too large", true},
        {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "Not a regular file", false},
        {"folder", [&] { std::filesystem::create_directory(path); }, "Not a regular file", false},
    };
    std::vector<std::string> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::string aside = path + ".unreadable" + (kept.empty() ? "" : "-" + std::to_string(kept.size() + 1));
        {
            auto app = makeApp();
            EXPECT_EQ(app->inputLevel(), -18);
            EXPECT_EQ(statusOf(*app), "Could not read " + path + ": " + c.reason + ". The file was kept as " + aside +
                                          ".");
            app->setInputLevel(-40);
        }
        kept.push_back(aside);
        EXPECT_EQ(sessionText().rfind("version\t2\nlevel\t-40\n", 0), 0u); // a session of its own
        if (c.regular) {
            EXPECT_EQ(std::filesystem::file_size(aside), big.size());
            EXPECT_EQ(kelvane_test::readFile(aside).substr(0, 40), big.substr(0, 40));
        }
        std::filesystem::remove(path);
    }
    // Nothing that was kept aside was touched again.
    EXPECT_EQ(std::filesystem::file_size(kept[0]), big.size());
    EXPECT_TRUE(std::filesystem::is_fifo(kept[1]));
    EXPECT_TRUE(std::filesystem::is_directory(kept[2]));
}

TEST_F(SessionKeep, AnUnreadableSessionThatCannotBeMovedIsLeftInPlace)
{
    const std::string path = file("session.txt");
    const std::string big = oversizedSession();
    seedSession(big);
    // Every name it could be kept as is taken.
    kelvane_test::writeFile(path + ".unreadable", "taken");
    for (int n = 2; n <= 1000; ++n)
        kelvane_test::writeFile(path + ".unreadable-" + std::to_string(n), "taken");
    {
        auto app = makeApp();
        EXPECT_EQ(statusOf(*app), "Could not read " + path + ": File too large. The file was left in place; the "
                                  "session will not be saved.");
        app->setInputLevel(-40);
        app->writeSession();
    }
    EXPECT_EQ(std::filesystem::file_size(path), big.size());
    EXPECT_EQ(kelvane_test::readFile(path + ".unreadable"), "taken");
}
