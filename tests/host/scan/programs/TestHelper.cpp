// Test stand-in for helper processes. The first argument chooses what it does.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Loops over partial writes. On an error or a zero-byte write it stops quietly, and the rest of
// the text is dropped.
void writeAll(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// pause returns after a caught signal, so the loop keeps waiting. Only a terminating signal ends
// the process.
[[noreturn]] void sleepForever()
{
    for (;;)
        pause();
}

[[noreturn]] void crash()
{
    // A zero core size limit keeps the crash from leaving a core file.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Restores the default action in case a handler was installed, so the process dies by the
    // signal. abort covers the case that raise returns.
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    std::abort();
}

// Starts a process that keeps standard output open and sleeps; it reports its id first, and
// this process goes on only after that report.
void leaveGrandchild(int seconds)
{
    // Handshake pipe: the child writes one byte once its line is out.
    int reported[2];
    if (pipe(reported) != 0)
        std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(reported[0]);
        // The child inherits this process's standard output and writes its own id there first.
        writeAll(1, "GRANDCHILD " + std::to_string(getpid()) + "\n");
        writeAll(reported[1], "x");
        close(reported[1]);
        // While sleeping, the child still holds its inherited copy of standard output.
        sleep(static_cast<unsigned>(seconds));
        _exit(0);
    }
    close(reported[1]);
    char c;
    // Waits for the byte or end of file. It retries only when read fails, such as on an
    // interrupted call.
    while (read(reported[0], &c, 1) < 0) {
    }
    close(reported[0]);
}

// The complete one-class answer that several modes send.
const char* const healthyAnswer = "TNPK-SCAN 1\nCLASS\tABCDEF0123456789ABCDEF0123456789\tFake Comp\tFake Vendor\t1.0.0\tVST 3.7.2\tFx|Dynamics\nEND\n";

// Where the scan answer goes: standard output, or the descriptor given with --protocol-fd.
int answerFd = 1;

// Behaviour depends on the base file name up to its first dot, so "/tmp/x/two.vst3" selects "two".
// Any unmatched name reports "Module could not be loaded". The return value becomes the exit code.
int scanModule(const std::string& modulePath)
{
    const std::size_t slash = modulePath.find_last_of('/');
    std::string name = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    if (name == "healthy") {
        writeAll(answerFd, healthyAnswer);
    } else if (name == "two") {
        writeAll(answerFd, "TNPK-SCAN 1\r\nCLASS\t11111111111111111111111111111111\tFirst\tV\t1\tS\tFx\r\n"
                    "CLASS\t22222222222222222222222222222222\tSecond\tV\t1\tS\tFx|EQ\r\nEND\r\n");
    } else if (name == "chatty") {
        // Header-like chatter goes to standard error, not to the answer.
        writeAll(2, "plug-in says hello TNPK-SCAN 1\n");
        writeAll(answerFd, healthyAnswer);
    } else if (name == "forged") {
        // A complete fake answer goes to standard output while the real one goes to the answer
        // descriptor. The scanner must read only the latter.
        writeAll(1, "TNPK-SCAN 1\nCLASS\tFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\tForged\tX\t1\tS\tFx\nEND\n");
        writeAll(answerFd, healthyAnswer);
    } else if (name == "crash") {
        // Only the header is sent before the crash, so the answer has no END.
        writeAll(answerFd, "TNPK-SCAN 1\n");
        crash();
    } else if (name == "hang") {
        sleepForever();
    } else if (name == "noclass") {
        writeAll(answerFd, "TNPK-SCAN 1\nERROR\tModule contains no VST3 audio processor class\nEND\n");
    } else if (name == "silent") {
        writeAll(answerFd, "TNPK-SCAN 1\nEND\n");
    } else if (name == "truncated") {
        writeAll(answerFd, "TNPK-SCAN 1\nCLASS\t11111111111111111111111111111111\tKept\tV\t1\tS\tFx\n");
    } else if (name == "aborted") {
        // Header only, then exit code 3, giving an incomplete answer from a process that did not
        // crash.
        writeAll(answerFd, "TNPK-SCAN 1\n");
        return 3;
    } else if (name == "nothing") {
        return 0;
    } else if (name == "grandchild") {
        // Leaves a child holding standard output for three seconds before answering.
        leaveGrandchild(3);
        writeAll(answerFd, healthyAnswer);
    } else {
        writeAll(answerFd, "TNPK-SCAN 1\nERROR\tModule could not be loaded\nEND\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // argc must be odd: program, mode, path, then option/value pairs, so argc 5 carries one pair.
    // Any other option name exits with 2.
    if (mode == "scan-module" && argc >= 3 && argc % 2 == 1) {
        // Options as the scanner gives them: --protocol-fd N, --timeout SECONDS (not used here).
        for (int i = 3; i + 1 < argc; i += 2) {
            const std::string option = argv[i];
            if (option == "--protocol-fd")
                answerFd = std::atoi(argv[i + 1]);
            else if (option != "--timeout")
                return 2;
        }
        return scanModule(argv[2]);
    }
    // The result descriptor is fixed at 3 in this mode; it is not taken from an option.
    if (mode == "result" && argc == 4) { // one text on standard output, another on the result descriptor
        writeAll(1, argv[2]);
        writeAll(3, argv[3]);
        return 0;
    }
    if (mode == "print" && argc == 3) {
        writeAll(1, argv[2]);
        return 0;
    }
    if (mode == "env" && argc == 3) { // the value of one environment variable, or "(unset)"
        const char* value = std::getenv(argv[2]);
        writeAll(1, value ? std::string("[") + value + "]\n" : std::string("(unset)\n"));
        return 0;
    }
    if (mode == "echo-args") {
        for (int i = 2; i < argc; ++i)
            writeAll(1, std::string("[") + argv[i] + "]\n");
        return 0;
    }
    if (mode == "both") {
        writeAll(1, "out1\n");
        writeAll(2, "err1\n");
        writeAll(1, "out2\n");
        return 0;
    }
    if (mode == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (mode == "segv")
        crash();
    if (mode == "sleep")
        sleepForever();
    // A negative total writes forever. Otherwise the total is rounded up to whole 64 KiB blocks:
    // 100000 gives two blocks, 131072 bytes.
    if (mode == "flood" && argc == 3) {
        const long long total = std::atoll(argv[2]);
        const std::string block(65536, 'x');
        for (long long written = 0; total < 0 || written < total; written += static_cast<long long>(block.size()))
            writeAll(1, block);
        return 0;
    }
    if (mode == "stdin") {
        char buffer[256];
        long long total = 0;
        ssize_t n;
        while ((n = read(0, buffer, sizeof buffer)) > 0)
            total += n;
        // Reports the byte count and whether reading ended at end of file or on an error.
        writeAll(1, "stdin " + std::to_string(total) + (n < 0 ? " error" : " eof") + "\n");
        return 0;
    }
    if (mode == "group") {
        // Tells whether this process leads its own process group.
        writeAll(1, getpgrp() == getpid() ? "own group\n" : "parent's group\n");
        return 0;
    }
    // The child lingers thirty seconds after this process exits.
    if (mode == "grandchild-exit") {
        leaveGrandchild(30);
        writeAll(1, "helper done\n");
        return 0;
    }
    // Both this process and its child keep running, with the child holding standard output.
    if (mode == "grandchild-hang") {
        leaveGrandchild(30);
        sleepForever();
    }
    // Exit code 64 marks an unrecognised mode or wrong argument count.
    writeAll(2, "unknown mode\n");
    return 64;
}
