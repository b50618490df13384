// The GUI program in a real window: screenshots, the single instance and Ctrl+Shift+S. The test script
// runs these under Xvfb; without a display they skip.
#include "tests/app_display/WindowClose.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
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

#include <sys/wait.h>
#include <unistd.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

using kelvane_test::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

std::string xdotool() { return "/usr/bin/xdotool"; }

bool haveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

#define REQUIRE_DISPLAY()                                                                                    \
    if (!haveDisplay()) {                                                                                    \
        GTEST_SKIP() << "no X display (DISPLAY is not set): run under xvfb-run -a -s \"-screen 0 1920x1200x24\""; \
    }

// A private per-user, runtime and temporary folder for each program started.
struct GuiEnvironment {
    TempDir dir;
    GuiEnvironment()
    {
        for (const char* sub : {"config", "runtime", "tmp"})
            std::filesystem::create_directories(dir.file(sub));
        std::filesystem::permissions(dir.file("runtime"), std::filesystem::perms::owner_all);
    }
    std::vector<std::string> env() const
    {
        return {"XDG_CONFIG_HOME=" + dir.file("config"), "XDG_RUNTIME_DIR=" + dir.file("runtime"),
                "TMPDIR=" + dir.file("tmp"), "LANGUAGE=en"};
    }
    std::string userFile(const std::string& name) const
    {
        return dir.file("config") + "/Tarnel Audio/TN Plugin Kelvane/" + name;
    }
};

// The GUI started in the background.
class Running {
public:
    Running(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0); // a group of its own: the message box runs in a child of the program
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
    // Exit code (-signal when killed), or -1000 when it did not end in time.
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
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Ids of the visible windows titled exactly "TN Plugin Kelvane".
std::vector<std::string> mainWindows()
{
    auto r = kelvane_test::runProcess(xdotool(), {"search", "--onlyvisible", "--name", "^TN Plugin Kelvane$"});
    std::vector<std::string> ids;
    std::string line;
    for (char c : r.out) {
        if (c == '\n') {
            if (!line.empty())
                ids.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty())
        ids.push_back(line);
    return ids;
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

// Moves the pointer to (x, y) inside the window, lets the program see the motion, then clicks the left button.
void clickAt(const std::string& window, int x, int y)
{
    kelvane_test::runProcess(xdotool(), {"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    kelvane_test::runProcess(xdotool(), {"click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a session file whose key starts with prefix, in file order.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// The main window at its fixed 1440 x 960 size: its id, once it is mapped and the program has had time to paint.
std::string readyMainWindow()
{
    if (!waitFor([] { return mainWindows().size() == 1; }, 20))
        return {};
    const std::string window = mainWindows()[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    return window;
}

// Closes the window as a window manager's close button does and waits for the program to end:
// its exit code, or -1000 when it did not end within 20 s.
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

// Places in the main view at 1440 x 960, from the painter's layout. Chain A's card spans x 24..714, y 84..135;
// its panel hangs below it at x 24, y 141, 560 wide; an empty chain puts the add buttons at y 219..249 (the
// hardware insert's one at x 212..402), and one expanded insert row (38 + 122) moves them down to y 345..375;
// that panel's Done button is at x 490..574, y 385..413.
constexpr int kCardAX = 300, kCardAY = 110;
constexpr int kAddHardwareX = 307, kAddHardwareEmptyY = 234, kAddHardwareAfterOneY = 360, kAddHardwareAfterTwoY = 276;
constexpr int kDoneAfterOneX = 532, kDoneAfterOneY = 399;

} // namespace

TEST(GuiProgram, ScreenshotWritesAnOpaqueWindowImageAndEnds)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    const std::string png = gui.dir.file("out.png");
    auto r = kelvane_test::runProcess(kelvane_test::binPath("tn-plugin-kelvane"), {"--screenshot", png}, {}, gui.env());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 1440);
    EXPECT_EQ(h, 960);
    EXPECT_EQ(n, 4);
    bool opaque = true;
    for (int i = 0; i < w * h; ++i)
        opaque = opaque && pixels[i * 4 + 3] == 255;
    stbi_image_free(pixels);
    EXPECT_TRUE(opaque);
    // The application ended in its own order: the session and the frame's settings are written.
    EXPECT_TRUE(std::filesystem::exists(gui.userFile("session.txt")));
    EXPECT_TRUE(std::filesystem::exists(gui.userFile("settings.ini")));
}

TEST(GuiProgram, ScreenshotAsTheLastArgumentIsIgnored)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    Running app({"--no-io", "--screenshot"}, gui.env());
    ASSERT_TRUE(waitFor([] { return mainWindows().size() == 1; }, 20));
    EXPECT_EQ(app.wait(1), -1000); // still running: no screenshot was asked for
    ::kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(20), 0);
}

TEST(GuiProgram, ASecondStartRaisesTheFirstAndEnds)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    Running first({}, gui.env());
    ASSERT_TRUE(waitFor([] { return mainWindows().size() == 1; }, 20));
    const std::string window = mainWindows()[0];
    // Hide the first window: the second start must bring it back.
    kelvane_test::runProcess(xdotool(), {"windowunmap", "--sync", window});
    ASSERT_TRUE(waitFor([] { return mainWindows().empty(); }, 10));

    auto second = kelvane_test::runProcess(kelvane_test::binPath("tn-plugin-kelvane"), {}, {}, gui.env());
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(waitFor([&] { return mainWindows() == std::vector<std::string>{window}; }, 10));

    ::kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.wait(20), 0);
    EXPECT_TRUE(std::filesystem::exists(gui.userFile("session.txt")));
}

