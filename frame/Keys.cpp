/*
 * Converts between typed text and the key codes the controls expect. Lower-case ASCII letters fold
 * to the upper-case code, so 'a' and 'A' both give 65, and any text longer than one byte gives
 * None. A lead byte's high bits give the length of its UTF-8 sequence.
 */
#include "frame/Keys.h"

namespace frame {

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
