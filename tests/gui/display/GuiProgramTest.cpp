// The GUI program in a real window: screenshots, the single instance and Ctrl+Shift+S. The test script
// runs these under Xvfb; without a display they skip.
#include "test-plugins/TestPluginIds.h"
#include "tests/gui/display/RealProgram.h"
#include "tests/gui/display/WindowClose.h"
#include "tests/gui/display/WindowPixels.h"
#include "tests/support/TestBundles.h"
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

using namespace kelvane_test::program;
using Clock = std::chrono::steady_clock;

// What a few known places of the main window at 1440 x 960 with an empty session show in a theme:
// the window background in the corner, the frame's gradient at its top, chain A's badge in the accent
// colour and the LIVE lamp while nothing measures. Worked out from the theme table by hand: the dark
// "Tarnel" theme paints the greys as given; "Light" turns each grey v into 246 - 7v/10.
struct KnownPixels {
    int background[3], frameTop[3], badge[3], lampOff[3];
};
constexpr KnownPixels kTarnelPixels{{17, 19, 23}, {45, 47, 51}, {255, 183, 74}, {88, 91, 97}};
constexpr KnownPixels kLightPixels{{235, 233, 230}, {215, 214, 211}, {142, 74, 7}, {185, 183, 179}};

::testing::AssertionResult pixelNear(const unsigned char* rgba, int width, int x, int y, const int (&rgb)[3],
                                     int tolerance)
{
    const unsigned char* p = rgba + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - rgb[c]) > tolerance)
            return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1])
                                                 << "," << int(p[2]) << ", expected " << rgb[0] << "," << rgb[1] << ","
                                                 << rgb[2];
    return ::testing::AssertionSuccess();
}

// The screenshot shows the painted main window in the theme, not an empty or unpainted one.
void expectPaintedMainWindow(const std::string& png, const KnownPixels& known)
{
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr) << png;
    ASSERT_EQ(w, 1440);
    ASSERT_EQ(h, 960);
    EXPECT_TRUE(pixelNear(pixels, w, 3, 3, known.background, 1)) << "window background";
    EXPECT_TRUE(pixelNear(pixels, w, 700, 12, known.frameTop, 2)) << "frame top";
    EXPECT_TRUE(pixelNear(pixels, w, 46, 105, known.badge, 2)) << "chain A badge";
    EXPECT_TRUE(pixelNear(pixels, w, 30, 876, known.lampOff, 4)) << "LIVE lamp";
    stbi_image_free(pixels);
}

// Places in the main view at 1440 x 960, from the painter's layout. Chain A's card spans x 24..714, y 84..135;
// its panel hangs below it at x 24, y 141, 560 wide; an empty chain puts the add buttons at y 219..249 (the
// hardware insert's one at x 212..402), and one expanded insert row (38 + 122) moves them down to y 345..375;
// that panel's Done button is at x 490..574, y 385..413.
constexpr int kCardAX = 300, kCardAY = 110;
constexpr int kAddHardwareX = 307, kAddHardwareEmptyY = 234, kAddHardwareAfterOneY = 360, kAddHardwareAfterTwoY = 276;
constexpr int kDoneAfterOneX = 532, kDoneAfterOneY = 399;
// The bottom row (y 858..894): LIVE, "Export CSV" (150 wide), then "Store as Reference" (220 wide).
constexpr int kStoreX = 370, kStoreY = 876;

// The stored references' folders (each reference is one folder, written once its store is complete).
std::vector<std::string> storedReferences(const GuiEnvironment& gui)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(gui.userFile("References"), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.') // a store still being written is a hidden temporary folder
            found.push_back(name);
    }
    return found;
}

// A session whose chain A holds the test gain plug-in the given number of times (restored with its
// state, so no Pre-Test runs at start and nothing measures until the user asks).
void seedGainChain(const GuiEnvironment& gui, int stages)
{
    std::filesystem::create_directories(gui.userFile(""));
    std::ofstream out(gui.userFile("session.txt"), std::ios::binary);
    for (int i = 0; i < stages; ++i)
        out << "chainA." << i << ".module\t" << kelvane_test::bundle("tnpk-gain") << "\nchainA." << i << ".class\t"
            << TNPK_UID_GAIN_TEXT << "\nchainA." << i << ".state\t\n";
}

} // namespace

