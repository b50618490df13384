// "Open .vst3 file…" in the real program with a stand-in for the file dialog (a `zenity` first on the
// PATH). The stand-in plays a user who wants one path and can pick only what the real dialog offers:
// in folder mode (--directory) a folder, never a file; in open mode a regular file that one of the
// offered filters shows (a folder there is only walked into). What it cannot pick, it cancels. The
// test script runs these under Xvfb; without a display they skip.
#include "tests/gui/display/RealProgram.h"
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

using namespace kelvane_test::program;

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

// The program's private folders with the stand-in dialog first on its PATH.
struct DialogEnvironment : GuiEnvironment {
    DialogEnvironment()
    {
        const std::string standIn = dir.file("bin/zenity");
        kelvane_test::writeFile(standIn, kStandIn);
        ::chmod(standIn.c_str(), 0755);
    }
    // The environment of a program whose user wants `choice` from the dialog.
    std::vector<std::string> env(const std::string& choice) const
    {
        return GuiEnvironment::env({"KELVANE_STANDIN_CHOICE=" + choice, "KELVANE_STANDIN_LOG=" + dir.file("dialog.txt")});
    }
};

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
        DialogEnvironment gui;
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
