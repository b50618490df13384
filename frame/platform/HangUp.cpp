/*
 * Turns SIGHUP, SIGTERM and SIGINT into bytes written to a non-blocking pipe, so that a thread can
 * wait for them with poll instead of work being done inside the handler. catchHangUps makes the
 * pipe and installs the handler once. Each HangUpWatch made after it runs a thread that waits on
 * the pipe's read end and on a stop pipe of its own. When bytes arrive, the thread drains them and
 * calls its callback. The destructor writes to the stop pipe and joins the thread.
 */
#include "frame/platform/HangUp.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace frame {

namespace {

// The pipe the handler writes one byte into per hang-up; its read end is what a watch waits on.
std::atomic<int> hangUpWrite{-1};
std::atomic<int> hangUpRead{-1};
// The handler reads hangUpWrite, and only a lock-free atomic can be read there without risking a
// lock.
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

extern "C" void onHangUp(int)
{
    // write can change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const char byte = 1;
    const int fd = hangUpWrite.load();
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1); // a full pipe holds enough
    }
    errno = saved;
}

} // namespace

void catchHangUps()
{
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        // Non-blocking, so the handler never blocks on a full pipe and the drain loop ends on
        // EAGAIN. If pipe2 fails, no handler is installed and hangUpRead stays -1.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        hangUpRead = fds[0];
        hangUpWrite = fds[1];
        struct sigaction action {};
        action.sa_handler = onHangUp;
        sigemptyset(&action.sa_mask);
        // Calls that a signal interrupts resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
                continue;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

HangUpWatch::HangUpWatch(std::function<void()> onHangUp)
{
    // Without catchHangUps no thread starts, so the destructor finds nothing to join.
    if (hangUpRead.load() < 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
        return;
    thread_ = std::thread([this, onHangUp = std::move(onHangUp)] {
        pollfd watched[2] = {{hangUpRead.load(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (true) {
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Any event on the stop pipe ends the thread before the hang-up pipe is read.
            if (watched[1].revents != 0)
                return;
            if (watched[0].revents & POLLIN) {
                char bytes[64];
                bool caught = false;
                // Draining every byte merges signals that came close together, so three that
                // arrive before the thread wakes give one call.
                while (::read(watched[0].fd, bytes, sizeof bytes) > 0)
                    caught = true;
                if (caught && onHangUp)
                    onHangUp();
            }
        }
    });
}

HangUpWatch::~HangUpWatch()
{
    if (thread_.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(stop_[1], &byte, 1);
        thread_.join();
    }
    // The pipe is closed only after the join, since the thread polls stop_[0] until then.
    for (int fd : stop_)
        if (fd >= 0)
            ::close(fd);
}

} // namespace frame
