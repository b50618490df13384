#include "cli/Commands.h"
#include "cli/NumberParsing.h"
#include "cli/ReportOutput.h"

#include "host/scan/Catalog.h"
#include "host/scan/HelperProcess.h"
#include "host/scan/ModuleExamination.h"
#include "host/scan/ModuleSearch.h"
#include "host/Paths.h"
#include "host/scan/ScanProtocol.h"
#include "host/scan/Scanner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <system_error>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <csignal>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cli {

namespace {

// Longest accepted time-out per module: one day.
constexpr double maxTimeoutSeconds = 86400.0;

void writeText(std::FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Writes all of text to standard output; false when it could not be written whole.
bool writeStandardOutput(const std::string& text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

const char* const timeoutUsage = "--timeout expects a number of seconds above 0 and at most 86400\n";

// A time-out in seconds: the whole text one decimal number (as "2.5" or "1e3"), finite, above 0 and
// at most one day. False for anything else.
bool parseTimeout(const std::string& text, double limit, double& seconds)
{
    const char* const first = text.data();
    const char* const last = first + text.size();
    double value = 0.0;
    const auto [end, failure] = std::from_chars(first, last, value, std::chars_format::general);
    if (failure != std::errc() || end != last || text.empty())
        return false;
    if (!std::isfinite(value) || !(value > 0.0) || value > limit)
        return false;
    seconds = value;
    return true;
}

// Ends every process below this one and reaps them all. Only for a process whose children are all
// its own to end.
void endEverythingBelow()
{
    for (int round = 0; round < 100; ++round) {
        tarnel::host::killProcessesBelow(getpid());
        bool childrenLeft = false;
        for (;;) {
            const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
            if (reaped > 0)
                continue;
            childrenLeft = reaped == 0;
            break;
        }
        if (!childrenLeft)
            break;
        usleep(2000);
    }
}

// The longest own time-out a helper takes: the scanner's longest plus its margin, with room.
constexpr double helperMaxTimeoutSeconds = 1.0e7;

volatile std::sig_atomic_t parentGone = 0;

extern "C" void noteParentGone(int) { parentGone = 1; }

enum class HelperEnd { LoaderEnded, TimedOut, ParentGone };

// Waits for the loader child to end, for at most limitSeconds when that is above 0, and only while
// the scan that started this helper still runs. status is the loader's when it ended.
HelperEnd waitForLoader(pid_t child, double limitSeconds, int& status)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
#ifdef SYS_pidfd_open
    const int processFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
    const int processFd = -1;
#endif
    HelperEnd end = HelperEnd::LoaderEnded;
    for (;;) {
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR))
            break;
        if (parentGone) {
            end = HelperEnd::ParentGone;
            break;
        }
        long long wait = 200; // the flag is looked at this often even if no signal breaks the wait
        if (limitSeconds > 0.0) {
            const long long left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                end = HelperEnd::TimedOut;
                break;
            }
            wait = std::min(wait, left + 1);
        }
        if (processFd >= 0) {
            pollfd p{processFd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(wait));
        } else {
            poll(nullptr, 0, static_cast<int>(std::min(wait, 10LL)));
        }
    }
    if (processFd >= 0)
        close(processFd);
    return end;
}

// A catalog field as `list` prints it: every control character (C0, DEL and, UTF-8 encoded, C1)
// replaced by a blank, as the report writer blanks out line breaks, so a catalog cannot move the
// cursor, rewrite a line or send the terminal an escape sequence.
std::string listField(const std::string& field)
{
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c < 0x20 || c == 0x7F) {
            text += ' ';
        } else if (c == 0xC2 && i + 1 < field.size() && static_cast<unsigned char>(field[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(field[i + 1]) <= 0x9F) {
            text += ' ';
            ++i;
        } else {
            text += field[i];
        }
    }
    return text;
}

} // namespace

void printScanProgress(std::uint64_t done, std::uint64_t total, const std::string& modulePath)
{
    std::string line = "[";
    line += std::to_string(done);
    line += '/';
    line += std::to_string(total);
    line += "] ";
    line += modulePath;
    line += '\n';
    writeText(stderr, line);
}

int runScan(const CommandLine& line, const std::string& programPath)
{
    tarnel::host::ScanOptions options;
    options.timeoutSeconds = 60.0;
    options.workers = 2;
    options.progress = printScanProgress;
    if (line.hasOption("--timeout") &&
        !parseTimeout(line.optionValue("--timeout", ""), maxTimeoutSeconds, options.timeoutSeconds)) {
        writeText(stderr, timeoutUsage);
        return 2;
    }
    if (line.hasOption("--in-process")) {
        divertPluginOutput(); // the modules are loaded here: the summary alone goes to standard output
    } else {
        options.helperPath = tarnel::host::findScanHelper();
        // No helper beside the program, or the one found is this program itself: this program is the
        // helper, started from its running image, so a rebuild or an upgrade that replaces the file
        // during the scan does not start another version for the modules still to come. Without a
        // way to find itself, the name it was started by.
        const std::string own = tarnel::host::executablePath();
        if (!own.empty() && (options.helperPath.empty() || options.helperPath == own))
            options.helperPath = std::string(tarnel::host::thisRunningProgram);
        if (options.helperPath.empty())
            options.helperPath = programPath;
    }

    // This program starts no process but its helpers (and in process, what the modules start): as
    // the reaper of its orphans for the whole scan, it collects whatever they leave behind and ends it
    // when the scan is done, also what the scanner could not tell apart as a helper's.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const std::vector<std::string> modules = tarnel::host::findModuleFiles(line.optionValues("--folder"));
    const tarnel::host::Catalog catalog = tarnel::host::scanModules(modules, options);
    endEverythingBelow();

    std::string failures;
    for (const tarnel::host::ScanFailure& failure : catalog.failures)
        failures += "FAILED " + failure.modulePath + ": " + failure.message + "\n";
    if (!failures.empty())
        writeText(stderr, failures);

    const std::string path =
        line.hasOption("--catalog") ? line.optionValue("--catalog", "") : tarnel::host::catalogPath();
    std::string error;
    std::string reason;
    if (!tarnel::host::writeCatalog(catalog, path, error, &reason)) {
        writeText(stderr, error + (reason.empty() ? std::string() : ": " + reason) + "\n");
        return 1;
    }
    writeCommandOutput(std::to_string(catalog.entries.size()) + " effect classes, " +
                       std::to_string(catalog.failures.size()) + " failures -> " + path + "\n");
    return 0;
}

