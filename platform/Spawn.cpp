/*
 * Starts programs with posix_spawn from an argument vector. Each standard stream goes to
 * /dev/null, a pipe, this process's own descriptor, or (for errors) standard output, and the child
 * can also get extra output pipes and passed descriptors. spawnChild makes every pipe
 * close-on-exec at number 10 or above, builds the file actions and attributes, starts the program,
 * then closes the child's ends and hands the rest to the caller. runToEnd pipes all streams
 * through spawnChild, polls to feed the input and gather the output until both outputs close or
 * the deadline passes, then reaps the child.
 */
#include "platform/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment: passed on unchanged when SpawnOptions::environment is empty, else read
// by changedEnvironment.
extern char** environ;

namespace tarnel::platform {

namespace {

// A descriptor number of at least 10, so the child's dup2 onto its standard streams and the extra
// outputs never meets it in place (a dup2 onto itself would keep close-on-exec).
int aboveStdio(int fd)
{
    if (fd < 0 || fd >= 10)
        return fd;
    // On both paths the low original is closed, so a failed copy returns -1 with nothing left
    // open.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

// Sets fd to -1, so closing an end that is already closed is harmless; closeAll relies on this
// after single ends were closed.
void closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

struct Pipe {
    int read = -1;
    int write = -1;
    // Both ends are close-on-exec; the child's end reaches the child only through a dup2 file
    // action, which leaves the new number without close-on-exec. If either move fails, the other
    // end is closed too.
    bool open()
    {
        int fds[2] = {-1, -1};
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = aboveStdio(fds[0]);
        write = aboveStdio(fds[1]);
        if (read < 0 || write < 0) {
            closeAll();
            return false;
        }
        return true;
    }
    void closeAll()
    {
        closeFd(read);
        closeFd(write);
    }
};

// Keeps the other status flags; a missing stream (-1) is skipped.
void setNonBlocking(int fd)
{
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The text before the first '=', or the whole entry when it has none: "PATH=/bin" gives "PATH",
// "HOME" gives "HOME".
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// This process's environment with the changes applied (see SpawnOptions::environment).
std::vector<std::string> changedEnvironment(const std::vector<std::string>& changes)
{
    // Any inherited entry whose name appears in a change is dropped, whether the change sets that
    // name or removes it.
    std::vector<std::string> names;
    names.reserve(changes.size());
    for (const auto& change : changes)
        names.push_back(nameOf(change));
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        if (std::find(names.begin(), names.end(), nameOf(text)) == names.end())
            result.push_back(text);
    }
    // Only changes with a non-empty value are added, at the end and in the order given. For
    // example, environ {A=1, B=2} with changes {"A=3", "B"} becomes {A=3}.
    for (const auto& change : changes)
        if (change.find('=') != std::string::npos && change.back() != '=')
            result.push_back(change);
    return result;
}

// Writes to a child's input without this process being ended by SIGPIPE when the child has closed
// it (it ended, say, without reading): the write fails with EPIPE instead. The signal is blocked in
// this thread for the write and the one it raised is taken back; one pending before is left alone.
ssize_t writeToChild(int fd, const char* data, std::size_t size)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE that was already pending cannot be told apart from one this write raises, so in
    // that case none is taken.
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    const ssize_t n = write(fd, data, size);
    const int error = errno;
    if (n < 0 && error == EPIPE && !pendingBefore) {
        const timespec none{0, 0};
        // With a zero timeout, sigtimedwait takes the SIGPIPE the write left pending without
        // waiting. Without this, the signal would be delivered once the old mask is restored.
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // errno is saved right after the write because the signal calls may change it.
    errno = error;
    return n;
}

// The pointers point into the strings' own buffers, followed by the null that argv and envp need,
// so the strings must outlive them and must not be changed.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

// exit(3) gives 3, and a kill by SIGKILL (9) gives -9. A stopped or continued status gives
// fallback.
int exitCodeOfStatus(int status, int fallback)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return fallback;
}

SpawnedChild spawnChild(const SpawnOptions& options)
{
    SpawnedChild child;
    // An empty argv or program name fails as Start with ENOENT before any pipe is made.
    if (options.argv.empty() || options.argv[0].empty()) {
        child.failure = SpawnFailure::Start;
        child.error = ENOENT;
        return child;
    }

    // The pipes: standard input, output, errors, then the extra outputs.
    Pipe input, output, errors;
    std::vector<Pipe> extras(options.extraOutputs.size());
    auto closeAll = [&] {
        input.closeAll();
        output.closeAll();
        errors.closeAll();
        for (Pipe& p : extras)
            p.closeAll();
    };
    // Short-circuits at the first pipe that cannot be made. errno is read before closeAll, whose
    // close calls could change it.
    bool piped = (options.input != ChildStream::Pipe || input.open()) &&
                 (options.output != ChildStream::Pipe || output.open()) &&
                 (options.errors != ChildStream::Pipe || errors.open());
    for (std::size_t i = 0; piped && i < extras.size(); ++i)
        piped = extras[i].open();
    if (!piped) {
        child.failure = SpawnFailure::Pipe;
        child.error = errno;
        closeAll();
        return child;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // SameAsOutput means something only for errors; for input and output it acts as Null.
    switch (options.input) {
    case ChildStream::Pipe: posix_spawn_file_actions_adddup2(&actions, input.read, 0); break;
    case ChildStream::Inherit: break;
    case ChildStream::Null:
    case ChildStream::SameAsOutput: posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0); break;
    }
    switch (options.output) {
    case ChildStream::Pipe: posix_spawn_file_actions_adddup2(&actions, output.write, 1); break;
    case ChildStream::Inherit: break;
    case ChildStream::Null:
    case ChildStream::SameAsOutput: posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0); break;
    }
    switch (options.errors) {
    case ChildStream::Pipe: posix_spawn_file_actions_adddup2(&actions, errors.write, 2); break;
    case ChildStream::Inherit: break;
    case ChildStream::Null: posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); break;
    // Added after output's action, so descriptor 2 becomes whatever 1 became in the child: the
    // pipe, /dev/null or the inherited descriptor.
    case ChildStream::SameAsOutput: posix_spawn_file_actions_adddup2(&actions, 1, 2); break;
    }
    for (std::size_t i = 0; i < extras.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, extras[i].write, options.extraOutputs[i]);
    // A descriptor below 10 could be met in place by a dup2 above: passed on from a copy above it.
    std::vector<int> passedCopies;
    // The numbers the child really gets (a descriptor that could not be copied is not among them).
    std::vector<int> given(options.extraOutputs);
    // Each passed descriptor is first copied to 10 or above. One that cannot be copied is skipped
    // and left out of given. The copies are closed once the spawn call returns.
    for (const auto& [fd, number] : options.passedFds) {
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 10);
        if (copy < 0)
            continue;
        passedCopies.push_back(copy);
        posix_spawn_file_actions_adddup2(&actions, copy, number);
        given.push_back(number);
    }
    if (options.onlyGivenFds) {
        // Once the child's own descriptors are in place, every other one above standard error goes.
        int highest = 2;
        for (const int number : given)
            highest = std::max(highest, number);
        for (int number = 3; number < highest; ++number)
            if (std::find(given.begin(), given.end(), number) == given.end())
                posix_spawn_file_actions_addclose(&actions, number);
        posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = 0;
    // A process group of 0 makes the child's group id its own pid, which lets runToEnd kill the
    // whole group with -pid.
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    if (options.emptySignalMask) {
        flags |= POSIX_SPAWN_SETSIGMASK;
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
    }
    if (!options.defaultSignals.empty()) {
        flags |= POSIX_SPAWN_SETSIGDEF;
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int s : options.defaultSignals)
            sigaddset(&defaults, s);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
    }
    posix_spawnattr_setflags(&attributes, flags);

    // argv is copied because options is const and pointersTo needs writable buffers.
    std::vector<std::string> argStore = options.argv;
    std::vector<char*> argv = pointersTo(argStore);
    std::vector<std::string> envStore;
    std::vector<char*> envp;
    char* const* environment = environ;
    if (!options.environment.empty()) {
        envStore = changedEnvironment(options.environment);
        envp = pointersTo(envStore);
        environment = envp.data();
    }

    pid_t pid = -1;
    // Attributes are passed only when some flag was set.
    const posix_spawnattr_t* attributesUsed = flags != 0 ? &attributes : nullptr;
    const char* const file = options.file.empty() ? argStore[0].c_str() : options.file.c_str();
    // PATH is searched only when searchPath is set and no explicit file is given; an explicit file
    // is always taken as a path.
    const int rc = options.searchPath && options.file.empty()
                       ? posix_spawnp(&pid, file, &actions, attributesUsed, argv.data(), environment)
                       : posix_spawn(&pid, file, &actions, attributesUsed, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (const int copy : passedCopies)
        close(copy);

    // The child's ends are the child's alone now.
    closeFd(input.read);
    closeFd(output.write);
    closeFd(errors.write);
    for (Pipe& p : extras)
        closeFd(p.write);
    if (rc != 0) {
        closeAll();
        child.failure = SpawnFailure::Start;
        // posix_spawn returns the error number itself rather than setting errno.
        child.error = rc;
        return child;
    }
    child.pid = pid;
    child.inputFd = input.write;
    child.outputFd = output.read;
    child.errorsFd = errors.read;
    for (Pipe& p : extras)
        child.extraFds.push_back(p.read);
    if (options.nonBlocking) {
        setNonBlocking(child.inputFd);
        setNonBlocking(child.outputFd);
        setNonBlocking(child.errorsFd);
        for (const int fd : child.extraFds)
            setNonBlocking(fd);
    }
    return child;
}

