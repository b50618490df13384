#pragma once

#include <functional>
#include <string>

// Keeps one running instance per user: the first instance holds an exclusive lock on a lock file and
// listens on a UNIX socket beside it; a later instance finds the lock taken, asks the first one to
// raise its window through the socket and ends.
class SingleInstance {
public:
    // The message that asks the running instance to raise its window; anything else is ignored.
    static constexpr const char* kRaiseMessage = "TNPluginKelvane raise\n";

    // Folder is where the lock file and the socket live; empty: $XDG_RUNTIME_DIR, else /tmp (the
    // socket then in a private folder of this user).
    explicit SingleInstance(const std::string& folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another instance holds the lock. (When no lock can be taken at all, the program
    // runs unguarded rather than not at all.)
    bool isFirst() const { return first_; }
    // Second instance: asks the first to raise its window; true when the message was delivered.
    bool askFirstToRaise(int waitMs = 2000) const;
    // First instance: the listening socket (non-blocking), or -1 when it could not be made.
    int listenFd() const { return listenFd_; }
    // First instance: serves waiting connections; calls raise once for every exact raise message.
    void serve(const std::function<void()>& raise);

    const std::string& lockPath() const { return lockPath_; }
    const std::string& socketPath() const { return socketPath_; }

private:
    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    bool first_ = true;
    int listenFd_ = -1;
};