TEST(GuiProgram, ScreenshotWritesAnOpaqueWindowImageAndEnds)
{
    REQUIRE_PROGRAM_DISPLAY();
    GuiEnvironment gui;
    // The theme of the last session reaches the painter through the program's own state.
    std::filesystem::create_directories(gui.userFile(""));
    std::ofstream(gui.userFile("session.txt"), std::ios::binary) << "theme\tLight\n";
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
    expectPaintedMainWindow(png, kLightPixels);
    // The application ended in its own order: the session and the frame's settings are written.
    EXPECT_TRUE(std::filesystem::exists(gui.userFile("session.txt")));
    EXPECT_TRUE(std::filesystem::exists(gui.userFile("settings.ini")));
}

TEST(GuiProgram, ScreenshotAsTheLastArgumentIsIgnored)
{
    REQUIRE_PROGRAM_DISPLAY();
    GuiEnvironment gui;
    Running app({"--no-io", "--screenshot"}, gui.env());
    ASSERT_TRUE(waitFor([] { return mainWindows().size() == 1; }, 20));
    EXPECT_EQ(app.wait(1), -1000); // still running: no screenshot was asked for
    ::kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(20), 0);
}

TEST(GuiProgram, ASecondStartRaisesTheFirstAndEnds)
{
    REQUIRE_PROGRAM_DISPLAY();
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
    REQUIRE_PROGRAM_DISPLAY();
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
    expectPaintedMainWindow(png, kTarnelPixels);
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
    REQUIRE_PROGRAM_DISPLAY();
    GuiEnvironment gui;
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    ASSERT_TRUE(clickAt(window, kCardAX, kCardAY));
    ASSERT_TRUE(clickAt(window, kAddHardwareX, kAddHardwareEmptyY));
    ASSERT_TRUE(clickAt(window, kDoneAfterOneX, kDoneAfterOneY));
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
    REQUIRE_PROGRAM_DISPLAY();
    GuiEnvironment gui;
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    ASSERT_TRUE(clickAt(window, kCardAX, kCardAY));
    ASSERT_TRUE(clickAt(window, kAddHardwareX, kAddHardwareEmptyY));
    ASSERT_TRUE(clickAt(window, kAddHardwareX, kAddHardwareAfterOneY));
    kelvane_test::runProcess(xdotool(), {"windowfocus", "--sync", window});
    waitUntilSettled(window);
    const unsigned long long before = kelvane_test::windowImageHash(windowNumber(window));
    kelvane_test::runProcess(xdotool(), {"key", "Escape"});
    ASSERT_TRUE(waitForRepaint(window, before, 5)) << "Escape did not close the panel";
    waitUntilSettled(window);
    // A second Escape with no panel open does nothing: the card's click below still opens the panel.
    kelvane_test::runProcess(xdotool(), {"key", "Escape"});
    waitUntilSettled(window);
    // Closed: the card's click opens the panel again (it would close a panel still open), now with no row
    // expanded, so two rows of 38 put the add buttons at y 261..291; a third insert follows.
    ASSERT_TRUE(clickAt(window, kCardAX, kCardAY));
    ASSERT_TRUE(clickAt(window, kAddHardwareX, kAddHardwareAfterTwoY));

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

namespace {

// A session whose chain A holds the test gain and, after it, the given test bundle's class.
void seedGainThen(GuiEnvironment& gui, const std::string& bundleName, const char* classId)
{
    std::filesystem::create_directories(gui.userFile(""));
    const std::string plugins = KELVANE_TEST_PLUGIN_DIR;
    std::ofstream session(gui.userFile("session.txt"), std::ios::binary);
    session << "version\t2\nchainA.0.module\t" << plugins << "/tnpk-gain.vst3\n"
            << "chainA.1.module\t" << plugins << "/" << bundleName << ".vst3\nchainA.1.class\t" << classId << "\n";
}

// The environment with the option that, in a sanitizer build, leaves a plug-in's SIGSEGV to the system, so
// the program ends by the signal as in a plain build (and the sanitizer reports no crash of ours).
std::vector<std::string> leavingCrashesToTheSystem(std::vector<std::string> env)
{
    if (const kelvane_test::EnvVariable crash = kelvane_test::sanitizerCrashOption(); !crash.name.empty())
        env.push_back(crash.name + "=" + crash.value);
    return env;
}

} // namespace

// A chain plug-in that crashes in its first processing after start ends the first start; the second
// start reopens no plug-in and stays up, and so does every start after it.
TEST(GuiProgram, APluginThatCrashesInItsFirstMeasurementDoesNotCrashTheNextStart)
{
    REQUIRE_PROGRAM_DISPLAY();
    GuiEnvironment gui;
    const std::string plugins = KELVANE_TEST_PLUGIN_DIR;
    seedGainThen(gui, "tnpk-afteropen", TNPK_UID_CRASH_PROCESS_TEXT);
    {
        Running first({"--no-io"}, leavingCrashesToTheSystem(gui.env()));
        EXPECT_EQ(first.wait(60), -SIGSEGV);
    }
    EXPECT_EQ(readFile(gui.userFile("loading-plugin.txt")), "crashed\t" + plugins + "/tnpk-afteropen.vst3\t" +
                                                                TNPK_UID_CRASH_PROCESS_TEXT "\tTNPK Crash Process\tprocess\t\n");

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Running next({"--no-io"}, gui.env());
        const std::string window = readyMainWindow();
        ASSERT_FALSE(window.empty());
        EXPECT_EQ(next.wait(2), -1000); // still running
        EXPECT_EQ(readFile(gui.userFile("loading-plugin.txt")), "running\t\t\t\t\t\n"); // this run's, naming none
        ASSERT_EQ(closeWindowAndWait(window, next), 0);
        // Nothing is lost: the healthy stage, and the crashing one closed at its place.
        const std::string session = readFile(gui.userFile("session.txt"));
        EXPECT_EQ(linesStartingWith(session, "chainA.0.module"),
                  std::vector<std::string>{"chainA.0.module\t" + plugins + "/tnpk-gain.vst3"});
        EXPECT_EQ(linesStartingWith(session, "chainA.1."),
                  (std::vector<std::string>{"chainA.1.muted\t0", "chainA.1.module\t" + plugins + "/tnpk-afteropen.vst3",
                                            "chainA.1.class\t" TNPK_UID_CRASH_PROCESS_TEXT, "chainA.1.state\t",
                                            "chainA.1.closed\tprocess"}));
    }
}

