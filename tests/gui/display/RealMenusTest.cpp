// The GUI program's menus, text entries and file prompt through its own wiring: the real program in a
// real window, driven by the pointer and the keyboard as a user drives it, and judged by what it saves
// (the session in its per-user folder after a clean end, an exported file) and what its window shows.
// The test script runs these under Xvfb; without a display they skip.
#include "test-plugins/TestPluginIds.h"
#include "tests/gui/display/WindowClose.h"
#include "tests/gui/display/WindowPixels.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TestBundles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

using kelvane_test::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kXdotool = "/usr/bin/xdotool";

bool haveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

#define REQUIRE_DISPLAY()                                                                                    \
    if (!haveDisplay()) {                                                                                    \
        GTEST_SKIP() << "no X display (DISPLAY is not set): run under xvfb-run -a -s \"-screen 0 1920x1200x24\""; \
    }

// A private per-user, runtime and temporary folder for the program, and a folder of programs put first
// on its PATH (the stand-in file chooser).
struct GuiEnvironment {
    TempDir dir;
    GuiEnvironment()
    {
        for (const char* sub : {"config", "runtime", "tmp", "bin"})
            std::filesystem::create_directories(dir.file(sub));
        std::filesystem::permissions(dir.file("runtime"), std::filesystem::perms::owner_all);
        std::filesystem::create_directories(userFile(""));
    }
    std::vector<std::string> env() const
    {
        const char* path = std::getenv("PATH");
        return {"XDG_CONFIG_HOME=" + dir.file("config"), "XDG_RUNTIME_DIR=" + dir.file("runtime"),
                "TMPDIR=" + dir.file("tmp"), "LANGUAGE=en",
                "PATH=" + dir.file("bin") + ":" + (path && *path ? path : "/usr/bin:/bin")};
    }
    std::string userFile(const std::string& name) const
    {
        return dir.file("config") + "/Tarnel Audio/TN Plugin Kelvane/" + name;
    }
    // A `zenity` first on the program's PATH that answers every file prompt with `answer`, as a user who
    // picks that file does, and keeps the arguments it was given (one a line) in "zenity-args".
    void answerFilePromptsWith(const std::string& answer) const
    {
        const std::string script = dir.file("bin") + "/zenity";
        std::ofstream(script, std::ios::binary) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir.file("zenity-args")
                                                << "'\nprintf '%s\\n' '" << answer << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
};

// The GUI started in the background, in a process group of its own; killed at the end if still running.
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
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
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

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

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

std::vector<std::string> mainWindows()
{
    return kelvane_test::splitLines(
        kelvane_test::runProcess(kXdotool, {"search", "--onlyvisible", "--name", "^TN Plugin Kelvane$"}).out);
}

unsigned long windowNumber(const std::string& window) { return std::strtoul(window.c_str(), nullptr, 10); }

unsigned long long imageHash(const std::string& window) { return kelvane_test::windowImageHash(windowNumber(window)); }

// Waits until what the window shows stays the same over two looks 50 ms apart, at most about `seconds`.
void waitUntilSettled(const std::string& window, int seconds = 5)
{
    unsigned long long last = imageHash(window);
    waitFor(
        [&] {
            const unsigned long long now = imageHash(window);
            const bool same = now == last;
            last = now;
            return same;
        },
        seconds);
}

// Moves the pointer to (x, y) in the window, lets the hover paint settle, clicks the left button and
// waits for the repaint the click causes, then for the window to settle. False when the click changed
// nothing on screen within 5 s.
bool clickAt(const std::string& window, int x, int y)
{
    kelvane_test::runProcess(kXdotool, {"mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y)});
    waitUntilSettled(window);
    const unsigned long long before = imageHash(window);
    kelvane_test::runProcess(kXdotool, {"click", "1"});
    const bool changed = waitFor([&] { return imageHash(window) != before; }, 5);
    waitUntilSettled(window);
    return changed;
}

// Gives the window the keyboard and types `text` into it as key presses, then waits for the repaint they
// cause and for the window to settle; false when nothing changed on screen within 5 s.
bool typeInto(const std::string& window, const std::string& text)
{
    kelvane_test::runProcess(kXdotool, {"windowfocus", "--sync", window});
    waitUntilSettled(window);
    const unsigned long long before = imageHash(window);
    kelvane_test::runProcess(kXdotool, {"type", "--delay", "30", text});
    const bool changed = waitFor([&] { return imageHash(window) != before; }, 5);
    waitUntilSettled(window);
    return changed;
}

// The same for one key, by its X name ("Return").
bool pressKey(const std::string& window, const std::string& key)
{
    kelvane_test::runProcess(kXdotool, {"windowfocus", "--sync", window});
    waitUntilSettled(window);
    const unsigned long long before = imageHash(window);
    kelvane_test::runProcess(kXdotool, {"key", key});
    const bool changed = waitFor([&] { return imageHash(window) != before; }, 5);
    waitUntilSettled(window);
    return changed;
}

// The main window once it is mapped and painted in the default theme; empty when not within 20 s.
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

// Closes the window as a window manager's close button does and waits for the program's clean end: its
// exit code, or -1000 when it did not end within 20 s.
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

// The value of the session line "key<TAB>value"; "<none>" when there is no such line.
std::string sessionValue(const std::string& session, const std::string& key)
{
    for (const std::string& line : kelvane_test::splitLines(session))
        if (line.rfind(key + "\t", 0) == 0)
            return line.substr(key.size() + 1);
    return "<none>";
}

// A session whose chain A holds the test gain plug-in (0 dB) once, restored with its state, so nothing
// measures until the user asks.
void seedGainChain(const GuiEnvironment& gui)
{
    std::ofstream(gui.userFile("session.txt"), std::ios::binary)
        << "chainA.0.module\t" << kelvane_test::bundle("tnpk-gain") << "\nchainA.0.class\t" << TNPK_UID_GAIN_TEXT
        << "\nchainA.0.state\t\n";
}

// Places in the main window at 1440 x 960, from the painter's layout.
// Top bar (y 22..66), from the right: the settings button (x 1372..1416), "Show Plugin", "Scan", "Audio I/O".
constexpr int kTopY = 44, kSettingsX = 1394, kAudioIoX = 958;
// Popup menus put their items 24 high, 4 below the anchor's bottom, separators 9 high, and keep the menu
// inside the window: the settings menu (anchored at y 66) lies against the window's right edge. Its items:
// the "Language" title, System, English, Deutsch, Français, Italiano, Español, a separator, Tooltips, a
// separator, the "Colours" title, then Tarnel, Night, Petrol, Mint, Ember, Light.
constexpr int kSettingsMenuX = 1400;
constexpr int kMenuItemHeight = 24, kMenuSeparator = 9;
constexpr int settingsItemY(int itemsAbove, int separatorsAbove)
{
    return 66 + 4 + itemsAbove * kMenuItemHeight + separatorsAbove * kMenuSeparator + kMenuItemHeight / 2;
}
constexpr int kDeutschY = settingsItemY(3, 0), kLightY = settingsItemY(14, 2);
// Chain A's card; its panel hangs below it, and an empty chain puts its add buttons at y 219..249. One
// hardware insert added there is shown expanded: its row (y 181..215) with the Mute button at x 424..461,
// and its setup below with the name field (x 110..564, y 225..249) and the "Send to" drop-down (x 127..256,
// y 257..281).
constexpr int kCardAX = 300, kCardAY = 110;
constexpr int kAddPluginX = 120, kAddHardwareX = 307, kAddEmptyY = 234;
constexpr int kMuteX = 442, kMuteY = 198;
constexpr int kInsertNameX = 330, kInsertNameY = 237;
constexpr int kSendX = 180, kSendY = 269, kSendBottom = 281;
// The Audio I/O panel below its button: the Buffer row's drop-down (x 688..1028, y 241..265); its menu
// opens below it, as wide as its widest item (from x 688).
constexpr int kBufferX = 850, kBufferY = 253, kBufferBottom = 265, kBufferMenuX = 720;
// The view modes right of the page tabs: "A + Reference" (x 958..1112); in that mode chain B's card opens
// the references panel, with the name field for the next reference (x 866..1316, y 220..248) and "Store A".
constexpr int kAPlusReferenceX = 1030, kCardBX = 1000, kCardBY = 110;
constexpr int kReferenceNameX = 1090, kReferenceNameY = 234, kStoreAX = 1365, kStoreAY = 234;
// The page tabs (y 165..210) from x 24, the Frequency page's first.
constexpr int kFrequencyTabX = 60, kTabY = 187;
// The bottom row: "Export CSV".
constexpr int kExportX = 175, kExportY = 876;

} // namespace

// The settings menu, opened with the pointer on the top bar's button: a language and a colour theme
// chosen from it show in the window at once and are in the session the program writes at its end.
TEST(RealMenus, SettingsMenuChoicesShowAndAreSaved)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    ASSERT_TRUE(clickAt(window, kSettingsX, kTopY)) << "the settings button opened nothing";
    ASSERT_TRUE(clickAt(window, kSettingsMenuX, kDeutschY));
    ASSERT_TRUE(clickAt(window, kSettingsX, kTopY)) << "the settings button opened nothing the second time";
    ASSERT_TRUE(clickAt(window, kSettingsMenuX, kLightY));
    // The "Light" theme paints the window background (235, 233, 230): each grey v of the dark theme as 246 - 7v/10.
    EXPECT_TRUE(waitFor([&] { return kelvane_test::windowPixel(windowNumber(window), 3, 3) == 0xEBE9E6; }, 5))
        << "the window is not in the Light theme";

    ASSERT_EQ(closeWindowAndWait(window, app), 0);
    const std::string session = kelvane_test::readFile(gui.userFile("session.txt"));
    EXPECT_EQ(sessionValue(session, "lang"), "de") << session;
    EXPECT_EQ(sessionValue(session, "theme"), "Light") << session;
}

// Chain A's card opens its panel; there a hardware insert is added, muted with its row's button, and sent
// to another pair of outputs through the channel menu of its "Send to" drop-down. The session the program
// writes at its end holds the choices.
TEST(RealMenus, ChainPanelMutesAnInsertAndItsChannelMenuRoutesIt)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    ASSERT_TRUE(clickAt(window, kCardAX, kCardAY)) << "chain A's card opened nothing";
    ASSERT_TRUE(clickAt(window, kAddHardwareX, kAddEmptyY)) << "no insert was added";
    ASSERT_TRUE(clickAt(window, kSendX, kSendY)) << "the send drop-down opened no menu";
    // Without an interface the menu offers eight channels: the pairs 1-2, 3-4, 5-6, 7-8, then the single
    // channels; the fourth item sends to the pair that starts at the seventh channel.
    ASSERT_TRUE(clickAt(window, kSendX, kSendBottom + 4 + 3 * kMenuItemHeight + kMenuItemHeight / 2));
    // Muted last: a chain whose only stage is muted is measured live at once, and the window keeps changing.
    ASSERT_TRUE(clickAt(window, kMuteX, kMuteY));

