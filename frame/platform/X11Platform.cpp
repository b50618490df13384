// Kept apart: the X11 headers define macros (KeyPress, None, Bool) that clash with the frame's names.
#include "frame/platform/X11Platform.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace frame {

namespace {

std::atomic<int> errorCount{0};
std::mutex lastErrorMutex;
std::string lastErrorText;

int recordXError(Display* display, XErrorEvent* event)
{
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

bool x11Info(SDL_Window* window, SDL_SysWMinfo& info)
{
    if (!window)
        return false;
    SDL_VERSION(&info.version);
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
    if (glXGetCurrentContext() == glx && glXGetCurrentDrawable() == info.info.x11.window &&
        glXGetCurrentDisplay() == info.info.x11.display)
        return true;
    return glXMakeCurrent(info.info.x11.display, info.info.x11.window, glx) != 0;
}

void installXErrorHandler()
{
    XSetErrorHandler(recordXError);
}

int xErrorCount() { return errorCount.load(); }

std::string lastXError()
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    return lastErrorText;
}

} // namespace frame
