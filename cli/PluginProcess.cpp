// measure and params keep the plug-ins out of the process that owns standard output, "--out" and the
// exit code: the chain runs in a helper process (this program, "run-plugins"), which hands the result
// back framed on a pipe of its own. Whatever a plug-in does there (writes to any descriptor, moves the
// working folder, ends or crashes the process, leaves children behind), this process writes the
// result or says which plug-in ended the measurement in which call.

#include "cli/PluginProcess.h"

#include "cli/Commands.h"
#include "cli/ReportOutput.h"
#include "host/Paths.h"
#include "host/PluginCall.h"
#include "host/scan/HelperProcess.h"
#include "report/ReportModel.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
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
#include <unistd.h>

namespace cli {

namespace {

using tarnel::host::PluginCallBoard;

constexpr std::size_t maxPlugins = 8;
// The helper's descriptor of the call board; its result descriptor is host::helperResultFd.
constexpr int boardFd = 4;
// The most a result may hold: a report the commands themselves read back, and its notes.
constexpr std::size_t resultLimit = std::size_t(768) << 20;
constexpr std::string_view frameWord = "KELVANE-RESULT";

void writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void writeError(const std::string& text)
{
    std::fflush(stdout);
    std::fflush(stderr);
    writeAll(STDERR_FILENO, text);
}

std::uint64_t checksum(std::string_view data)
{
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (const char c : data) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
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

// "KELVANE-RESULT MARK SIZE CHECKSUM\n" followed by SIZE bytes of payload.
std::string frame(const std::string& mark, std::string_view payload)
{
    return std::string(frameWord) + " " + mark + " " + std::to_string(payload.size()) + " " +
           std::to_string(checksum(payload)) + "\n" + std::string(payload);
}

enum class FrameState { Absent, Partial, Whole, Damaged };

// The run's frame in what came back from the helper: bytes before it are not the helper's, and a
// frame whose checksum fails was written into by someone else.
FrameState findFrame(const std::string& data, const std::string& mark, std::string& payload)
{
    const std::string header = std::string(frameWord) + " " + mark + " ";
    const std::size_t at = data.find(header);
    if (at == std::string::npos)
        return FrameState::Absent;
    const std::size_t lineEnd = data.find('\n', at);
    if (lineEnd == std::string::npos)
        return data.size() - at > header.size() + 48 ? FrameState::Damaged : FrameState::Partial;
    const std::string numbers = data.substr(at + header.size(), lineEnd - at - header.size());
    unsigned long long size = 0;
    unsigned long long sum = 0;
    char extra = 0;
    if (std::sscanf(numbers.c_str(), "%llu %llu%c", &size, &sum, &extra) != 2 || size > resultLimit)
        return FrameState::Damaged;
    if (data.size() - (lineEnd + 1) < size)
        return FrameState::Partial;
    const std::string_view body(data.data() + lineEnd + 1, static_cast<std::size_t>(size));
    if (checksum(body) != sum)
        return FrameState::Damaged;
    payload.assign(body);
    return FrameState::Whole;
}

// A payload is "LENGTH\n" + the command's output + (measure) the rendered notes.
bool splitPayload(const std::string& payload, std::string& output, std::string& notes)
{
    const std::size_t lineEnd = payload.find('\n');
    if (lineEnd == std::string::npos || lineEnd == 0 || lineEnd > 20)
        return false;
    unsigned long long length = 0;
    for (std::size_t i = 0; i < lineEnd; ++i) {
        if (payload[i] < '0' || payload[i] > '9')
            return false;
        length = length * 10 + static_cast<unsigned>(payload[i] - '0');
    }
    if (length > payload.size() - lineEnd - 1)
        return false;
    output = payload.substr(lineEnd + 1, static_cast<std::size_t>(length));
    notes = payload.substr(lineEnd + 1 + static_cast<std::size_t>(length));
    return true;
}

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
    default: return "signal " + std::to_string(signal);
    }
}

// The board as the helper left it.
struct BoardView {
    std::string plugin; // the call running when the helper ended (empty: none)
    std::string call;
    std::string lastPlugin; // the last call that returned
    std::string lastCall;
    std::uint32_t settled = 0;
};

std::string boundedText(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

BoardView readBoard(const PluginCallBoard* board)
{
    BoardView view;
    if (!board || board->magic != tarnel::host::pluginCallBoardMagic)
        return view;
    const std::uint32_t shown = board->shown;
    if (shown == 1 || shown == 2) {
        const PluginCallBoard::Side& side = board->sides[shown - 1];
        view.plugin = boundedText(side.plugin, sizeof side.plugin);
        view.call = boundedText(side.call, sizeof side.call);
    }
    view.lastPlugin = boundedText(board->last.plugin, sizeof board->last.plugin);
    view.lastCall = boundedText(board->last.call, sizeof board->last.call);
    view.settled = board->settled;
    return view;
}

// The message for a helper that ended without settling: which plug-in ended it, in which call.
std::string endWithoutSettling(const tarnel::host::HelperRun& run, const BoardView& board, bool written)
{
    const std::string outcome = written ? "the report was written" : "measurement abandoned";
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

int runApart(const std::string& command, const CommandLine& line, const std::vector<std::string>& arguments)
{
    const bool measure = command == "measure";
    const CommandLine resolved = withAbsoluteOut(line);
    const std::string program = tarnel::host::executablePath();
    if (program.empty()) {
        writeError("Error: cannot find this program to run the plugins apart\n");
        return 1;
    }
    const SharedBoard board;
    if (board.fd() < 0) {
        writeError(std::string("Error: cannot share memory with the plugin process: ") + std::strerror(errno) + "\n");
        return 1;
    }
    const std::string mark = randomMark();

    std::string received;
    bool delivered = false;
    bool damaged = false;
    int deliveredCode = 0;
    tarnel::host::HelperStreams streams;
    streams.output = [](std::string_view text) { writeAll(STDERR_FILENO, text); };
    streams.result = [&](std::string_view data) {
        if (delivered || damaged)
            return;
        if (received.size() + data.size() > resultLimit + 128) {
            damaged = true;
            return;
        }
        received.append(data);
        std::string payload;
        const FrameState state = findFrame(received, mark, payload);
        if (state == FrameState::Damaged)
            damaged = true;
        if (state != FrameState::Whole)
            return;
        received.clear();
        received.shrink_to_fit();
        std::string output;
        std::string notes;
        if (!splitPayload(payload, output, notes)) {
            damaged = true;
            return;
        }
        delivered = true;
        if (measure) {
            deliveredCode = deliverReport(resolved, output, notes);
        } else if (!writeCommandOutput(output)) {
            writeError("Cannot write standard output\n");
            deliveredCode = 1;
        }
    };
    streams.passedFds = {{board.fd(), boardFd}};

    std::vector<std::string> helperArguments = {"run-plugins", mark, command};
    helperArguments.insert(helperArguments.end(), arguments.begin(), arguments.end());
    // No time-out of its own: the helper's watchdog gives up a plug-in call that does not return.
    const tarnel::host::HelperRun run = tarnel::host::runHelper(program, helperArguments, 1.0e7, streams);
    if (!run.started) {
        writeError("Error: cannot start the plugin process: " + run.output + "\n");
        return 1;
    }
    const BoardView view = readBoard(board.board());
    const bool settled = view.settled != 0 && run.exitCode == static_cast<int>(view.settled) - 1;
    if (delivered) {
        if (settled && run.exitCode == 0)
            return deliveredCode;
        if (settled)
            return 1; // the helper said why (a teardown that did not return)
        writeError(endWithoutSettling(run, view, true));
        return 1;
    }
    if (damaged) {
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
std::string helperMark;

// The result descriptor moves to a number chosen at random among many: a plug-in writing to the
// descriptors it guesses, or putting one of its own at the helper's descriptor 3, never meets it.
void hideResultChannel()
{
    if (fcntl(tarnel::host::helperResultFd, F_GETFD) < 0)
        return;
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
    hiddenResultFd = fcntl(tarnel::host::helperResultFd, F_DUPFD_CLOEXEC, lowest);
    if (hiddenResultFd < 0)
        hiddenResultFd = fcntl(tarnel::host::helperResultFd, F_DUPFD_CLOEXEC, 64);
    close(tarnel::host::helperResultFd);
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

} // namespace

bool sendPluginHelperResult(const std::string& payload)
{
    if (hiddenResultFd < 0) {
        writeError("Error: the result cannot be handed over: its channel is gone\n");
        return false;
    }
    const std::string text = frame(helperMark, payload);
    std::string_view rest = text;
    bool whole = true;
    while (!rest.empty()) {
        const ssize_t n = ::write(hiddenResultFd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = false;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    const int error = errno;
    close(hiddenResultFd);
    hiddenResultFd = -1;
    if (!whole) {
        writeError(std::string("Error: the result cannot be handed over: ") + std::strerror(error) + "\n");
        return false;
    }
    if (helperBoard)
        helperBoard->resultSent = 1;
    return true;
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
    configFromOptions(line);
    return runApart("measure", line, arguments);
}

int runParams(const CommandLine& line, const std::vector<std::string>& arguments)
{
    if (line.positionals.empty())
        return printUsage();
    return runApart("params", line, arguments);
}

int runPluginHelper(int argc, const char* const* argv)
{
    if (argc < 4 || !argv[2] || !argv[3])
        return printUsage();
    // The helper ends with the process that started it, and only that process starts it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t starter = tarnel::host::scanningProcessOfThisHelper();
    if (starter <= 0 || getppid() != starter || fcntl(tarnel::host::helperResultFd, F_GETFD) < 0) {
        std::fputs("run-plugins is started by measure and params only\n", stderr);
        return 2;
    }
    // A plug-in that crashes here ends the helper only: the command reports it, no core file.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    helperMark = argv[2];
    mapBoard();
    hideResultChannel();

    const std::string command = argv[3];
    const CommandLine line = parseCommandLine(argc, argv, 4);
    int code = 2;
    try {
        if (command == "measure")
            code = measureWithPlugins(line);
        else if (command == "params")
            code = listParameters(line);
    } catch (const std::exception& e) {
        writeError(std::string("Error: ") + e.what() + "\n");
        code = 1;
    } catch (...) {
        writeError("Error: unknown exception\n");
        code = 1;
    }
    settlePluginHelper(code);
    return code;
}

} // namespace cli
