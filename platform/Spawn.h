#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace tarnel::platform {

// Where one of a child's standard streams goes.
enum class ChildStream {
    Null,        // /dev/null
    Pipe,        // a pipe to this process (SpawnedChild's descriptors)
    Inherit,     // this process's own descriptor
    SameAsOutput // standard error only: the same descriptor as standard output
};

// How to start a program. The program is started from an argument vector, never through a shell.
struct SpawnOptions {
    std::vector<std::string> argv; // argv[0] is the program
    bool searchPath = false;        // look argv[0] up in PATH (else it is a path)
    // The file started when it is not argv[0] (say /proc/self/exe, this program's running image),
    // always a path; argv[0] is then only what the child is told its name is.
    std::string file;
    // Changes to this process's environment, in order: "NAME=value" replaces NAME (or adds it at
    // the end), "NAME=" or a bare "NAME" removes it.
    std::vector<std::string> environment;
    ChildStream input = ChildStream::Null;
    ChildStream output = ChildStream::Null;
    ChildStream errors = ChildStream::Null;
    // Descriptors above standard error that the child gets as the writing ends of pipes of their
    // own (say 3 for a result channel); their reading ends are SpawnedChild::extraFds, in order.
    std::vector<int> extraOutputs;
    // Descriptors of this process the child gets as its own, each as (this process's descriptor,
    // the child's number), the child's numbers above standard error; no other descriptor of this
    // process is handed over unless it lacks close-on-exec.
    std::vector<std::pair<int, int>> passedFds;
    // The child gets no descriptor above standard error but the extra outputs and passedFds: not even
    // one of this process's that lacks close-on-exec (as a shell's open descriptors do).
    bool onlyGivenFds = false;
    bool ownProcessGroup = false;    // the child leads a new process group
    bool emptySignalMask = false;    // the child starts with no signal blocked
    std::vector<int> defaultSignals; // signals whose handling the child starts with reset to default
    // The reading ends (and the writing end of a piped input) are made non-blocking.
    bool nonBlocking = false;
};

enum class SpawnFailure {
    None,
    Pipe,  // a pipe could not be made
    Start, // the program could not be started (error: ENOENT when it was not found)
};

// A started child, or why none was. Every descriptor here is close-on-exec, above standard error,
// and belongs to the caller (-1: none).
struct SpawnedChild {
    pid_t pid = -1;
    SpawnFailure failure = SpawnFailure::None;
    int error = 0; // errno of the failure
    int inputFd = -1;  // writing end of the child's standard input
    int outputFd = -1; // reading end of its standard output (and error when SameAsOutput)
    int errorsFd = -1; // reading end of its standard error
    std::vector<int> extraFds;
    bool started() const { return pid > 0; }
};

// Starts a child; the caller reaps it and closes the descriptors.
SpawnedChild spawnChild(const SpawnOptions& options);

// The exit code of a waitpid status: the exit status, or -signal when a signal ended the process;
// otherwise fallback.
int exitCodeOfStatus(int status, int fallback = -1);

// The result of a run to its end.
struct RunResult {
    SpawnFailure failure = SpawnFailure::None;
    int error = 0;
    int exitCode = -1; // -signal when ended by a signal
    bool timedOut = false;
    std::string out;
    std::string err; // empty when standard error was joined to the output
};

// Starts a child with input, output and errors piped (errors joined to the output when options
// says SameAsOutput), writes input to it, collects its output until both streams close and reaps it.
// A child that closes its input before reading all of it just misses the rest (this process is
// never ended by SIGPIPE for it).
// After timeoutSeconds (a negative value: none) the child (its process group, when it has one of its
// own) is killed and the run ends with timedOut set.
RunResult runToEnd(SpawnOptions options, const std::string& input = {}, double timeoutSeconds = -1);

} // namespace tarnel::platform
