/*
 * Turns error numbers into short plain words for a few common failures and falls back to the
 * system's strerror text. commonReasonOf recognises that system text, whole or as a trailing ":
 * text", so a message's system wording can be replaced.
 */
#include "platform/SystemReason.h"

#include <cerrno>
#include <cstring>

namespace tarnel::files {

namespace {

struct CommonReason {
    int code;
    const char* words;
};

// Several codes share words: EACCES and EPERM both read "no permission". The first matching row
// wins.
constexpr CommonReason commonReasons[] = {
    {EACCES, "no permission"},
    {EPERM, "no permission"},
    {ENOSPC, "no space left on device"},
    {EDQUOT, "no space left on device"},
    {EROFS, "read-only file system"},
    {ENOENT, "no such file or folder"},
};

} // namespace

// Returns null for any code not listed.
const char* commonReason(int code)
{
    for (const CommonReason& reason : commonReasons)
        if (reason.code == code)
            return reason.words;
    return nullptr;
}

std::string reasonText(int code)
{
    if (const char* words = commonReason(code))
        return words;
    return std::strerror(code);
}

// For text ending in ": " plus strerror(ENOSPC), such as "write x: " followed by that text, the
// result is "no space left on device" with prefix "write x".
const char* commonReasonOf(const std::string& text, std::string* prefix)
{
    for (const CommonReason& reason : commonReasons) {
        const std::string system = std::strerror(reason.code);
        if (text == system) {
            if (prefix)
                prefix->clear();
            return reason.words;
        }
        const std::string tail = ": " + system;
        // The size must be strictly greater, so the prefix is never empty.
        if (text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
            if (prefix)
                *prefix = text.substr(0, text.size() - tail.size());
            return reason.words;
        }
    }
    return nullptr;
}

} // namespace tarnel::files
