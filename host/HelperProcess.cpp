/*
 * Runs a helper program as a child process and collects its combined output under a time-out.
 * runHelper spawns the helper in its own process group, with a pipe as its standard output and
 * error. It then loops: it polls the pipe and, where the kernel offers one, a process descriptor;
 * reads through HelperPipeReader; reaps with waitpid; and kills the group once the deadline
 * passes. A bounded drain collects what is left in the pipe before the status is decoded.
 * findScanHelperIn looks for the scan helper in three fixed places around a folder.
 */
#include "host/HelperProcess.h"

#include "host/Paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarnel::host {

namespace {

using Clock = std::chrono::steady_clock;

// Longest time-out honoured; anything longer (or infinite) waits this long.
constexpr double maxTimeoutSeconds = 1.0e7;
// How long one round of reading may take before the loop looks at the process again.
constexpr auto readRound = std::chrono::milliseconds(20);

// A descriptor number of at least 3, so the child's dup2 onto 1 and 2 never meets it in place.
int aboveStdio(int fd)
{
    if (fd > 2)
        return fd;
    // F_DUPFD_CLOEXEC takes the lowest free number from 3 up and keeps close-on-exec; on failure
    // it gives -1, and the original is closed anyway.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

int millisecondsUntil(Clock::time_point limit, int atMost)
{
    // duration_cast truncates, so the +1 rounds up: with 3.4 ms left, 3 becomes 4, and poll does
    // not wake just short of the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
    if (left <= 0)
        return 0;
    return static_cast<int>(std::min<long long>(left + 1, atMost));
}

int openProcessFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    // A process descriptor polls readable when the process ends, so the loops can sleep until the
    // exit; without one this returns -1.
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

class HelperPipeReader {
public:
    HelperPipeReader(int fd, std::string& output) : fd_(fd), output_(output) {}

    bool open() const { return fd_ >= 0; }

    // Reads what is available, until the pipe is empty, at end of file, or the round (or the
    // limit) is over. Output past the cap is read and dropped.
    void readAvailable(Clock::time_point limit)
    {
        const auto roundEnd = std::min(limit, Clock::now() + readRound);
        char buffer[4096];
        while (fd_ >= 0) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                // room reaches 0 at helperOutputCap; after that, reads still empty the pipe but
                // append nothing.
                const std::size_t room = helperOutputCap - std::min(helperOutputCap, output_.size());
                output_.append(buffer, std::min(room, static_cast<std::size_t>(n)));
            } else if (n == 0) {
                closePipe();
                return;
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The descriptor is non-blocking, so an empty pipe ends the round here instead of
                // holding up the caller's waitpid and deadline checks.
                return;
            } else {
                closePipe();
                return;
            }
            // A helper that writes without pause would keep the loop here; the round end hands
            // control back so the process is still reaped and timed.
            if (Clock::now() >= roundEnd)
                return;
        }
    }

    void closePipe()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    int fd() const { return fd_; }

private:
    int fd_;
    std::string& output_;
};

std::int32_t exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // An end by signal is reported as the negated signal number, so signal 9 gives -9; a status
    // that is neither exit nor signal gives 1.
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return 1;
}

// Waits for the process to change state; true when it has ended and was reaped.
bool reapWithin(pid_t pid, int processFd, Clock::time_point limit, int& status)
{
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
        const int wait = millisecondsUntil(limit, 20);
        // Gives up once the limit has passed while the process still runs (r is 0).
        if (r == 0 && wait == 0)
            return false;
        if (processFd >= 0) {
            pollfd p{processFd, POLLIN, 0};
            poll(&p, 1, wait);
        } else {
            poll(nullptr, 0, std::min(wait, 5));
        }
    }
}

} // namespace

