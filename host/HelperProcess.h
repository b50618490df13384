#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnel::host {

// The result of one helper-process run.
struct HelperRun {
    std::int32_t exitCode = -1; // exit status, or -signal when a signal ended the process
    bool started = false;       // the process was created
    bool timedOut = false;      // the run was ended by the time-out
    bool crashed = false;       // not timed out and the exit code is negative
    // Standard output and standard error as bytes (at most helperOutputCap of them), or the
    // reason the process could not be started.
    std::string output;
};

// How much of a helper's output is kept; the rest is read and discarded so the helper never blocks.
inline constexpr std::size_t helperOutputCap = std::size_t(8) << 20;
// After the helper has ended, its pipe is drained for at most this long: a process it started
// may still hold the pipe open.
inline constexpr int helperDrainMilliseconds = 500;

// Runs the program at helperPath (never searched in PATH) with the arguments, standard output and
// standard error joined into one pipe and standard input from /dev/null, in a process group of
// its own. When timeoutSeconds have passed, the whole group is killed. Blocks for the whole run.
HelperRun runHelper(const std::string& helperPath, const std::vector<std::string>& arguments,
                    double timeoutSeconds);

// The scan helper's path: "pluginkelvane-cli" beside this executable, else in "Helpers" or
// "Resources" beside the executable's folder; empty when none exists.
std::string findScanHelper();

// The same search starting from a given executable folder (empty folder: empty result).
std::string findScanHelperIn(const std::string& executableFolder);

} // namespace tarnel::host
