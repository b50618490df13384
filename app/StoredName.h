#pragma once

#include <cstddef>
#include <string>

// Names the user gives or a file brings along (hardware stage names, reference names) are kept at
// most this many characters long: enough for any real name, and a pasted or planted megabyte of text
// neither slows every paint nor grows the session.
constexpr std::size_t kStoredNameMaxChars = 128;

// The name cut after kStoredNameMaxChars characters, at a UTF-8 character boundary (a character's
// length comes from its lead byte, clamped to the bytes that remain).
std::string capStoredName(std::string name);