// A chain plug-in that never returns from a call while the program ends (asked for its settings, or
// closed), whether the window is closed or the program is sent SIGTERM: the program ends within seconds,
// writes the session with every stage, and the marker names the plug-in and the call for the next start,
// which keeps that plug-in closed (it would hang the next quit again) and ends normally.
TEST(GuiProgram, APluginHangingWhileTheProgramEndsDoesNotKeepItRunning)
{
    REQUIRE_PROGRAM_DISPLAY();
    const std::string plugins = KELVANE_TEST_PLUGIN_DIR;
    for (const char* call : {"getState", "terminate"}) {
        SCOPED_TRACE(call);
        GuiEnvironment gui;
        seedGainThen(gui, "tnpk-fault", TNPK_UID_FAULT_TEXT);
        {
            std::vector<std::string> env = gui.env();
            env.push_back(std::string(TNPK_FAULT_CALL_ENV) + "=" + call);
            env.push_back(std::string(TNPK_FAULT_KIND_ENV) + "=hang");
            Running first({"--no-io"}, env);
            const std::string window = readyMainWindow();
            ASSERT_FALSE(window.empty());
            if (std::string(call) == "getState")
                ASSERT_TRUE(kelvane_test::requestWindowClose(window));
            else
                ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
            EXPECT_EQ(first.wait(40), 1); // the watch's limit is 10 s per call
        }
        EXPECT_EQ(readFile(gui.userFile("loading-plugin.txt")), "hung\t" + plugins + "/tnpk-fault.vst3\t" +
                                                                    TNPK_UID_FAULT_TEXT "\tTNPK Fault\t" + call +
                                                                    "\tquit\n");
        const std::string session = readFile(gui.userFile("session.txt"));
        EXPECT_EQ(linesStartingWith(session, "chainA.0.module"),
                  std::vector<std::string>{"chainA.0.module\t" + plugins + "/tnpk-gain.vst3"});
        EXPECT_EQ(linesStartingWith(session, "chainA.1.module"),
                  std::vector<std::string>{"chainA.1.module\t" + plugins + "/tnpk-fault.vst3"});

        Running next({"--no-io"}, gui.env());
        const std::string window = readyMainWindow();
        ASSERT_FALSE(window.empty());
        ASSERT_EQ(closeWindowAndWait(window, next), 0);
        EXPECT_FALSE(std::filesystem::exists(gui.userFile("loading-plugin.txt")));
        EXPECT_EQ(linesStartingWith(readFile(gui.userFile("session.txt")), "chainA.1.module").size(), 1u);
    }
}

