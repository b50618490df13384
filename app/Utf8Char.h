#pragma once

#include <cstddef>
#include <string>

// Character walks over UTF-8 texts that come from outside (plug-in names, file names, CSV texts, names
// the user gives). A character's length comes from its lead byte (below 0x80 one byte, 110xxxxx two,
// 1110xxxx three, anything else four) and is clamped to the bytes that remain, so a stray or truncated
// sequence never reads past the end.

// Length in bytes of the character starting at pos (0 when pos is at or past the end).
std::size_t utf8CharLength(const std::string& text, std::size_t pos);
