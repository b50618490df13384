#include "frame/platform/SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long one connection may take to say its message.
constexpr auto kConnectionTime = std::chrono::milliseconds(200);
// Connections served at once; more wait in the listen queue.
constexpr std::size_t kMaxConnections = 64;

// The lock and the listening socket of the instance in this process. A child forked without exec (a
// plug-in's helper, say) would share them and hold the lock after this process ends, so every later
// start would take it for a running instance that cannot be reached: the child closes its copies as
// it is made. Only what is safe right after fork happens there: close.
std::atomic<int> heldLockFd{-1};
std::atomic<int> heldListenFd{-1};

extern "C" void closeInstanceInForkedChild()
{
    for (std::atomic<int>* held : {&heldLockFd, &heldListenFd}) {
        const int fd = held->exchange(-1);
        if (fd >= 0)
            ::close(fd);
    }
}

void holdInThisProcessOnly(std::atomic<int>& held, int fd)
{
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, closeInstanceInForkedChild); });
    held = fd;
}

bool makeAddress(const std::string& path, sockaddr_un& address)
{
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
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    return (info.st_mode & 0077) == 0;
}

// A folder of this user (a runtime folder or one given by the caller).
bool ownFolder(const std::string& folder)
{
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 0022) == 0;
}

// The user id of the process at the other end of a UNIX socket; -1 when unknown.
long peerUid(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

// Opens and locks a lock file of this user. -1 when it cannot be opened or belongs to someone else
// (problem set), -2 when another process holds the lock.
int takeLock(const std::string& path, std::string& problem)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        problem = "Cannot open the single-instance lock " + path + ": " + std::strerror(errno);
        return -1;
    }
    if (!ownedLockFile(fd)) {
        // Someone else's file (planted where ours belongs): its lock says nothing about our instances.
        ::close(fd);
        problem = "The single-instance lock " + path + " belongs to another user";
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        if (taken)
            return -2;
        problem = "Cannot lock " + path + ": " + std::strerror(errno);
        return -1;
    }
    return fd;
}

} // namespace

bool ownedLockFile(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid();
}

bool ownedSocket(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

SingleInstance::SingleInstance(const std::string& folder)
{
    std::vector<std::string> locks; // in the order tried
    std::string socketFolder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!folder.empty()) {
        lockPath_ = folder + "/TNPluginKelvane.lock";
        locks.push_back(lockPath_);
        socketFolder = ownFolder(folder) ? folder : std::string();
    } else if (runtime && *runtime) {
        lockPath_ = std::string(runtime) + "/TNPluginKelvane.lock";
        locks.push_back(lockPath_);
        socketFolder = ownFolder(runtime) ? std::string(runtime) : std::string();
    } else {
        // /tmp is shared: the lock beside the private folder, or inside it when another user has put
        // a file of that name there first.
        const std::string base = "/tmp/TNPluginKelvane-" + std::to_string(::getuid());
        lockPath_ = base + ".lock";
        locks.push_back(lockPath_);
        if (privateFolder(base)) {
            socketFolder = base;
            locks.push_back(base + "/TNPluginKelvane.lock");
        }
    }
    if (!socketFolder.empty())
        socketPath_ = socketFolder + "/TNPluginKelvane.sock";

    std::string problem;
    for (const std::string& lock : locks) {
        lockFd_ = takeLock(lock, problem);
        if (lockFd_ == -2) {
            lockFd_ = -1;
            first_ = false;
            return;
        }
        if (lockFd_ >= 0) {
            holdInThisProcessOnly(heldLockFd, lockFd_);
            lockPath_ = lock;
            break;
        }
    }
    if (lockFd_ < 0) {
        problem_ = problem + ": running without the single-instance guard";
        return; // without a lock of our own no other instance can be known: run unguarded
    }
    if (socketPath_.empty()) {
        problem_ = "No private folder for the single-instance socket: a second start cannot raise this window";
        return;
    }

    sockaddr_un address;
    if (!makeAddress(socketPath_, address))
        return;
    ::unlink(socketPath_.c_str()); // left by an instance that ended without cleaning up
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return;
    const mode_t oldMask = ::umask(0077);
    const bool bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(listenFd_, static_cast<int>(kMaxConnections)) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    holdInThisProcessOnly(heldListenFd, listenFd_);
}

