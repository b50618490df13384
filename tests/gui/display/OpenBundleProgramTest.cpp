// "Open .vst3 file…" in the real program with a stand-in for the file dialog (a `zenity` first on the
// PATH). The stand-in plays a user who wants one path and can pick only what the real dialog offers:
// in folder mode (--directory) a folder, never a file; in open mode a regular file that one of the
// offered filters shows (a folder there is only walked into). What it cannot pick, it cancels. The
// test script runs these under Xvfb; without a display they skip.
#include "tests/gui/display/WindowClose.h"
#include "tests/gui/display/WindowPixels.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TestBundles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using kelvane_test::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kXdotool = "/usr/bin/xdotool";

bool haveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitFor(const std::function<bool()>& condition, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// The stand-in dialog. It writes its arguments to the log, one per line, then answers as the user who
// wants $KELVANE_STANDIN_CHOICE would with the real dialog.
const char* const kStandIn = R"(#!/bin/sh
printf '%s\n' "$@" > "$KELVANE_STANDIN_LOG"
want="$KELVANE_STANDIN_CHOICE"
folder=0
filters=""
for a in "$@"; do
  case "$a" in
    --directory) folder=1 ;;
    --file-filter=*) filters="$filters ${a#--file-filter=}" ;;
  esac
done
if [ "$folder" = 1 ]; then
  # Folder mode: folders are listed and chosen; files are not shown.
  [ -d "$want" ] || exit 1
  printf '%s\n' "$want"
  exit 0
fi
# Open mode: a folder is walked into, never returned; a file must be shown by one of the filters.
[ -f "$want" ] || exit 1
name=$(basename "$want")
[ -z "$filters" ] && { printf '%s\n' "$want"; exit 0; }
set -f
for pattern in $filters; do
  case "$name" in
    $pattern) printf '%s\n' "$want"; exit 0 ;;
  esac
done
exit 1
)";

// A private per-user, runtime and temporary folder, and the stand-in dialog first on the PATH.
struct GuiEnvironment {
    TempDir dir;
    GuiEnvironment()
    {
        for (const char* sub : {"config", "runtime", "tmp", "bin"})
            std::filesystem::create_directories(dir.file(sub));
        std::filesystem::permissions(dir.file("runtime"), std::filesystem::perms::owner_all);
        const std::string standIn = dir.file("bin/zenity");
        kelvane_test::writeFile(standIn, kStandIn);
        ::chmod(standIn.c_str(), 0755);
    }
    std::vector<std::string> env(const std::string& choice) const
    {
        const char* path = std::getenv("PATH");
        return {"XDG_CONFIG_HOME=" + dir.file("config"),
                "XDG_RUNTIME_DIR=" + dir.file("runtime"),
                "TMPDIR=" + dir.file("tmp"),
                "LANGUAGE=en",
                "PATH=" + dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin"),
                "KELVANE_STANDIN_CHOICE=" + choice,
                "KELVANE_STANDIN_LOG=" + dir.file("dialog.txt")};
    }
    std::string userFile(const std::string& name) const
    {
        return dir.file("config") + "/Tarnel Audio/TN Plugin Kelvane/" + name;
    }
};

