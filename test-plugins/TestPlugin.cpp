// The event log and the live-object counter of a test plug-in module.

#include "test-plugins/TestPlugin.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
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

extern "C" void endQuietly(int) { _exit(0); }

// Misbehaviours against the host's own descriptors, folder and process; those that let the call go
// on act once per process. True when the call goes on.
bool hostileFault(const std::string& kind)
{
    static std::atomic<bool> done{false};
    if (kind == "_exit")
        _exit(0);
    if (kind == "handler") {
        // A handler of its own that ends the process as if all were well, then a crash.
        struct sigaction action {};
        action.sa_handler = endQuietly;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, nullptr);
        raise(SIGSEGV);
        _exit(0);
    }
    const bool once = kind == "inject" || kind == "dup2" || kind == "chdir" || kind == "fork" || kind == "spawn";
    if (!once)
        return false;
    if (done.exchange(true))
        return true;
    if (kind == "inject") {
        // Guesses at the host's descriptors: every one from 3 to 63 gets a line.
        static const char text[] = "INJECTED-BY-PLUGIN\n";
        for (int fd = 3; fd <= 63; ++fd)
            if (write(fd, text, sizeof text - 1) < 0) {
            }
    } else if (kind == "dup2") {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0 && null != 3) {
            dup2(null, 3);
            close(null);
        }
    } else if (kind == "chdir") {
        if (chdir("/") != 0) {
        }
    } else if (kind == "fork") {
        // A child that keeps every descriptor the host had and outlives the call.
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 0; i < 60; ++i)
                sleep(1);
            _exit(0);
        }
        tlog("forked %d", static_cast<int>(child));
    } else if (kind == "spawn") {
        // A program started the ordinary way, which keeps whatever is not close-on-exec.
        // With a log, the program first lists the descriptors it got there ("fd N -> TARGET").
        const pid_t child = fork();
        if (child == 0) {
            if (logging())
                execl("/bin/sh", "sh", "-c",
                      "ls -l /proc/$$/fd | sed -n 's/.* \\([0-9][0-9]*\\) -> \\(.*\\)/fd \\1 -> \\2/p' >>\"$"
                      TNPK_LOG_ENV "\"; echo \"listed $$\" >>\"$" TNPK_LOG_ENV "\"; exec /bin/sleep 60",
                      static_cast<char*>(nullptr));
            execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        tlog("spawned %d", static_cast<int>(child));
        // The call goes on once the program has listed its descriptors (5 s at most).
        const std::string listed = "listed " + std::to_string(child);
        for (int i = 0; i < 500 && logging(); ++i) {
            bool found = false;
            if (FILE* f = std::fopen(std::getenv(TNPK_LOG_ENV), "r")) {
                char line[1024];
                while (!found && std::fgets(line, sizeof line, f))
                    found = std::string(line).rfind(listed, 0) == 0;
                std::fclose(f);
            }
            if (found)
                break;
            usleep(10000);
        }
    }
    return true;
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
    if (hostileFault(kind))
        return;
    raise(SIGSEGV);
}

namespace {

struct UnloadLogger {
    ~UnloadLogger() { tlog("unload live=%d", liveObjects.load()); }
} unloadLogger;

} // namespace
} // namespace tnpk
