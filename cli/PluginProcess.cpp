// measure and params keep the plug-ins out of the process that owns standard output, "--out" and the
// exit code: the chain runs in a helper process (this program, "run-plugins"), which hands the result
// back in a sealed file in memory, described by a frame on a pipe of its own. Whatever a plug-in does
// there (writes to any descriptor, moves the working folder, ends, crashes, stops or hangs the
// process, leaves children behind), this process writes the result or says which plug-in ended the
// measurement in which call; and however this process is ended short of SIGKILL, the helper and
// everything the plug-ins started end with it.

#include "cli/PluginProcess.h"

#include "cli/Commands.h"
#include "cli/PluginProgress.h"
#include "cli/ResultHandOver.h"
#include "cli/ReportOutput.h"
#include "host/Paths.h"
#include "host/PluginCall.h"
#include "host/scan/HelperProcess.h"
#include "platform/SafeFiles.h"
#include "report/ReportModel.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cli {

namespace {

using tarnel::host::PluginCallBoard;
using Clock = std::chrono::steady_clock;

// The helper's descriptors of the call board and of the result's memory; its result pipe is
// host::helperResultFd.
constexpr int boardFd = 4;
constexpr int resultMemoryFd = 5;
// The most a result may hold: a report the commands themselves read back, and its notes.
constexpr std::uint64_t resultLimit = std::uint64_t(768) << 20;
constexpr std::string_view frameWord = "KELVANE-RESULT";
// How long the plug-ins' own end of the process (exit handlers, static destructors) may take once the
// helper has settled: as long as teardown may take after the report.
constexpr std::chrono::seconds endLimit{5};
// How long the helper may stay stopped (a plug-in that sent its process SIGSTOP, or read from the
// terminal) before the command gives up on it.
constexpr std::chrono::seconds stoppedLimit{2};

using tarnel::files::writeAll;

void writeError(const std::string& text)
{
    std::fflush(stdout);
    std::fflush(stderr);
    writeAll(STDERR_FILENO, text);
}

std::string hex(const unsigned char* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string randomMark()
{
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return hex(bytes, sizeof bytes);
}

// The frame, one line on the result pipe: "KELVANE-RESULT MARK OUTPUT-SIZE NOTES-SIZE CHECKSUM\n". The
// command's output and (measure) the rendered notes lie in the result's memory, in that order, the
// checksum taken over both; the line is written once they are sealed there.
std::string frameHeader(const std::string& mark, std::uint64_t outputSize, std::uint64_t notesSize,
                        std::uint64_t checksum)
{
    return std::string(frameWord) + " " + mark + " " + std::to_string(outputSize) + " " + std::to_string(notesSize) +
           " " + std::to_string(checksum) + "\n";
}

// The frame as the helper writes it on the result pipe, found among whatever else came there (bytes
// before it are not the helper's, bytes after it are not read), then the result it describes, taken
// from the result's memory and checked there.
class ResultReceiver {
public:
    enum class State { Searching, Whole, Damaged, Unreadable };

    ResultReceiver(const std::string& mark, int memoryFd)
        : start_(std::string(frameWord) + " " + mark + " "), memoryFd_(memoryFd)
    {
    }

    void take(std::string_view data)
    {
        if (state_ != State::Searching)
            return;
        std::uint64_t numbers[3] = {};
        if (!search(data, numbers))
            return;
        switch (result_.take(memoryFd_, numbers[0], numbers[1], numbers[2])) {
        case ReceivedResult::State::Whole: state_ = State::Whole; break;
        case ReceivedResult::State::Unreadable: state_ = State::Unreadable; break;
        default: state_ = State::Damaged; break;
        }
    }

    State state() const { return state_; }
    int error() const { return result_.error(); }
    std::uint64_t outputSize() const { return result_.outputSize(); }
    const std::string& notes() const { return result_.notes(); }

private:
    // Looks for the frame's first line; true once it is read whole, with its three numbers.
    bool search(std::string_view data, std::uint64_t (&numbers)[3])
    {
        kept_.append(data);
        const std::size_t at = kept_.find(start_);
        if (at == std::string::npos) {
            // Only what may still be the beginning of the first line is kept.
            if (kept_.size() >= start_.size())
                kept_.erase(0, kept_.size() - (start_.size() - 1));
            return false;
        }
        const std::size_t lineEnd = kept_.find('\n', at);
        if (lineEnd == std::string::npos) {
            if (kept_.size() - at > start_.size() + 72)
                state_ = State::Damaged;
            return false;
        }
        const char* p = kept_.data() + at + start_.size();
        const char* const end = kept_.data() + lineEnd;
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && (p == end || *p++ != ' ')) {
                state_ = State::Damaged;
                return false;
            }
            const auto [next, error] = std::from_chars(p, end, numbers[i]);
            if (error != std::errc() || next == p) {
                state_ = State::Damaged;
                return false;
            }
            p = next;
        }
        std::string().swap(kept_);
        if (p != end || numbers[0] > resultLimit || numbers[1] > resultLimit - numbers[0]) {
            state_ = State::Damaged;
            return false;
        }
        return true;
    }