HelperRun runHelper(const std::string& helperPath, const std::vector<std::string>& arguments, double timeoutSeconds)
{
    HelperRun run;

    int fds[2];
    // O_CLOEXEC keeps both ends out of other children; the child's dup2 copies onto 1 and 2 do not
    // carry the flag, so only those survive exec.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        run.output = "CreatePipe failed";
        return run;
    }
    fds[0] = aboveStdio(fds[0]);
    fds[1] = aboveStdio(fds[1]);
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0)
            close(fds[0]);
        if (fds[1] >= 0)
            close(fds[1]);
        run.output = "CreatePipe failed";
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 makes the child lead a new group, so kill(-pid) later reaches anything it
    // started. The empty mask and default dispositions keep it from inheriting this process's
    // blocked or ignored signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    // The strings are copied because argv needs char* while arguments is const.
    std::vector<std::string> store;
    store.reserve(arguments.size() + 1);
    store.push_back(helperPath);
    store.insert(store.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(store.size() + 1);
    for (auto& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, helperPath.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write end must be closed, or the pipe would never reach end of file after the
    // helper and its children exit.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        run.output = "Could not start helper process";
        return run;
    }
    run.started = true;
    const auto start = Clock::now();
    // NaN and negative time-outs become 0, which times out after the first round; infinity and
    // anything above maxTimeoutSeconds become 1e7 seconds.
    double limitSeconds = std::isnan(timeoutSeconds) ? 0.0 : std::clamp(timeoutSeconds, 0.0, maxTimeoutSeconds);
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));

    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    HelperPipeReader reader(fds[0], run.output);
    const int processFd = openProcessFd(pid);

    int status = 0;
    bool reaped = false;
    for (;;) {
        pollfd polled[2];
        nfds_t count = 0;
        if (reader.open())
            polled[count++] = {reader.fd(), POLLIN, 0};
        if (processFd >= 0)
            polled[count++] = {processFd, POLLIN, 0};
        // With a process descriptor, poll may sleep up to a second because the exit wakes it;
        // otherwise 20 ms bounds how late an exit is noticed.
        const int wait = millisecondsUntil(deadline, processFd >= 0 ? 1000 : 20);
        if (count > 0)
            poll(polled, count, wait);
        else
            poll(nullptr, 0, std::min(wait, 5));
        if (reader.open())
            reader.readAvailable(deadline);

        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            reaped = true;
            break;
        }
        if (r < 0 && errno == ECHILD)
            break; // reaped elsewhere (SIGCHLD ignored): ended, exit code unknown
        if (Clock::now() >= deadline) {
            // The group first, then the helper itself in case it has left its group.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            // Allows up to 5 s to reap the killed process; if that fails, exitCode keeps its
            // default of -1.
            reaped = reapWithin(pid, processFd, Clock::now() + std::chrono::milliseconds(5000), status);
            run.timedOut = true;
            break;
        }
    }
    if (processFd >= 0)
        close(processFd);

    // Whatever is still in the pipe; a process the helper started may hold it open, so only
    // for a bounded time.
    const auto drainEnd = Clock::now() + std::chrono::milliseconds(helperDrainMilliseconds);
    while (reader.open()) {
        const int wait = millisecondsUntil(drainEnd, helperDrainMilliseconds);
        pollfd p{reader.fd(), POLLIN, 0};
        const int ready = poll(&p, 1, wait);
        if (ready > 0)
            reader.readAvailable(drainEnd);
        if (Clock::now() >= drainEnd)
            break;
    }
    reader.closePipe();

    if (reaped)
        run.exitCode = exitCodeOf(status);
    run.crashed = !run.timedOut && run.exitCode < 0;
    return run;
}

std::string findScanHelperIn(const std::string& executableFolder)
{
    if (executableFolder.empty())
        return {};
    namespace fs = std::filesystem;
    const fs::path folder(executableFolder);
    const fs::path parent = folder.parent_path();
    const char* const name = "pluginkelvane-cli";
    for (const fs::path& candidate : {folder / name, parent / "Helpers" / name, parent / "Resources" / name}) {
        std::error_code ec;
        // symlink_status counts a dangling link as present, and errors count as absent. For the
        // folder /opt/x/bin the candidates are /opt/x/bin/pluginkelvane-cli, then
        // /opt/x/Helpers/pluginkelvane-cli, then /opt/x/Resources/pluginkelvane-cli.
        if (fs::exists(fs::symlink_status(candidate, ec)))
            return candidate.string();
    }
    return {};
}

std::string findScanHelper() { return findScanHelperIn(executableFolder()); }

} // namespace tarnel::host
