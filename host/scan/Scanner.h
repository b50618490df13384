#pragma once

#include "host/scan/Catalog.h"
#include "host/scan/HelperProcess.h"
#include "host/PluginEntry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnel::host {

struct ScanOptions {
    std::string helperPath;       // empty: examine the modules in this process
    double timeoutSeconds = 60.0; // per helper run
    int workers = 2;              // with a helper; in process (and below 1) one worker
    // Called once per finished module (done so far, modules in all, module path), from a worker
    // thread while the scan's lock is held: keep it short and do not call back into the scan.
    std::function<void(std::uint64_t, std::uint64_t, const std::string&)> progress;
    const std::atomic<bool>* cancel = nullptr; // set by another thread to stop before the next module
};

// Examines one module in this process (the in-process scan's examiner).
using ModuleExaminer = std::function<std::vector<PluginEntry>(const std::string& modulePath, std::string& error)>;

// Scans the modules, each in a helper process "<helper> scan-module <module>" or in process.
// Entries keep the order in which workers found them; failures are sorted by module path.
// A cancelled scan finishes the modules already taken and leaves out the rest.
Catalog scanModules(const std::vector<std::string>& modules, const ScanOptions& options);

// The same with another in-process examiner.
Catalog scanModules(const std::vector<std::string>& modules, const ScanOptions& options,
                    const ModuleExaminer& examiner);

// Turns one helper run into the module's entries, or an error text when there are none worth
// reporting: could not start, timed out, crashed, or the helper's answer (its result descriptor,
// never its standard output) was incomplete.
void judgeHelperRun(const std::string& modulePath, const HelperRun& run, double timeoutSeconds,
                    std::vector<PluginEntry>& entries, std::string& error);

} // namespace tarnel::host
