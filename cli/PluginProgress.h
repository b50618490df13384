#pragma once

#include "engine/MeasurementConfig.h"
#include "report/ReportModel.h"

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// How the plug-ins of a measure command have processed so far, as the plug-in process shows it.
struct BlockTally {
    std::uint64_t calls = 0;       // process() calls that returned, every stage counted
    std::int64_t callTime = 0;     // the time they took in all, in nanoseconds
    std::int64_t runningCall = 0;  // how long the process() call running now has lasted (0: none runs)
    std::string slowest;           // the plug-in whose process() calls have taken longest
};

// What measure says on standard error while its plug-ins are slow: once the page would take long at
// the pace they process, one line with how slow they are and how long the page takes at the least
// (the blocks a device without memory or latency needs for it at these settings); on a terminal,
// then a progress line kept up to date in place.
class PluginProgress {
public:
    PluginProgress(tarnel::PageKind kind, const tarnel::MeasurementConfig& config, std::size_t stages, bool terminal);

    // What to write now (often nothing), given the tally and the seconds since the command began.
    std::string update(const BlockTally& tally, double seconds);
    // What takes the progress line off the terminal before anything else is written there (empty
    // when none is shown).
    std::string clear();

private:
    tarnel::PageKind kind_;
    tarnel::MeasurementConfig config_;
    std::size_t stages_;
    bool terminal_;
    bool announced_ = false;
    std::optional<std::uint64_t> planned_; // blocks of the page for one stage, once counted
    std::size_t shownWidth_ = 0;           // the progress line on the terminal (0: none)
    double lastShown_ = -1.0;
};

} // namespace cli
