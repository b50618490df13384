#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The session file "session.txt": lines of a key, one tab and a value, LF ended (CR LF and CR alone
// accepted).
using SessionMap = std::map<std::string, std::string>;

// Splits each line at its first tab; lines without a tab are ignored; a later key replaces an earlier one.
SessionMap parseSessionText(const std::string& text);

// The value as a number (a numeric prefix counts), or the default when the key is missing, the value
// does not start with a number, or the number is not finite.
double sessionNumber(const SessionMap& session, const std::string& key, double defaultValue);

// Lower-case hexadecimal, two digits per byte, high digit first.
std::string encodeHex(const std::string& bytes);
// The bytes of a lower-case hexadecimal text; empty when the length is odd or a character is not one
// of 0-9 and a-f.
std::string decodeHex(const std::string& text);

// A value as it may be written: tab, carriage return and line feed become blanks, so a value can never
// start another line or split its own.
std::string sessionValue(const std::string& value);

// A number in the default stream notation (at most six significant digits), C locale.
std::string sessionNumberText(double value);

// The leading unsigned numbers of a comma-separated list ("3,2" -> {3, 2}); reading stops at the first
// field that is not a whole number from 0 to 4294967295.
std::vector<std::uint32_t> readUnsignedList(const std::string& text);

// A line of the crash marker: KIND, the module, the class and the name of the plug-in, with tabs
// between them and two empty fields (the call and the phase, known only to a fault record).
std::string crashMarkerLine(const std::string& kind, const std::string& modulePath, const std::string& classId,
                            const std::string& name);

// Whether a key belongs to a chain ("chainA.0.module", ...).
bool isChainKey(const std::string& key);

// Replaces the file with the text: writes a temporary file beside it and renames it over the file,
// so a crash or a full disk leaves the old file whole. False when nothing was replaced.
bool replaceFileContents(const std::string& path, const std::string& text);
