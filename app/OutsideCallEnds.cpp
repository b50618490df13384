#include "app/OutsideCallEnds.h"

#include "platform/FaultSignals.h"
#include "platform/SafeFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Read by the signal and exit handlers without a lock.
tarnel::platform::SignalSafePath recordPath;
std::mutex pathMutex;

tarnel::platform::FaultSignalChain endSignals;

// Only what is safe in a signal handler: open, read, write, fsync, close.
void writeOutsideRecord(const char* line)
{
    const char* const path = recordPath.get();
    if (!path)
        return;
    const char running[] = "running\t";
    char head[sizeof running - 1] = {};
    const int in = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return;
    const ssize_t got = ::read(in, head, sizeof head);
    ::close(in);
    if (got != static_cast<ssize_t>(sizeof head) || std::memcmp(head, running, sizeof head) != 0)
        return; // a plug-in's fault was written first, or a plug-in is being opened: that record stands
    const int out = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (out < 0)
        return;
    tarnel::files::writeAll(out, line);
    ::fsync(out);
    ::close(out);
}

extern "C" void onEndSignal(int signal)
{
    const int saved = errno;
    writeOutsideRecord("crashed\t\t\t\t\t\n");
    errno = saved;
    // The signal's earlier handling (the system's, or a sanitizer's) takes it from here.
    endSignals.passOn(signal);
}

extern "C" void onExitOutsideCalls() { writeOutsideRecord("ended\t\t\t\t\t\n"); }

} // namespace

void recordEndsOutsideCallsIn(const std::string& path)
{
    std::lock_guard<std::mutex> lock(pathMutex);
    static bool installed = false;
    if (!installed) {
        installed = true;
        endSignals.install(onEndSignal);
        std::atexit(onExitOutsideCalls);
    }
    recordPath.set(path);
}
