#pragma once

// The GUI program started for real, in private folders, and driven through its window as a user drives
// it: the pointer and the keyboard through xdotool, what the window shows through the X server, and
// what the program saves through its per-user folder.
#include "tests/support/RunProcess.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace kelvane_test::program {

bool haveDisplay();
// The xdotool program that drives the window.
std::string xdotool();

#define REQUIRE_PROGRAM_DISPLAY()                                                                            \
    if (!kelvane_test::program::haveDisplay()) {                                                             \
        GTEST_SKIP() << "no X display (DISPLAY is not set): run under xvfb-run -a -s \"-screen 0 1920x1200x24\""; \
    }

// A private per-user, runtime and temporary folder for the program, the per-user folder of the program
// made, and a folder of programs put first on its PATH (for stand-ins of the programs it starts).
struct GuiEnvironment {
    TempDir dir;
    GuiEnvironment();
    // The program's environment; `extra` entries ("NAME=value") are added last.
    std::vector<std::string> env(const std::vector<std::string>& extra = {}) const;
    // A file of the program's per-user folder.
    std::string userFile(const std::string& name) const;
    // A `zenity` first on the program's PATH that answers every file prompt with `answer`, as a user who
    // picks that file does, and keeps the arguments it was given (one a line) in "zenity-args".
    void answerFilePromptsWith(const std::string& answer) const;
};

// The GUI started in the background, in a process group of its own; killed at the end if still running.
class Running {
public:
    Running(const std::vector<std::string>& args, const std::vector<std::string>& env);
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running();
    // Exit code (-signal when killed), or -1000 when it did not end in time.
    int wait(int seconds);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Whether the condition held within about `seconds` (asked every 50 ms).
bool waitFor(const std::function<bool()>& condition, int seconds);

// Ids of the visible windows titled exactly "TN Plugin Kelvane".
std::vector<std::string> mainWindows();
unsigned long windowNumber(const std::string& window);
// A hash of what the window shows.
unsigned long long imageHash(const std::string& window);

// Waits until what the window shows stays the same over two looks 50 ms apart (the program has painted
// what it had to paint), at most about `seconds`.
void waitUntilSettled(const std::string& window, int seconds = 5);
// Waits until what the window shows differs from `before`; false when it did not within `seconds`.
bool waitForRepaint(const std::string& window, unsigned long long before, int seconds);

// Moves the pointer to (x, y) inside the window, lets the program paint what the pointer changed
// (tooltips, hover), clicks the left button and waits for the repaint the click causes, then for the
// window to settle. False when nothing changed within 5 s (a click that does nothing).
bool clickAt(const std::string& window, int x, int y);
// Gives the window the keyboard and types `text` into it as key presses, then waits for the repaint they
// cause and for the window to settle; false when nothing changed on screen within 5 s.
bool typeInto(const std::string& window, const std::string& text);
// The same for one key, by its X name ("Return").
bool pressKey(const std::string& window, const std::string& key);

// The main window at its fixed 1440 x 960 size once it is mapped and painted in the default theme (its
// id; empty when not within 20 s).
std::string readyMainWindow();
// Closes the window as a window manager's close button does and waits for the program to end: its exit
// code, or -1000 when it did not end within 20 s.
int closeWindowAndWait(const std::string& window, Running& app);

std::string readFile(const std::string& path);
// The lines of a session file whose key starts with prefix, in file order.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix);
// The value of the session line "key<TAB>value"; "<none>" when there is no such line.
std::string sessionValue(const std::string& session, const std::string& key);

} // namespace kelvane_test::program