int runScanModule(const CommandLine& line)
{
    if (line.positionals.size() != 1)
        return printUsage();
    // The answer's descriptor: standard output when run by hand, a pipe of its own when the scanner
    // starts this helper, so that nothing the plug-in prints can pass for the answer.
    int answerFd = 1;
    if (line.hasOption("--protocol-fd")) {
        answerFd = static_cast<int>(parseUnsigned32(line.optionValue("--protocol-fd", "")));
        if (answerFd < 3 || fcntl(answerFd, F_GETFD) < 0) {
            writeText(stderr, "--protocol-fd expects an open descriptor above 2\n");
            return 2;
        }
        fcntl(answerFd, F_SETFD, FD_CLOEXEC); // never handed to a program the plug-in starts
    }
    // The helper's own time-out (the scanner gives one a little longer than its own): however long
    // the module hangs, the helper never outlives it, also when nobody is left to end it.
    double ownLimit = 0.0;
    if (line.hasOption("--timeout") &&
        !parseTimeout(line.optionValue("--timeout", ""), helperMaxTimeoutSeconds, ownLimit)) {
        writeText(stderr, "--timeout expects a number of seconds above 0\n");
        return 2;
    }
    // A module that crashes here must only end this helper: no core file for it.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    // The helper ends when the scan that started it ends (Ctrl+C, kill -9, a crash), after ending
    // what it started: the parent's death arrives as SIGTERM, which only sets a flag here. A parent
    // that ended before that was arranged is seen through the parent's id.
    const pid_t scanner = tarnel::host::scanningProcessOfThisHelper();
    const pid_t expectedParent = scanner > 0 ? scanner : getppid();
    struct sigaction onTerm {};
    onTerm.sa_handler = noteParentGone;
    sigemptyset(&onTerm.sa_mask);
    sigaction(SIGTERM, &onTerm, nullptr); // no SA_RESTART: a wait below returns at once
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != expectedParent)
        return 1;

    // The module is loaded in a child process; this one only watches it. As the reaper of its
    // orphans it inherits whatever the plug-in leaves running (even a daemon in a session of its own)
    // and ends it when the child is done, whether the child answered, crashed or was ended.
    std::fflush(stdout);
    std::fflush(stderr);
    const bool reaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    const pid_t watcher = getpid();
    const pid_t child = reaper ? fork() : -1;
    if (child == 0) {
        // The loader ends with its watcher, whatever the plug-in does to it.
        std::signal(SIGTERM, SIG_DFL);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != watcher)
            _exit(1);
    }
    if (child == 0 || child < 0) {
        std::string error;
        const std::vector<tarnel::host::PluginEntry> entries =
            tarnel::host::examineModule(line.positionals[0], error);
        const std::string answer = tarnel::host::writeScanResult(entries, entries.empty() ? error : std::string());
        if (answerFd == 1) {
            writeText(stdout, answer);
        } else {
            std::string_view left = answer;
            while (!left.empty()) {
                const ssize_t n = write(answerFd, left.data(), left.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                left.remove_prefix(static_cast<std::size_t>(n));
            }
        }
        return 0;
    }

    if (answerFd != 1)
        close(answerFd); // the answer is the child's to give
    int status = 0;
    const HelperEnd end = waitForLoader(child, ownLimit, status);
    // Whatever the plug-in left behind is below this process now (the loader too when it did not
    // end by itself): end it and reap it.
    endEverythingBelow();
    if (end == HelperEnd::TimedOut) {
        writeText(stderr, "Timed out after " + std::to_string(static_cast<long long>(ownLimit)) +
                              " s (plugin hangs while loading)\n");
        return 1;
    }
    if (end == HelperEnd::ParentGone)
        return 1;
    if (WIFSIGNALED(status)) {
        // Ended the way the child ended, so the scanner sees the crash as it was.
        const int signal = WTERMSIG(status);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return 128 + signal;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int runList(const CommandLine& line)
{
    const std::string path =
        line.hasOption("--catalog") ? line.optionValue("--catalog", "") : tarnel::host::catalogPath();
    tarnel::host::Catalog catalog;
    std::string error;
    if (!catalog.readCatalog(path, error)) {
        writeText(stderr, error + "\n");
        return 1;
    }
    const std::string query = line.positionals.empty() ? std::string() : line.positionals[0];
    std::string text;
    for (const tarnel::host::PluginEntry& e : catalog.queryCatalog(query))
        text += listField(e.name) + "\t" + listField(e.vendor) + "\t" + listField(e.subcategories) + "\t" +
                listField(e.modulePath) + "\t" + listField(e.classId) + "\n";
    if (!writeStandardOutput(text)) {
        writeText(stderr, "Cannot write standard output\n");
        return 1;
    }
    return 0;
}

} // namespace cli
