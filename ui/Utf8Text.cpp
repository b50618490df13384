#include "ui/Utf8Text.h"

std::size_t utf8CharCount(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += utf8CharLength(text, pos))
        ++count;
    return count;
}

std::size_t utf8LastCharStart(const std::string& text)
{
    // Walk forward, so the last character is cut exactly where the measuring walk sees it.
    std::size_t last = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += utf8CharLength(text, pos))
        last = pos;
    return last;
}

void utf8DropLastChar(std::string& text)
{
    text.erase(utf8LastCharStart(text));
}

std::string upperCaseUtf8(const std::string& text)
{
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            if (c >= 'a' && c <= 'z')
                out[i] = static_cast<char>(c - 0x20);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            const auto next = static_cast<unsigned char>(out[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
                out[i + 1] = static_cast<char>(next - 0x20);
            ++i; // the byte after 0xC3 is never a character of its own
        }
    }
    return out;
}
