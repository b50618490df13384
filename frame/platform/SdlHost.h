#pragma once

#include "frame/Chooser.h"
#include "frame/FrameClock.h"
#include "frame/Host.h"
#include "frame/platform/LayerCache.h"
#include "frame/Screenshot.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace frame {

class Application;

struct WindowOptions {
    std::string title = "TN Plugin Kelvane";
    int x = -1;       // window position on the screen; -1 = centred
    int y = -1;
    int width = 1440;
    int height = 960;
    int minWidth = 1180;
    int minHeight = 800;
    int maxWidth = 8192;
    int maxHeight = 8192;
    int fps = 30;     // most repaints per second
    int idleMs = 20;  // period of the application's idle callback
    bool hidden = false; // create the window without showing it (off-screen rendering)
};

// The real window: SDL2 (X11 video driver) with a GL 2.1 context and one NanoVG context. It feeds SDL's
// events to the Host's input routing, repaints a dirty window at most `fps` times a second, calls the
// application's idle callback every `idleMs`, runs file and folder choosers as zenity processes (an
// in-window path entry when zenity is missing), opens addresses with xdg-open and shows message boxes
// with zenity (SDL's message box when zenity is missing). UI thread only.
class SdlHost : public Host {
public:
    explicit SdlHost(const WindowOptions& options = {});
    ~SdlHost() override;

    // Creates the window, the GL context and the NanoVG context and loads the fallback font.
    bool open(std::string& error);
    bool isOpen() const { return vg_ != nullptr; }
    // Runs the application in the window until it closes: attaches this host to it, runs its layout,
    // loops, then destroys the controls, detaches (onUiClosed) and closes the window. Returns 0, or 1
    // (with the error on standard error) when the window cannot be opened.
    int run(Application& app);
    // One pass of the loop: waits up to maxWaitMs for events, handles them, runs due timers, the idle
    // callback and finished choosers, and repaints when dirty and due. False once closing was asked.
    bool pumpOnce(int maxWaitMs);
    void requestClose() { closeRequested_ = true; }
    bool closeRequested() const { return closeRequested_; }
    // Brings the window to the front (restoring it when minimised).
    void raiseWindow();
    // Any thread: runs fn on the UI thread in the next pass of the loop, and wakes the loop at once
    // (an SDL event), so a thread that waits for something need not be polled. Jobs still waiting
    // when the host is destroyed are dropped.
    void postFromAnyThread(std::function<void()> fn);
    // A one-shot timer run from the loop (counted from now; open the window first to count from there).
    // Repeating timers and watched descriptors: loopTasks().
    void addTimer(int delayMs, std::function<void()> fn);

    // Paints the window now, whatever the throttle says.
    void paintNow();
    int paintCount() const { return paintCount_; }
    // Paints that rendered only the dirty region (the rest kept from the frame before).
    int partialPaintCount() const { return partialPaintCount_; }
    // The frame the window shows now, as it keeps it (top row first, opaque); empty before a paint.
    Image shownFrame();
    // Renders the controls once into an off-screen buffer and returns the pixels (top row first, opaque).
    Image renderImage();

    NVGcontext* vg() const { return vg_; }
    // The off-screen layers the drawing code keeps between frames (null when not open).
    LayerCache* layers() const { return layers_.get(); }
    // The X11 window id of the window (0 when not open or not on X11).
    unsigned long nativeWindowId() const;
    SDL_Window* window() const { return window_; }
    bool chooserRunning() const { return choosers_.running(); }
    // Programs started for choosers and addresses (tests put stand-ins here).
    void setChooserProgram(const std::string& program) { choosers_.setProgram(program); }
    void setOpenProgram(const std::string& program) { openProgram_ = program; }
    // The program that shows message boxes (zenity's options); empty: SDL's message box.
    void setMessageBoxProgram(const std::string& program) { messageBoxProgram_ = program; }

    // Host
    void requestWindowSize(float w, float h) override;
    bool loadFont(const std::string& name, const std::string& fileName) override;
    bool loadFont(const std::string& name, const std::vector<unsigned char>& bytes) override;
    void promptForFile(std::string& fileName, std::string& path, FileAction action, const std::string& extension,
                       FileCompletion completion) override;
    void promptForDirectory(std::string& path, FolderCompletion completion) override;
    bool openUrl(const std::string& url) override;
    MessageBoxResult showMessageBox(const std::string& title, const std::string& text,
                                    MessageBoxButtons buttons) override;
    bool captureWindowPng(const std::string& path) override;

    // Handles one SDL event (public for tests that push synthetic events).
    void handleEvent(const SDL_Event& event);

protected:
    float measureText(const std::string& face, float size, const std::string& text) const override;
    bool inputBlocked() const override { return choosers_.running(); }

private:

    void pollChildren();
    void closeWindow();
    // scissor: x, y (from the bottom), w, h of the only pixels to render; null for all of them.
    void renderFrame(int fbWidth, int fbHeight, const int* scissor);
    bool ensureFrameBuffer(int w, int h);
    void releaseFrameBuffer();
    // 1: OK or Yes, 0: Cancel or No, -1: the program could not show the box.
    int runMessageBoxProgram(const std::string& title, const std::string& text, MessageBoxButtons buttons);

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    NVGcontext* vg_ = nullptr;
    std::unique_ptr<LayerCache> layers_;
    int fallbackFont_ = -1;
    bool sdlStarted_ = false;
    bool closeRequested_ = false;
    Application* app_ = nullptr;
    RepaintThrottle throttle_;
    PeriodicTick idle_;
    int paintCount_ = 0;
    int partialPaintCount_ = 0;
    unsigned frameFbo_ = 0, frameColour_ = 0, frameDepthStencil_ = 0; // the kept frame
    int frameW_ = 0, frameH_ = 0;
    bool frameValid_ = false;
    bool frameBufferFailed_ = false;

    ChooserService choosers_{*this};
    std::string openProgram_ = "xdg-open";
    std::string messageBoxProgram_ = "zenity";
    std::vector<int> openers_; // pids of started openers, reaped without waiting

    void runPosted();
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    std::atomic<uint32_t> wakeEvent_{0}; // an SDL user event type, 0 until the window system runs
};

} // namespace frame
