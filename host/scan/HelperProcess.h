#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace tarnel::host {

// The result of one helper-process run.
struct HelperRun {
    std::int32_t exitCode = -1; // exit status, or -signal when a signal ended the process
    bool started = false;       // the process was created
    bool timedOut = false;      // the run was ended by the time-out
    bool crashed = false;       // not timed out and the exit code is negative
    bool cutShort = false;      // the run was ended because HelperStreams::watch said so
    // Standard output and standard error as bytes (at most helperOutputCap of them), or the
    // reason the process could not be started.
    std::string output;
    int startError = 0; // errno of a start that failed (0: started, or a pipe failed)
    // What the helper wrote to its result descriptor (helperResultFd), kept apart from the output,
    // at most helperResultCap bytes.
    std::string result;
};

// The helper's result descriptor: a pipe of its own, so that what a loaded plug-in prints on standard
// output can never be taken for the helper's answer.
inline constexpr int helperResultFd = 3;
inline constexpr std::size_t helperResultCap = std::size_t(8) << 20;

// How much of a helper's output is kept; the rest is read and discarded so the helper never blocks.
inline constexpr std::size_t helperOutputCap = std::size_t(8) << 20;
// After the helper has ended, its pipe is drained for at most this long: a process it started
// may still hold the pipe open.
inline constexpr int helperDrainMilliseconds = 500;

// The helperPath that starts this very program from its running image: the helper is the same program
// as this process even when the file this process was started from has since been replaced or removed
// (a rebuild or a package upgrade during a long measurement or scan), where starting it by its path
// would start another version, a half-written file or nothing. The helper's argv[0] is the program's
// path (executablePath()).
inline constexpr std::string_view thisRunningProgram = "/proc/self/exe";

// Runs the program at helperPath (never searched in PATH) with the arguments, standard output and
// standard error joined into one pipe, the result descriptor into another, and standard input from
// /dev/null, in a process group of its own; it gets no other descriptor of this process's but those
// passed (HelperStreams::passedFds). When the helper ends, its process group is killed, so
// nothing it started there outlives the run. When timeoutSeconds have passed, the helper, every
// process below it and its process group are killed. While helpers run, this process is the reaper
// of its orphans: what the helper started and what lost its parent in the helper's tree (even a
// process in a session of its own that ended the helper itself) comes here and is ended and reaped
// with the run; other children of this process are never touched. Blocks for the whole run.
HelperRun runHelper(const std::string& helperPath, const std::vector<std::string>& arguments,
                    double timeoutSeconds);

// What a caller that follows a helper's run as it goes gives runHelper.
struct HelperStreams {
    // Given what the helper writes to standard output and standard error, and to its result
    // descriptor, as it comes; what goes to a callback is not kept in HelperRun (no cap applies).
    std::function<void(std::string_view)> output;
    std::function<void(std::string_view)> result;
    // Descriptors of this process the helper gets (see platform::SpawnOptions::passedFds).
    std::vector<std::pair<int, int>> passedFds;
    // Changes to the helper's environment besides the run's mark, as platform::SpawnOptions::environment
    // takes them.
    std::vector<std::string> environment;
    // Asked with the helper's id every tenth of a second while the helper runs (and at once when
    // wakeFd becomes readable): false ends the run there, as a time-out does (the helper, everything
    // below it and its process group are killed, and what it left behind here is ended), with
    // HelperRun::cutShort set. It must not reap the helper.
    std::function<bool(pid_t)> watch;
    // A descriptor of the caller's (a signal handler's pipe, say) that wakes the run to ask watch;
    // the caller drains it.
    int wakeFd = -1;
};
HelperRun runHelper(const std::string& helperPath, const std::vector<std::string>& arguments,
                    double timeoutSeconds, const HelperStreams& streams);

// A helper run is marked in the helper's environment (and so in that of whatever it starts); the
// mark names the scanning process. Inside a helper: that process's id, or 0 when the helper was not
// started by runHelper.
pid_t scanningProcessOfThisHelper();

// How much longer than the scanner's own time-out a helper's own time-out is: the scanner, while it
// runs, always ends a hanging helper first and reports the time-out itself.
inline constexpr double helperTimeoutMarginSeconds = 5.0;

// Stops and then kills every process below pid (its children, their children, ... as /proc shows
// them); returns how many there were.
int killProcessesBelow(pid_t pid);

// The scan helper's path: "pluginkelvane-cli" beside this executable, else in "Helpers" or
// "Resources" beside the executable's folder; empty when none exists.
std::string findScanHelper();

// The same search starting from a given executable folder (empty folder: empty result).
std::string findScanHelperIn(const std::string& executableFolder);

} // namespace tarnel::host