    std::string start_;
    int memoryFd_;
    State state_ = State::Searching;
    std::string kept_;
    ReceivedResult result_;
};

std::string signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGKILL: return "SIGKILL";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGSTOP: return "SIGSTOP";
    case SIGTSTP: return "SIGTSTP";
    case SIGTTIN: return "SIGTTIN";
    case SIGTTOU: return "SIGTTOU";
    default: return "signal " + std::to_string(signal);
    }
}

// The board as the helper left it.
struct BoardView {
    std::string plugin; // the call running when the board was read (empty: none)
    std::string call;
    std::int64_t start = 0; // when it began (nanoseconds, steady clock)
    std::string lastPlugin; // the last call that returned
    std::string lastCall;
    std::uint32_t settled = 0;
    BlockTally blocks;
    std::string lastWords;
};

std::string boundedText(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

BoardView readBoard(const PluginCallBoard* board)
{
    BoardView view;
    if (!board || board->magic != tarnel::host::pluginCallBoardMagic)
        return view;
    PluginCallBoard& shared = *const_cast<PluginCallBoard*>(board);
    const std::uint32_t shown = std::atomic_ref<std::uint32_t>(shared.shown).load(std::memory_order_acquire);
    if (shown == 1 || shown == 2) {
        const PluginCallBoard::Side& side = board->sides[shown - 1];
        view.plugin = boundedText(side.plugin, sizeof side.plugin);
        view.call = boundedText(side.call, sizeof side.call);
        view.start = side.start;
    }
    view.lastPlugin = boundedText(board->last.plugin, sizeof board->last.plugin);
    view.lastCall = boundedText(board->last.call, sizeof board->last.call);
    view.settled = board->settled;
    view.blocks.calls = std::atomic_ref<std::uint64_t>(shared.blocks).load(std::memory_order_relaxed);
    view.blocks.callTime =
        static_cast<std::int64_t>(std::atomic_ref<std::uint64_t>(shared.blockTime).load(std::memory_order_relaxed));
    if (view.call == "process" && view.start > 0)
        view.blocks.runningCall = std::max<std::int64_t>(steadyNanoseconds() - view.start, 0);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::atomic_ref<std::uint32_t> writes(shared.slowestWrites);
        const std::uint32_t before = writes.load(std::memory_order_acquire);
        std::string name = boundedText(board->slowest, sizeof board->slowest);
        // Read again by a change of nothing with release order, so the name's reads stay before it (an
        // acquire fence would do the same, but the thread sanitizer does not follow fences).
        if (before % 2 == 0 && writes.fetch_add(0, std::memory_order_acq_rel) == before) {
            view.blocks.slowest = std::move(name);
            break;
        }
    }
    view.lastWords = boundedText(board->lastWords, sizeof board->lastWords);
    return view;
}