// A plug-in whose own thread crashes the program during its first measurement, outside any call the
// program watches: the record says so (a crash, no plug-in named), the next start opens none of the
// session's plug-ins, keeps them closed in the session at once, and neither it nor the start after it
// crashes.
TEST(GuiProgram, APluginThreadCrashingTheProgramDoesNotCrashTheNextStarts)
{
    REQUIRE_PROGRAM_DISPLAY();
    GuiEnvironment gui;
    seedGainThen(gui, "tnpk-fault", TNPK_UID_FAULT_TEXT);
    std::vector<std::string> env = gui.env();
    env.push_back(std::string(TNPK_FAULT_CALL_ENV) + "=setProcessing(1)");
    env.push_back(std::string(TNPK_FAULT_KIND_ENV) + "=thread-crash");
    {
        Running first({"--no-io"}, leavingCrashesToTheSystem(env));
        EXPECT_EQ(first.wait(60), -SIGSEGV);
    }
    EXPECT_EQ(readFile(gui.userFile("loading-plugin.txt")), "crashed\t\t\t\t\t\n");
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Running next({"--no-io"}, env);
        const std::string window = readyMainWindow();
        ASSERT_FALSE(window.empty());
        EXPECT_EQ(next.wait(3), -1000); // still running
        const std::string session = readFile(gui.userFile("session.txt"));
        EXPECT_EQ(linesStartingWith(session, "chainA.0.closed"),
                  std::vector<std::string>{"chainA.0.closed\tunexplained end"});
        EXPECT_EQ(linesStartingWith(session, "chainA.1.closed"),
                  std::vector<std::string>{"chainA.1.closed\tunexplained end"});
        ASSERT_EQ(closeWindowAndWait(window, next), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(gui.userFile("loading-plugin.txt")));
}

// Escape during Store as Reference, pressed in the real window: the store stops between audio blocks
// and saves nothing. A first store without Escape shows how long a whole store takes in this run; the
// cancelled one is then given three times as long to (wrongly) appear.
TEST(GuiProgram, EscapeDuringStoreAsReferenceCancelsItAndNothingIsStored)
{
    REQUIRE_PROGRAM_DISPLAY();
    GuiEnvironment gui;
    seedGainChain(gui, 4);
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    kelvane_test::runProcess(xdotool(),
                             {"mousemove", "--window", window, "--sync", std::to_string(kStoreX), std::to_string(kStoreY)});
    kelvane_test::runProcess(xdotool(), {"windowfocus", "--sync", window});
    waitUntilSettled(window);
    const auto started = Clock::now();
    kelvane_test::runProcess(xdotool(), {"click", "1"});
    ASSERT_TRUE(waitFor([&] { return storedReferences(gui).size() == 1; }, 120)) << "the first store never ended";
    const auto whole = Clock::now() - started;
    const std::vector<std::string> first = storedReferences(gui);

    // The pointer stays on the button: the second store starts with the click, Escape follows at once.
    waitUntilSettled(window);
    kelvane_test::runProcess(xdotool(), {"click", "1"});
    kelvane_test::runProcess(xdotool(), {"key", "Escape"});
    const auto end = Clock::now() + 3 * whole + std::chrono::seconds(2);
    while (Clock::now() < end && storedReferences(gui) == first)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(storedReferences(gui), first) << "the store ran on after Escape";

    ASSERT_EQ(closeWindowAndWait(window, app), 0);
    EXPECT_EQ(storedReferences(gui), first);
}

