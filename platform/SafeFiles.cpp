/*
 * Writes files so that a reader sees either the old content or the new. Content goes to a
 * temporary file beside the target, is synced, renamed over the target, and the folder is synced.
 * The Regular variants first resolve symbolic links the way a write would, refuse anything but a
 * regular file, and keep its permission bits. Temporary names carry the writer's process ID, and
 * removeStaleTemporaries parses it back to delete files whose writer has died. It also creates and
 * publishes files under the first free numbered name, and reads regular files up to a size limit.
 */
#include "platform/SafeFiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tarnel::files {

namespace {

std::string systemText(int code) { return std::strerror(code); }

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Folder and file name of a path ("." for a bare name).
struct PathParts {
    std::string folder;
    std::string name;
};

// For example, "/a/b" gives {"/a", "b"}, "/b" gives {"/", "b"}, "b" gives {".", "b"}, and "a/"
// gives {"a", ""}.
PathParts splitPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}


// The new file's content: a text, or the first size bytes of an open file.
void syncFolder(const std::string& folder)
{
    // A folder that cannot be opened is skipped without an error.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // durability of the rename only; the replacement itself has already happened
    ::close(fd);
}

// The process id in a temporary file's name after "<name>.tmp-", or 0 when there is none.
pid_t writerOf(std::string_view suffix)
{
    long long pid = 0;
    std::size_t digits = 0;
    // Reads at most 10 digits. For example, "1234-5678" gives 1234, while "12x" gives 0, because
    // its digits are followed neither by the end nor by '-'.
    while (digits < suffix.size() && suffix[digits] >= '0' && suffix[digits] <= '9' && digits < 10) {
        pid = pid * 10 + (suffix[digits] - '0');
        ++digits;
    }
    if (digits == 0 || (digits < suffix.size() && suffix[digits] != '-') || pid <= 0 || pid > INT_MAX)
        return 0;
    return static_cast<pid_t>(pid);
}

} // namespace

// Loops over partial writes and retries on EINTR. A write that returns 0 is reported as EIO, so
// errno is always meaningful when this returns false.
bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {
ReplaceResult replaceWithMode(const std::string& path, const Content& content, std::string* error, mode_t mode,
                              const mode_t* exactMode);
ReplaceResult replaceRegularWith(const std::string& path, const Content& content, std::string* error, mode_t mode);
} // namespace