std::string outcomeText(bool written) { return written ? "the report was written" : "measurement abandoned"; }

// The message for a helper that ended without settling: which plug-in ended it, in which call.
std::string endWithoutSettling(const tarnel::host::HelperRun& run, const BoardView& board, bool written)
{
    const std::string outcome = outcomeText(written);
    const bool crashed = run.exitCode < 0;
    const std::string how = crashed ? "crashed (" + signalName(-run.exitCode) + ")" : "ended";
    if (!board.plugin.empty())
        return "Error: " + board.plugin + (crashed ? " crashed during " + board.call + " (" + signalName(-run.exitCode) + ")"
                                                   : " ended the program during " + board.call) +
               "; " + outcome + "\n";
    std::string text = "Error: the plugin process " + how + " outside any plugin call";
    if (!board.lastPlugin.empty())
        text += ", after " + board.lastPlugin + " returned from " + board.lastCall;
    return text + "; " + outcome + "\n";
}

// The message for a helper that stopped and stayed stopped.
std::string stoppedMessage(const BoardView& board, int signal, bool written)
{
    const std::string outcome = outcomeText(written);
    if (!board.plugin.empty())
        return "Error: " + board.plugin + " stopped the plugin process during " + board.call + " (" +
               signalName(signal) + "); " + outcome + "\n";
    std::string text = "Error: the plugin process was stopped (" + signalName(signal) + ") outside any plugin call";
    if (!board.lastPlugin.empty())
        text += ", after " + board.lastPlugin + " returned from " + board.lastCall;
    return text + "; " + outcome + "\n";
}

// The "--out" values made absolute with this process's working folder.
CommandLine withAbsoluteOut(const CommandLine& line)
{
    CommandLine resolved = line;
    for (auto& [option, value] : resolved.options) {
        if (option != "--out" || value.empty() || value.front() == '/')
            continue;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(value, ec);
        if (!ec)
            value = absolute.string() + (value.back() == '/' ? "/" : "");
    }
    return resolved;
}

