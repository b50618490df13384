#pragma once

#include <cstddef>
#include <string>

namespace tarnel::host {

// UTF-16 text of a fixed-size field to UTF-8: reads at most `capacity` code units (the
// field need not be terminated); an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* text, std::size_t capacity);

// An 8-bit text of a fixed-size field, read up to its terminator or the field's end.
std::string boundedText(const char* text, std::size_t capacity);

// Class ID text: the 16 bytes of the ID in declaration order as 32 upper-case hex digits
// (the same text the class shows on every system).
std::string classIdText(const char id[16]);

} // namespace tarnel::host
