#pragma once

#include <cstddef>
#include <string>

// Character walks over UTF-8 texts that come from outside (plug-in names, file names, CSV texts).
// A character's length comes from its lead byte (below 0x80 one byte, 110xxxxx two, 1110xxxx three,
// anything else four) and is clamped to the bytes that remain, so a stray or truncated sequence never
// reads past the end.

// Length in bytes of the character starting at pos (0 when pos is at or past the end).
std::size_t utf8CharLength(const std::string& text, std::size_t pos);
// Number of characters as the walk counts them.
std::size_t utf8CharCount(const std::string& text);
// Start of the last character as the walk counts them (0 for an empty text).
std::size_t utf8LastCharStart(const std::string& text);
// Removes the last character (nothing for an empty text).
void utf8DropLastChar(std::string& text);
// Upper case of ASCII letters and of the Latin-1 lower-case letters à..þ (not ÷, ß or ÿ).
std::string upperCaseUtf8(const std::string& text);