// Memory shared with the helper: the call board.
class SharedBoard {
public:
    SharedBoard()
    {
        fd_ = memfd_create("kelvane-plugin-calls", MFD_CLOEXEC);
        if (fd_ < 0 || ftruncate(fd_, sizeof(PluginCallBoard)) != 0)
            return;
        void* memory = mmap(nullptr, sizeof(PluginCallBoard), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (memory != MAP_FAILED)
            board_ = static_cast<PluginCallBoard*>(memory);
    }
    ~SharedBoard()
    {
        if (board_)
            munmap(board_, sizeof(PluginCallBoard));
        if (fd_ >= 0)
            close(fd_);
    }
    SharedBoard(const SharedBoard&) = delete;
    SharedBoard& operator=(const SharedBoard&) = delete;
    int fd() const { return board_ ? fd_ : -1; }
    const PluginCallBoard* board() const { return board_; }

private:
    int fd_ = -1;
    PluginCallBoard* board_ = nullptr;
};

// The result's memory, which the helper fills and the command reads (cli/ResultHandOver.h).
class ResultMemory {
public:
    ResultMemory() : fd_(makeResultMemory()) {}
    ~ResultMemory()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    ResultMemory(const ResultMemory&) = delete;
    ResultMemory& operator=(const ResultMemory&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The signals that end this process by default while it waits for the helper: each only notes itself
// here, so the run ends in order (the helper and everything the plug-ins started are ended and
// reaped) before the process ends by the same signal. A signal this process was started ignoring
// stays ignored.
volatile std::sig_atomic_t caughtSignal = 0;
int wakeWrite = -1;

extern "C" void noteSignal(int signal)
{
    if (caughtSignal == 0)
        caughtSignal = signal;
    const int saved = errno;
    if (wakeWrite >= 0) {
        const char byte = 1;
        if (::write(wakeWrite, &byte, 1) < 0) {
        }
    }
    errno = saved;
}

class SignalScope {
public:
    SignalScope()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead_ = fds[0];
            wakeWrite = fds[1];
        }
        caughtSignal = 0;
        for (std::size_t i = 0; i < std::size(signals); ++i) {
            struct sigaction current {};
            installed_[i] = false;
            if (sigaction(signals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
                continue;
            struct sigaction action {};
            action.sa_handler = noteSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            installed_[i] = sigaction(signals[i], &action, &previous_[i]) == 0;
        }
    }
    ~SignalScope()
    {
        for (std::size_t i = 0; i < std::size(signals); ++i)
            if (installed_[i])
                sigaction(signals[i], &previous_[i], nullptr);
        if (wakeWrite >= 0)
            close(wakeWrite);
        wakeWrite = -1;
        if (wakeRead_ >= 0)
            close(wakeRead_);
    }
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

    int wakeFd() const { return wakeRead_; }
    int caught()
    {
        char bytes[64];
        while (wakeRead_ >= 0 && ::read(wakeRead_, bytes, sizeof bytes) > 0) {
        }
        return caughtSignal;
    }

private:
    static constexpr int signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};
    struct sigaction previous_[std::size(signals)] {};
    bool installed_[std::size(signals)] = {};
    int wakeRead_ = -1;
};

// The signal that stopped the helper, while it stays stopped; 0 while it runs.
int stoppedBy(pid_t pid)
{
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid ||
        info.si_code != CLD_STOPPED)
        return 0;
    return info.si_status;
}

// Why this process ended the run before the helper ended.
enum class Cut { None, Signal, Stopped, EndTooLong };

int runApart(const std::string& command, const CommandLine& line, const std::vector<std::string>& arguments,
             std::optional<PluginProgress> progress)
{
    const bool measure = command == "measure";
    const CommandLine resolved = withAbsoluteOut(line);
    // The plug-in process is this very program, started from its running image: a rebuild or an upgrade
    // that replaces the file while a measurement starts cannot make it another version, or nothing.
    if (tarnel::host::executablePath().empty()) {
        writeError("Error: cannot find this program to run the plugins apart\n");
        return 1;
    }
    const SharedBoard board;
    if (board.fd() < 0) {
        writeError(std::string("Error: cannot share memory with the plugin process: ") + std::strerror(errno) + "\n");
        return 1;
    }
    const ResultMemory memory;
    if (memory.fd() < 0) {
        writeError(std::string("Error: cannot make the result's memory for the plugin process: ") +
                   std::strerror(errno) + "\n");
        return 1;
    }
    const std::string mark = randomMark();

    // Anything written to standard error first takes the progress line off the terminal.
    auto say = [&](std::string_view text) {
        if (progress)
            writeAll(STDERR_FILENO, progress->clear());
        writeAll(STDERR_FILENO, text);
    };
    ResultReceiver receiver(mark, memory.fd());
    bool delivered = false;
    int deliveredCode = 0;
    tarnel::host::HelperStreams streams;
    streams.output = [&](std::string_view text) { say(text); };
    streams.result = [&](std::string_view data) {
        if (delivered)
            return;
        receiver.take(data);
        if (receiver.state() != ResultReceiver::State::Whole)
            return;
        delivered = true;
        if (progress)
            writeAll(STDERR_FILENO, progress->clear());
        // Written out straight from the result's memory.
        if (measure) {
            deliveredCode = deliverReportFrom(resolved, memory.fd(), receiver.outputSize(), receiver.notes());
        } else if (!writeCommandOutputFrom(memory.fd(), receiver.outputSize())) {
            writeError("Cannot write standard output\n");
            deliveredCode = 1;
        }
    };
    streams.passedFds = {{board.fd(), boardFd}, {memory.fd(), resultMemoryFd}};
    streams.environment = {helperTunables(std::getenv("GLIBC_TUNABLES"))};

    // The run's own limits, beside the helper's watchdog (which cannot act in a stopped process, nor once
    // the helper has settled): a helper that stays stopped, plug-ins that do not let it end.
    SignalScope signals;
    Cut cut = Cut::None;
    int cutSignal = 0;
    BoardView atCut;
    std::optional<Clock::time_point> stoppedSince;
    std::optional<Clock::time_point> settledSince;
    const auto began = Clock::now();
    streams.wakeFd = signals.wakeFd();
    streams.watch = [&](pid_t helper) {
        if (const int signal = signals.caught(); signal != 0) {
            cut = Cut::Signal;
            cutSignal = signal;
            return false;
        }
        const BoardView view = readBoard(board.board());
        const auto now = Clock::now();
        if (const int stop = stoppedBy(helper); stop != 0) {
            if (!stoppedSince)
                stoppedSince = now;
            if (now - *stoppedSince >= stoppedLimit) {
                cut = Cut::Stopped;
                cutSignal = stop;
                atCut = view;
                return false;
            }
            return true;
        }
        stoppedSince.reset();
        if (view.settled != 0) {
            if (!settledSince)
                settledSince = now;
            if (now - *settledSince >= endLimit) {
                cut = Cut::EndTooLong;
                atCut = view;
                return false;
            }
        }
        // Once the report is out, the progress line stays off the terminal while the plug-ins end.
        if (progress && !delivered)
            writeAll(STDERR_FILENO, progress->update(view.blocks, std::chrono::duration<double>(now - began).count()));
        return true;
    };

    std::vector<std::string> helperArguments = {"run-plugins", mark, command};
    helperArguments.insert(helperArguments.end(), arguments.begin(), arguments.end());
    // No time-out of its own: the helper's watchdog gives up a plug-in call that does not return, and
    // the watch above what the watchdog cannot see.
    const tarnel::host::HelperRun run =
        tarnel::host::runHelper(std::string(tarnel::host::thisRunningProgram), helperArguments, 1.0e7, streams);
    if (progress)
        writeAll(STDERR_FILENO, progress->clear());
    if (!run.started) {
        writeError("Error: cannot start the plugin process: " + run.output +
                   (run.startError != 0 ? std::string(" (") + std::strerror(run.startError) + ")" : std::string()) +
                   "\n");
        return 1;
    }
    const BoardView view = readBoard(board.board());
    if (!view.lastWords.empty())
        writeError(view.lastWords); // what the helper could not say itself
    if (const int signal = signals.caught(); cut == Cut::None && signal != 0) {
        // It came as the run ended by itself: this process ends by it all the same.
        cut = Cut::Signal;
        cutSignal = signal;
    }
    switch (cut) {
    case Cut::Signal:
        if (cutSignal != SIGPIPE)
            writeError("Error: interrupted (" + signalName(cutSignal) + "); " + outcomeText(delivered) + "\n");
        // Ended by the signal, as it would have been without the run to end first.
        std::signal(cutSignal, SIG_DFL);
        std::raise(cutSignal);
        return 128 + cutSignal;
    case Cut::Stopped:
        writeError(stoppedMessage(atCut, cutSignal, delivered));
        return 1;
    case Cut::EndTooLong:
        writeError("Error: " + (atCut.plugin.empty() ? std::string("a plugin") : atCut.plugin) +
                   " did not let the plugin process end within " + std::to_string(endLimit.count()) + " s; " +
                   outcomeText(delivered) + "\n");
        return 1;
    case Cut::None: break;
    }
    const bool settled = view.settled != 0 && run.exitCode == static_cast<int>(view.settled) - 1;
    if (delivered) {
        if (settled && run.exitCode == 0)
            return deliveredCode;
        if (settled)
            return 1; // the helper said why (a teardown that did not return)
        writeError(endWithoutSettling(run, view, true));
        return 1;
    }
    if (receiver.state() == ResultReceiver::State::Unreadable) {
        writeError(std::string("Error: the result from the plugin process cannot be read: ") +
                   std::strerror(receiver.error()) + "; measurement abandoned\n");
        return 1;
    }
    if (receiver.state() == ResultReceiver::State::Damaged) {
        writeError("Error: the result came back damaged from the plugin process (a plugin wrote into its channel); "
                   "measurement abandoned\n");
        return 1;
    }
    if (settled && run.exitCode != 0)
        return run.exitCode; // the helper said why
    writeError(endWithoutSettling(run, view, false));
    return 1;
}

// Inside the helper.
PluginCallBoard* helperBoard = nullptr;
int hiddenResultFd = -1;
int hiddenMemoryFd = -1;
std::string helperMark;
std::vector<std::string> helperPlugins;
std::string channelClosedBy; // the plug-in found to have closed the result channel first

// Which file a descriptor leads to, to see that it still leads there.
struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};
FileIdentity resultIdentity;
FileIdentity memoryIdentity;
FileIdentity errorIdentity;

