/*
 * Finds the private PulseAudio loop through KELVANE_PULSE_LOOP, holds an exclusive flock on a lock
 * file in its folder for one test at a time, and lists the loop daemon's client streams with
 * pactl.
 */
#include "LoopSupport.h"

#include "tests/support/RunProcess.h"

#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kelvane_test {

std::string pulseLoopFolder()
{
    const char* folder = std::getenv("KELVANE_PULSE_LOOP");
    return folder ? folder : "";
}

LoopLock::LoopLock(const std::string& folder)
{
    fd_ = ::open((folder + "/loop.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw std::runtime_error("cannot open the loop's lock file");
    // Retries until the exclusive lock is held; closing the descriptor in the destructor releases
    // it.
    while (::flock(fd_, LOCK_EX) != 0) {
    }
}

LoopLock::~LoopLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string loopStreams(const char* kind)
{
    const ProcessResult r = runProcess("/usr/bin/pactl", {"list", "short", kind});
    return r.out;
}

} // namespace kelvane_test
