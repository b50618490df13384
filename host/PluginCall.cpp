#include "host/PluginCall.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <csignal>
#include <fcntl.h>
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
char recordPath[4096] = {};
std::string* lastWordsPath = new std::string;  // never freed: read at exit
std::string* lastWordsText = new std::string;
std::atomic<bool> recording{false}; // lock-free: read in signal handlers
std::atomic<const char*> faultPhase{""};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free,
              "read in signal handlers");
const int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction previousActions[sizeof faultSignals / sizeof faultSignals[0]];
std::atomic<bool> handlersInstalled{false};
std::mutex reassertMutex;

void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

// Only what is safe in a signal handler: open, write, rename, close.
void writeLastWords()
{
    if (lastWordsPath->empty() || lastWordsPath->size() > 4000)
        return;
    char temporary[4096];
    std::memcpy(temporary, lastWordsPath->c_str(), lastWordsPath->size());
    std::memcpy(temporary + lastWordsPath->size(), ".last", 6);
    // The mode any new file of the program gets (the umask narrows it), as the session's own writer
    // gives it: a session written here is not made private where the usual one is not.
    const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    writeAll(fd, lastWordsText->data(), lastWordsText->size());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (synced)
        ::rename(temporary, lastWordsPath->c_str());
    else
        ::unlink(temporary);
}

void writeRecord(const char* kind, const PluginEntry& entry, const char* callName)
{
    if (!recording || recordPath[0] == '\0')
        return;
    const int fd = ::open(recordPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
    for (std::size_t i = 0; i < sizeof faultSignals / sizeof faultSignals[0]; ++i)
        if (faultSignals[i] == signal)
            ::sigaction(signal, &previousActions[i], nullptr);
    ::raise(signal);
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
    for (std::size_t i = 0; i < sizeof faultSignals / sizeof faultSignals[0]; ++i) {
        struct sigaction current {};
        if (::sigaction(faultSignals[i], nullptr, &current) != 0 || current.sa_handler == onFaultSignal)
            continue;
        struct sigaction ours {};
        ours.sa_handler = onFaultSignal;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = 0;
        struct sigaction replaced {};
        if (::sigaction(faultSignals[i], &ours, &replaced) == 0)
            previousActions[i] = replaced;
    }
}

extern "C" void onExit()
{
    if (innermostCall)
        writeFaultRecord("ended");
}

void writeFaultRecord(const char* kind)
{
    const PluginCall* call = innermostCall;
    if (!call || !recording)
        return;
    writeRecord(kind, *call->entry_, call->call_);
    writeLastWords();
}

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
      thread_(std::this_thread::get_id()), outer_(innermostCall)
{
    if (!outer_)
        reassertFaultHandlers();
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        runningCalls().push_back(this);
    }
    innermostCall = this;
}

PluginCall::~PluginCall()
{
    innermostCall = outer_;
    std::lock_guard<std::mutex> lock(callsMutex);
    auto& calls = runningCalls();
    calls.erase(std::remove(calls.begin(), calls.end(), this), calls.end());
}

std::string pluginCallName(const PluginEntry& entry) { return entry.name.empty() ? entry.modulePath : entry.name; }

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
        for (std::size_t i = 0; i < sizeof faultSignals / sizeof faultSignals[0]; ++i) {
            struct sigaction action {};
            action.sa_handler = onFaultSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0;
            ::sigaction(faultSignals[i], &action, &previousActions[i]);
        }
        std::atexit(onExit);
        handlersInstalled = true;
    }
    recording = false;
    if (path.size() >= sizeof recordPath) {
        recordPath[0] = '\0';
        return;
    }
    std::memcpy(recordPath, path.c_str(), path.size() + 1);
    recording = !path.empty();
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

void setFaultPhase(const char* phase) { faultPhase = phase ? phase : ""; }

bool recordHungPluginCall(std::thread::id thread)
{
    const std::lock_guard<std::mutex> recordLock(recordMutex);
    std::lock_guard<std::mutex> lock(callsMutex);
    const PluginCall* longest = nullptr;
    for (const PluginCall* call : runningCalls())
        if (call->thread_ == thread && (!longest || call->start_ < longest->start_))
            longest = call;
    if (!longest || !recording)
        return false;
    writeRecord("hung", *longest->entry_, longest->call_);
    writeLastWords();
    return true;
}

void setLastWords(const std::string& path, const std::string& text)
{
    std::lock_guard<std::mutex> lock(recordMutex);
    *lastWordsPath = path;
    *lastWordsText = text;
}

} // namespace tarnel::host
