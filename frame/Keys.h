#pragma once

#include <string>

namespace frame {

// Key codes as the views expect them (the Windows virtual-key values).
namespace key {
constexpr int None = 0;
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Enter = 13;
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int PageUp = 33;
constexpr int PageDown = 34;
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Insert = 45;
constexpr int Delete = 46;
constexpr int F1 = 112; // F1..F12 are 112..123
} // namespace key

// One key press or release: the key code and, for a printable character, its UTF-8 text.
struct KeyPress {
    int vk = key::None;
    std::string utf8;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The text a key without a printable character carries, as the Windows keyboard gives it: "\b" for
// Backspace, "\t" for Tab, "\r" for Enter, "\x1b" for Escape; empty for every other key.
std::string controlTextOfKey(int vk);

// Key code of a typed character: upper-case letter or digit code for ASCII letters and digits,
// 32 for a space, 0 otherwise.
int keyCodeFromText(const std::string& utf8);

// Length in bytes of the UTF-8 character that starts with the given lead byte (1..4).
int utf8CharLength(unsigned char lead);

} // namespace frame
