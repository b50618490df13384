// The GUI program's menus, text entries and file prompt through its own wiring: the real program in a
// real window, driven by the pointer and the keyboard as a user drives it, and judged by what it saves
// (the session in its per-user folder after a clean end, an exported file) and what its window shows.
// The test script runs these under Xvfb; without a display they skip.
#include "test-plugins/TestPluginIds.h"
#include "tests/gui/display/RealProgram.h"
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

using namespace kelvane_test::program;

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
// and its setup below with the "Send to" drop-down (x 127..256,
// y 257..281).
constexpr int kCardAX = 300, kCardAY = 110;
constexpr int kAddPluginX = 120, kAddHardwareX = 307, kAddEmptyY = 234;
constexpr int kMuteX = 442, kMuteY = 198;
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
    REQUIRE_PROGRAM_DISPLAY();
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
    REQUIRE_PROGRAM_DISPLAY();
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

// The "Audio I/O" button pressed with the pointer opens its panel; the panel's Buffer drop-down opens a
// menu of buffer sizes, and the size chosen there is in the session.
TEST(RealMenus, AudioIoButtonOpensItsPanelWhoseBufferMenuSetsTheBuffer)
{
    REQUIRE_PROGRAM_DISPLAY();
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
    REQUIRE_PROGRAM_DISPLAY();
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
    REQUIRE_PROGRAM_DISPLAY();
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
    REQUIRE_PROGRAM_DISPLAY();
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