FileIdentity identityOf(int fd)
{
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0)
        return {};
    return {true, info.st_dev, info.st_ino};
}

bool stillLeadsTo(int fd, const FileIdentity& identity)
{
    const FileIdentity now = identityOf(fd);
    return identity.known && now.known && now.device == identity.device && now.inode == identity.inode;
}

// "A", "A or B", "A or B or C": each name once.
std::string eitherOf(const std::vector<std::string>& names)
{
    std::string text;
    for (auto it = names.begin(); it != names.end(); ++it)
        if (std::find(names.begin(), it, *it) == it)
            text += (text.empty() ? "" : " or ") + *it;
    return text;
}

// A descriptor of the result's moves to a number chosen at random among many: a plug-in writing to
// the descriptors it guesses, or putting one of its own at the number it came on, never meets it.
// The new descriptor, or -1 when there was none.
int hideDescriptor(int fd)
{
    if (fcntl(fd, F_GETFD) < 0)
        return -1;
    rlimit limit{};
    int lowest = 64;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
        if (limit.rlim_cur < wanted) {
            limit.rlim_cur = wanted;
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                getrlimit(RLIMIT_NOFILE, &limit);
        }
        if (limit.rlim_cur > 512) {
            std::uint32_t random = 0;
            if (getrandom(&random, sizeof random, 0) == static_cast<ssize_t>(sizeof random)) {
                const rlim_t low = std::max<rlim_t>(256, limit.rlim_cur / 4);
                lowest = static_cast<int>(low + random % (limit.rlim_cur - low - 1));
            }
        }
    }
    int hidden = fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    if (hidden < 0)
        hidden = fcntl(fd, F_DUPFD_CLOEXEC, 64);
    close(fd);
    return hidden;
}

