#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace frame {
class Host;
}

// What the command line asks of the GUI program.
struct ShellOptions {
    std::string screenshotPath; // "--screenshot FILE": save the window as PNG after 500 ms, then end
};

// "--screenshot" takes the following argument as the file (ignored when none follows); every other
// argument is ignored, "--no-io" among them: the program opens no audio or MIDI device of its own in
// any case (hardware inserts use the Audio I/O settings).
ShellOptions parseCommandLine(const std::vector<std::string>& args);

// $TMPDIR, else /tmp.
std::string temporaryFolder();

// The file Ctrl+Shift+S writes: "<folder>/TN Plugin Kelvane_screenshot_YYYYmmdd_HHMMSS.png" in local time.
std::string screenshotFilePath(const std::string& folder, std::time_t when);
// Saves the Ctrl+Shift+S screenshot of the host's window into the folder, under screenshotFilePath's
// name, or the same name with "-2", "-3", ... before ".png" when it is taken; what is already there
// is never opened or replaced. Returns the path, or empty when nothing was saved.
std::string saveNewScreenshot(frame::Host& host, const std::string& folder, std::time_t when);

// Ctrl+Shift+S: saves the window into the temporary folder and tells where, offering to open it, or
// says that it failed.
void saveScreenshotOnCommand(frame::Host& host);

// The program: single instance, application object, command line, frame settings, window, loop.
// 0 on a normal end or when another instance runs, 1 when start-up fails.
int appMain(int argc, char** argv);
