/*
 * Starts a program through posix_spawnp with stdin and stderr on /dev/null, and stdout on
 * /dev/null or a non-blocking pipe, in a new process group. ChildProcess wraps one child: start()
 * kills any previous one, poll() reads output and reaps without blocking, and kill() or the
 * destructor kills the whole group and waits. Output beyond maxOutput bytes is read and dropped.
 */
#include "frame/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace frame {

SpawnedProcess spawnProgram(const std::vector<std::string>& argv, bool captureOutput)
{
    SpawnedProcess result;
    if (argv.empty() || argv[0].empty()) {
        result.error = ENOENT;
        return result;
    }
    int fds[2] = {-1, -1};
    // Both pipe ends are close-on-exec; dup2 onto fd 1 gives the child a stdout without that flag.
    if (captureOutput && pipe2(fds, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (captureOutput)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    // The child starts with no blocked signals and with SIGPIPE, SIGINT and SIGTERM at their
    // defaults, whatever this process set.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 makes the child lead a new group numbered by its pid, so kill() can signal -pid and
    // reach grandchildren.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent drops its write end so reads see end of file once the child's side closes stdout.
    if (captureOutput)
        close(fds[1]);
    if (rc != 0) {
        if (captureOutput)
            close(fds[0]);
        result.error = rc;
        return result;
    }
    result.pid = pid;
    if (captureOutput) {
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        result.readFd = fds[0];
    }
    return result;
}

ChildProcess::~ChildProcess()
{
    kill();
}

bool ChildProcess::start(const std::vector<std::string>& argv, bool captureOutput)
{
    kill();
    finished_ = false;
    exitCode_ = -1;
    output_.clear();
    SpawnedProcess p = spawnProgram(argv, captureOutput);
    error_ = p.error;
    if (p.pid <= 0)
        return false;
    pid_ = p.pid;
    fd_ = p.readFd;
    return true;
}

void ChildProcess::drain()
{
    if (fd_ < 0)
        return;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            // If maxOutput were 10 with 8 bytes held, a 4096-byte read appends 2; the min keeps
            // room from underflowing.
            size_t room = maxOutput - std::min(maxOutput, output_.size());
            output_.append(buffer, std::min(static_cast<size_t>(n), room));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN means no data yet and keeps the descriptor open for the next poll.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            close(fd_); // end of output (or a broken pipe)
            fd_ = -1;
        }
        return;
    }
}

bool ChildProcess::poll()
{
    if (finished_)
        return true;
    if (pid_ <= 0)
        return false;
    drain();
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        drain();
        if (fd_ >= 0) {
            // Output still open after the child ended: a grandchild holds the pipe. Stop reading.
            close(fd_);
            fd_ = -1;
        }
        // A child killed by a signal reports its negated number, such as -9 for SIGKILL.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
        pid_ = -1;
        finished_ = true;
    } else if (r < 0 && errno != EINTR) {
        // Here exitCode_ stays -1.
        pid_ = -1; // not our child any more
        finished_ = true;
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    return finished_;
}

void ChildProcess::kill()
{
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        // A blocking wait reaps the killed child so no zombie remains; EINTR retries.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

} // namespace frame