// The result's pipe and its memory, each at a number of its own chosen at random.
void hideResultChannel()
{
    hiddenResultFd = hideDescriptor(tarnel::host::helperResultFd);
    resultIdentity = identityOf(hiddenResultFd);
    hiddenMemoryFd = hideDescriptor(resultMemoryFd);
    memoryIdentity = identityOf(hiddenMemoryFd);
}

// Both of the result's descriptors still lead where they led when the helper started.
bool resultChannelIntact()
{
    return hiddenResultFd >= 0 && stillLeadsTo(hiddenResultFd, resultIdentity) && hiddenMemoryFd >= 0 &&
           stillLeadsTo(hiddenMemoryFd, memoryIdentity);
}

void mapBoard()
{
    struct stat info {};
    if (fstat(boardFd, &info) == 0 && info.st_size >= static_cast<off_t>(sizeof(PluginCallBoard))) {
        void* memory = mmap(nullptr, sizeof(PluginCallBoard), PROT_READ | PROT_WRITE, MAP_SHARED, boardFd, 0);
        if (memory != MAP_FAILED) {
            helperBoard = static_cast<PluginCallBoard*>(memory);
            tarnel::host::showPluginCallsOn(helperBoard);
        }
    }
    close(boardFd);
}

// From here on the process ends: what the plug-ins left to run at its end (exit handlers, the
// destructors of their static objects) is shown on the board as a call of their own, so that the
// command can name them when the end does not come.
void showPluginsEnding()
{
    static tarnel::host::PluginEntry* const ending = new tarnel::host::PluginEntry;
    ending->name = eitherOf(helperPlugins);
    if (ending->name.empty())
        return;
    static tarnel::host::PluginCall* const call = new tarnel::host::PluginCall(*ending, "exit", endLimit);
    (void)call;
}

} // namespace

