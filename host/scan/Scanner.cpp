/*
 * Examines a list of modules on worker threads and collects a Catalog of entries and failures.
 * Each worker takes the next module index under the shared mutex. It examines that module in a
 * separate helper process (runHelper, then judgeHelperRun) or, with no helper path, in this
 * process through the examiner. It then records the outcome and reports progress under the same
 * lock. The first exception a worker throws stops the others from taking more modules and is
 * rethrown once all threads are joined.
 */
#include "host/scan/Scanner.h"

#include "host/scan/ModuleExamination.h"
#include "host/scan/ScanProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

namespace tarnel::host {

namespace {

std::string wholeSeconds(double seconds)
{
    // NaN, zero and negative values give "0"; the 1e15 cap keeps the cast to long long in range,
    // and the fraction is dropped, so 2.9 gives "2".
    if (!(seconds > 0.0))
        return "0";
    return std::to_string(static_cast<long long>(std::min(seconds, 1.0e15)));
}

// The references point at scanModules' arguments, which outlive every worker because all threads
// are joined before it returns; mutex guards next, done, stop, firstError and result.
struct SharedScan {
    const std::vector<std::string>& modules;
    const ScanOptions& options;
    const ModuleExaminer& examiner;
    std::mutex mutex;
    std::size_t next = 0;
    std::uint64_t done = 0;
    bool stop = false; // a worker failed: the others take no further module
    std::exception_ptr firstError;
    Catalog result;
};

void examineInProcess(const ModuleExaminer& examiner, const std::string& modulePath,
                      std::vector<PluginEntry>& entries, std::string& error)
{
    try {
        entries = examiner(modulePath, error);
    } catch (const std::exception& e) {
        entries.clear();
        error = e.what();
    } catch (...) {
        entries.clear();
        error = "Unknown error while loading plugin";
    }
}

void scanWorker(SharedScan& scan)
{
    try {
        for (;;) {
            std::string modulePath;
            {
                std::lock_guard<std::mutex> lock(scan.mutex);
                // The module is claimed under the lock, so each one is examined by exactly one
                // worker; cancel is checked only between modules.
                if (scan.stop || scan.next >= scan.modules.size())
                    return;
                if (scan.options.cancel && scan.options.cancel->load())
                    return;
                modulePath = scan.modules[scan.next++];
            }

            std::vector<PluginEntry> entries;
            std::string error;
            if (!scan.options.helperPath.empty()) {
                // The answer comes on a descriptor of its own: what the plug-in prints is kept apart.
                std::vector<std::string> arguments = {"scan-module", modulePath, "--protocol-fd",
                                                      std::to_string(helperResultFd)};
                // The helper's own time-out, a little longer than this one, for when nobody is left
                // to end it.
                const double seconds = scan.options.timeoutSeconds;
                // Infinite, NaN or larger time-outs pass no --timeout; for example 30 s gives
                // "--timeout 35".
                if (std::isfinite(seconds) && seconds <= 1.0e6) {
                    char text[64];
                    std::snprintf(text, sizeof text, "%.17g", std::max(seconds, 0.0) + helperTimeoutMarginSeconds);
                    arguments.insert(arguments.end(), {"--timeout", text});
                }
                const HelperRun run = runHelper(scan.options.helperPath, arguments, scan.options.timeoutSeconds);
                judgeHelperRun(modulePath, run, scan.options.timeoutSeconds, entries, error);
            } else {
                examineInProcess(scan.examiner, modulePath, entries, error);
            }

            // progress is called with this lock held, so calls never overlap and done rises by one
            // between them.
            std::lock_guard<std::mutex> lock(scan.mutex);
            if (entries.empty())
                scan.result.failures.push_back({modulePath, error.empty() ? std::string("No effect classes") : error});
            else
                scan.result.entries.insert(scan.result.entries.end(), entries.begin(), entries.end());
            ++scan.done;
            if (scan.options.progress)
                scan.options.progress(scan.done, scan.modules.size(), modulePath);
        }
    } catch (...) {
        // Also catches an exception thrown by the progress callback; only the first one is kept.
        std::lock_guard<std::mutex> lock(scan.mutex);
        scan.stop = true;
        if (!scan.firstError)
            scan.firstError = std::current_exception();
    }
}

} // namespace

void judgeHelperRun(const std::string& modulePath, const HelperRun& run, double timeoutSeconds,
                    std::vector<PluginEntry>& entries, std::string& error)
{
    // The order of checks matters: a start failure, time-out or crash is reported without reading
    // the result pipe. A failed parse keeps its own error when the exit code is 0; a nonzero exit
    // code replaces that error. A successful parse keeps its entries even when the exit code is
    // nonzero.
    if (!run.started) {
        error = "Scan helper could not be started: " + run.output;
    } else if (run.timedOut) {
        error = "Timed out after " + wholeSeconds(timeoutSeconds) + " s (plugin hangs while loading)";
    } else if (run.crashed) {
        error = "Plugin crashed while loading (exit code " + std::to_string(run.exitCode) + ")";
    } else if (!parseScanOutput(modulePath, run.result, entries, error) && run.exitCode != 0) {
        error = "Plugin crashed or aborted while loading (exit code " + std::to_string(run.exitCode) + ")";
    }
}

Catalog scanModules(const std::vector<std::string>& modules, const ScanOptions& options)
{
    return scanModules(modules, options, examineModule);
}

Catalog scanModules(const std::vector<std::string>& modules, const ScanOptions& options,
                    const ModuleExaminer& examiner)
{
    SharedScan scan{modules, options, examiner, {}, 0, 0, false, nullptr, {}};
    // In-process examination always uses one worker, whatever options.workers says.
    std::size_t workers = options.helperPath.empty() ? 1 : static_cast<std::size_t>(std::max(options.workers, 1));
    // Never more workers than modules; with no modules one thread still starts and returns at
    // once.
    workers = std::max<std::size_t>(1, std::min(workers, modules.size()));

    std::vector<std::thread> threads;
    threads.reserve(workers);
    try {
        for (std::size_t i = 0; i < workers; ++i)
            threads.emplace_back(scanWorker, std::ref(scan));
    } catch (...) {
        {
            // If a thread cannot be created, the ones already running are stopped and joined
            // before rethrowing, because scan lives on this stack.
            std::lock_guard<std::mutex> lock(scan.mutex);
            scan.stop = true;
        }
        for (std::thread& t : threads)
            t.join();
        throw;
    }
    for (std::thread& t : threads)
        t.join();
    if (scan.firstError)
        std::rethrow_exception(scan.firstError);

    // Workers finish in any order, so failures are sorted by path; entries stay in completion
    // order.
    std::stable_sort(scan.result.failures.begin(), scan.result.failures.end(),
                     [](const ScanFailure& a, const ScanFailure& b) { return a.modulePath < b.modulePath; });
    return std::move(scan.result);
}

} // namespace tarnel::host
