#include "host/scan/HelperProcess.h"

#include "host/Paths.h"
#include "platform/Spawn.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnel::host {

namespace {

using Clock = std::chrono::steady_clock;

// The size asked for the helper's pipes (the system may give less), and the most one read takes.
constexpr std::size_t helperPipeBytes = std::size_t(1) << 20;

// Longest time-out honoured; anything longer (or infinite) waits this long.
constexpr double maxTimeoutSeconds = 1.0e7;
// How long one round of reading may take before the loop looks at the process again.
constexpr auto readRound = std::chrono::milliseconds(20);

// The parent and the process group of a process as /proc shows them (also for a zombie); false
// when they cannot be read.
bool readStat(pid_t pid, pid_t& parent, pid_t& group)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    const char* close = std::strrchr(buffer, ')'); // the name may hold blanks and parentheses
    char state = 0;
    int parentId = 0;
    int groupId = 0;
    if (!close || std::sscanf(close + 1, " %c %d %d", &state, &parentId, &groupId) != 3)
        return false;
    parent = static_cast<pid_t>(parentId);
    group = static_cast<pid_t>(groupId);
    return true;
}

// The parent of a process as /proc shows it; 0 when it cannot be read.
pid_t parentOf(pid_t pid)
{
    pid_t parent = 0;
    pid_t group = 0;
    return readStat(pid, parent, group) ? parent : 0;
}

// The ids of every process /proc lists.
std::vector<pid_t> allProcesses()
{
    std::vector<pid_t> pids;
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

// Every process below root (children, their children, ...) with its parent, read from /proc.
std::vector<std::pair<pid_t, pid_t>> descendantsOf(pid_t root)
{
    std::vector<std::pair<pid_t, pid_t>> parents; // (pid, parent)
    for (const pid_t pid : allProcesses())
        if (const pid_t parent = parentOf(pid); parent > 0)
            parents.emplace_back(pid, parent);
    std::vector<std::pair<pid_t, pid_t>> found;
    std::vector<pid_t> level{root};
    for (std::size_t i = 0; i < level.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == level[i] && std::find(level.begin(), level.end(), pid) == level.end()) {
                level.push_back(pid);
                found.emplace_back(pid, parent);
            }
    return found;
}

// Sends a signal to pid only while it is still the child of parent: through a process descriptor
// opened before the check, so an id that was freed and given to another process meanwhile is never
// signalled.
void signalIfChildOf(pid_t pid, pid_t parent, int signal)
{
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0)
        return; // gone
    if (parentOf(pid) == parent)
        syscall(SYS_pidfd_send_signal, static_cast<int>(fd), signal, nullptr, 0);
    close(static_cast<int>(fd));
#else
    if (parentOf(pid) == parent)
        kill(pid, signal);
#endif
}

int millisecondsUntil(Clock::time_point limit, int atMost)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
    if (left <= 0)
        return 0;
    return static_cast<int>(std::min<long long>(left + 1, atMost));
}