std::string helperTunables(const char* current)
{
    static constexpr std::string_view largePages = "glibc.malloc.hugetlb";
    const std::string tunables = current ? current : "";
    // Entries are name=value, separated by colons; the user's own large-page entry wins.
    for (std::size_t start = 0; start <= tunables.size();) {
        const std::size_t end = std::min(tunables.find(':', start), tunables.size());
        const std::string_view entry(tunables.data() + start, end - start);
        if (entry.substr(0, entry.find('=')) == largePages)
            return "GLIBC_TUNABLES=" + tunables;
        start = end + 1;
    }
    return "GLIBC_TUNABLES=" + tunables + (tunables.empty() ? "" : ":") + std::string(largePages) + "=1";
}

void sayFromPluginHelper(std::string_view text)
{
    // Outside the helper (measure checking its command line first) standard error is just that.
    if ((!errorIdentity.known || stillLeadsTo(STDERR_FILENO, errorIdentity)) && writeAll(STDERR_FILENO, text))
        return;
    // Standard error is gone (a plug-in closed it): the command says it instead.
    if (!helperBoard)
        return;
    // Said from the watchdog's thread and the main thread alike; the board is shared memory a plug-in
    // may have written into, so its end is not trusted to be there.
    static std::mutex lastWordsMutex;
    const std::lock_guard<std::mutex> lock(lastWordsMutex);
    const std::size_t used = strnlen(helperBoard->lastWords, sizeof helperBoard->lastWords - 1);
    const std::size_t n = std::min(text.size(), sizeof helperBoard->lastWords - 1 - used);
    std::memcpy(helperBoard->lastWords + used, text.data(), n);
    helperBoard->lastWords[used + n] = '\0';
}

void namePluginsOfHelper(const std::vector<std::string>& names) { helperPlugins = names; }

void checkResultChannel(const std::string& plugin)
{
    if (channelClosedBy.empty() && hiddenResultFd >= 0 && !resultChannelIntact())
        channelClosedBy = plugin;
}

bool sendPluginHelperResult(const std::function<void(std::ostream&)>& writeOutput, std::string_view notes)
{
    if (hiddenResultFd < 0) {
        sayFromPluginHelper("Error: the result cannot be handed over: its channel is gone\n");
        return false;
    }
    if (!resultChannelIntact()) {
        // Closed, or another file in its place: nothing is written there.
        const std::string who = !channelClosedBy.empty() ? channelClosedBy : eitherOf(helperPlugins);
        hiddenResultFd = -1;
        sayFromPluginHelper("Error: the result cannot be handed over: " + (who.empty() ? std::string("a plugin") : who) +
                            " closed its channel; measurement abandoned\n");
        return false;
    }
    // The result goes into its memory, sealed there; then the frame says how large it is and what its
    // checksum is.
    ResultMemoryWriter writer(hiddenMemoryFd);
    writeOutput(writer.output());
    int error = writer.finish(notes);
    if (error == 0 &&
        !writeAll(hiddenResultFd, frameHeader(helperMark, writer.outputSize(), writer.notesSize(), writer.checksum())))
        error = errno;
    close(hiddenResultFd);
    hiddenResultFd = -1;
    close(hiddenMemoryFd);
    hiddenMemoryFd = -1;
    if (writer.heldWritable()) {
        // It could still be changed after the command has checked it: it is not handed over.
        const std::string plugins = eitherOf(helperPlugins);
        const std::string who = plugins.empty() ? std::string("a plugin") : plugins;
        sayFromPluginHelper("Error: the result cannot be handed over: " + who +
                            " holds its memory open for writing; measurement abandoned\n");
        return false;
    }
    if (error != 0) {
        sayFromPluginHelper(std::string("Error: the result cannot be handed over: ") + std::strerror(error) + "\n");
        return false;
    }
    if (helperBoard)
        helperBoard->resultSent = 1;
    return true;
}

