#pragma once

#include "host/PluginEntry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace tarnel::host {

// How long one call into a plug-in other than process() may take before a watchdog gives it up:
// opening (ModuleEntry, createInstance, initialize), preparing (setupProcessing, setActive,
// setProcessing), latency and state queries and teardown (terminate, ModuleExit). These may do work a
// plug-in does once (loading files, building tables), so they get three times the limit of a block.
inline constexpr std::chrono::seconds pluginCallLimit{30};

// A call into plug-in code as watchdogs and fault records see it.
struct PluginCallInfo {
    std::string plugin;     // the plug-in's name; its module's path while it has none
    std::string modulePath;
    std::string classId;
    std::string call;       // "initialize", "setActive", ...
    std::chrono::steady_clock::duration lasted{};
    std::chrono::steady_clock::duration limit{};
};

// Marks a call into plug-in code on this thread for as long as it lives. `entry` and `call` must
// outlive it. Calls are watched with the given limit (overduePluginCall).
class PluginCall {
public:
    PluginCall(const PluginEntry& entry, const char* call,
               std::chrono::steady_clock::duration limit = pluginCallLimit);
    ~PluginCall();
    PluginCall(const PluginCall&) = delete;
    PluginCall& operator=(const PluginCall&) = delete;

    // Read by the watch (PluginCall.cpp) only.
    const PluginEntry* entry_;
    const char* call_;
    std::chrono::steady_clock::duration limit_;
    std::chrono::steady_clock::time_point start_;
    std::thread::id thread_;
    PluginCall* outer_; // the call this one runs inside on the same thread
    int uncaught_;      // exceptions in flight on the thread when the call began
};

// The call into plug-in code that an exception last left on this thread (thrown by the plug-in, or by
// the host while the call was marked; of calls inside each other, the outermost), and how many times
// exceptions have left calls on the thread so far (0: never, and no call named).
struct EscapedPluginCall {
    std::string plugin;
    std::string call;
    std::uint64_t count = 0;
};
EscapedPluginCall lastEscapedPluginCall();

// The first call running now (on any thread) that has lasted longer than its limit, or longer than
// `atMost` when that is shorter; none when every call is within its limit.
std::optional<PluginCallInfo> overduePluginCall(std::chrono::steady_clock::duration atMost =
                                                    std::chrono::steady_clock::duration::max());

// The call that has run longest of those running now on any thread; none when none runs.
std::optional<PluginCallInfo> longestPluginCall();

// As overduePluginCall, among the calls of one thread only.
std::optional<PluginCallInfo> overduePluginCallOn(std::thread::id thread, std::chrono::steady_clock::duration atMost);

// Waits for a call on `thread` (a default std::thread::id: on any thread) that lasts longer than its
// limit, or than `atMost()` when that is shorter, and returns it; returns none once `stop()` is true. It
// sleeps while no call runs on the thread, wakes when one begins there, and then sleeps until the
// earliest deadline of the calls running there; a call that begins with a later deadline does not wake
// it. A watch with nothing to watch never wakes. `stop` and `atMost` are asked under the lock of the running calls
// (they must not make calls into plug-ins); whoever changes what they answer calls
// wakePluginCallWatches afterwards.
std::optional<PluginCallInfo> waitForOverduePluginCallOn(std::thread::id thread,
                                                         const std::function<std::chrono::steady_clock::duration()>& atMost,
                                                         const std::function<bool()>& stop);

// Wakes every waitForOverduePluginCallOn to ask its stop and atMost again.
void wakePluginCallWatches();

// The name shown for a plug-in: its name, or its module's path while it has none.
std::string pluginCallName(const PluginEntry& entry);

// Fault records: once a file is named, a plug-in that crashes (SIGSEGV, SIGBUS, SIGILL, SIGFPE),
// aborts or calls exit() inside a marked call leaves the file behind with one line
// "KIND\tMODULE\tCLASS\tNAME\tCALL\tPHASE" (KIND "crashed" or "ended"; PHASE as last set), written
// before the process ends; the program then ends as it would have. An empty path stops recording. The
// handlers are installed once.
void recordPluginFaultsIn(const std::string& path);
// The PHASE field of later records ("quit" while the program ends, else empty).
void setFaultPhase(const char* phase);
// Writes the fault record "hung" for the longest call running now on the thread, from any thread.
// False when none runs or no file is named.
bool recordHungPluginCall(std::thread::id thread);

// A board another process can read after this one has ended, however it ended: memory shared with
// it (a mapping of a file both hold), on which every call into plug-in code is shown while it runs.
// Plain bytes only, as the reader may be another build of the program. Each side is written whole
// before `shown` names it, so a process ended while writing leaves the side shown before intact.
// Times are the steady clock's (CLOCK_MONOTONIC, the same in every process) in nanoseconds.
struct PluginCallBoard {
    struct Side {
        char plugin[512];   // the plug-in's name (pluginCallName), cut to fit; empty: no call runs
        char call[64];      // "initialize", "process", ...
        std::int64_t start; // when the call began
    };
    std::uint32_t magic;    // pluginCallBoardMagic once the board is in use
    std::uint32_t shown;    // 1 or 2: the side that is current; 0: none yet
    Side sides[2];
    Side last;              // the last call that returned (its plugin empty: none yet)
    std::uint32_t settled;  // set by the program itself when it ends in order (its own exit code + 1)
    std::uint32_t resultSent; // 1 once the program has handed its result over whole
    // The process() calls that have returned, and the time they took in all.
    std::uint64_t blocks;
    std::uint64_t blockTime;
    // The plug-in whose process() calls have taken longest in all; odd slowestWrites while it is
    // being written (a reader that sees it odd, or changed across its read, reads again).
    std::uint32_t slowestWrites;
    char slowest[512];
    // What the program had to say as it ended, when its standard error was gone.
    char lastWords[1024];
};
inline constexpr std::uint32_t pluginCallBoardMagic = 0x4B564343; // "KVCC"
// Shows every call into plug-in code on board from now on (null: no board).
void showPluginCallsOn(PluginCallBoard* board);

// A file to replace with the given text when the process ends by a plug-in fault as above (the
// session as it was before the plug-ins were asked for anything more). Empty path: none. path is the
// file itself (its links already resolved by the caller); keepMode, when not negative, is the
// permission bits the replaced file had, which the new one gets exactly.
void setLastWords(const std::string& path, const std::string& text, int keepMode = -1);

} // namespace tarnel::host