int openProcessFd(pid_t pid)
{
#ifdef SYS_pidfd_open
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
    HelperPipeReader(int fd, std::string& output, std::size_t cap,
                     const std::function<void(std::string_view)>* sink = nullptr)
        : fd_(fd), output_(output), cap_(cap), sink_(sink && *sink ? sink : nullptr)
    {
    }

    bool open() const { return fd_ >= 0; }

    // Reads what is available, until the pipe is empty, at end of file, or the round (or the
    // limit) is over. Output past the cap is read and dropped.
    void readAvailable(Clock::time_point limit)
    {
        const auto roundEnd = std::min(limit, Clock::now() + readRound);
        // As much as the pipe holds at once: much output comes in few reads. Left uninitialised, so
        // that only the pages reads have filled are ever touched (most reads are a line or two).
        static thread_local const std::unique_ptr<char[]> buffer(new char[helperPipeBytes]);
        while (fd_ >= 0) {
            const ssize_t n = read(fd_, buffer.get(), helperPipeBytes);
            if (n > 0 && sink_) {
                (*sink_)(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
            } else if (n > 0) {
                const std::size_t room = cap_ - std::min(cap_, output_.size());
                output_.append(buffer.get(), std::min(room, static_cast<std::size_t>(n)));
            } else if (n == 0) {
                closePipe();
                return;
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            } else {
                closePipe();
                return;
            }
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
    std::size_t cap_;
    const std::function<void(std::string_view)>* sink_;
};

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

namespace {

// Stops every process below pid (repeating the walk until it finds nothing new, so nothing can fork
// away meanwhile) and returns them, each with its parent, parents before their children.
std::vector<std::pair<pid_t, pid_t>> stopProcessesBelow(pid_t pid)
{
    // A stopped parent cannot reap, so the ids below it stay theirs until they are killed.
    std::vector<std::pair<pid_t, pid_t>> stopped;
    for (int round = 0; round < 100; ++round) {
        bool more = false;
        for (const auto& [p, parent] : descendantsOf(pid)) {
            if (std::find_if(stopped.begin(), stopped.end(), [p = p](const auto& s) { return s.first == p; }) !=
                stopped.end())
                continue;
            signalIfChildOf(p, parent, SIGSTOP);
            stopped.emplace_back(p, parent);
            more = true;
        }
        if (!more)
            break;
    }
    return stopped;
}

void killStopped(const std::vector<std::pair<pid_t, pid_t>>& stopped)
{
    // Deepest first: a process killed before its children would hand them to another parent.
    for (auto it = stopped.rbegin(); it != stopped.rend(); ++it)
        signalIfChildOf(it->first, it->second, SIGKILL);
}

// Ends a helper and everything below it, and its process group. A helper that made itself the
// reaper of its orphans has every process it left behind below it, even those that started a
// session of their own. Returns the ids of the processes that were below it.
std::vector<pid_t> killHelperTree(pid_t pid)
{
    kill(pid, SIGSTOP); // it cannot start anything more, nor reap what is below it
    const std::vector<std::pair<pid_t, pid_t>> below = stopProcessesBelow(pid);
    killStopped(below);
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    std::vector<pid_t> ids;
    for (const auto& entry : below)
        ids.push_back(entry.first);
    return ids;
}

// The name of the environment variable that marks a helper run; its value is the scanning process's
// id, a dash and the run's number. Whatever the helper starts inherits it.
constexpr const char* runMarkName = "KELVANE_SCAN_RUN";

std::string nextRunMark()
{
    static std::atomic<unsigned long long> runs{0};
    return std::string(runMarkName) + "=" + std::to_string(getpid()) + "-" + std::to_string(++runs);
}

// Whether the environment a process was started with holds the entry mark exactly.
bool environmentHolds(pid_t pid, const std::string& mark)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0 && text.size() < (std::size_t(1) << 20)) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    close(fd);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        if (text.compare(at, end - at, mark) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// The children of this process, from the children lists of its threads; when the system keeps no
// such lists, every process (the caller checks the parent).
std::vector<pid_t> childrenOfThisProcess()
{
    std::vector<pid_t> children;
    namespace fs = std::filesystem;
    std::error_code ec;
    bool listed = false;
    for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        const int fd = open((it->path() / "children").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        listed = true;
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        close(fd);
        long value = 0;
        bool inNumber = false;
        for (const char c : text + " ") {
            if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
                inNumber = true;
            } else if (inNumber) {
                children.push_back(static_cast<pid_t>(value));
                value = 0;
                inNumber = false;
            }
        }
    }
    return listed ? children : allProcesses();
}

// Children of this process that a helper run left behind, re-parented here because this process is
// the reaper of its orphans: members of the helper's process group, processes whose environment
// carries the run's mark, and processes already met below those (which may be zombies by now, whose
// environment can no longer be read). Nothing else this process started is ever among them.
std::vector<pid_t> orphansOfRun(pid_t helper, const std::string& mark, const std::vector<pid_t>& known,
                                bool wholeTable)
{
    const pid_t self = getpid();
    std::vector<pid_t> found;
    for (const pid_t pid : wholeTable ? allProcesses() : childrenOfThisProcess()) {
        pid_t parent = 0;
        pid_t group = 0;
        if (!readStat(pid, parent, group) || parent != self || pid == helper)
            continue;
        if (group == helper || std::find(known.begin(), known.end(), pid) != known.end() ||
            environmentHolds(pid, mark))
            found.push_back(pid);
    }
    return found;
}

// Ends and reaps whatever the helper run left behind below this process (see orphansOfRun), with
// everything below it, until nothing of it is left. known: processes of the run already killed.
// After a run that did not end by itself the last look goes through the whole process table, in
// case the threads' children lists (which the system does not keep exact while they change) missed
// one.
void endOrphansOfRun(pid_t helper, const std::string& mark, std::vector<pid_t> known, bool thorough)
{
    const pid_t self = getpid();
    // known: killed below the helper or below an orphan; they come here as their parents end.
    int idleRounds = 0;
    for (int round = 0; round < 1000; ++round) {
        std::vector<pid_t> found = orphansOfRun(helper, mark, known, false);
        if (found.empty() && thorough && (known.empty() || idleRounds >= 100))
            found = orphansOfRun(helper, mark, known, true);
        if (found.empty()) {
            // Killed processes still on their way here (their parent is just ending): wait a little.
            if (known.empty() || ++idleRounds > 100)
                return;
            usleep(2000);
            continue;
        }
        idleRounds = 0;
        for (const pid_t pid : found) {
            signalIfChildOf(pid, self, SIGSTOP);
            const std::vector<std::pair<pid_t, pid_t>> below = stopProcessesBelow(pid);
            killStopped(below);
            signalIfChildOf(pid, self, SIGKILL);
            for (const auto& entry : below)
                known.push_back(entry.first);
        }
        for (const pid_t pid : found) {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            known.erase(std::remove(known.begin(), known.end(), pid), known.end());
        }
    }
}

// While at least one helper runs, this process is the reaper of its orphans, so that a helper's
// descendants that lose their parent (even one that started a session of its own and then ended
// the helper) come here instead of to init, and the run can end them. The setting is the
// process's own; it is restored when the last run ends.
class OrphanReaperScope {
public:
    OrphanReaperScope()
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (count()++ == 0) {
            int before = 0;
            wasReaper() = prctl(PR_GET_CHILD_SUBREAPER, &before) == 0 && before != 0;
            if (!wasReaper())
                prctl(PR_SET_CHILD_SUBREAPER, 1);
        }
    }
    ~OrphanReaperScope()
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (--count() == 0 && !wasReaper())
            prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    OrphanReaperScope(const OrphanReaperScope&) = delete;
    OrphanReaperScope& operator=(const OrphanReaperScope&) = delete;

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static int& count()
    {
        static int n = 0;
        return n;
    }
    static bool& wasReaper()
    {
        static bool was = false;
        return was;
    }
};

} // namespace

int killProcessesBelow(pid_t pid)
{
    // Every process found is stopped at once, so nothing can fork away while the tree is walked,
    // then all of them are killed.
    const std::vector<std::pair<pid_t, pid_t>> stopped = stopProcessesBelow(pid);
    killStopped(stopped);
    return static_cast<int>(stopped.size());
}

HelperRun runHelper(const std::string& helperPath, const std::vector<std::string>& arguments, double timeoutSeconds)
{
    return runHelper(helperPath, arguments, timeoutSeconds, HelperStreams());
}

HelperRun runHelper(const std::string& helperPath, const std::vector<std::string>& arguments, double timeoutSeconds,
                    const HelperStreams& streams)
{
    HelperRun run;

    // Two pipes: standard output and standard error of the helper (and of whatever it loads), and
    // the result descriptor, which only the helper itself writes. The helper's environment is this
    // process's, with the run's mark and the caller's changes.
    const std::string mark = nextRunMark();
    platform::SpawnOptions options;
    options.argv.reserve(arguments.size() + 1);
    std::string name = helperPath;
    if (helperPath == thisRunningProgram) {
        if (std::string own = executablePath(); !own.empty())
            name = std::move(own);
    }
    options.file = helperPath;
    options.argv.push_back(std::move(name));
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = {mark};
    options.environment.insert(options.environment.end(), streams.environment.begin(), streams.environment.end());
    options.output = platform::ChildStream::Pipe;
    options.errors = platform::ChildStream::SameAsOutput;
    options.extraOutputs = {helperResultFd};
    options.ownProcessGroup = true;
    options.emptySignalMask = true;
    options.defaultSignals = {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD};
    options.nonBlocking = true;
    options.passedFds = streams.passedFds;
    // Nothing of this process's but what the helper is given: a plug-in writing to a descriptor the
    // shell left open here (a dead pipe among them) reaches nothing and is not ended by SIGPIPE.
    options.onlyGivenFds = true;

    const OrphanReaperScope reaperScope;
    const platform::SpawnedChild child = platform::spawnChild(options);
    if (child.failure == platform::SpawnFailure::Pipe) {
        run.output = "CreatePipe failed";
        return run;
    }
    if (!child.started()) {
        run.output = "Could not start helper process";
        run.startError = child.error;
        return run;
    }
    const pid_t pid = child.pid;
    run.started = true;
    // Larger pipes: a helper that writes much (a chatty plug-in, a long scan protocol) waits for this
    // process less often, and this process reads it in fewer, larger pieces.
    for (const int fd : {child.outputFd, child.extraFds.at(0)})
        fcntl(fd, F_SETPIPE_SZ, static_cast<int>(helperPipeBytes));
    const auto start = Clock::now();
    double limitSeconds = std::isnan(timeoutSeconds) ? 0.0 : std::clamp(timeoutSeconds, 0.0, maxTimeoutSeconds);
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));

    HelperPipeReader outputReader(child.outputFd, run.output, helperOutputCap, &streams.output);
    HelperPipeReader resultReader(child.extraFds.at(0), run.result, helperResultCap, &streams.result);
    HelperPipeReader* readers[] = {&outputReader, &resultReader};
    const int processFd = openProcessFd(pid);

    // Whether the helper has ended, without reaping it: while it is a zombie its id (and so its
    // process group's id) cannot be taken by another process.
    // -1: reaped elsewhere (SIGCHLD ignored), so it has ended with an exit code nobody knows.
    auto ended = [pid]() -> int {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno == ECHILD ? -1 : 0;
        return info.si_pid == pid ? 1 : 0;
    };

    int status = 0;
    bool reaped = false;
    bool lost = false;
    std::vector<pid_t> killedBelow;
    const bool watched = static_cast<bool>(streams.watch);
    const auto watchEvery = std::chrono::milliseconds(100);
    auto nextWatch = Clock::now();
    for (;;) {
        pollfd polled[4];
        nfds_t count = 0;
        for (HelperPipeReader* r : readers)
            if (r->open())
                polled[count++] = {r->fd(), POLLIN, 0};
        if (processFd >= 0)
            polled[count++] = {processFd, POLLIN, 0};
        const bool wakeable = watched && streams.wakeFd >= 0;
        if (wakeable)
            polled[count++] = {streams.wakeFd, POLLIN, 0};
        int wait = millisecondsUntil(deadline, processFd >= 0 ? 1000 : 20);
        if (watched)
            wait = std::min(wait, millisecondsUntil(nextWatch, 1000));
        bool woken = false;
        if (count > 0) {
            if (poll(polled, count, wait) > 0 && wakeable)
                woken = polled[count - 1].revents != 0;
        } else {
            poll(nullptr, 0, std::min(wait, 5));
        }
        for (HelperPipeReader* r : readers)
            if (r->open())
                r->readAvailable(deadline);

        const int state = ended();
        if (state == 1)
            break;
        if (state < 0) {
            lost = true;
            break;
        }
        if (Clock::now() >= deadline) {
            killedBelow = killHelperTree(pid);
            run.timedOut = true;
            break;
        }
        if (watched && (woken || Clock::now() >= nextWatch)) {
            nextWatch = Clock::now() + watchEvery;
            if (!streams.watch(pid)) {
                killedBelow = killHelperTree(pid);
                run.cutShort = true;
                break;
            }
        }
    }
    // Whatever the helper started in its process group ends with it, at every end of a run.
    // What lost its parent in the helper's tree has come here: it is ended too, while the helper is
    // still a zombie, so that its id (and with it its process group's) cannot have been given to
    // another process yet.
    if (!lost) {
        kill(-pid, SIGKILL);
        const auto limit = Clock::now() + std::chrono::milliseconds(5000);
        int state = ended();
        while (state == 0 && Clock::now() < limit) {
            if (processFd >= 0) {
                pollfd p{processFd, POLLIN, 0};
                poll(&p, 1, millisecondsUntil(limit, 100));
            } else {
                poll(nullptr, 0, 5);
            }
            state = ended();
        }
        // A helper that ended by itself has ended everything below it; one that crashed, was killed
        // or timed out may have left its tree here.
        siginfo_t info{};
        const bool byItself = state == 1 &&
                              waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                              info.si_code == CLD_EXITED;
        endOrphansOfRun(state == 1 ? pid : -1, mark, std::move(killedBelow), !byItself || run.timedOut || run.cutShort);
        reaped = reapWithin(pid, processFd, limit, status);
    } else {
        endOrphansOfRun(-1, mark, {}, true); // only what carries the run's mark: the helper's id may be another's now
    }
    if (processFd >= 0)
        close(processFd);

    // Whatever is still in the pipes; a process the helper left behind may hold them open, so only
    // for a bounded time.
    const auto drainEnd = Clock::now() + std::chrono::milliseconds(helperDrainMilliseconds);
    while (outputReader.open() || resultReader.open()) {
        pollfd polled[2];
        nfds_t count = 0;
        for (HelperPipeReader* r : readers)
            if (r->open())
                polled[count++] = {r->fd(), POLLIN, 0};
        const int ready = poll(polled, count, millisecondsUntil(drainEnd, helperDrainMilliseconds));
        if (ready > 0)
            for (HelperPipeReader* r : readers)
                if (r->open())
                    r->readAvailable(drainEnd);
        if (Clock::now() >= drainEnd)
            break;
    }
    outputReader.closePipe();
    resultReader.closePipe();

    if (reaped)
        run.exitCode = platform::exitCodeOfStatus(status, 1);
    run.crashed = !run.timedOut && !run.cutShort && run.exitCode < 0;
    return run;
}

pid_t scanningProcessOfThisHelper()
{
    const char* mark = std::getenv(runMarkName);
    if (!mark)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(mark, &end, 10);
    if (errno != 0 || end == mark || *end != '-' || pid <= 0 || pid > 0x3fffffff)
        return 0;
    return static_cast<pid_t>(pid);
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
        if (fs::exists(fs::symlink_status(candidate, ec)))
            return candidate.string();
    }
    return {};
}

std::string findScanHelper() { return findScanHelperIn(executableFolder()); }

} // namespace tarnel::host