TEST(GuiProgram, CtrlShiftSSavesAScreenshotInTheTemporaryFolder)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    Running app({}, gui.env());
    ASSERT_TRUE(waitFor([] { return mainWindows().size() == 1; }, 20));
    const std::string window = mainWindows()[0];
    kelvane_test::runProcess(xdotool(), {"mousemove", "--window", window, "200", "200"});
    auto screenshots = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(gui.dir.file("tmp"))) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("TN Plugin Kelvane_screenshot_", 0) == 0 && name.size() == 48 &&
                name.substr(name.size() - 4) == ".png")
                found.push_back(name);
        }
        return found;
    };
    ASSERT_TRUE(waitFor(
        [&] {
            kelvane_test::runProcess(xdotool(), {"windowfocus", window});
            kelvane_test::runProcess(xdotool(), {"key", "ctrl+shift+s"});
            return waitFor([&] { return !screenshots().empty(); }, 1);
        },
        10));
    int w = 0, h = 0, n = 0;
    const std::string png = gui.dir.file("tmp") + "/" + screenshots()[0];
    ASSERT_NE(stbi_info(png.c_str(), &w, &h, &n), 0);
    EXPECT_EQ(w, 1440);
    EXPECT_EQ(h, 960);
    // The temporary folder is shared: the picture is readable by this user only, whatever the umask.
    struct stat info {};
    ASSERT_EQ(::stat(png.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The program now shows where it saved the file; the test ends it.
}

// The whole path of adding a hardware insert: open chain A's panel from its card, add an insert, close the
// panel with Done, close the window as a window manager does; the session then holds the insert.
TEST(GuiProgram, AHardwareInsertAddedThroughChainAsPanelIsInTheSession)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    clickAt(window, kCardAX, kCardAY);
    clickAt(window, kAddHardwareX, kAddHardwareEmptyY);
    clickAt(window, kDoneAfterOneX, kDoneAfterOneY);
    // With the panel closed, the add button's place is the plot: a click there adds nothing.
    clickAt(window, kAddHardwareX, kAddHardwareAfterOneY);

    ASSERT_EQ(closeWindowAndWait(window, app), 0);
    ASSERT_TRUE(std::filesystem::exists(gui.userFile("session.txt")));
    const std::string session = readFile(gui.userFile("session.txt"));
    const std::vector<std::string> expected{"chainA.0.muted\t0", "chainA.0.hardware\tHardware 1",
                                            "chainA.0.send\t2,2", "chainA.0.return\t2,1"};
    std::vector<std::string> lines = linesStartingWith(session, "chainA.");
    ASSERT_GE(lines.size(), 4u) << session;
    // The round trip is not measured yet; its line is written all the same.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), expected) << session;
    EXPECT_EQ(lines.size(), 5u) << session;
    EXPECT_EQ(lines.back().rfind("chainA.0.roundtrip\t", 0), 0u) << session;
    EXPECT_TRUE(linesStartingWith(session, "chainB.").empty()) << session;
}

// Inserts one after another: each is numbered on and routed to the next free pair; Escape closes the panel.
TEST(GuiProgram, InsertsAreNumberedAndRoutedInTurnAndEscapeClosesThePanel)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    clickAt(window, kCardAX, kCardAY);
    clickAt(window, kAddHardwareX, kAddHardwareEmptyY);
    clickAt(window, kAddHardwareX, kAddHardwareAfterOneY);
    for (int attempt = 0; attempt < 3; ++attempt) { // a second Escape with no panel open does nothing
        kelvane_test::runProcess(xdotool(), {"windowfocus", window});
        kelvane_test::runProcess(xdotool(), {"key", "Escape"});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // Closed: the card's click opens the panel again (it would close a panel still open), now with no row
    // expanded, so two rows of 38 put the add buttons at y 261..291; a third insert follows.
    clickAt(window, kCardAX, kCardAY);
    clickAt(window, kAddHardwareX, kAddHardwareAfterTwoY);

    ASSERT_EQ(closeWindowAndWait(window, app), 0);
    const std::string session = readFile(gui.userFile("session.txt"));
    const std::vector<std::string> hardware = linesStartingWith(session, "chainA.");
    const std::vector<std::string> wanted{"chainA.1.hardware\tHardware 2", "chainA.1.send\t4,2",
                                          "chainA.1.return\t4,1", "chainA.0.hardware\tHardware 1",
                                          "chainA.2.hardware\tHardware 3", "chainA.2.send\t6,2"};
    for (const std::string& line : wanted)
        EXPECT_NE(std::find(hardware.begin(), hardware.end(), line), hardware.end()) << line << "\n" << session;
    EXPECT_TRUE(linesStartingWith(session, "chainA.3.").empty()) << session;
}