namespace {

// A session whose chain B holds the test gain and the mono test plug-in, both with their settings as
// stored (empty: the defaults). Chain A stays empty, so nothing is measured and no plug-in is called
// while the program waits: an end that comes then finds no call running.
void seedChainB(const GuiEnvironment& gui)
{
    const std::string plugins = KELVANE_TEST_PLUGIN_DIR;
    std::ofstream(gui.userFile("session.txt"), std::ios::binary)
        << "version\t2\nchainB.0.module\t" << plugins << "/tnpk-gain.vst3\nchainB.0.class\t" TNPK_UID_GAIN_TEXT
        << "\nchainB.0.state\t\nchainB.1.module\t" << plugins << "/tnpk-mono.vst3\nchainB.1.class\t" TNPK_UID_MONO_TEXT
        << "\nchainB.1.state\t\n";
}

// What a run that reopened chain B's two plug-ins after an end nobody saw coming writes as its record.
std::string recordNamingChainB()
{
    const std::string plugins = KELVANE_TEST_PLUGIN_DIR;
    return "running\t\t\t\t\tagain\nopen\t" + plugins + "/tnpk-gain.vst3\t" TNPK_UID_GAIN_TEXT "\nopen\t" + plugins +
           "/tnpk-mono.vst3\t" TNPK_UID_MONO_TEXT "\n";
}

// An X server of its own for one test, on the first free display, ended when the test wants.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1100x24", "-nolisten",
                    "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~PrivateDisplay() { end(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    // ":N", empty when the server did not start.
    const std::string& name() const { return name_; }
    void end()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// The main window of the program on that display is mapped.
bool mainWindowOn(const std::string& display)
{
    return waitFor(
        [&] {
            return !kelvane_test::runProcess(xdotool(), {"search", "--onlyvisible", "--name", "^TN Plugin Kelvane$"}, {},
                                             {"DISPLAY=" + display})
                        .out.empty();
        },
        20);
}

} // namespace

// A hang-up (the terminal closed) and a lost display (a logout: the X server ends) end the program as its
// quit does: the plug-ins are asked for their settings, the session is written with them, the record of
// the run is removed and the program ends with status 0. The next start finds no record: it opens the
// session's plug-ins and has nothing to say about the last run.
TEST(GuiProgram, AHangUpOrALostDisplayIsAQuit)
{
    REQUIRE_PROGRAM_DISPLAY();
    for (const char* end : {"SIGHUP", "X server ended"}) {
        SCOPED_TRACE(end);
        GuiEnvironment gui;
        seedChainB(gui);
        {
            if (std::string(end) == "SIGHUP") {
                Running app({"--no-io"}, gui.env());
                ASSERT_FALSE(readyMainWindow().empty());
                ASSERT_EQ(::kill(app.pid(), SIGHUP), 0);
                EXPECT_EQ(app.wait(40), 0);
            } else {
                PrivateDisplay display;
                ASSERT_FALSE(display.name().empty()) << "no X server of its own";
                Running app({"--no-io"}, gui.env({"DISPLAY=" + display.name()}));
                ASSERT_TRUE(mainWindowOn(display.name()));
                ASSERT_EQ(app.wait(1), -1000); // up and running on it
                display.end();
                EXPECT_EQ(app.wait(40), 0);
            }
        }
        EXPECT_FALSE(std::filesystem::exists(gui.userFile("loading-plugin.txt")));
        const std::string session = readFile(gui.userFile("session.txt"));
        // The settings were asked for at the end, as at a quit: the stored ones were empty.
        EXPECT_NE(sessionValue(session, "chainB.0.state"), "") << session;
        EXPECT_NE(sessionValue(session, "chainB.1.state"), "") << session;
        EXPECT_TRUE(linesStartingWith(session, "chainB.0.closed").empty()) << session;

        Running next({"--no-io"}, gui.env());
        const std::string window = readyMainWindow();
        ASSERT_FALSE(window.empty());
        EXPECT_EQ(readFile(gui.userFile("loading-plugin.txt")), "running\t\t\t\t\t\n"); // no end to tell of
        ASSERT_EQ(closeWindowAndWait(window, next), 0);
        const std::string after = readFile(gui.userFile("session.txt"));
        EXPECT_EQ(linesStartingWith(after, "chainB.0.module").size(), 1u) << after;
        EXPECT_TRUE(linesStartingWith(after, "chainB.0.closed").empty()) << after;
        EXPECT_TRUE(linesStartingWith(after, "chainB.1.closed").empty()) << after;
    }
}

