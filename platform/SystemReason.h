#pragma once

#include <string>

namespace tarnel::files {

// The common reasons a file cannot be opened, written or replaced, in a few plain words a user can
// act on: "no permission" (EACCES, EPERM), "no space left on device" (ENOSPC, EDQUOT), "read-only file
// system" (EROFS) and "no such file or folder" (ENOENT). They are keys of the user-interface text
// table, so the GUI says them in its language. nullptr for any other error.
const char* commonReason(int code);

// commonReason(code), or the system's own text for any other error.
std::string reasonText(int code);

// The common reason whose system text (std::strerror) is text, or ends text after ": " (as a loader's
// message "X: cannot open shared object file: No such file or directory" does); nullptr when none
// does. When found and prefix is given, it is set to what stands before that ": " (empty when the
// whole text is the system's).
const char* commonReasonOf(const std::string& text, std::string* prefix = nullptr);

} // namespace tarnel::files
