#include "host/PluginCall.h"

#include "platform/FaultSignals.h"
#include "platform/SafeFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

namespace tarnel::host {

namespace {

void writeFaultRecord(const char* kind);

std::mutex callsMutex;
std::vector<const PluginCall*>& runningCalls()
{
    static std::vector<const PluginCall*>* calls = new std::vector<const PluginCall*>; // outlives exit()
    return *calls;
}
thread_local PluginCall* innermostCall = nullptr;
// A watch waiting in waitForOverduePluginCallOn: the thread it watches (none: every thread) and the
// deadline it sleeps until (none: until a call begins).
struct CallWatch {
    std::thread::id thread;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The longest a call may last as the watch last asked (its atMost).
    std::chrono::steady_clock::duration most = std::chrono::steady_clock::duration::max();
};
// The watches waiting now, and how one is woken when a call begins that it must see; both under
// callsMutex.
std::vector<CallWatch*>& callWatches()
{
    static std::vector<CallWatch*>* watches = new std::vector<CallWatch*>; // outlives exit()
    return *watches;
}
std::condition_variable& callBegan()
{
    static std::condition_variable* began = new std::condition_variable; // outlives exit()
    return *began;
}

// A child made by fork() has only the thread that forked: the calls other threads were in are not
// running there (their stacks are not even the child's), so the child keeps only that thread's own.
// The list is locked around the fork, so it is whole on both sides.
void lockCallsForFork() { callsMutex.lock(); }
void unlockCallsAfterFork() { callsMutex.unlock(); }
void keepOnlyThisThreadsCalls()
{
    auto& calls = runningCalls();
    calls.clear(); // keeps its capacity: the pushes below do not allocate
    for (const PluginCall* call = innermostCall; call; call = call->outer_)
        calls.push_back(call);
    callsMutex.unlock();
}
[[maybe_unused]] const int forkHandlers =
    ::pthread_atfork(lockCallsForFork, unlockCallsAfterFork, keepOnlyThisThreadsCalls);

// The fault record's file and the last words, read by the signal and exit handlers without a lock.
std::mutex recordMutex;
tarnel::platform::SignalSafePath recordPath;
std::string* lastWordsPath = new std::string;  // never freed: read at exit
std::string* lastWordsText = new std::string;
int lastWordsMode = -1;
std::atomic<const char*> faultPhase{""};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in signal handlers");
tarnel::platform::FaultSignalChain faultSignals;
std::atomic<bool> handlersInstalled{false};
std::mutex reassertMutex;

using tarnel::files::writeAll;

void writeText(int fd, const char* text) { writeAll(fd, text); }

// Only what is safe in a signal handler: open, write, rename, close.
void writeLastWords()
{
    if (lastWordsPath->empty() || lastWordsPath->size() > 4000)
        return;
    char temporary[4096];
    std::memcpy(temporary, lastWordsPath->c_str(), lastWordsPath->size());
    std::memcpy(temporary + lastWordsPath->size(), ".last", 6);
    // As the session's own writer gives it: the replaced file's permission bits exactly, or for a new one
    // the mode any new file of the program gets (the umask narrows it).
    const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    if (lastWordsMode >= 0)
        ::fchmod(fd, static_cast<mode_t>(lastWordsMode));
    writeAll(fd, *lastWordsText);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (synced)
        ::rename(temporary, lastWordsPath->c_str());
    else
        ::unlink(temporary);
}

void writeRecord(const char* kind, const PluginEntry& entry, const char* callName)
{
    const char* const path = recordPath.get();
    if (!path)
        return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeText(fd, kind);
    writeText(fd, "\t");
    writeText(fd, entry.modulePath.c_str());
    writeText(fd, "\t");
    writeText(fd, entry.classId.c_str());
    writeText(fd, "\t");
    writeText(fd, (entry.name.empty() ? entry.modulePath : entry.name).c_str());
    writeText(fd, "\t");
    writeText(fd, callName);
    writeText(fd, "\t");
    writeText(fd, faultPhase.load());
    writeText(fd, "\n");
    ::fsync(fd);
    ::close(fd);
}

extern "C" void onFaultSignal(int signal)
{
    if (innermostCall)
        writeFaultRecord("crashed");
    // The signal's earlier handling (the system's, or a sanitizer's) takes it from here: it is raised
    // again and delivered once this handler returns.
    faultSignals.passOn(signal);
}

// A plug-in may put its own handler in place of ours (a crash reporter of its own, or the default
// action): before each outermost call into plug-in code ours is put back in front, and the plug-in's
// becomes the one ours hands the signal on to, so a crash in a call is recorded whatever the plug-in
// installed before.
void reassertFaultHandlers()
{
    if (!handlersInstalled.load(std::memory_order_relaxed))
        return;
    const std::lock_guard<std::mutex> lock(reassertMutex);
    faultSignals.reassert(onFaultSignal);
}

extern "C" void onExit()
{
    if (innermostCall)
        writeFaultRecord("ended");
}

void writeFaultRecord(const char* kind)
{
    const PluginCall* call = innermostCall;
    if (!call || !recordPath.active())
        return;
    writeRecord(kind, *call->entry_, call->call_);
    writeLastWords();
}

// The board calls are shown on (showPluginCallsOn); written by the thread that enters or leaves a call.
std::atomic<PluginCallBoard*> callBoard{nullptr};
std::mutex boardMutex;

// The time in process() of each plug-in shown on the board, for its slowest (under boardMutex).
struct ProcessTime {
    const PluginEntry* entry;
    std::int64_t total;
};
std::vector<ProcessTime> processTimes;
const PluginEntry* slowestShown = nullptr;

void copyText(char* to, std::size_t size, std::string_view text)
{
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

// pluginCallName without a copy: nothing is allocated on the way into or out of a call (a process() call
// runs on the audio path, and a call may be left by an out-of-memory exception).
const std::string& callNameOf(const PluginEntry& entry) { return entry.name.empty() ? entry.modulePath : entry.name; }

std::int64_t nanoseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

void writeSide(PluginCallBoard::Side& side, const PluginCall* call)
{
    copyText(side.plugin, sizeof side.plugin, call ? std::string_view(callNameOf(*call->entry_)) : std::string_view());
    copyText(side.call, sizeof side.call, call ? call->call_ : "");
    side.start = call ? nanoseconds(call->start_.time_since_epoch()) : 0;
}

// A process() call that took `lasted`: the board's count and time, and its slowest plug-in.
void countBlock(PluginCallBoard& board, const PluginCall& returned, std::int64_t lasted)
{
    std::atomic_ref<std::uint64_t>(board.blocks).fetch_add(1, std::memory_order_relaxed);
    std::atomic_ref<std::uint64_t>(board.blockTime)
        .fetch_add(static_cast<std::uint64_t>(std::max<std::int64_t>(lasted, 0)), std::memory_order_relaxed);
    auto it = std::find_if(processTimes.begin(), processTimes.end(),
                           [&](const ProcessTime& t) { return t.entry == returned.entry_; });
    if (it == processTimes.end()) {
        if (processTimes.size() >= 64)
            return;
        processTimes.push_back({returned.entry_, 0});
        it = processTimes.end() - 1;
    }
    it->total += lasted;
    if (slowestShown == it->entry)
        return;
    for (const ProcessTime& t : processTimes)
        if (t.entry == slowestShown && t.total >= it->total)
            return;
    slowestShown = it->entry;
    std::atomic_ref<std::uint32_t> writes(board.slowestWrites);
    writes.fetch_add(1, std::memory_order_acq_rel);
    copyText(board.slowest, sizeof board.slowest, callNameOf(*returned.entry_));
    writes.fetch_add(1, std::memory_order_release);
}

// Shows call on the board (null: none runs); when `returned` is given, that call becomes the last.
void showOnBoard(const PluginCall* call, const PluginCall* returned)
{
    PluginCallBoard* board = callBoard.load();
    if (!board)
        return;
    std::lock_guard<std::mutex> lock(boardMutex);
    if (returned) {
        writeSide(board->last, returned);
        if (std::strcmp(returned->call_, "process") == 0)
            countBlock(*board, *returned, nanoseconds(std::chrono::steady_clock::now() - returned->start_));
    }
    const std::uint32_t next = board->shown == 1 ? 2 : 1;
    writeSide(board->sides[next - 1], call);
    // The side is written whole before it is shown (a release store; a fence would do the same but the
    // thread sanitizer does not follow fences).
    std::atomic_ref<std::uint32_t>(board->shown).store(next, std::memory_order_release);
}

// The call an exception last left on this thread (lastEscapedPluginCall), kept without allocating.
struct EscapedRecord {
    char plugin[512] = {};
    const char* call = "";
    std::uint64_t count = 0;
};
thread_local EscapedRecord escaped;

PluginCallInfo describe(const PluginCall& call, std::chrono::steady_clock::time_point now)
{
    PluginCallInfo info;
    info.plugin = pluginCallName(*call.entry_);
    info.modulePath = call.entry_->modulePath;
    info.classId = call.entry_->classId;
    info.call = call.call_;
    info.lasted = std::max(now - call.start_, std::chrono::steady_clock::duration::zero());
    info.limit = call.limit_;
    return info;
}

} // namespace

PluginCall::PluginCall(const PluginEntry& entry, const char* call, std::chrono::steady_clock::duration limit)
    : entry_(&entry), call_(call), limit_(limit), start_(std::chrono::steady_clock::now()),
      thread_(std::this_thread::get_id()), outer_(innermostCall), uncaught_(std::uncaught_exceptions())
{
    if (!outer_)
        reassertFaultHandlers();
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        runningCalls().push_back(this);
        // A watch of this thread is woken when it sleeps without a deadline, or until one later than this
        // call's: a run of short calls (process, block after block) wakes it once, not at every call.
        // The watch learns this call's deadline at once: it may wake only after the call has ended.
        bool wake = false;
        for (CallWatch* watch : callWatches()) {
            if (watch->thread != std::thread::id() && watch->thread != thread_)
                continue;
            const auto within = std::min(limit_, watch->most);
            if (within >= std::chrono::hours(24)) {
                wake = true;
                continue;
            }
            const auto deadline = start_ + within + std::chrono::steady_clock::duration(1);
            if (!watch->deadline || deadline < *watch->deadline) {
                watch->deadline = deadline;
                wake = true;
            }
        }
        if (wake)
            callBegan().notify_all();
    }
    innermostCall = this;
    showOnBoard(this, nullptr);
}

PluginCall::~PluginCall()
{
    if (std::uncaught_exceptions() > uncaught_) {
        copyText(escaped.plugin, sizeof escaped.plugin, callNameOf(*entry_));
        escaped.call = call_;
        ++escaped.count;
    }
    innermostCall = outer_;
    showOnBoard(outer_, this);
    std::lock_guard<std::mutex> lock(callsMutex);
    auto& calls = runningCalls();
    calls.erase(std::remove(calls.begin(), calls.end(), this), calls.end());
}

std::string pluginCallName(const PluginEntry& entry) { return callNameOf(entry); }

std::optional<PluginCallInfo> overduePluginCall(std::chrono::steady_clock::duration atMost)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(callsMutex);
    for (const PluginCall* call : runningCalls())
        if (now - call->start_ > std::min(call->limit_, atMost))
            return describe(*call, now);
    return std::nullopt;
}

