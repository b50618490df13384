/*
 * Tests turning chooser requests into zenity argument vectors, the helpers that clean up the paths
 * a chooser returns or a user types, and ChooserService, which runs the chooser as a child
 * process. promptForFile and promptForDirectory return at once, and repeated poll calls collect
 * the answer. The answer is then written back into the caller's strings before the completion
 * runs. When the program cannot be started, the service opens a path entry in the host window, and
 * Enter or Escape completes the request synchronously. ChildProcess, which underlies the service,
 * is checked on its own: it runs an argument vector without a shell.
 */
#include "tests/frame/TestHost.h"
#include "tests/support/RunProcess.h"

#include "frame/Chooser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace frame;
using namespace frame_test;

// Request fields in order: kind, proposed name, start folder, extension list, title, optional
// parent window. A start folder gets a trailing slash so zenity opens inside it. Folder kinds
// ignore the name and add no filter. An empty title falls back to a default for each kind. A
// parent window of 0x2a00007 appears in decimal as --attach=44040199, after --modal.
TEST(Chooser, ZenityArgumentVectors)
{
    struct Case {
        ChooserRequest request;
        std::vector<std::string> args;
    } cases[] = {
        {{ChooserKind::OpenFile, "", "/home/u/refs", "csv", ""},
         {"zenity", "--file-selection", "--title=Open", "--filename=/home/u/refs/", "--file-filter=*.csv", "--file-filter=*"}},
        {{ChooserKind::SaveFile, "PluginKelvane-Frequency.csv", "/home/u/out", "csv", ""},
         {"zenity", "--file-selection", "--title=Save As", "--save", "--confirm-overwrite",
          "--filename=/home/u/out/PluginKelvane-Frequency.csv", "--file-filter=*.csv", "--file-filter=*"}},
        {{ChooserKind::SaveFile, "Comp \xE2\x86\x92 EQ; rm -rf ~.csv", "", "csv", ""},
         {"zenity", "--file-selection", "--title=Save As", "--save", "--confirm-overwrite",
          "--filename=Comp \xE2\x86\x92 EQ; rm -rf ~.csv", "--file-filter=*.csv", "--file-filter=*"}},
        {{ChooserKind::OpenFile, "", "", "", "Pick"}, {"zenity", "--file-selection", "--title=Pick"}},
        {{ChooserKind::Folder, "ignored", "/opt/vst3", "vst3", ""},
         {"zenity", "--file-selection", "--title=Choose Folder", "--directory", "--filename=/opt/vst3/"}},
        {{ChooserKind::Folder, "", "", "", ""}, {"zenity", "--file-selection", "--title=Choose Folder", "--directory"}},
        // A bundle is chosen as a folder: no file filter, which would hide nothing but files anyway.
        {{ChooserKind::Bundle, "", "/home/u/.vst3", "vst3", "Open a .vst3 plug-in (choose its folder)"},
         {"zenity", "--file-selection", "--title=Open a .vst3 plug-in (choose its folder)", "--directory",
          "--filename=/home/u/.vst3/"}},
        {{ChooserKind::OpenFile, "", "", "vst3 so", "", 0x2a00007},
         {"zenity", "--file-selection", "--title=Open", "--modal", "--attach=44040199", "--file-filter=*.vst3 *.so",
          "--file-filter=*"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zenityArguments(c.request), c.args);
    // The optional second argument replaces only argv[0], the program run.
    EXPECT_EQ(zenityArguments(cases[0].request, "/usr/bin/zenity")[0], "/usr/bin/zenity");
}

TEST(Chooser, OutputPathExtensionAndFolderHelpers)
{
    // Only the first line of the child's output is kept, with its trailing CR and LF removed.
    EXPECT_EQ(chooserOutputPath("/a/b c.csv\n"), "/a/b c.csv");
    EXPECT_EQ(chooserOutputPath("/a/b.csv\r\nmore\n"), "/a/b.csv");
    EXPECT_EQ(chooserOutputPath(""), "");

    // An extension is added only when the last path component has no dot. A dot in a directory
    // does not count, and a leading-dot name still gets one. Of a list, only the first entry is
    // used.
    EXPECT_EQ(withDefaultExtension("/a/report", "csv"), "/a/report.csv");
    EXPECT_EQ(withDefaultExtension("/a/report.txt", "csv"), "/a/report.txt");
    EXPECT_EQ(withDefaultExtension("/a.b/report", "csv"), "/a.b/report.csv");
    EXPECT_EQ(withDefaultExtension("/a/.hidden", "csv"), "/a/.hidden.csv");
    EXPECT_EQ(withDefaultExtension("", "csv"), "");
    EXPECT_EQ(withDefaultExtension("/a/report", ""), "/a/report");
    EXPECT_EQ(withDefaultExtension("/a/report", "csv txt"), "/a/report.csv");
    // Spaces, semicolons and commas all separate entries, and leading dots are stripped, so "
    // .vst3; so,csv " gives three bare extensions.
    EXPECT_EQ(extensionList(" .vst3; so,csv "), (std::vector<std::string>{"vst3", "so", "csv"}));
    EXPECT_TRUE(extensionList("  ").empty());

    EXPECT_EQ(folderOf("/a/b/c.csv"), "/a/b");
    // A file in the root keeps "/" as its folder, while a bare name has none.
    EXPECT_EQ(folderOf("/c.csv"), "/");
    EXPECT_EQ(folderOf("c.csv"), "");

    // A leading ~ expands from HOME, so this check is skipped when HOME is unset or empty.
    const char* home = std::getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(typedPath("  ~/x.csv \t"), std::string(home) + "/x.csv");
    }
    EXPECT_EQ(typedPath("  /tmp/a b  "), "/tmp/a b");
    EXPECT_EQ(typedPath("   "), "");
}

namespace {

// A stand-in for zenity: writes its arguments, one per line, to args.txt beside it, prints the
// answer file's content and exits with the code in code.txt.
std::string writeFakeZenity(const kelvane_test::TempDir& dir, const std::string& answer, int code)
{
    // The script reads these files from its own directory at run time, so each test's TempDir
    // keeps its answer and exit code apart from other tests.
    kelvane_test::writeFile(dir.file("answer.txt"), answer);
    kelvane_test::writeFile(dir.file("code.txt"), std::to_string(code));
    std::string script = dir.file("fake-zenity");
    kelvane_test::writeFile(script, "#!/bin/sh\n"
                                    "d=$(dirname \"$0\")\n"
                                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args.txt\"\n"
                                    "cat \"$d/answer.txt\"\n"
                                    "exit $(cat \"$d/code.txt\")\n");
    // Without the execute bit the script cannot be started as a program.
    chmod(script.c_str(), 0755);
    return script;
}

// Bounded at 1000 rounds of 5 ms, about five seconds, so a child that never exits fails the test
// instead of hanging it.
template <class Done>
void pollUntil(ChooserService& service, Done done)
{
    for (int i = 0; i < 1000 && !done(); ++i) {
        service.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TEST(ChooserService, ZenityAnswerReachesTheCompletionAndTheCallersStrings)
{
    kelvane_test::TempDir dir;
    TestHost host;
    ChooserService service(host);
    // The answer has neither an extension nor a clean end, so both the newline trimming and the
    // default extension are exercised through the service.
    service.setProgram(writeFakeZenity(dir, "/data/out/report\n", 0));
    service.setParentWindow(77);
    std::string fileName = "PluginKelvane-Frequency.csv", folder = "/data";
    std::vector<std::string> result;
    service.promptForFile(fileName, folder, FileAction::Save, "csv",
                          [&](const std::string& f, const std::string& p) { result = {f, p}; });
    // The child is running but unanswered: the request is pending and the host's text entry stays
    // closed.
    EXPECT_TRUE(service.pending());
    EXPECT_FALSE(host.textEntryOpen());
    pollUntil(service, [&] { return !result.empty(); });
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], "/data/out/report.csv");
    EXPECT_EQ(result[1], "/data/out");
    // The caller's strings are overwritten too. The folder becomes the parent of the chosen file,
    // not the folder given.
    EXPECT_EQ(fileName, "/data/out/report.csv");
    EXPECT_EQ(folder, "/data/out");
    EXPECT_FALSE(service.pending());
    // args.txt holds argv without argv[0]. The parent window set earlier shows as --modal
    // --attach=77 ahead of the save flags.
    EXPECT_EQ(kelvane_test::readFile(dir.file("args.txt")),
              "--file-selection\n--title=Save As\n--modal\n--attach=77\n--save\n--confirm-overwrite\n"
              "--filename=/data/PluginKelvane-Frequency.csv\n--file-filter=*.csv\n--file-filter=*\n");
}

// A bundle is asked for in zenity's folder mode, and the chosen folder comes back as the file, its
// parent as the folder to start in next time.
TEST(ChooserService, ABundleIsChosenAsAFolder)
{
    kelvane_test::TempDir dir;
    TestHost host;
    ChooserService service(host);
    service.setProgram(writeFakeZenity(dir, "/data/plugins/Tube EQ.vst3\n", 0));
    std::string fileName, folder = "/data";
    std::vector<std::string> result;
    service.promptForFile(fileName, folder, FileAction::OpenBundle, "vst3",
                          [&](const std::string& f, const std::string& p) { result = {f, p}; });
    pollUntil(service, [&] { return !result.empty(); });
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], "/data/plugins/Tube EQ.vst3");
    EXPECT_EQ(result[1], "/data/plugins");
    EXPECT_EQ(folder, "/data/plugins");
    // setParentWindow was not called on this service, so no --modal or --attach appears.
    EXPECT_EQ(kelvane_test::readFile(dir.file("args.txt")),
              "--file-selection\n--title=Open a .vst3 plug-in (choose its folder)\n--directory\n--filename=/data/\n");
}