bool sendPluginHelperResult(std::string_view output, std::string_view notes)
{
    const auto writeOut = [output](std::ostream& out) {
        out.write(output.data(), static_cast<std::streamsize>(output.size()));
    };
    return sendPluginHelperResult(writeOut, notes);
}

void settlePluginHelper(int exitCode)
{
    if (helperBoard)
        helperBoard->settled = static_cast<std::uint32_t>(exitCode) + 1;
}

int runMeasure(const CommandLine& line, const std::vector<std::string>& arguments)
{
    // What can be checked without a plug-in is checked here, before one is loaded.
    tarnel::PageKind kind = tarnel::PageKind::Frequency;
    if (const int refused = checkMeasureUsage(line, kind); refused != 0)
        return refused;
    parseLanguageOption(line);
    if (const int refused = checkMeasurementOptions(line); refused != 0)
        return refused;
    const tarnel::MeasurementConfig config = configFromOptions(line);
    return runApart("measure", line, arguments,
                    PluginProgress(kind, config, line.positionals.size(), isatty(STDERR_FILENO) == 1));
}

int runParams(const CommandLine& line, const std::vector<std::string>& arguments)
{
    if (line.positionals.empty())
        return printUsage();
    return runApart("params", line, arguments, std::nullopt);
}

int runPluginHelper(int argc, const char* const* argv)
{
    if (argc < 4 || !argv[2] || !argv[3])
        return printUsage();
    // The helper ends with the process that started it, and only that process starts it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t starter = tarnel::host::scanningProcessOfThisHelper();
    if (starter <= 0 || getppid() != starter || fcntl(tarnel::host::helperResultFd, F_GETFD) < 0 ||
        fcntl(resultMemoryFd, F_GETFD) < 0) {
        std::fputs("run-plugins is started by measure and params only\n", stderr);
        return 2;
    }
    // A plug-in that crashes here ends the helper only: the command reports it, no core file.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    helperMark = argv[2];
    errorIdentity = identityOf(STDERR_FILENO);
    mapBoard();
    hideResultChannel();

    const std::string command = argv[3];
    const CommandLine line = parseCommandLine(argc, argv, 4);
    const std::uint64_t escapedBefore = tarnel::host::lastEscapedPluginCall().count;
    int code = 2;
    try {
        if (command == "measure")
            code = measureWithPlugins(line);
        else if (command == "params")
            code = listParameters(line);
    } catch (const std::bad_alloc& e) {
        const tarnel::host::EscapedPluginCall escaped = tarnel::host::lastEscapedPluginCall();
        sayFromPluginHelper(escaped.count != escapedBefore
                                ? "Error: out of memory during " + escaped.call + " of " + escaped.plugin + " (" +
                                      e.what() + ")\n"
                                : std::string("Error: out of memory (") + e.what() + ")\n");
        code = 1;
    } catch (const std::exception& e) {
        sayFromPluginHelper(std::string("Error: ") + e.what() + "\n");
        code = 1;
    } catch (...) {
        sayFromPluginHelper("Error: unknown exception\n");
        code = 1;
    }
    settlePluginHelper(code);
    showPluginsEnding();
    return code;
}

} // namespace cli
