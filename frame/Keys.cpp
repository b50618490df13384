#include "frame/Keys.h"

#include <SDL2/SDL_keycode.h>

namespace frame {

int keyCodeFromSdl(int k)
{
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

std::string controlTextOfKey(int vk)
{
    switch (vk) {
    case key::Backspace: return "\b";
    case key::Tab: return "\t";
    case key::Enter: return "\r";
    case key::Escape: return "\x1b";
    default: return "";
    }
}

int keyCodeFromText(const std::string& utf8)
{
    if (utf8.size() != 1)
        return key::None;
    char c = utf8[0];
    if (c >= 'a' && c <= 'z')
        return 'A' + (c - 'a');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return c;
    if (c == ' ')
        return key::Space;
    return key::None;
}

int utf8CharLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1; // a stray continuation or invalid byte stands alone
}

} // namespace frame
