/*
 * Runs the real program as a child process in a private environment and drives its window with
 * xdotool, judging each input by whether the window's image changes. Running forks and execs the
 * binary with the variables GuiEnvironment builds. clickAt, typeInto and pressKey each let the
 * window settle, hash its image, send the input, wait for the hash to change and settle again, so
 * the next input meets a finished repaint. Tests call readyMainWindow before any input, and
 * closeWindowAndWait reaps the child before the session files are read back.
 */
#include "tests/gui/display/RealProgram.h"

#include "tests/gui/display/WindowClose.h"
#include "tests/gui/display/WindowPixels.h"
#include "tests/support/TestBundles.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kelvane_test::program {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kXdotool = "/usr/bin/xdotool";

// Sends one xdotool command to the window that has the keyboard, then waits for the repaint it causes and
// for the window to settle.
bool sendToFocused(const std::string& window, const std::vector<std::string>& command)
{
    // The type and key commands carry no window, so they go to whatever has the keyboard; --sync
    // waits until this window has it.
    runProcess(kXdotool, {"windowfocus", "--sync", window});
    waitUntilSettled(window);
    const unsigned long long before = imageHash(window);
    runProcess(kXdotool, command);
    // The result says whether the input changed the picture within 5 seconds; the second settle
    // runs either way.
    const bool changed = waitForRepaint(window, before, 5);
    waitUntilSettled(window);
    return changed;
}

} // namespace

std::string xdotool() { return kXdotool; }

bool haveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    // An empty DISPLAY counts as no display, the same as an unset one.
    return d && *d;
}

GuiEnvironment::GuiEnvironment()
{
    for (const char* sub : {"config", "runtime", "tmp", "bin"})
        std::filesystem::create_directories(dir.file(sub));
    // Owner-only access, as the XDG base directory rules demand of a runtime folder.
    std::filesystem::permissions(dir.file("runtime"), std::filesystem::perms::owner_all);
    // userFile("") is the per-user folder itself, so it exists before a test seeds files into it.
    std::filesystem::create_directories(userFile(""));
}

std::vector<std::string> GuiEnvironment::env(const std::vector<std::string>& extra) const
{
    const char* path = std::getenv("PATH");
    // The bin folder comes first on PATH, so a zenity script written there is found before an
    // installed one; an unset or empty PATH falls back to /usr/bin:/bin.
    std::vector<std::string> entries{"XDG_CONFIG_HOME=" + dir.file("config"), "XDG_RUNTIME_DIR=" + dir.file("runtime"),
                                     "TMPDIR=" + dir.file("tmp"), "LANGUAGE=en",
                                     "PATH=" + dir.file("bin") + ":" + (path && *path ? path : "/usr/bin:/bin")};
    // putenv applies the entries in order, so an extra entry naming a variable already set here
    // wins.
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

std::string GuiEnvironment::userFile(const std::string& name) const
{
    return dir.file("config") + "/Tarnel Audio/TN Plugin Kelvane/" + name;
}

void GuiEnvironment::answerFilePromptsWith(const std::string& answer) const
{
    const std::string script = dir.file("bin") + "/zenity";
    // The script records its arguments one per line in zenity-args and prints the answer as the
    // chosen file.
    std::ofstream(script, std::ios::binary) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir.file("zenity-args")
                                            << "'\nprintf '%s\\n' '" << answer << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

Running::Running(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0); // a group of its own: the message box runs in a child of the program
        // Variables not named in env pass through from the test's own environment.
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        const std::string program = binPath("tn-plugin-kelvane");
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs a null-terminated argv; if execv returns, the child ends at once with code
        // 127.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

Running::~Running()
{
    // A failed fork leaves pid_ at -1 and is skipped; the negative pid kills the whole process
    // group, then the child is reaped unless wait already did.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        if (!exited_)
            ::waitpid(pid_, nullptr, 0);
    }
}

int Running::wait(int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            // A normal exit gives its code, a signal gives minus its number; -1000 means still
            // running at the deadline.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1000;
}

bool waitFor(const std::function<bool()>& condition, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last check after the deadline, so a zero-second wait still tests the condition once.
    return condition();
}

std::vector<std::string> mainWindows()
{
    return splitLines(runProcess(kXdotool, {"search", "--onlyvisible", "--name", "^TN Plugin Kelvane$"}).out);
}

// xdotool prints window ids in decimal; text that is not a number gives 0.
unsigned long windowNumber(const std::string& window) { return std::strtoul(window.c_str(), nullptr, 10); }

unsigned long long imageHash(const std::string& window) { return windowImageHash(windowNumber(window)); }

void waitUntilSettled(const std::string& window, int seconds)
{
    // Settled means two hashes taken one poll (50 ms) apart are equal; running out of time is not
    // reported.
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

bool waitForRepaint(const std::string& window, unsigned long long before, int seconds)
{
    return waitFor([&] { return imageHash(window) != before; }, seconds);
}

bool clickAt(const std::string& window, int x, int y)
{
    runProcess(kXdotool, {"mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y)});
    waitUntilSettled(window);
    const unsigned long long before = imageHash(window);
    runProcess(kXdotool, {"click", "1"});
    const bool changed = waitForRepaint(window, before, 5);
    waitUntilSettled(window);
    return changed;
}

bool typeInto(const std::string& window, const std::string& text)
{
    return sendToFocused(window, {"type", "--delay", "30", text});
}

bool pressKey(const std::string& window, const std::string& key) { return sendToFocused(window, {"key", key}); }

std::string readyMainWindow()
{
    // Exactly one visible window with the exact title must exist.
    if (!waitFor([] { return mainWindows().size() == 1; }, 20))
        return {};
    const std::string window = mainWindows()[0];
    // Painted: the window background of the default theme shows in its corner, and the first paint is
    // on screen whole.
    if (!waitFor([&] { return windowPixel(windowNumber(window), 3, 3) == 0x111317; }, 20))
        return {};
    waitUntilSettled(window);
    return window;
}

int closeWindowAndWait(const std::string& window, Running& app)
{
    int exitCode = -1000;
    waitFor(
        [&] {
            // A close request can fail while the program is busy, so it is retried for up to 20
            // seconds, each success allowing 2 seconds to exit; -1000 returns if it never ends.
            if (requestWindowClose(window))
                exitCode = app.wait(2);
            return exitCode != -1000;
        },
        20);
    return exitCode;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : splitLines(text))
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

std::string sessionValue(const std::string& session, const std::string& key)
{
    for (const std::string& line : splitLines(session))
        if (line.rfind(key + "\t", 0) == 0)
            return line.substr(key.size() + 1);
    return "<none>";
}

} // namespace kelvane_test::program
