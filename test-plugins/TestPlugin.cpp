// The event log and the live-object counter of a test plug-in module.

#include "test-plugins/TestPlugin.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <unistd.h>

namespace tnpk {

pthread_mutex_t logMutex = PTHREAD_MUTEX_INITIALIZER;
std::atomic<int> liveObjects{0};

bool logging()
{
    const char* path = std::getenv(TNPK_LOG_ENV);
    return path && *path;
}

void tlog(const char* format, ...)
{
    const char* path = std::getenv(TNPK_LOG_ENV);
    if (!path || !*path)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    pthread_mutex_lock(&logMutex);
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
    pthread_mutex_unlock(&logMutex);
}

namespace {

// Set when the plug-in put its own SIGSEGV handling in place: its next process call crashes.
std::atomic<bool> crashInNextProcess{false};

extern "C" void ownCrashHandler(int) { _exit(0); }

// Ends the program from a thread of the plug-in's own, after the call has returned.
void endFromOwnThread(const std::string& kind)
{
    std::thread([kind] {
        std::this_thread::sleep_for(std::chrono::milliseconds(TNPK_FAULT_THREAD_DELAY_MS));
        tlog("thread: %s", kind.c_str());
        if (kind == "thread-exit")
            std::exit(0);
        if (kind == "thread-_exit")
            _exit(0);
        raise(SIGSEGV);
    }).detach();
}

} // namespace

void faultPoint(const char* call, int argument)
{
    if (crashInNextProcess && std::string(call) == "process") {
        tlog("process: crash after the plug-in's own handler");
        raise(SIGSEGV);
    }
    const char* chosen = std::getenv(TNPK_FAULT_CALL_ENV);
    if (!chosen)
        return;
    const std::string name(chosen);
    const std::string plain(call);
    if (name != plain && (argument < 0 || name != plain + "(" + std::to_string(argument) + ")"))
        return;
    const char* kindText = std::getenv(TNPK_FAULT_KIND_ENV);
    const std::string kind = kindText ? kindText : "crash";
    tlog("%s: %s", call, kind.c_str());
    if (kind == "abort")
        std::abort();
    if (kind == "exit")
        std::exit(0);
    if (kind == "hang")
        for (;;)
            sleep(1000);
    if (kind == "_exit")
        _exit(0);
    if (kind.rfind("thread-", 0) == 0) {
        endFromOwnThread(kind);
        return;
    }
    if (kind == "own-handler" || kind == "reset-handler") {
        struct sigaction action {};
        action.sa_handler = kind == "own-handler" ? ownCrashHandler : SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, nullptr);
        crashInNextProcess = true;
        return;
    }
    raise(SIGSEGV);
}

namespace {

struct UnloadLogger {
    ~UnloadLogger() { tlog("unload live=%d", liveObjects.load()); }
} unloadLogger;

} // namespace
} // namespace tnpk
