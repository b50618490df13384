#include "cli/Commands.h"
#include "cli/NumberParsing.h"

#include "host/scan/Catalog.h"
#include "host/scan/HelperProcess.h"
#include "host/scan/ModuleExamination.h"
#include "host/scan/ModuleSearch.h"
#include "host/Paths.h"
#include "host/scan/ScanProtocol.h"
#include "host/scan/Scanner.h"

#include <cerrno>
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

// A time-out in seconds: a number as std::stod reads it, finite, above 0 and at most one day.
double parseTimeout(const std::string& text)
{
    double seconds = 0.0;
    try {
        seconds = std::stod(text);
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stod argument out of range");
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stod argument");
    }
    if (!std::isfinite(seconds) || !(seconds > 0.0) || seconds > maxTimeoutSeconds)
        throw std::invalid_argument("--timeout expects a number of seconds above 0 and at most 86400");
    return seconds;
}

} // namespace

void printScanProgress(std::uint64_t done, std::uint64_t total, const std::string& modulePath)
{
    writeText(stderr, "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + modulePath + "\n");
}

int runScan(const CommandLine& line, const std::string& programPath)
{
    tarnel::host::ScanOptions options;
    options.timeoutSeconds = 60.0;
    options.workers = 2;
    options.progress = printScanProgress;
    if (line.hasOption("--timeout"))
        options.timeoutSeconds = parseTimeout(line.optionValue("--timeout", ""));
    if (!line.hasOption("--in-process")) {
        options.helperPath = tarnel::host::findScanHelper();
        // No helper beside the program: this program is the helper. Its real path, not the name
        // it was started by, which may have been found through PATH.
        if (options.helperPath.empty())
            options.helperPath = tarnel::host::executablePath();
        if (options.helperPath.empty())
            options.helperPath = programPath;
    }

    const std::vector<std::string> modules = tarnel::host::findModuleFiles(line.optionValues("--folder"));
    const tarnel::host::Catalog catalog = tarnel::host::scanModules(modules, options);

    std::string failures;
    for (const tarnel::host::ScanFailure& failure : catalog.failures)
        failures += "FAILED " + failure.modulePath + ": " + failure.message + "\n";
    if (!failures.empty())
        writeText(stderr, failures);

    const std::string path =
        line.hasOption("--catalog") ? line.optionValue("--catalog", "") : tarnel::host::catalogPath();
    std::string error;
    if (!tarnel::host::writeCatalog(catalog, path, error)) {
        writeText(stderr, error + "\n");
        return 1;
    }
    writeText(stdout, std::to_string(catalog.entries.size()) + " effect classes, " +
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
    // A module that crashes here must only end this helper: no core file for it.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    // The module is loaded in a child process; this one only watches it. As the reaper of its
    // orphans it inherits whatever the plug-in leaves running (even a daemon in a session of its own)
    // and ends it when the child is done, whether the child answered, crashed or was ended.
    std::fflush(stdout);
    std::fflush(stderr);
    const bool reaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    const pid_t child = reaper ? fork() : -1;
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
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Whatever the plug-in left behind is below this process now: end it and reap it.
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
        text += e.name + "\t" + e.vendor + "\t" + e.subcategories + "\t" + e.modulePath + "\t" + e.classId + "\n";
    writeText(stdout, text);
    return 0;
}

} // namespace cli