SingleInstance::~SingleInstance()
{
    stopServing();
    int expected = listenFd_;
    heldListenFd.compare_exchange_strong(expected, -1);
    expected = lockFd_;
    heldLockFd.compare_exchange_strong(expected, -1);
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
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        // Only a socket of this user, answered by a process of this user, is the first instance.
        if (ownedSocket(socketPath_)) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                bool sent = false;
                if (peerUid(fd) == static_cast<long>(::getuid())) {
                    const std::size_t length = std::strlen(kRaiseMessage);
                    sent = ::send(fd, kRaiseMessage, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
                }
                ::close(fd);
                return sent;
            }
            ::close(fd);
        }
        // The first instance may still be starting: its socket appears right after its lock.
        if (Clock::now() >= deadline)
            return false;
        ::usleep(50000);
    }
}

void SingleInstance::serve(const std::function<void()>& raise) { serveUntil(raise, false); }

void SingleInstance::startServing(std::function<void()> raise)
{
    if (listenFd_ < 0 || server_.joinable())
        return;
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        stopPipe_[0] = stopPipe_[1] = -1;
        return;
    }
    server_ = std::thread([this, raise = std::move(raise)] { serveUntil(raise, true); });
}

void SingleInstance::stopServing()
{
    if (server_.joinable()) {
        const char stop = 's';
        while (::write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        server_.join();
    }
    for (int& fd : stopPipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SingleInstance::serveUntil(const std::function<void()>& raise, bool waitForMore)
{
    if (listenFd_ < 0)
        return;
    struct Connection {
        int fd;
        Clock::time_point deadline;
        std::string received;
    };
    const std::string expected = kRaiseMessage;
    const long uid = static_cast<long>(::getuid());
    const auto endOfCall = Clock::now() + kConnectionTime;
    std::vector<Connection> open;
    auto finish = [&](Connection& c) {
        ::close(c.fd);
        if (c.received == expected && raise)
            raise();
    };

    for (;;) {
        // Take what is waiting, up to the limit; a peer of another user is hung up on at once.
        bool listenEmpty = false;
        bool acceptFailed = false; // out of descriptors or memory: wait a little instead of spinning
        while (open.size() < kMaxConnections) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                listenEmpty = errno == EAGAIN || errno == EWOULDBLOCK;
                acceptFailed = !listenEmpty;
                break;
            }
            if (peerUid(fd) != uid) {
                ::close(fd);
                continue;
            }
            open.push_back({fd, Clock::now() + kConnectionTime, {}});
        }

        // Read what the connections have said; each ends at its end of file, when it says too much,
        // or at its deadline.
        const auto now = Clock::now();
        for (std::size_t i = 0; i < open.size();) {
            Connection& c = open[i];
            bool done = false;
            char buffer[64];
            for (;;) {
                const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
                if (n > 0) {
                    c.received.append(buffer, static_cast<std::size_t>(n));
                    if (c.received.size() > expected.size()) {
                        done = true;
                        break;
                    }
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                done = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                break;
            }
            if (done || now >= c.deadline || (!waitForMore && now >= endOfCall)) {
                finish(c);
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        if (!waitForMore && open.empty() && (listenEmpty || Clock::now() >= endOfCall))
            return;

        if (acceptFailed && waitForMore)
            ::usleep(50000);
        std::vector<pollfd> polled;
        if (open.size() < kMaxConnections && !acceptFailed)
            polled.push_back({listenFd_, POLLIN, 0});
        if (waitForMore && stopPipe_[0] >= 0)
            polled.push_back({stopPipe_[0], POLLIN, 0});
        Clock::time_point wakeAt = Clock::time_point::max();
        for (const Connection& c : open) {
            polled.push_back({c.fd, POLLIN, 0});
            wakeAt = std::min(wakeAt, c.deadline);
        }
        if (!waitForMore)
            wakeAt = std::min(wakeAt, endOfCall);
        int timeout = -1;
        if (wakeAt != Clock::time_point::max())
            timeout = static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now()).count() + 1));
        ::poll(polled.data(), polled.size(), timeout);

        if (waitForMore && stopPipe_[0] >= 0) {
            char stop;
            if (::read(stopPipe_[0], &stop, 1) == 1) {
                for (Connection& c : open)
                    ::close(c.fd);
                return;
            }
        }
    }
}
