// Kept apart: the X11 headers define macros (KeyPress, None) that clash with the frame's names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace frame {

unsigned long x11WindowId(SDL_Window* window)
{
    if (!window)
        return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

} // namespace frame