    ASSERT_EQ(closeWindowAndWait(window, app), 0);
    const std::string session = kelvane_test::readFile(gui.userFile("session.txt"));
    EXPECT_EQ(sessionValue(session, "chainA.0.hardware"), "Hardware 1") << session;
    EXPECT_EQ(sessionValue(session, "chainA.0.muted"), "1") << session;
    EXPECT_EQ(sessionValue(session, "chainA.0.send"), "6,2") << session;
    EXPECT_EQ(sessionValue(session, "chainA.0.return"), "2,1") << session;
}

// The insert's name typed into its name field in the window: the stage is renamed, and the session holds
// the new name.
TEST(RealMenus, AnInsertNameTypedIntoItsFieldRenamesTheStage)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    ASSERT_TRUE(clickAt(window, kCardAX, kCardAY)) << "chain A's card opened nothing";
    ASSERT_TRUE(clickAt(window, kAddHardwareX, kAddEmptyY)) << "no insert was added";
    ASSERT_TRUE(clickAt(window, kInsertNameX, kInsertNameY)) << "the name field opened no entry";
    // The entry opens with its text selected: what is typed replaces it; Return ends the entry.
    ASSERT_TRUE(typeInto(window, "Tape Deck")) << "the typed text did not show";
    ASSERT_TRUE(pressKey(window, "Return"));

    ASSERT_EQ(closeWindowAndWait(window, app), 0);
    const std::string session = kelvane_test::readFile(gui.userFile("session.txt"));
    EXPECT_EQ(sessionValue(session, "chainA.0.hardware"), "Tape Deck") << session;
}

