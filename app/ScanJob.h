#pragma once

#include "host/scan/Catalog.h"
#include "host/PluginEntry.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What the application shares with its scan thread.
struct ScanJob {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false}; // set last
    std::atomic<std::uint64_t> doneCount{0};
    std::atomic<std::uint64_t> total{0};
    mutable std::mutex mutex; // guards entries and failures
    std::vector<tarnel::host::PluginEntry> entries;
    std::vector<tarnel::host::ScanFailure> failures;
    std::vector<std::string> modules; // sorted and unique
    bool merge = false;

    // Whether the module is one this job scans.
    bool coversModule(const std::string& modulePath) const
    {
        return std::binary_search(modules.begin(), modules.end(), modulePath);
    }
};
