/*
 * Starts programs as child processes through the platform layer's spawn options and collects their
 * output without blocking. spawnProgram turns the capture choice into those options and hands back
 * the pid, the read end of the pipe and the errno. ChildProcess::start calls it after killing any
 * earlier child. poll drains the non-blocking pipe into a capped buffer and reaps the child with
 * WNOHANG, and kill ends the child's whole process group and reaps it. The loop calls poll until
 * it returns true; the destructor kills whatever still runs.
 */
#include "frame/platform/Spawn.h"

#include "platform/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace frame {

SpawnedProcess spawnProgram(const std::vector<std::string>& argv, bool captureOutput)
{
    tarnel::platform::SpawnOptions options;
    options.argv = argv;
    options.searchPath = true;
    options.output = captureOutput ? tarnel::platform::ChildStream::Pipe : tarnel::platform::ChildStream::Null;
    // A group of its own lets kill() reach grandchildren as well, by signalling the negative pid.
    options.ownProcessGroup = true;
    options.emptySignalMask = true;
    // These three signals get their default action in the child, whatever the parent set for them.
    options.defaultSignals = {SIGPIPE, SIGINT, SIGTERM};
    options.nonBlocking = true;
    const tarnel::platform::SpawnedChild child = tarnel::platform::spawnChild(options);
    SpawnedProcess result;
    result.error = child.error;
    // On a failed start pid and readFd stay -1 and only error is filled in.
    if (child.started()) {
        result.pid = child.pid;
        result.readFd = child.outputFd;
    }
    return result;
}

ChildProcess::~ChildProcess()
{
    kill();
}

bool ChildProcess::start(const std::vector<std::string>& argv, bool captureOutput)
{
    // Any earlier child is killed and reaped first, so one object never tracks two processes.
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
            // room is what is left under maxOutput: with 65000 bytes held and 4096 read, 536 are
            // kept. Past the cap, reads go on and are dropped so the pipe keeps emptying.
            size_t room = maxOutput - std::min(maxOutput, output_.size());
            output_.append(buffer, std::min(static_cast<size_t>(n), room));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN only means nothing more for now, so the descriptor stays open for the next poll;
        // end of file or any other error closes it.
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
    // Draining before waitpid keeps a child that has filled the pipe from waiting on it forever.
    drain();
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        // Reads what the child wrote just before it ended.
        drain();
        if (fd_ >= 0) {
            // Output still open after the child ended: a grandchild holds the pipe. Stop reading.
            close(fd_);
            fd_ = -1;
        }
        // exit(3) gives 3 and SIGKILL gives -9.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
        pid_ = -1;
        finished_ = true;
    } else if (r < 0 && errno != EINTR) {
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
    // The whole group gets SIGKILL, then the child is reaped by a blocking waitpid that is retried
    // on EINTR, so no zombie remains.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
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