// The "Audio I/O" button pressed with the pointer opens its panel; the panel's Buffer drop-down opens a
// menu of buffer sizes, and the size chosen there is in the session.
TEST(RealMenus, AudioIoButtonOpensItsPanelWhoseBufferMenuSetsTheBuffer)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    ASSERT_TRUE(clickAt(window, kAudioIoX, kTopY)) << "the Audio I/O button opened nothing";
    ASSERT_TRUE(clickAt(window, kBufferX, kBufferY)) << "the Buffer drop-down opened no menu";
    // 64, 128, 256, 512, 1024, 2048 samples: the last item.
    ASSERT_TRUE(clickAt(window, kBufferMenuX, kBufferBottom + 4 + 5 * kMenuItemHeight + kMenuItemHeight / 2));

    ASSERT_EQ(closeWindowAndWait(window, app), 0);
    const std::string session = kelvane_test::readFile(gui.userFile("session.txt"));
    EXPECT_EQ(sessionValue(session, "audio.buffer"), "2048") << session;
}

// "Export CSV" pressed in the window after a real measurement of chain A (the test gain plug-in at 0 dB):
// the file prompt proposes the page's file name, and the file the user picks holds the measured rows, a
// flat response at 0 dB.
TEST(RealMenus, ExportCsvWritesTheMeasuredPageToTheFileChosen)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    seedGainChain(gui);
    const std::string exported = gui.dir.file("chosen/measured.csv");
    std::filesystem::create_directories(gui.dir.file("chosen"));
    gui.answerFilePromptsWith(exported);
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    // Nothing is measured yet: the button does nothing. The Frequency tab starts the live measurement.
    clickAt(window, kFrequencyTabX, kTabY);
    // Pressed again until the first measured page is there (the button is disabled until then).
    ASSERT_TRUE(waitFor(
        [&] {
            clickAt(window, kExportX, kExportY);
            return waitFor([&] { return std::filesystem::exists(exported); }, 2);
        },
        60))
        << "no file was exported";
    ASSERT_EQ(closeWindowAndWait(window, app), 0);

    // The prompt was a save prompt that proposed the page's file name.
    const std::vector<std::string> prompt = kelvane_test::splitLines(kelvane_test::readFile(gui.dir.file("zenity-args")));
    EXPECT_NE(std::find(prompt.begin(), prompt.end(), "--save"), prompt.end());
    const auto proposed = std::find_if(prompt.begin(), prompt.end(),
                                       [](const std::string& arg) { return arg.rfind("--filename=", 0) == 0; });
    ASSERT_NE(proposed, prompt.end());
    EXPECT_EQ(std::filesystem::path(proposed->substr(11)).filename(), "PluginKelvane-Frequency.csv") << *proposed;

    // The file holds the page measured through the chain: its setup names the plug-in, and the magnitude
    // of a unity gain is 0 dB across the audio band.
    const std::string csv = kelvane_test::readFile(exported);
    const std::vector<std::string> lines = kelvane_test::splitLines(csv);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "# Page: Frequency | Frequency response");
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("# Chain A 1: TNPK Gain", 0) == 0; }),
              lines.end())
        << csv.substr(0, 2000);
    const auto header = std::find(lines.begin(), lines.end(), "plot,series,x,y");
    ASSERT_NE(header, lines.end()) << csv.substr(0, 2000);
    int magnitudeRows = 0;
    double lowest = 1e9, highest = 0, worst = 0;
    for (auto it = header + 1; it != lines.end(); ++it) {
        if (it->rfind("Magnitude,Magnitude,", 0) != 0)
            continue;
        std::istringstream fields(it->substr(20));
        double hz = 0, dB = 0;
        char comma = 0;
        ASSERT_TRUE(fields >> hz >> comma >> dB) << *it;
        ++magnitudeRows;
        lowest = std::min(lowest, hz);
        highest = std::max(highest, hz);
        worst = std::max(worst, std::abs(dB));
    }
    EXPECT_GT(magnitudeRows, 100) << csv.substr(0, 2000);
    EXPECT_LT(lowest, 25.0);
    EXPECT_GT(highest, 19000.0);
    EXPECT_LT(worst, 0.01) << "a unity gain measured off 0 dB";
}

