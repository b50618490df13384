#pragma once

#include "app/Utf8Char.h"

#include <cstddef>
#include <string>

// Character walks over UTF-8 texts that come from outside, one character as utf8CharLength counts it.

// Number of characters as the walk counts them.
std::size_t utf8CharCount(const std::string& text);
// Start of the last character as the walk counts them (0 for an empty text).
std::size_t utf8LastCharStart(const std::string& text);
// Removes the last character (nothing for an empty text).
void utf8DropLastChar(std::string& text);
// Upper case of ASCII letters and of the Latin-1 lower-case letters à..þ (not ÷, ß or ÿ).
std::string upperCaseUtf8(const std::string& text);
