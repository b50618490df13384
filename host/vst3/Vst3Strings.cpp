/*
 * Converts text read from fixed-size fields into std::string. UTF-16 becomes UTF-8, with surrogate
 * pairs combined and any unpaired half replaced. 8-bit text is cut at its terminator or at the
 * field's end, and a 16-byte class ID is spelled in hex. The functions keep no state and do not
 * depend on each other, apart from appendUtf8 serving utf16ToUtf8.
 */
#include "host/vst3/Vst3Strings.h"

#include <cstring>

namespace tarnel::host {

namespace {

// Encodes one code point in 1 to 4 bytes, chosen by its range. For example, U+00E9 is below 0x800,
// so it takes two bytes: 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string utf16ToUtf8(const char16_t* text, std::size_t capacity)
{
    std::string out;
    if (!text)
        return out;
    std::size_t length = 0;
    // The length stops at the first zero unit or at capacity, whichever comes first, so no unit
    // past the field is ever read.
    while (length < capacity && text[length] != 0)
        ++length;
    for (std::size_t i = 0; i < length; ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                char32_t low = text[++i];
                // A high half followed by a low half makes one code point. For example, 0xD83D
                // then 0xDE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            } else {
                appendUtf8(out, 0xFFFD);
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string boundedText(const char* text, std::size_t capacity)
{
    if (!text)
        return {};
    // strnlen reads at most capacity bytes, so a field that fills its whole size without a
    // terminator is still taken whole.
    return std::string(text, strnlen(text, capacity));
}

// The high nibble of each byte comes first, so the byte 0x3A gives "3A"; the output is always 32
// characters.
std::string classIdText(const char id[16])
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(32);
    for (int i = 0; i < 16; ++i) {
        auto byte = static_cast<unsigned char>(id[i]);
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

} // namespace tarnel::host
