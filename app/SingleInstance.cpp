/*
 * Keeps one running instance per lock file and lets a later launch ask that instance to come
 * forward. The constructor takes an exclusive flock on the lock file. Only if it gets the lock
 * does it listen on a Unix socket in the chosen folder. A launch that fails the lock can call
 * askFirstToRaise, which connects to that socket and sends kRaiseMessage. The lock holder calls
 * serve to accept every waiting connection and run raise for each exact message. The destructor
 * removes the socket file and closes the lock file, which frees the lock for the next launch.
 */
#include "app/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool makeAddress(const std::string& path, sockaddr_un& address)
{
    // Zeroing first leaves the byte after the copied path as the terminating NUL, which is why a
    // path filling all of sun_path is refused.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

// A folder only this user may enter: created 0700 when missing, refused when someone else owns it or
// others may write to it.
bool privateFolder(const std::string& folder)
{
    // EEXIST is accepted because the folder may remain from an earlier run; it then goes through
    // the same checks.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link placed at the path fails S_ISDIR.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    return (info.st_mode & 0077) == 0;
}

} // namespace

SingleInstance::SingleInstance(const std::string& folder)
{
    std::string socketFolder;
    if (!folder.empty()) {
        lockPath_ = folder + "/TNPluginKelvane.lock";
        socketFolder = folder;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        lockPath_ = std::string(runtime) + "/TNPluginKelvane.lock";
        socketFolder = runtime;
    } else {
        const std::string base = "/tmp/TNPluginKelvane-" + std::to_string(::getuid());
        lockPath_ = base + ".lock";
        // When the /tmp folder is not private, socketPath_ stays empty: the lock still works, but
        // no socket is made or reached.
        socketFolder = privateFolder(base) ? base : std::string();
    }
    if (!socketFolder.empty())
        socketPath_ = socketFolder + "/TNPluginKelvane.sock";

    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        return; // without a lock file no other instance can be known: run unguarded
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another process holds the lock, so this one is not first; any other
        // flock error sets first_ to true.
        first_ = errno != EWOULDBLOCK;
        ::close(lockFd_);
        lockFd_ = -1;
        return;
    }

    sockaddr_un address;
    // Reached only while holding the lock, so the stale socket removed next cannot belong to a
    // running instance that holds it; an empty or overlong socketPath_ leaves this instance
    // without a listener.
    if (!makeAddress(socketPath_, address))
        return;
    ::unlink(socketPath_.c_str()); // left by an instance that ended without cleaning up
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return;
    // The umask makes bind create the socket file with no group or other access, and it is
    // restored right after.
    const mode_t oldMask = ::umask(0077);
    const bool bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(oldMask);
    // On any failure the instance keeps the lock, but serve returns at once.
    if (!bound || ::listen(listenFd_, 4) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

SingleInstance::~SingleInstance()
{
    // Only the instance that bound the socket removes its file.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    if (lockFd_ >= 0)
        ::close(lockFd_); // releases the lock
}

bool SingleInstance::askFirstToRaise(int waitMs) const
{
    sockaddr_un address;
    if (!makeAddress(socketPath_, address))
        return false;
    // A waitMs of 0 still allows one attempt; otherwise the connect is retried every 50 ms until
    // the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::size_t length = std::strlen(kRaiseMessage);
            // MSG_NOSIGNAL turns a peer that has closed into a failed send instead of SIGPIPE; the
            // result is true only when every byte went out.
            const bool sent = ::send(fd, kRaiseMessage, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
            ::close(fd);
            return sent;
        }
        ::close(fd);
        // The first instance may still be starting: its socket appears right after its lock.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void SingleInstance::serve(const std::function<void()>& raise)
{
    if (listenFd_ < 0)
        return;
    const std::string expected = kRaiseMessage;
    while (true) {
        // The listener is non-blocking, so accept4 fails once no connection is waiting and serve
        // returns; each call handles everything already queued.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // nothing more waiting
        std::string received;
        char buffer[64];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        // Reading goes on past the expected length in order to see the peer close; a single extra
        // byte ends the loop with a mismatch. Each client gets at most 200 ms.
        while (received.size() <= expected.size()) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                received.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd waitFor{fd, POLLIN, 0};
            ::poll(&waitFor, 1, static_cast<int>(left.count()));
        }
        ::close(fd);
        // Only an exact match runs raise, and an empty function is skipped.
        if (received == expected && raise)
            raise();
    }
}
