// Kept apart: the X11 headers define macros (KeyPress, None, Bool) that clash with the frame's names.
#include "frame/platform/X11Platform.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace frame {

namespace {

// The handler may run on the thread of any connection, so the count is atomic and the text is
// guarded by a mutex.
std::atomic<int> errorCount{0};
std::mutex lastErrorMutex;
std::string lastErrorText;

int recordXError(Display* display, XErrorEvent* event)
{
    // The text is formatted before the lock is taken, so the lock covers only the copy.
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    char line[400];
    std::snprintf(line, sizeof line, "%s, request %d.%d, resource 0x%lx", text, static_cast<int>(event->request_code),
                  static_cast<int>(event->minor_code), static_cast<unsigned long>(event->resourceid));
    {
        std::lock_guard<std::mutex> lock(lastErrorMutex);
        lastErrorText = line;
    }
    ++errorCount;
    std::fprintf(stderr, "X error (ignored): %s\n", line);
    return 0;
}

std::mutex lostActionMutex;
std::function<int()>* lostAction = new std::function<int()>; // never freed: used while the process ends
// Set by the first loss on the window's thread; a second loss, for example from inside the action,
// finds it true and exits at once.
std::atomic<bool> lostOnce{false};
// Set by installXIoErrorHandler; until then it is a default id, which equals no running thread's
// id.
std::thread::id windowThread;

int onDisplayLost(Display* display)
{
    // A thread other than the window's must not return from the handler, because Xlib ends the
    // process once it returns, so it blocks here.
    if (std::this_thread::get_id() != windowThread) {
        while (true)
            ::pause(); // the window's thread ends the process
    }
    const char* name = display ? DisplayString(display) : nullptr;
    const std::string shown = name && *name ? name : "(unknown)";
    if (lostOnce.exchange(true)) {
        std::fprintf(stderr, "The connection to the X display %s was lost again; the application ends now\n",
                     shown.c_str());
        ::_exit(1);
    }
    std::fprintf(stderr, "The connection to the X display %s was lost; the application saves its session and ends\n",
                 shown.c_str());
    // The action is copied out under the lock and run without it, so an action that calls
    // setDisplayLostAction does not deadlock on the mutex.
    std::function<int()> action;
    {
        std::lock_guard<std::mutex> lock(lostActionMutex);
        action = *lostAction;
    }
    ::_exit(action ? action() : 1);
}

bool x11Info(SDL_Window* window, SDL_SysWMinfo& info)
{
    if (!window)
        return false;
    SDL_VERSION(&info.version);
    // False when SDL cannot give the information, and also for a window that is not on X11.
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

} // namespace

unsigned long x11WindowId(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!x11Info(window, info))
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

bool forceGlCurrent(SDL_Window* window, void* context)
{
    SDL_SysWMinfo info;
    if (!context || !x11Info(window, info))
        return SDL_GL_MakeCurrent(window, context) == 0;
    auto glx = static_cast<GLXContext>(context);
    // The call is skipped only when GLX itself reports this context, window and display as
    // current; SDL's own idea of what is current plays no part.
    if (glXGetCurrentContext() == glx && glXGetCurrentDrawable() == info.info.x11.window &&
        glXGetCurrentDisplay() == info.info.x11.display)
        return true;
    return glXMakeCurrent(info.info.x11.display, info.info.x11.window, glx) != 0;
}

void installXErrorHandler()
{
    XSetErrorHandler(recordXError);
}

void installXIoErrorHandler()
{
    // The installing thread is recorded as the window's thread, against which onDisplayLost
    // compares.
    windowThread = std::this_thread::get_id();
    XSetIOErrorHandler(onDisplayLost);
}

void setDisplayLostAction(std::function<int()> action)
{
    std::lock_guard<std::mutex> lock(lostActionMutex);
    *lostAction = std::move(action);
}

int xErrorCount() { return errorCount.load(); }

std::string lastXError()
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    return lastErrorText;
}

} // namespace frame
