/*
 * Translates an SDL keycode into the frame key code used by input routing, covering letters,
 * digits, F1 to F12 and a fixed set of editing and navigation keys.
 */
#include "frame/platform/SdlKeys.h"

#include "frame/Keys.h"

#include <SDL2/SDL_keycode.h>

namespace frame {

int keyCodeFromSdl(int k)
{
    // SDL letter keycodes are lowercase characters, so 'a' becomes 'A' whatever the Shift state.
    if (k >= SDLK_a && k <= SDLK_z)
        return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9)
        return k;
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return key::F1 + (k - SDLK_F1);
    switch (k) {
    case SDLK_BACKSPACE: return key::Backspace;
    case SDLK_TAB: return key::Tab;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    // Main Return, the alternate Return and keypad Enter all collapse to one Enter.
    case SDLK_KP_ENTER: return key::Enter;
    case SDLK_ESCAPE: return key::Escape;
    case SDLK_SPACE: return key::Space;
    case SDLK_PAGEUP: return key::PageUp;
    case SDLK_PAGEDOWN: return key::PageDown;
    case SDLK_END: return key::End;
    case SDLK_HOME: return key::Home;
    case SDLK_LEFT: return key::Left;
    case SDLK_UP: return key::Up;
    case SDLK_RIGHT: return key::Right;
    case SDLK_DOWN: return key::Down;
    case SDLK_INSERT: return key::Insert;
    case SDLK_DELETE: return key::Delete;
    default: return key::None;
    }
}

} // namespace frame
