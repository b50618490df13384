#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace frame {

// A program started from an argument vector (never through a shell): argv[0] is looked up in PATH.
// Standard input is /dev/null; standard output goes into a pipe (readFd, non-blocking) or to /dev/null;
// standard error goes to /dev/null. The child runs in its own process group.
struct SpawnedProcess {
    pid_t pid = -1;
    int readFd = -1;
    int error = 0; // errno of a failed start (ENOENT: program not found)
};

SpawnedProcess spawnProgram(const std::vector<std::string>& argv, bool captureOutput);

// A started program whose output is collected without blocking: call poll() from the loop until it
// returns true. The output is capped; the destructor of an unfinished process kills its group.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program could not be started (error() then holds errno).
    bool start(const std::vector<std::string>& argv, bool captureOutput = true);
    // Reads what is available and reaps the child; true once it has ended and its output is read.
    bool poll();
    bool running() const { return pid_ > 0; }
    bool finished() const { return finished_; }
    int exitCode() const { return exitCode_; } // -signal when ended by a signal
    const std::string& output() const { return output_; }
    int error() const { return error_; }
    void kill();

    static constexpr size_t maxOutput = 64 * 1024;

private:
    void drain();
    pid_t pid_ = -1;
    int fd_ = -1;
    bool finished_ = false;
    int exitCode_ = -1;
    int error_ = 0;
    std::string output_;
};

} // namespace frame
