/*
 * Tests the application shell's command-line parsing, screenshot saving and single-instance lock.
 * The screenshot tests set TZ or TMPDIR around their calls and restore them afterwards, and they
 * use ScriptedHost to record captures, message boxes and opened URLs. CapturingHost also writes a
 * real one-pixel PNG, so file names, permissions and the step of writing under a separate name
 * before the final one appears can be checked on disk. The lock tests run two SingleInstance
 * objects against one folder and talk to the first over its Unix socket, checking which messages
 * make serve invoke its callback.
 */
#include "gui/AppShell.h"
#include "frame/platform/SingleInstance.h"
#include "frame/ScriptedHost.h"
#include "frame/Screenshot.h"
#include "platform/SafeFiles.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <ctime>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

TEST(CommandLine, ScreenshotTakesTheNextArgument)
{
    // The argument after --screenshot is taken verbatim, spaces included, and any arguments after
    // it are ignored.
    EXPECT_EQ(parseCommandLine({"--screenshot", "/tmp/a b.png"}).screenshotPath, "/tmp/a b.png");
    EXPECT_EQ(parseCommandLine({"--no-io", "--screenshot", "out.png", "extra"}).screenshotPath, "out.png");
    EXPECT_EQ(parseCommandLine({"--screenshot"}).screenshotPath, ""); // last argument: ignored
    // Matching is case-sensitive, so --Screenshot is not recognised.
    EXPECT_EQ(parseCommandLine({"--Screenshot", "x.png"}).screenshotPath, "");
    // "--no-io" changes nothing: the program opens no audio device of its own either way (the GUI
    // program tests run with it and without it).
    EXPECT_EQ(parseCommandLine({"--no-io"}).screenshotPath, "");
}

TEST(Screenshot, TheCommandNamesTheFileByLocalTime)
{
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The fields are converted with timegm while TZ is forced to UTC, so the local-time name
    // reproduces these fields exactly on any machine.
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 15;
    when.tm_hour = 14;
    when.tm_min = 25;
    when.tm_sec = 1;
    const std::time_t t = ::timegm(&when);
    EXPECT_EQ(screenshotFilePath("/tmp", t), "/tmp/TN Plugin Kelvane_screenshot_20260315_142501.png");
    // A trailing slash on the folder gives the same path, with no doubled separator.
    EXPECT_EQ(screenshotFilePath("/var/tmp/", t), "/var/tmp/TN Plugin Kelvane_screenshot_20260315_142501.png");
    if (oldTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(Screenshot, TheTemporaryFolderComesFromTmpdir)
{
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", "/some/where", 1);
    EXPECT_EQ(temporaryFolder(), "/some/where");
    ::unsetenv("TMPDIR");
    // With TMPDIR unset, the folder falls back to /tmp.
    EXPECT_EQ(temporaryFolder(), "/tmp");
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
}

TEST(Screenshot, SavedOnCommandWithAnOfferToOpenIt)
{
    kelvane_test::TempDir dir;
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);

    frame::ScriptedHost host;
    // ScriptedHost answers message boxes from messageBoxAnswers in order. Yes here accepts the
    // offer to open the saved file.
    host.messageBoxAnswers.push_back(frame::MessageBoxResult::Yes);
    saveScreenshotOnCommand(host);
    ASSERT_EQ(host.captures.size(), 1u);
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    // Captured under a name of its own, then given its name beside it.
    const std::string prefix = "Screenshot saved to:\n";
    const std::string shown = host.messageBoxes[0].text;
    // The saved path is cut out of the message text between the fixed prefix and the closing
    // question.
    const std::string path = shown.substr(prefix.size(), shown.find("\n\nOpen it?") - prefix.size());
    EXPECT_EQ(host.captures[0], path + ".part");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(host.captures[0]));
    EXPECT_EQ(path.rfind(dir.path() + "/TN Plugin Kelvane_screenshot_", 0), 0u) << path;
    // The real current time names the file, so only the length of the name is checked, with a
    // sample name of the right length as the template.
    EXPECT_EQ(path.size(), dir.path().size() + std::strlen("/TN Plugin Kelvane_screenshot_20260315_142501.png"));
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0].title, "Screenshot Saved");
    EXPECT_EQ(host.messageBoxes[0].text, "Screenshot saved to:\n" + path + "\n\nOpen it?");
    EXPECT_EQ(host.messageBoxes[0].buttons, frame::MessageBoxButtons::YesNo);
    // Answering Yes hands the saved path to openUrl.
    EXPECT_EQ(host.openedUrls, (std::vector<std::string>{path}));

    host.messageBoxAnswers.push_back(frame::MessageBoxResult::No);
    saveScreenshotOnCommand(host);
    // Answering No opens nothing further.
    EXPECT_EQ(host.openedUrls.size(), 1u);

    // A failed capture shows an error box with only an OK button instead of the offer.
    host.captureResult = false;
    saveScreenshotOnCommand(host);
    ASSERT_EQ(host.messageBoxes.size(), 3u);
    EXPECT_EQ(host.messageBoxes[2].title, "Error");
    EXPECT_EQ(host.messageBoxes[2].text, "Failed to save screenshot");
    EXPECT_EQ(host.messageBoxes[2].buttons, frame::MessageBoxButtons::Ok);

    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

