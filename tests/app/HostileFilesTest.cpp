// Special files where the application expects its own files: they are refused unread, so the start
// neither hangs nor reads without end, and the next write puts a regular file in their place.
#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"

#include "app/ViewState.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace app_test;

namespace {

class HostileFiles : public AppFixture {};

std::string statusOf(TNPluginKelvane& app)
{
    ViewState state;
    app.fillViewState(state);
    return state.statusText;
}

bool isRegular(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

TEST_F(HostileFiles, ASessionThatIsNotARegularFileIsRefusedKeptAsideAndThenReplaced)
{
    for (const char* kind : {"fifo", "link to /dev/zero"}) {
        SCOPED_TRACE(kind);
        std::filesystem::create_directories(folder());
        std::filesystem::remove(file("session.txt"));
        const bool fifo = std::string(kind) == "fifo";
        if (fifo)
            ASSERT_EQ(mkfifo(file("session.txt").c_str(), 0600), 0);
        else
            ASSERT_EQ(symlink("/dev/zero", file("session.txt").c_str()), 0);
        auto app = makeApp();
        EXPECT_EQ(app->inputLevel(), -18);
        const std::string aside = file(fifo ? "session.txt.unreadable" : "session.txt.unreadable-2");
        EXPECT_EQ(statusOf(*app), "Could not read " + file("session.txt") + ": Not a regular file. The file was kept as " +
                                      aside + ".");
        app.reset();
        EXPECT_TRUE(isRegular(file("session.txt")));
        EXPECT_EQ(sessionText().rfind("version\t2\nlevel\t-18\n", 0), 0u);
        EXPECT_FALSE(isRegular(aside)); // the special file itself, moved aside
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
    }
}

// A session whose plug-in module is a FIFO restores nothing of it and goes on.
TEST_F(HostileFiles, APluginModuleThatIsAFifoIsNotLoaded)
{
    std::filesystem::create_directories(dir.path() + "/mods");
    const std::string fifo = dir.path() + "/mods/Plug.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    seedSession("version\t2\nlevel\t-24\nchainA.0.module\t" + fifo + "\nchainA.0.class\tAA\n");
    auto app = makeApp();
    EXPECT_EQ(app->inputLevel(), -24);
    EXPECT_TRUE(app->state().chains[0].empty());

    tarnel::host::PluginEntry entry;
    entry.modulePath = fifo;
    entry.classId = "AA";
    EXPECT_FALSE(app->loadPluginIntoChain(0, entry, std::nullopt, false, -1));
    EXPECT_EQ(statusOf(*app), "Could not load " + fifo + ": Not a regular file: " + fifo);
}