// The plug-in browser's search, typed in the window: the typed words narrow the list to the one plug-in
// they name, and Return loads it into chain A (the session then holds it). The browser lists what the
// catalog in the per-user folder names: here two test plug-ins under names of the test's own.
TEST(RealMenus, BrowserSearchTypedInTheWindowChoosesThePluginLoaded)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    std::ofstream(gui.userFile("PluginKelvane-catalog.tsv"), std::ios::binary)
        << "# TN Plugin Kelvane catalog v1\n"
        << "PLUGIN\t" << kelvane_test::bundle("tnpk-gain") << "\t" << TNPK_UID_GAIN_TEXT
        << "\tAlpha Level\tTest Works\t1.0\tVST 3.7\tFx|Dynamics\n"
        << "PLUGIN\t" << kelvane_test::bundle("tnpk-mono") << "\t" << TNPK_UID_MONO_TEXT
        << "\tZulu Mono Tester\tTest Works\t1.0\tVST 3.7\tFx|Dynamics\n";
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    ASSERT_TRUE(clickAt(window, kCardAX, kCardAY)) << "chain A's card opened nothing";
    ASSERT_TRUE(clickAt(window, kAddPluginX, kAddEmptyY)) << "the browser did not open";
    // "Alpha Level" is listed first; the search leaves only "Zulu Mono Tester", whatever the letter case.
    ASSERT_TRUE(typeInto(window, "mONO")) << "the typed search did not show";
    ASSERT_TRUE(pressKey(window, "Return"));
    ASSERT_TRUE(waitFor([&] { return mainWindows().size() == 1; }, 5));

    ASSERT_EQ(closeWindowAndWait(window, app), 0);
    const std::string session = kelvane_test::readFile(gui.userFile("session.txt"));
    EXPECT_EQ(sessionValue(session, "chainA.0.module"), kelvane_test::bundle("tnpk-mono")) << session;
    EXPECT_EQ(sessionValue(session, "chainA.0.class"), TNPK_UID_MONO_TEXT) << session;
    EXPECT_EQ(sessionValue(session, "chainA.1.module"), "<none>") << session;
}