bool copyFileContent(int target, int source, std::uint64_t size)
{
    off_t offset = 0;
    // Returns the bytes still to copy, capped at most. sendfile advances offset itself, and the
    // loop below advances it by hand.
    const auto left = [&](std::uint64_t most) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(size - static_cast<std::uint64_t>(offset), most));
    };
    // From file to file inside the system, never through this process's memory (into a pipe the
    // pages are lent, not copied); where the system does not allow that for the target (a file
    // opened for appending, say), through one small buffer.
    while (static_cast<std::uint64_t>(offset) < size) {
        // Each call copies at most 1 GiB.
        const ssize_t n = ::sendfile(target, source, &offset, left(std::uint64_t(1) << 30));
        if (n < 0 && errno == EINTR)
            continue;
        // The buffered loop takes over only when sendfile fails before copying anything; a failure
        // after some bytes are written returns false.
        if (n < 0 && offset == 0 && (errno == EINVAL || errno == ENOSYS))
            break;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
    }
    std::array<char, 64 * 1024> buffer;
    while (static_cast<std::uint64_t>(offset) < size) {
        // pread at an explicit offset ignores the source's own file position and continues where
        // sendfile stopped.
        const ssize_t n = ::pread(source, buffer.data(), left(buffer.size()), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0 || !writeAll(target, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            return false;
        offset += n;
    }
    return true;
}

std::string temporaryPathFor(const std::string& path)
{
    // For example, "out.json.tmp-4321-4325", with the process ID first, then the thread ID, so two
    // threads of one process never share a name.
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(::gettid());
}

// Returns the number of temporary files removed; 0 when the folder cannot be opened.
int removeStaleTemporaries(const std::string& path)
{
    const PathParts parts = splitPath(path);
    const std::string prefix = parts.name + ".tmp-";
    DIR* dir = ::opendir(parts.folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        // A name must be strictly longer than the prefix, so there is something after "tmp-" to
        // parse.
        if (entryName.size() <= prefix.size() || entryName.compare(0, prefix.size(), prefix) != 0)
            continue;
        const pid_t writer = writerOf(entryName.substr(prefix.size()));
        if (writer == 0 || writer == ::getpid())
            continue; // not one of ours, or a writer of this process at work
        // Signal 0 only probes. EPERM means the process exists under another user, so only ESRCH
        // (no such process) marks a file as stale.
        if (::kill(writer, 0) == 0 || errno != ESRCH)
            continue; // its writer still runs (or belongs to someone else)
        const std::string stale = parts.folder + "/" + std::string(entryName);
        struct stat info {};
        if (::lstat(stale.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue; // only our own regular files, never a link or someone else's file
        if (::unlink(stale.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

// Neither follows links nor keeps the existing mode; the file is created with mode narrowed by the
// umask.
ReplaceResult replaceFile(const std::string& path, std::string_view data, std::string* error, mode_t mode)
{
    return replaceWithMode(path, Content{data}, error, mode, nullptr);
}

ReplaceResult replaceRegularFile(const std::string& path, std::string_view data, std::string* error, mode_t mode)
{
    return replaceRegularWith(path, Content{data}, error, mode);
}

ReplaceResult replaceRegularFileFrom(const std::string& path, int source, std::uint64_t size, std::string* error,
                                     mode_t mode)
{
    return replaceRegularWith(path, Content{{}, source, size}, error, mode);
}

ReplaceResult replaceRegularFile(const std::string& path, const Content& content, std::string* error, mode_t mode)
{
    return replaceRegularWith(path, content, error, mode);
}

bool writeContent(int fd, const Content& content)
{
    // A source below 0 selects the text.
    return content.source >= 0 ? copyFileContent(fd, content.source, content.size) : writeAll(fd, content.text);
}

namespace {

// A refused link is reported as RenameFailed, together with the refusal text.
ReplaceResult replaceRegularWith(const std::string& path, const Content& content, std::string* error, mode_t mode)
{
    std::string target;
    std::string refusal;
    if (!followWriteLinks(path, target, refusal)) {
        setError(error, refusal);
        return ReplaceResult::RenameFailed;
    }
    struct stat standing {};
    if (::lstat(target.c_str(), &standing) != 0)
        return replaceWithMode(target, content, error, mode, nullptr); // nothing there yet (or it cannot be seen)
    if (!S_ISREG(standing.st_mode)) {
        // A device, FIFO, socket or folder: never replaced.
        setError(error, "Not a regular file");
        return ReplaceResult::RenameFailed;
    }
    // The setuid, setgid and sticky bits are kept along with the permissions.
    const mode_t kept = standing.st_mode & 07777;
    return replaceWithMode(target, content, error, mode, &kept);
}

} // namespace

namespace {

// One name of a path still to be resolved, and the link whose text it came from (the first link met
// on the way from the path, -1 for a name of the path itself).
struct PendingName {
    std::string name;
    int link = -1;
};

// Splits at '/' and drops empty names, so "a//b/" gives "a" and "b". With atFront, a link's names
// go before the remaining ones, in their own order, so they are resolved first.
void appendNames(std::deque<PendingName>& names, const std::string& text, int link, bool atFront)
{
    std::vector<PendingName> found;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t slash = text.find('/', start);
        const std::size_t end = slash == std::string::npos ? text.size() : slash;
        if (end > start)
            found.push_back({text.substr(start, end - start), link});
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (atFront)
        names.insert(names.begin(), found.begin(), found.end());
    else
        names.insert(names.end(), found.begin(), found.end());
}

// A folder (empty: the current one) and a name in it.
std::string joinName(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder == "/")
        return "/" + name;
    return folder + "/" + name;
}

// The parent of a folder that holds no link any more.
std::string parentFolder(const std::string& folder)
{
    // For example, "/a/b" gives "/a", "/a" gives "/", "a" gives "" (the current folder), "" gives
    // "..", and "../.." gives "../../..", because a leading ".." cannot be removed textually.
    if (folder == "/")
        return folder;
    if (folder.empty())
        return "..";
    const std::size_t slash = folder.find_last_of('/');
    const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (last == "..")
        return folder + "/..";
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

// The links of /proc (a process's descriptors, its folder) are resolved by the kernel alone: their
// text need not be a path.
bool isProcessFileSystem(const std::string& folder)
{
    struct statfs info {};
    return ::statfs(folder.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

} // namespace

// Walks the path name by name, as the kernel would, following each symbolic link until it reaches
// the file a write would land on. target stays equal to path when no link is followed. It returns
// false with error set for a dangling link, a foreign link in a shared folder, more than 40 links,
// or an unreadable link.
bool followWriteLinks(const std::string& path, std::string& target, std::string& error)
{
    target = path;
    std::deque<PendingName> names;
    appendNames(names, path, -1, false);
    std::string resolved = !path.empty() && path[0] == '/' ? "/" : "";
    // The links met first on the way from path, and whether each is path itself.
    std::vector<std::pair<std::string, bool>> links;
    const auto linkName = [&](int link) {
        return links[static_cast<std::size_t>(link)].second ? std::string("the link")
                                                           : "the link " + links[static_cast<std::size_t>(link)].first;
    };
    bool followed = false;
    int hops = 0;
    while (!names.empty()) {
        const PendingName next = names.front();
        names.pop_front();
        // ".." is applied to the text of resolved, which is sound because resolved holds no links
        // any more.
        if (next.name == ".")
            continue;
        if (next.name == "..") {
            resolved = parentFolder(resolved);
            continue;
        }
        const std::string candidate = joinName(resolved, next.name);
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0) {
            // A name that came from a link's text and does not exist means the link dangles. The
            // rest of that link's names are joined into the message, giving for example "points to
            // dir/missing/file".
            if (errno == ENOENT && next.link >= 0) {
                std::string pointsTo = candidate;
                while (!names.empty() && names.front().link == next.link) {
                    pointsTo = joinName(pointsTo, names.front().name);
                    names.pop_front();
                }
                error = linkName(next.link) + " points to " + pointsTo + ", which does not exist";
                return false;
            }
            // Missing or out of reach: the write itself finds and says so.
            resolved = candidate;
            for (const PendingName& rest : names)
                resolved = joinName(resolved, rest.name);
            names.clear();
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            resolved = candidate;
            continue;
        }
        // wholePath holds when the link is path's own last name, followed only by "."; the message
        // then just says "the link".
        bool wholePath = next.link < 0;
        for (const PendingName& rest : names)
            wholePath = wholePath && rest.name == ".";
        const std::string folder = resolved.empty() ? std::string(".") : resolved;
        struct stat folderInfo {};
        // In a folder that is both sticky and world-writable, a link is followed only when it
        // belongs to this user or to the folder's owner.
        if (::stat(folder.c_str(), &folderInfo) == 0 && (folderInfo.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
            info.st_uid != ::geteuid() && info.st_uid != folderInfo.st_uid) {
            error = (wholePath ? std::string("the link") : "the link " + candidate) +
                    " belongs to another user in the shared folder " + folder + ", and is not followed";
            return false;
        }
        // Names that come from a link keep the index of the first link met, so errors name the
        // link that was written in path.
        int link = next.link;
        if (link < 0) {
            links.emplace_back(candidate, wholePath);
            link = static_cast<int>(links.size()) - 1;
        }
        followed = true;
        // Under /proc, resolution stops: the link itself becomes the target, with the remaining
        // names appended.
        if (isProcessFileSystem(folder)) {
            resolved = candidate;
            for (const PendingName& rest : names)
                resolved = joinName(resolved, rest.name);
            names.clear();
            break;
        }
        // At most 40 links are followed in all.
        if (++hops > 40) {
            error = linkName(link) + " goes round in a loop of links";
            return false;
        }
        std::string text(PATH_MAX, '\0');
        const ssize_t length = ::readlink(candidate.c_str(), text.data(), text.size());
        // readlink adds no terminator, and a result that fills the whole buffer may have been cut
        // short, so it is refused.
        if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
            error = length < 0 ? systemText(errno) : std::string("the link ") + candidate + " cannot be read";
            return false;
        }
        text.resize(static_cast<std::size_t>(length));
        // An absolute link text restarts at the root; a relative one resolves against resolved,
        // which still names the link's folder.
        if (text[0] == '/')
            resolved = "/";
        appendNames(names, text, link, true);
    }
    if (followed)
        target = resolved.empty() ? std::string(".") : resolved;
    return true;
}

namespace {

ReplaceResult replaceWithMode(const std::string& path, const Content& content, std::string* error, mode_t mode,
                              const mode_t* exactMode)
{
    if (path.empty()) {
        setError(error, systemText(ENOENT));
        return ReplaceResult::WriteFailed;
    }
    // Stale temporary files are removed before each replacement.
    removeStaleTemporaries(path);

    const std::string base = temporaryPathFor(path);
    std::string temporary;
    int fd = -1;
    int openError = 0;
    // Tries the base name, then base-1, base-2, and so on, up to 100 names. O_EXCL with O_NOFOLLOW
    // never opens an existing file or a link, and any error other than EEXIST stops the search.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        openError = errno;
        if (fd < 0 && openError != EEXIST)
            break;
    }
    if (fd < 0) {
        setError(error, systemText(openError));
        return ReplaceResult::WriteFailed;
    }

    // The mode of the file replaced, exactly: the creation mode above is narrowed by the umask.
    bool ok = (!exactMode || ::fchmod(fd, *exactMode) == 0) && writeContent(fd, content) && ::fsync(fd) == 0;
    // failure keeps the errno of the first step that failed among fchmod, write and fsync.
    int failure = ok ? 0 : errno;
    // A close error counts only when every earlier step succeeded, so the first errno is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    // The content is synced before the rename, so the target is either the old file or the
    // complete new one.
    ReplaceResult result = ok ? ReplaceResult::Ok : ReplaceResult::WriteFailed;
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        result = ReplaceResult::RenameFailed;
        failure = errno;
    }
    // The temporary file is removed after any failure, whether in writing or in renaming.
    if (result != ReplaceResult::Ok) {
        ::unlink(temporary.c_str());
        setError(error, systemText(failure));
        return result;
    }
    syncFolder(splitPath(path).folder);
    return ReplaceResult::Ok;
}

} // namespace

// Tries stem+extension, then stem-2, stem-3 and so on up to 1000: "report.txt" being taken gives
// "report-2.txt". Returns the open descriptor and sets path, or -1 with error set.
int createNewFile(const std::string& stem, const std::string& extension, std::string& path, std::string* error,
                  mode_t mode)
{
    int lastError = 0;
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string candidate =
            attempt == 1 ? stem + extension : stem + "-" + std::to_string(attempt) + extension;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        lastError = errno;
        if (lastError != EEXIST)
            break;
    }
    setError(error, systemText(lastError));
    return -1;
}

// link fails with EEXIST instead of replacing an existing name, so no file is overwritten. Once
// the new name exists, the source name is removed, with path set to the name taken.
bool publishFile(const std::string& source, const std::string& stem, const std::string& extension, std::string& path,
                 std::string* error)
{
    int lastError = 0;
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string candidate =
            attempt == 1 ? stem + extension : stem + "-" + std::to_string(attempt) + extension;
        if (::link(source.c_str(), candidate.c_str()) == 0) {
            ::unlink(source.c_str());
            path = candidate;
            return true;
        }
        lastError = errno;
        if (lastError != EEXIST)
            break;
    }
    setError(error, systemText(lastError));
    return false;
}

ReadStatus readRegularFile(const std::string& path, std::size_t limit, std::string& content)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting before the type check rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return ReadStatus::Missing;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return ReadStatus::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadStatus::NotRegular;
    }
    // The size is checked against the limit before reading, and again during the read in case the
    // file grows.
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > limit) {
        ::close(fd);
        return ReadStatus::TooLarge;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (text.size() + static_cast<std::size_t>(n) > limit) { // grew while being read
                ::close(fd);
                return ReadStatus::TooLarge;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return ReadStatus::Failed;
        }
    }
    ::close(fd);
    content = std::move(text);
    return ReadStatus::Ok;
}

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link to a regular file counts as one.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

const char* readStatusText(ReadStatus status)
{
    // Ok gives empty text; Failed and any value not listed give "Cannot read file".
    switch (status) {
    case ReadStatus::Ok:
        return "";
    case ReadStatus::Missing:
        return "Cannot open file";
    case ReadStatus::NotRegular:
        return "Not a regular file";
    case ReadStatus::TooLarge:
        return "File too large";
    case ReadStatus::Failed:
        break;
    }
    return "Cannot read file";
}

} // namespace tarnel::files
