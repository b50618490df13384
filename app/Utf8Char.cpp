/*
 * Measures one UTF-8 character from its lead byte, clamped to the bytes left: a three-byte lead
 * with two bytes remaining returns 2.
 */
#include "app/Utf8Char.h"

std::size_t utf8CharLength(const std::string& text, std::size_t pos)
{
    if (pos >= text.size())
        return 0;
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 4;
    if (lead < 0x80)
        length = 1;
    else if ((lead & 0xE0) == 0xC0)
        length = 2;
    else if ((lead & 0xF0) == 0xE0)
        length = 3;
    const std::size_t remaining = text.size() - pos;
    return length < remaining ? length : remaining;
}