// The name for the next reference typed into the references panel's field; "Store A" then stores chain A's
// measurement under that name (the reference's folder holds it).
TEST(RealMenus, AReferenceNameTypedIntoThePanelNamesTheStoredReference)
{
    REQUIRE_DISPLAY();
    GuiEnvironment gui;
    seedGainChain(gui);
    Running app({"--no-io"}, gui.env());
    const std::string window = readyMainWindow();
    ASSERT_FALSE(window.empty());

    ASSERT_TRUE(clickAt(window, kAPlusReferenceX, kTabY));
    ASSERT_TRUE(clickAt(window, kCardBX, kCardBY)) << "chain B's card opened nothing";
    clickAt(window, kReferenceNameX, kReferenceNameY); // the live measurement repaints the window anyway
    ASSERT_TRUE(typeInto(window, "Bypass Take"));
    ASSERT_TRUE(pressKey(window, "Return"));
    clickAt(window, kStoreAX, kStoreAY);

    // One reference, written whole (a store still being written is a hidden folder).
    std::string info;
    ASSERT_TRUE(waitFor(
        [&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(gui.userFile("References"), error))
                if (entry.path().filename().string().rfind('.', 0) != 0)
                    info = kelvane_test::readFile((entry.path() / "info.txt").string());
            return !info.empty();
        },
        120))
        << "no reference was stored";
    EXPECT_EQ(kelvane_test::splitLines(info).at(0), "name\tBypass Take") << info;
    ASSERT_EQ(closeWindowAndWait(window, app), 0);
}
