#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace tarnel::files {

// Replaces the file at path with data, so that a reader sees either the old file or the new one,
// whole: a temporary file in the same folder (created with O_CREAT|O_EXCL|O_NOFOLLOW, so neither an
// existing file nor a planted link of that name is ever opened), written, synced, renamed over path
// (a link at path is replaced, never followed), and the folder synced. Temporary files of this path
// left by a writer that was killed are removed first. On failure nothing under path changes and no
// temporary file stays.
enum class ReplaceResult {
    Ok,
    WriteFailed,  // the temporary file could not be created, written or synced
    RenameFailed, // it could not be renamed over path
};
// error (when given) says why a replacement failed, in the system's words.
ReplaceResult replaceFile(const std::string& path, std::string_view data, std::string* error = nullptr,
                          mode_t mode = 0666);

// What a write puts into a file: a text in memory, or (source not negative) the first size bytes of the
// open file source, copied as copyFileContent copies.
struct Content {
    std::string_view text;
    int source = -1;
    std::uint64_t size = 0;
};

// replaceFile for a file that is only ever a regular file, reached through the links a user may
// point at it (followed as followWriteLinks follows them, the links kept). What stands at the end must
// be a regular file or nothing: anything else (a device such as /dev/null, a FIFO, a socket, a folder)
// is left as it is and the result is RenameFailed with error "Not a regular file"; a link that is not
// followed, leads nowhere or goes round in a loop is left as it is with followWriteLinks' reason. The
// new file gets the replaced file's permission bits exactly (a new one: mode less the umask).
ReplaceResult replaceRegularFile(const std::string& path, std::string_view data, std::string* error = nullptr,
                                 mode_t mode = 0666);
// replaceRegularFile with the first size bytes of the open file source as the new content (nothing
// may change them meanwhile), copied as copyFileContent copies.
ReplaceResult replaceRegularFileFrom(const std::string& path, int source, std::uint64_t size,
                                     std::string* error = nullptr, mode_t mode = 0666);
// replaceRegularFile with either kind of content.
ReplaceResult replaceRegularFile(const std::string& path, const Content& content, std::string* error = nullptr,
                                 mode_t mode = 0666);

// Writes all of the content to fd (writeAll, or copyFileContent from its source). False (errno set) when
// not all of it was written.
bool writeContent(int fd, const Content& content);

// Writes all of data to fd, going on after an interrupted or partial write. False (errno set; EIO when
// nothing more could be written) when not all of it was written. Safe in a signal handler.
bool writeAll(int fd, std::string_view data);

// Writes the first size bytes of the open file source (from its start, whatever its offset) to target:
// from file to file inside the system, never through this process's memory, where the system allows
// it for target, else through one small buffer. False (errno set) when not all of it was written.
bool copyFileContent(int target, int source, std::uint64_t size);

// Where a file written at path lands: path itself when no link stands on the way, else the path with
// every link resolved. A link is followed only as the kernel's protected-links rule would let this
// user follow it, whatever the system's setting says: in a folder that is sticky and writable by every
// user (such as /tmp) only a link of the user's own or of the folder's owner, so a link another user
// planted there never leads a write (of the superuser's neither) to a file of the user's. False, with
// the reason, for such a link ("the link L belongs to another user in the shared folder F, and is not
// followed"), for a link that leads nowhere ("the link points to X, which does not exist") and for
// links in a loop ("the link goes round in a loop of links"); "the link" names the link when it is not
// path itself.
bool followWriteLinks(const std::string& path, std::string& target, std::string& error);

// The name the next replaceFile of path from this thread tries first for its temporary file:
// path + ".tmp-" + process id + "-" + thread id. A name that is taken gets "-1", "-2", ... appended.
std::string temporaryPathFor(const std::string& path);

// Removes the temporary files of path whose writer is gone: regular files named like
// temporaryPathFor's names whose process id no longer runs. Returns how many were removed.
int removeStaleTemporaries(const std::string& path);

// Creates a new file for writing in a folder others may share: stem + extension, or when that name
// is taken, stem + "-2" + extension, "-3", ... (up to 1000 tries). Opened with
// O_CREAT|O_EXCL|O_NOFOLLOW, so an existing file or a planted link is never opened. Returns the open
// descriptor (close-on-exec) and sets path, or -1 with error set.
int createNewFile(const std::string& stem, const std::string& extension, std::string& path,
                  std::string* error = nullptr, mode_t mode = 0666);

// Gives a finished file its name in a folder others may share: a hard link named stem + extension,
// or stem + "-2" + extension, "-3", ... when that is taken (a link never replaces an existing name
// nor follows a planted link), then removes the source's name. So the file appears whole under its
// name or not at all. The source must be in the same folder. False (source left) when no name could
// be made.
bool publishFile(const std::string& source, const std::string& stem, const std::string& extension,
                 std::string& path, std::string* error = nullptr);

enum class ReadStatus {
    Ok,
    Missing,    // no such file, or it cannot be opened
    NotRegular, // a FIFO, device, socket or folder: refused without reading
    TooLarge,   // larger than the limit
    Failed,     // a read error
};

// Reads a whole regular file of at most limit bytes. The file is opened non-blocking and checked
// with fstat before anything is read, so a FIFO never blocks and a device such as /dev/zero is
// never read. Content is set only when the result is Ok.
ReadStatus readRegularFile(const std::string& path, std::size_t limit, std::string& content);

// Whether path names a regular file (links followed); a FIFO, device or folder is not one.
bool isRegularFile(const std::string& path);

// Size limits of the files the programs read.
inline constexpr std::size_t sessionFileLimit = std::size_t(64) << 20;
inline constexpr std::size_t settingsFileLimit = std::size_t(1) << 20;
inline constexpr std::size_t catalogFileLimit = std::size_t(256) << 20;
inline constexpr std::size_t referenceInfoLimit = std::size_t(64) << 10;
inline constexpr std::size_t reportCsvLimit = std::size_t(512) << 20;

// The English text of a refused read ("Not a regular file", "File too large", "Cannot open file",
// "Cannot read file"); empty for Ok.
const char* readStatusText(ReadStatus status);

} // namespace tarnel::files