// The GUI started in the background, in a process group of its own.
class Running {
public:
    Running(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            for (const std::string& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            const std::string program = kelvane_test::binPath("tn-plugin-kelvane");
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~Running()
    {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            if (!exited_)
                ::waitpid(pid_, nullptr, 0);
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    int wait(int seconds)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1000;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

std::vector<std::string> mainWindows()
{
    auto r = kelvane_test::runProcess(kXdotool, {"search", "--onlyvisible", "--name", "^TN Plugin Kelvane$"});
    std::vector<std::string> ids;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            ids.push_back(line);
    return ids;
}

unsigned long windowNumber(const std::string& window) { return std::strtoul(window.c_str(), nullptr, 10); }

void waitUntilSettled(const std::string& window)
{
    unsigned long long last = kelvane_test::windowImageHash(windowNumber(window));
    waitFor(
        [&] {
            const unsigned long long now = kelvane_test::windowImageHash(windowNumber(window));
            const bool same = now == last;
            last = now;
            return same;
        },
        5);
}

// Moves the pointer there, clicks and waits for the repaint the click causes; false when nothing changed.
bool clickAt(const std::string& window, int x, int y)
{
    kelvane_test::runProcess(kXdotool, {"mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y)});
    waitUntilSettled(window);
    const unsigned long long before = kelvane_test::windowImageHash(windowNumber(window));
    kelvane_test::runProcess(kXdotool, {"click", "1"});
    const bool changed =
        waitFor([&] { return kelvane_test::windowImageHash(windowNumber(window)) != before; }, 5);
    waitUntilSettled(window);
    return changed;
}

std::string readyMainWindow()
{
    if (!waitFor([] { return mainWindows().size() == 1; }, 20))
        return {};
    const std::string window = mainWindows()[0];
    if (!waitFor([&] { return kelvane_test::windowPixel(windowNumber(window), 3, 3) == 0x111317; }, 20))
        return {};
    waitUntilSettled(window);
    return window;
}

int closeWindowAndWait(const std::string& window, Running& app)
{
    int exitCode = -1000;
    waitFor(
        [&] {
            if (kelvane_test::requestWindowClose(window))
                exitCode = app.wait(2);
            return exitCode != -1000;
        },
        20);
    return exitCode;
}

// Places in the main window at 1440 x 960: chain A's card opens its panel; an empty chain's
// "+ Add plugin" button (x 34..204, y 219..249) opens the browser; the browser's "Open .vst3 file…"
// button sits left of "Scan a folder…" in the popover's top row (y 181..211).
constexpr int kCardAX = 300, kCardAY = 110;
constexpr int kAddPluginX = 119, kAddPluginY = 234;
constexpr int kOpenFileX = 1040, kOpenFileY = 196;

} // namespace

// The user picks the gain test plug-in in the dialog the program opens: the bundle itself, or the
// folder of its library inside it. Either way the bundle is loaded into chain A and kept in the
// catalog as the bundle (a scan of its folder lists the same path).
TEST(OpenBundleProgram, TheDialogChoosesABundleAndAFolderInsideItStandsForIt)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is not set): run under xvfb-run -a -s \"-screen 0 1920x1200x24\"";
    const std::string gain = kelvane_test::bundle("tnpk-gain");
    for (const std::string& choice : {gain, gain + "/Contents/x86_64-linux"}) {
        SCOPED_TRACE(choice);
        GuiEnvironment gui;
        Running app({"--no-io"}, gui.env(choice));
        const std::string window = readyMainWindow();
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(clickAt(window, kCardAX, kCardAY)) << "chain A's panel did not open";
        ASSERT_TRUE(clickAt(window, kAddPluginX, kAddPluginY)) << "the browser did not open";
        ASSERT_TRUE(clickAt(window, kOpenFileX, kOpenFileY)) << "Open .vst3 file… did not close the browser";
        const std::string catalog = gui.userFile("PluginKelvane-catalog.tsv");
        EXPECT_TRUE(waitFor([&] { return readFile(catalog).find("TNPK Gain") != std::string::npos; }, 20))
            << "the dialog asked:\n"
            << readFile(gui.dir.file("dialog.txt"));
        // The dialog was asked for a folder.
        EXPECT_NE(readFile(gui.dir.file("dialog.txt")).find("--directory\n"), std::string::npos)
            << readFile(gui.dir.file("dialog.txt"));
        ASSERT_EQ(closeWindowAndWait(window, app), 0);
        EXPECT_NE(readFile(catalog).find(gain + "\t"), std::string::npos) << readFile(catalog);
        EXPECT_EQ(readFile(catalog).find(gain + "/"), std::string::npos) << readFile(catalog);
        const std::string session = readFile(gui.userFile("session.txt"));
        EXPECT_NE(session.find("chainA.0.module\t" + gain + "\n"), std::string::npos) << session;
    }
}