RunResult runToEnd(SpawnOptions options, const std::string& input, double timeoutSeconds)
{
    options.input = ChildStream::Pipe;
    options.output = ChildStream::Pipe;
    if (options.errors != ChildStream::SameAsOutput)
        options.errors = ChildStream::Pipe;
    // runToEnd makes only the input non-blocking; reads happen after poll reports data, so they do
    // not wait.
    options.nonBlocking = false;
    RunResult result;
    SpawnedChild child = spawnChild(options);
    result.failure = child.failure;
    result.error = child.error;
    if (!child.started())
        return result;

    using Clock = std::chrono::steady_clock;
    const bool limited = timeoutSeconds >= 0;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(limited ? std::min(timeoutSeconds, 1.0e7) : 0.0));

    std::size_t written = 0;
    // Empty input is closed at once so the child sees end-of-file. Otherwise the input is made
    // non-blocking, so a write cannot stall the loop while the child blocks on a full output pipe.
    if (input.empty())
        closeFd(child.inputFd);
    else
        setNonBlocking(child.inputFd);
    char buffer[65536];
    // Only the outputs keep the loop going; once both have closed, any unsent input is dropped.
    while (child.outputFd >= 0 || child.errorsFd >= 0) {
        pollfd fds[3];
        nfds_t count = 0;
        if (child.outputFd >= 0)
            fds[count++] = {child.outputFd, POLLIN, 0};
        if (child.errorsFd >= 0)
            fds[count++] = {child.errorsFd, POLLIN, 0};
        if (child.inputFd >= 0)
            fds[count++] = {child.inputFd, POLLOUT, 0};
        int wait = -1;
        if (limited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Wakes at least once a second, one millisecond past the deadline. For example, 2500
            // ms left gives 1000, 0 gives 1, and a passed deadline gives 0.
            wait = static_cast<int>(std::clamp<long long>(left + 1, 0, 1000));
        }
        const int ready = poll(fds, count, wait);
        if (ready < 0 && errno != EINTR)
            break;
        // Checked after every poll, including an interrupted one. A negative pid sends the signal
        // to the whole process group.
        if (limited && Clock::now() >= deadline) {
            ::kill(options.ownProcessGroup ? -child.pid : child.pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        if (ready <= 0)
            continue;
        for (nfds_t i = 0; i < count; ++i) {
            // revents also carries POLLHUP and POLLERR; the read or write that follows then ends
            // that stream.
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == child.inputFd) {
                const ssize_t n = writeToChild(child.inputFd, input.data() + written, input.size() - written);
                if (n > 0)
                    written += static_cast<std::size_t>(n);
                // Any failed write, such as EPIPE when the child has closed its input, ends the
                // input, and the rest is never sent.
                if (n < 0 || written >= input.size())
                    closeFd(child.inputFd);
                continue;
            }
            const bool isOutput = fds[i].fd == child.outputFd;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                (isOutput ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            else
                closeFd(isOutput ? child.outputFd : child.errorsFd);
        }
    }
    closeFd(child.inputFd);
    closeFd(child.outputFd);
    closeFd(child.errorsFd);
    int status = 0;
    // The wait is retried on EINTR; after a timeout, this reaps the killed child.
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = exitCodeOfStatus(status);
    return result;
}

} // namespace tarnel::platform