std::optional<PluginCallInfo> longestPluginCall()
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(callsMutex);
    const PluginCall* longest = nullptr;
    for (const PluginCall* call : runningCalls())
        if (!longest || call->start_ < longest->start_)
            longest = call;
    if (!longest)
        return std::nullopt;
    return describe(*longest, now);
}

void recordPluginFaultsIn(const std::string& path)
{
    std::lock_guard<std::mutex> lock(recordMutex);
    static bool installed = false;
    if (!installed && !path.empty()) {
        installed = true;
        faultSignals.install(onFaultSignal);
        std::atexit(onExit);
        handlersInstalled = true;
    }
    recordPath.set(path);
}

std::optional<PluginCallInfo> overduePluginCallOn(std::thread::id thread, std::chrono::steady_clock::duration atMost)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(callsMutex);
    for (const PluginCall* call : runningCalls())
        if (call->thread_ == thread && now - call->start_ > std::min(call->limit_, atMost))
            return describe(*call, now);
    return std::nullopt;
}

std::optional<PluginCallInfo> waitForOverduePluginCallOn(std::thread::id thread,
                                                         const std::function<std::chrono::steady_clock::duration()>& atMost,
                                                         const std::function<bool()>& stop)
{
    using Clock = std::chrono::steady_clock;
    // A limit beyond a day is no deadline to wait for (and start plus it might not be representable).
    constexpr Clock::duration noDeadline = std::chrono::hours(24);
    std::unique_lock<std::mutex> lock(callsMutex);
    CallWatch self{thread, std::nullopt};
    auto& watches = callWatches();
    watches.push_back(&self);
    struct Unwatch {
        std::vector<CallWatch*>& watches;
        CallWatch* self;
        ~Unwatch() { watches.erase(std::find(watches.begin(), watches.end(), self)); }
    } unwatch{watches, &self};
    while (!stop()) {
        const auto now = Clock::now();
        const Clock::duration most = atMost();
        self.most = most;
        std::optional<Clock::time_point> deadline;
        for (const PluginCall* call : runningCalls()) {
            if (thread != std::thread::id() && call->thread_ != thread)
                continue;
            const Clock::duration limit = std::min(call->limit_, most);
            if (now - call->start_ > limit)
                return describe(*call, now);
            // One tick past the limit: the call is overdue once it has lasted longer than that.
            if (limit < noDeadline && (!deadline || call->start_ + limit + Clock::duration(1) < *deadline))
                deadline = call->start_ + limit + Clock::duration(1);
        }
        // With no call running, the deadline of one that ran and ended stands until it passes: the calls
        // that follow it within their limits (process, block after block) wake no one.
        if (!deadline && self.deadline && *self.deadline > now)
            deadline = self.deadline;
        self.deadline = deadline;
        if (deadline)
            callBegan().wait_until(lock, *deadline);
        else
            callBegan().wait(lock);
    }
    return std::nullopt;
}

