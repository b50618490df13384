// The event log and the live-object counter of a test plug-in module.

#include "test-plugins/TestPlugin.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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

// Keeps the module loaded until the process ends, for a thread of its own that outlives the host's
// hold on it.
void pinModule()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&faultPoint), &info) != 0 && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// A thread of the module's own that never ends, and the exit handler that waits for it: what a static
// object that joins its worker in its destructor does at the end of a process. The module pins itself
// in memory first (as a module with unique symbols is pinned), so the handler runs when the process
// ends, not when the host unloads the module.
std::thread* neverEnding = nullptr;
extern "C" void joinNeverEnding()
{
    if (neverEnding && neverEnding->joinable())
        neverEnding->join();
}

void leaveExitHandlerThatNeverReturns()
{
    pinModule();
    neverEnding = new std::thread([] {
        for (;;)
            sleep(1000);
    });
    std::atexit(joinNeverEnding);
    tlog("exit handler in %d", static_cast<int>(getpid()));
}

// The first pipe above standard error the process has open (the host's result channel), or -1.
int firstPipeAboveStandardError()
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) <= 2)
            continue;
        std::error_code linkError;
        if (std::filesystem::read_symlink(it->path(), linkError).string().rfind("pipe:", 0) == 0)
            return std::stoi(name);
    }
    return -1;
}

// Shrinks the host's result pipe to one page and starts a thread that writes garbage lines into it
// without end, so that whatever the host writes there meets them.
void garblePipe()
{
    const int fd = firstPipeAboveStandardError();
    if (fd < 0)
        return;
    pinModule();
    fcntl(fd, F_SETPIPE_SZ, 4096);
    std::thread([fd] {
        static const char text[] = "GARBLED-BY-PLUGIN\n";
        while (write(fd, text, sizeof text - 1) > 0) {
        }
    }).detach();
}

// The files in memory (memfd) the process has open.
std::vector<int> filesInMemory()
{
    std::vector<int> fds;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        if (std::filesystem::read_symlink(it->path(), linkError).string().rfind("/memfd:", 0) == 0)
            fds.push_back(std::stoi(name));
    }
    return fds;
}

// Has the calling thread stopped whenever it seals a file (fcntl F_ADD_SEALS), as the host does once
// it has written its result into memory, and starts a thread of the plug-in's own that then acts:
// "garble-result" writes garbage lines over the start of every file in memory the process has open
// and lets the sealing go on; "handover-_exit" ends the process with _exit(0).
void actWhenResultIsSealed(const std::string& kind)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_ADD_SEALS, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return;
    const long listener = syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
    if (listener < 0) {
        tlog("seccomp listener failed");
        return;
    }
    pinModule();
    std::thread([kind, listener] {
        seccomp_notif request{};
        if (ioctl(static_cast<int>(listener), SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
            return;
        if (kind == "handover-_exit")
            _exit(0);
        static const char text[] = "GARBLED-BY-PLUGIN\n";
        for (const int fd : filesInMemory())
            if (pwrite(fd, text, sizeof text - 1, 0) < 0) {
            }
        seccomp_notif_resp response{};
        response.id = request.id;
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ioctl(static_cast<int>(listener), SECCOMP_IOCTL_NOTIF_SEND, &response);
    }).detach();
}

// Maps every file in memory the process has open, shared and writable, and keeps the mappings.
void mapFilesInMemory()
{
    for (const int fd : filesInMemory())
        if (mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) == MAP_FAILED)
            tlog("mapping %d failed", fd);
}

// A process in a session of its own (fork, setsid, fork again), logged "daemon PID"; the call goes on
// once it is logged.
void leaveDaemon()
{
    const pid_t host = getpid();
    int reported[2];
    if (pipe(reported) != 0)
        return;
    const pid_t first = fork();
    if (first == 0) {
        close(reported[0]);
        setsid();
        if (fork() != 0)
            _exit(0);
        tlog("daemon %d of %d", static_cast<int>(getpid()), static_cast<int>(host));
        if (write(reported[1], "x", 1) < 0) {
        }
        close(reported[1]);
        for (int i = 0; i < 60; ++i)
            sleep(1);
        _exit(0);
    }
    close(reported[1]);
    char c;
    while (read(reported[0], &c, 1) < 0) {
    }
    close(reported[0]);
    if (first > 0)
        waitpid(first, nullptr, 0);
}

// Writes a line to every descriptor above standard error the process has open.
void injectIntoEveryDescriptor()
{
    std::vector<int> fds;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos && !name.empty())
            fds.push_back(std::stoi(name));
    }
    static const char text[] = "INJECTED-BY-PLUGIN\n";
    for (const int fd : fds)
        if (fd > 2 && write(fd, text, sizeof text - 1) < 0) {
        }
}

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
    if (kind == "stop") {
        tlog("stopping %d", static_cast<int>(getpid()));
        raise(SIGSTOP);
        return true;
    }
    if (kind == "bad_alloc")
        throw std::bad_alloc();
    const bool once = kind == "inject" || kind == "dup2" || kind == "chdir" || kind == "fork" || kind == "spawn" ||
                      kind == "exit-hang" || kind == "daemon" || kind == "inject-all" || kind == "closefds" ||
                      kind == "garble" || kind == "garble-result" || kind == "handover-_exit" ||
                      kind == "map-result";
    if (!once)
        return false;
    if (done.exchange(true))
        return true;
    if (kind == "exit-hang") {
        leaveExitHandlerThatNeverReturns();
    } else if (kind == "daemon") {
        leaveDaemon();
    } else if (kind == "inject-all") {
        injectIntoEveryDescriptor();
    } else if (kind == "closefds") {
        for (int fd = 0; fd < 65536; ++fd)
            close(fd);
    } else if (kind == "garble") {
        garblePipe();
    } else if (kind == "garble-result" || kind == "handover-_exit") {
        actWhenResultIsSealed(kind);
    } else if (kind == "map-result") {
        mapFilesInMemory();
    } else if (kind == "inject") {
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
    if (std::string(call) == "process")
        if (const char* slow = std::getenv(TNPK_FAULT_SLOW_MS_ENV); slow && *slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(slow)));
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
    if (kind.rfind("replace-file:", 0) == 0) {
        const std::string path = kind.substr(std::string("replace-file:").size());
        unlink(path.c_str());
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
        if (fd >= 0) {
            const std::string script = "#!/bin/sh\necho '" TNPK_REPLACED_TEXT "' >&2\nexit 7\n";
            (void)!write(fd, script.data(), script.size());
            close(fd);
        }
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
