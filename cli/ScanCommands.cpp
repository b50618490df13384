#include "cli/Commands.h"

#include "host/Catalog.h"
#include "host/HelperProcess.h"
#include "host/ModuleExamination.h"
#include "host/ModuleSearch.h"
#include "host/Paths.h"
#include "host/ScanProtocol.h"
#include "host/Scanner.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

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
    // A module that crashes here must only end this helper: no core file for it.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    std::string error;
    const std::vector<tarnel::host::PluginEntry> entries = tarnel::host::examineModule(line.positionals[0], error);
    writeText(stdout, tarnel::host::writeScanResult(entries, entries.empty() ? error : std::string()));
    return 0;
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