TEST(ChooserService, CancelledZenityGivesEmptyStringsAndKeepsTheFolder)
{
    kelvane_test::TempDir dir;
    TestHost host;
    ChooserService service(host);
    // Exit code 1 with no output is read as a cancel.
    service.setProgram(writeFakeZenity(dir, "", 1));
    std::string folder = "/start";
    bool called = false;
    std::string chosen = "x";
    service.promptForDirectory(folder, [&](const std::string& p) {
        called = true;
        chosen = p;
    });
    pollUntil(service, [&] { return called; });
    EXPECT_TRUE(called);
    // A cancel still runs the completion, with an empty path, and leaves the folder string as it
    // was.
    EXPECT_EQ(chosen, "");
    EXPECT_EQ(folder, "/start");
}

TEST(ChooserService, SecondRequestWhileOneIsOpenIsCancelledAtOnce)
{
    kelvane_test::TempDir dir;
    TestHost host;
    ChooserService service(host);
    service.setProgram(writeFakeZenity(dir, "/x\n", 0));
    std::string f1, p1, f2 = "keep", p2 = "keep";
    int first = 0, second = 0;
    service.promptForFile(f1, p1, FileAction::Open, "csv", [&](const std::string&, const std::string&) { ++first; });
    // The second request is refused while the first child runs. Its completion fires inside
    // promptForFile with an empty name, which is why second is 1 before any poll.
    service.promptForFile(f2, p2, FileAction::Open, "csv", [&](const std::string& f, const std::string&) {
        ++second;
        EXPECT_EQ(f, "");
    });
    EXPECT_EQ(second, 1);
    pollUntil(service, [&] { return first > 0; });
    EXPECT_EQ(first, 1);
}