void wakePluginCallWatches()
{
    std::lock_guard<std::mutex> lock(callsMutex);
    callBegan().notify_all();
}

void setFaultPhase(const char* phase) { faultPhase = phase ? phase : ""; }

bool recordHungPluginCall(std::thread::id thread)
{
    const std::lock_guard<std::mutex> recordLock(recordMutex);
    std::lock_guard<std::mutex> lock(callsMutex);
    const PluginCall* longest = nullptr;
    for (const PluginCall* call : runningCalls())
        if (call->thread_ == thread && (!longest || call->start_ < longest->start_))
            longest = call;
    if (!longest || !recordPath.active())
        return false;
    writeRecord("hung", *longest->entry_, longest->call_);
    writeLastWords();
    return true;
}

EscapedPluginCall lastEscapedPluginCall() { return {escaped.plugin, escaped.call, escaped.count}; }

void showPluginCallsOn(PluginCallBoard* board)
{
    if (board)
        board->magic = pluginCallBoardMagic;
    callBoard.store(board);
}

void setLastWords(const std::string& path, const std::string& text, int keepMode)
{
    std::lock_guard<std::mutex> lock(recordMutex);
    *lastWordsPath = path;
    *lastWordsText = text;
    lastWordsMode = keepMode;
}

} // namespace tarnel::host