// kill -9 (as a power cut or the out-of-memory killer would end it) is no evidence against any plug-in:
// the next start opens them all again and its record names them. The same end once more with them open
// is: the start after it keeps both closed, and one item of the settings menu reopens both at their places.
TEST(GuiProgram, KilledOnceEveryPluginReopensKilledTwiceTheyStayClosedUntilReopenedAll)
{
    REQUIRE_PROGRAM_DISPLAY();
    GuiEnvironment gui;
    seedChainB(gui);
    const std::string plugins = KELVANE_TEST_PLUGIN_DIR;
    {
        Running first({"--no-io"}, gui.env());
        ASSERT_FALSE(readyMainWindow().empty());
        ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
        EXPECT_EQ(first.wait(20), -SIGKILL);
    }
    EXPECT_EQ(readFile(gui.userFile("loading-plugin.txt")), "running\t\t\t\t\t\n");
    {
        Running second({"--no-io"}, gui.env());
        ASSERT_FALSE(readyMainWindow().empty());
        EXPECT_EQ(readFile(gui.userFile("loading-plugin.txt")), recordNamingChainB());
        EXPECT_TRUE(linesStartingWith(readFile(gui.userFile("session.txt")), "chainB.0.closed").empty());
        ASSERT_EQ(::kill(second.pid(), SIGKILL), 0);
        EXPECT_EQ(second.wait(20), -SIGKILL);
    }
    Running third({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());
    // Nothing opened this time: nothing for the record to name.
    EXPECT_EQ(readFile(gui.userFile("loading-plugin.txt")), "running\t\t\t\t\tagain\n");
    const std::string closed = readFile(gui.userFile("session.txt"));
    EXPECT_EQ(linesStartingWith(closed, "chainB.0.closed"), std::vector<std::string>{"chainB.0.closed\tunexplained end"});
    EXPECT_EQ(linesStartingWith(closed, "chainB.1.closed"), std::vector<std::string>{"chainB.1.closed\tunexplained end"});

    // The settings menu: the "Closed plugins" group follows the languages, Tooltips, the colour themes
    // and the curve widths (20 items and titles, 4 separators above it); its first item reopens all.
    constexpr int kSettingsX = 1394, kTopY = 44, kMenuX = 1400;
    constexpr int kReopenAllY = 66 + 4 + 20 * 24 + 4 * 9 + 24 / 2;
    ASSERT_TRUE(clickAt(window, kSettingsX, kTopY)) << "the settings button opened nothing";
    ASSERT_TRUE(clickAt(window, kMenuX, kReopenAllY));
    ASSERT_EQ(closeWindowAndWait(window, third), 0);
    const std::string reopened = readFile(gui.userFile("session.txt"));
    EXPECT_TRUE(linesStartingWith(reopened, "chainB.0.closed").empty()) << reopened;
    EXPECT_TRUE(linesStartingWith(reopened, "chainB.1.closed").empty()) << reopened;
    EXPECT_EQ(linesStartingWith(reopened, "chainB.0.module"),
              std::vector<std::string>{"chainB.0.module\t" + plugins + "/tnpk-gain.vst3"});
    EXPECT_EQ(linesStartingWith(reopened, "chainB.1.module"),
              std::vector<std::string>{"chainB.1.module\t" + plugins + "/tnpk-mono.vst3"});
}
