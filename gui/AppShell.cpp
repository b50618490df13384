#include "gui/AppShell.h"

#include "frame/platform/SingleInstance.h"
#include "app/AppState.h"
#include "app/TNPluginKelvane.h"
#include "gui/ViewBridge.h"
#include "ui/ViewLayout.h"
#include "frame/FrameSettings.h"
#include "frame/Host.h"
#include "frame/platform/HangUp.h"
#include "frame/platform/SdlHost.h"
#include "frame/platform/X11Platform.h"
#include "platform/SafeFiles.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <unistd.h>

namespace {

const char* const kProductName = "TN Plugin Kelvane";
constexpr int kScreenshotDelayMs = 500;

} // namespace

ShellOptions parseCommandLine(const std::vector<std::string>& args)
{
    ShellOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--screenshot") {
            if (i + 1 < args.size())
                options.screenshotPath = args[++i];
        }
    }
    return options;
}

std::string temporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

std::string screenshotFilePath(const std::string& folder, std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + kProductName + "_screenshot_" + stamp + ".png";
}

std::string saveNewScreenshot(frame::Host& host, const std::string& folder, std::time_t when)
{
    // The temporary folder is shared: the picture is written under a name of its own taken
    // exclusively, then given its final name by a link, which never replaces what is there (a planted
    // link or another user's file) and appears only once the picture is whole; a taken name gets
    // "-2", "-3", ... before ".png".
    const std::string wanted = screenshotFilePath(folder, when);
    const std::string stem = wanted.substr(0, wanted.size() - 4);
    std::string part;
    const int fd = tarnel::files::createNewFile(stem, ".png.part", part, nullptr, 0600);
    if (fd < 0)
        return {};
    ::close(fd);
    std::string path;
    if (!host.captureWindowPng(part) || !tarnel::files::publishFile(part, stem, ".png", path)) {
        ::unlink(part.c_str());
        return {};
    }
    return path;
}

void saveScreenshotOnCommand(frame::Host& host)
{
    const std::string path = saveNewScreenshot(host, temporaryFolder(), std::time(nullptr));
    if (path.empty()) {
        host.showMessageBox("Error", "Failed to save screenshot", frame::MessageBoxButtons::Ok);
        return;
    }
    const std::string text = "Screenshot saved to:\n" + path + "\n\nOpen it?";
    if (host.showMessageBox("Screenshot Saved", text, frame::MessageBoxButtons::YesNo) == frame::MessageBoxResult::Yes)
        host.openUrl(path);
}

int appMain(int argc, char** argv)
{
    // A hang-up, SIGTERM or Ctrl+C that comes while the plug-ins of the session are being opened is kept
    // for the loop, which ends the program as its quit does.
    frame::catchHangUps();
    SingleInstance instance;
    if (!instance.problem().empty())
        std::fprintf(stderr, "%s\n", instance.problem().c_str());
    if (!instance.isFirst()) {
        if (instance.askFirstToRaise())
            return 0;
        std::fprintf(stderr,
                     "%s is already running (lock %s), but the running instance cannot be reached through %s\n",
                     kProductName, instance.lockPath().c_str(),
                     instance.socketPath().empty() ? "its socket" : instance.socketPath().c_str());
        return 1;
    }
    try {
        // The main view talks to the application through its handler; the handler outlives the
        // application, which drops its view pointer when the window closes.
        std::unique_ptr<ViewHandler> viewHandler;
        AppOptions appOptions;
        appOptions.layoutView = [&viewHandler](TNPluginKelvane& a, frame::Host& h) {
            if (!viewHandler) {
                viewHandler = makeViewHandler(a);
                installTextEntryHook(a);
                installMenuHooks(a);
            }
            a.setView(layoutMainView(h, *viewHandler, a.mainView()));
        };
        auto app = std::make_unique<TNPluginKelvane>(std::move(appOptions));
        const ShellOptions options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));

        // The frame's own settings file; the frame opens no audio or MIDI device with it.
        frame::FrameSettings settings;
        std::string error;
        frame::initFrameSettings(app->appDataPath(), settings, error);

        frame::SdlHost host;
        if (!host.open(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        host.setScreenshotKeyHandler([&host] { saveScreenshotOnCommand(host); });
        // A hang-up is a quit: the window is closed as its close box closes it, and the application
        // ends in its own order.
        frame::HangUpWatch hangUps([&host] { host.postFromAnyThread([&host] { host.requestClose(); }); });
        // A lost display (a logout, the X server ended) is a quit too, without the window system: the
        // session is written and the run record removed, then the program ends with a quit's status.
        // Also while the application ends after the loop (its editors closed on a display that is gone).
        frame::setDisplayLostAction([application = app.get()] {
            application->quitWithoutWindow();
            return 0;
        });
        struct ForgetApp {
            ~ForgetApp() { frame::setDisplayLostAction(nullptr); } // once the application is gone
        } forgetApp;
        // A second start's request is served on a thread of its own, which wakes the loop only
        // when there is a window to raise: nothing is polled, and no client can hold the window.
        instance.startServing([&host] { host.postFromAnyThread([&host] { host.raiseWindow(); }); });
        struct StopServing {
            SingleInstance& instance;
            ~StopServing() { instance.stopServing(); } // before the host goes, also on an exception
        } stopServing{instance};
        if (!options.screenshotPath.empty()) {
            const std::string path = options.screenshotPath;
            host.addTimer(kScreenshotDelayMs, [&host, path] {
                host.captureWindowPng(path);
                host.requestClose();
            });
        }
        const int result = host.run(*app);
        instance.stopServing();
        app.reset(); // the window is gone: the application ends in its own order
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (...) {
        return 1;
    }
}