namespace {

// Sends raw bytes to the instance's socket.
void sendRaw(const std::string& socketPath, const std::string& bytes)
{
    // This uses a Unix stream socket. strncpy keeps one byte back, so sun_path stays terminated.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // An empty string still connects and closes, which makes a connection that sends no bytes at
    // all.
    if (!bytes.empty()) {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    ::close(fd);
}

} // namespace

namespace {

// A host whose window captures as a one-pixel picture, written as the real window writes it.
class CapturingHost : public frame::ScriptedHost {
public:
    bool captureWindowPng(const std::string& path) override
    {
        captures.push_back(path);
        frame::Image image;
        image.width = 1;
        image.height = 1;
        image.rgba = {1, 2, 3, 255};
        // captures records every attempt. When captureResult is false, the && stops before any PNG
        // is written.
        return captureResult && frame::writePng(path, image);
    }
};

} // namespace

// The screenshot's name in the shared temporary folder is taken without opening or replacing what is
// there (a planted link, another file), and the picture appears under it only when whole.
TEST(ScreenshotFile, TakesAFreeNameWithoutOpeningWhatIsThere)
{
    kelvane_test::TempDir dir;
    const std::time_t t = 1773584701;
    const std::string wanted = screenshotFilePath(dir.path(), t);
    const std::string stem = wanted.substr(0, wanted.size() - 4);
    kelvane_test::writeFile(dir.file("victim"), "precious");
    // A symbolic link planted at the exact wanted name makes that name taken, and the save must
    // neither follow it nor overwrite it.
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), wanted.c_str()), 0);

    CapturingHost host;
    const std::string first = saveNewScreenshot(host, dir.path(), t);
    // The first free name adds -2 to the stem. The next call with the same time finds -2 taken and
    // uses -3.
    EXPECT_EQ(first, stem + "-2.png");
    const std::string second = saveNewScreenshot(host, dir.path(), t);
    EXPECT_EQ(second, stem + "-3.png");
    EXPECT_EQ(kelvane_test::readFile(dir.file("victim")), "precious");
    EXPECT_EQ(kelvane_test::readFile(first).substr(0, 4), "\x89PNG");
    ASSERT_EQ(host.captures.size(), 2u);
    // The capture went to a different, temporary path that no longer exists after the save.
    EXPECT_NE(host.captures[0], first); // written under a name of its own first
    EXPECT_FALSE(std::filesystem::exists(host.captures[0]));

    // The folder is shared: the picture stays readable by this user only.
    const mode_t oldMask = ::umask(022);
    const std::string third = saveNewScreenshot(host, dir.path(), t + 1);
    ::umask(oldMask);
    struct stat info {};
    ASSERT_EQ(::stat(third.c_str(), &info), 0) << third;
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Dropping the third capture path makes captures[2] below refer to the failed attempt.
    host.captures.pop_back();

    host.captureResult = false; // a failed capture leaves nothing behind
    EXPECT_EQ(saveNewScreenshot(host, dir.path(), t), "");
    // The failed save returns an empty string and leaves neither the -4 name nor its temporary
    // file.
    EXPECT_FALSE(std::filesystem::exists(stem + "-4.png"));
    EXPECT_FALSE(std::filesystem::exists(host.captures[2]));
    // A folder that does not exist also yields an empty string.
    EXPECT_EQ(saveNewScreenshot(host, dir.file("missing"), t), "");
}

TEST(SingleInstanceLock, ASecondInstanceAsksTheFirstToRaiseItsWindow)
{
    kelvane_test::TempDir dir;
    auto first = std::make_unique<SingleInstance>(dir.path());
    ASSERT_TRUE(first->isFirst());
    ASSERT_GE(first->listenFd(), 0);
    // Given a folder, the lock file is placed directly in it.
    EXPECT_EQ(first->lockPath(), dir.path() + "/TNPluginKelvane.lock");

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.isFirst());
    EXPECT_EQ(second.listenFd(), -1);
    // The second instance has no listening socket, and its request succeeds; the first sees it
    // only when serve runs, which invokes the callback once.
    EXPECT_TRUE(second.askFirstToRaise());
    int raised = 0;
    first->serve([&] { ++raised; });
    EXPECT_EQ(raised, 1);

    // Anything but the exact message is ignored.
    sendRaw(first->socketPath(), "TNPluginKelvane raise");
    sendRaw(first->socketPath(), "TNPluginKelvane raise\nTNPluginKelvane raise\n");
    sendRaw(first->socketPath(), "quit\n");
    sendRaw(first->socketPath(), "");
    first->serve([&] { ++raised; });
    EXPECT_EQ(raised, 1);
    // serve does not block when no connection is waiting.
    first->serve([&] { ++raised; }); // nothing waiting: returns at once
    EXPECT_EQ(raised, 1);

    // The lock goes with the first instance; the next start is the first again.
    first.reset();
    SingleInstance third(dir.path());
    EXPECT_TRUE(third.isFirst());
}

TEST(SingleInstanceLock, TheLockLivesInTheRuntimeFolder)
{
    kelvane_test::TempDir dir;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    {
        SingleInstance instance;
        // With XDG_RUNTIME_DIR set, the lock and the socket sit directly in it.
        EXPECT_EQ(instance.lockPath(), dir.path() + "/TNPluginKelvane.lock");
        EXPECT_EQ(instance.socketPath(), dir.path() + "/TNPluginKelvane.sock");
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    {
        SingleInstance instance;
        // Without it, the lock falls back to /tmp with the user id in its name, so different users
        // get different locks.
        EXPECT_EQ(instance.lockPath(), "/tmp/TNPluginKelvane-" + std::to_string(::getuid()) + ".lock");
    }
    if (old)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}
