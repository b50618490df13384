// The GUI program in a real window: screenshots, the single instance and Ctrl+Shift+S. The test script
// runs these under Xvfb; without a display they skip.
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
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
    // The program now shows where it saved the file; the test ends it.
}