TEST(ChooserService, WithoutZenityThePathIsTypedIntoTheWindow)
{
    TestHost host;
    ChooserService service(host);
    // A program path that does not exist makes the start fail, so the service falls back to the
    // path entry, prefilled with folder and name joined.
    service.setProgram("/nonexistent/zenity-missing");
    std::string fileName = "PluginKelvane-Harmonics.csv", folder = "/tmp/exports";
    std::vector<std::string> result;
    service.promptForFile(fileName, folder, FileAction::Save, "csv",
                          [&](const std::string& f, const std::string& p) { result = {f, p}; });
    ASSERT_TRUE(host.textEntryOpen());
    ASSERT_NE(host.pathEntryPrompt(), nullptr);
    EXPECT_EQ(host.textEntry()->text(), "/tmp/exports/PluginKelvane-Harmonics.csv");
    EXPECT_FALSE(service.running()) << "no process: input stays with the window";
    // Replace the proposed name: erase "Harmonics.csv" and type another name without extension.
    for (int i = 0; i < 13; ++i)
        host.keyDown(keyOf(key::Backspace));
    host.textInput("Mine");
    host.keyDown(keyOf(key::Enter));
    // Enter completes at once. "PluginKelvane-Mine" gets the default csv extension, and the folder
    // is its parent.
    EXPECT_EQ(result, (std::vector<std::string>{"/tmp/exports/PluginKelvane-Mine.csv", "/tmp/exports"}));
    EXPECT_EQ(fileName, "/tmp/exports/PluginKelvane-Mine.csv");
}

TEST(ChooserService, EscapeInThePathEntryCancels)
{
    TestHost host;
    ChooserService service(host);
    service.setProgram("/nonexistent/zenity-missing");
    std::string folder = "/opt";
    std::vector<std::string> result;
    service.promptForDirectory(folder, [&](const std::string& p) { result.push_back(p); });
    ASSERT_TRUE(host.textEntryOpen());
    EXPECT_EQ(host.textEntry()->text(), "/opt");
    // Escape completes at once with one empty string, leaving the folder unchanged and nothing
    // pending.
    host.keyDown(keyOf(key::Escape));
    EXPECT_EQ(result, std::vector<std::string>{""});
    EXPECT_EQ(folder, "/opt");
    EXPECT_FALSE(service.pending());
}

TEST(ChildProcess, OutputIsCollectedWithoutAShellAndExitCodesReported)
{
    ChildProcess p;
    // A space, $HOME and ; reach printf literally, one argument each. printf repeats its format
    // per argument, giving "a b|$HOME|;|".
    ASSERT_TRUE(p.start({"printf", "%s|", "a b", "$HOME", ";"}));
    // poll returns true once the child has exited; the loop gives up after about two seconds.
    for (int i = 0; i < 1000 && !p.poll(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(p.output(), "a b|$HOME|;|");
    EXPECT_EQ(p.exitCode(), 0);

    ChildProcess missing;
    // A program that cannot be found makes start return false, with error() holding ENOENT.
    EXPECT_FALSE(missing.start({"/nonexistent/program"}));
    EXPECT_EQ(missing.error(), ENOENT);

    ChildProcess killed;
    // A child killed by a signal reports the negated signal number as its exit code: -9 for
    // SIGKILL.
    ASSERT_TRUE(killed.start({"sh", "-c", "kill -9 $$"}));
    for (int i = 0; i < 1000 && !killed.poll(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(killed.exitCode(), -9);
}
