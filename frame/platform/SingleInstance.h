#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// Keeps one running instance per user: the first instance holds an exclusive lock on a lock file and
// listens on a UNIX socket beside it; a later instance finds the lock taken, asks the first one to
// raise its window through the socket and ends. A lock file or socket of another user is never used.
class SingleInstance {
public:
    // The message that asks the running instance to raise its window; anything else is ignored.
    static constexpr const char* kRaiseMessage = "TNPluginKelvane raise\n";

    // Folder is where the lock file and the socket live; empty: $XDG_RUNTIME_DIR, else a private
    // folder /tmp/TNPluginKelvane-<uid> of this user.
    explicit SingleInstance(const std::string& folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another instance of this user holds the lock. (When no lock of our own can be
    // taken at all, the program runs unguarded rather than not at all; problem() says why.)
    bool isFirst() const { return first_; }
    // Why the lock or the socket is not used (a lock file or folder of another user, ...), in
    // English for standard error; empty when all is well.
    const std::string& problem() const { return problem_; }
    // Second instance: asks the first to raise its window; true when the message was delivered to a
    // socket of this user.
    bool askFirstToRaise(int waitMs = 2000) const;
    // First instance: the listening socket (non-blocking), or -1 when it could not be made.
    int listenFd() const { return listenFd_; }
    // First instance: serves the connections waiting now, without waiting for more; calls raise once
    // for every exact raise message. Each connection gets at most 200 ms, all of them together at
    // most that long as well, so a crowd of silent connections cannot hold the caller.
    void serve(const std::function<void()>& raise);
    // First instance: serves connections on a thread of its own until stopServing (or destruction);
    // raise is called on that thread.
    void startServing(std::function<void()> raise);
    void stopServing();

    const std::string& lockPath() const { return lockPath_; }
    const std::string& socketPath() const { return socketPath_; }

private:
    // Serves until the deadline (or, with waitForMore, until stopped), ignoring peers of other users.
    void serveUntil(const std::function<void()>& raise, bool waitForMore);

    std::string lockPath_;
    std::string socketPath_;
    std::string problem_;
    int lockFd_ = -1;
    bool first_ = true;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread server_;
};

// Whether the descriptor is a regular file owned by this user (the lock file), or the path a socket
// of this user (never following a link).
bool ownedLockFile(int fd);
bool ownedSocket(const std::string& path);
