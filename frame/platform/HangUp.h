#pragma once

#include <functional>
#include <thread>

namespace frame {

// A hang-up (SIGHUP: the terminal the program was started from was closed, or a session manager asks
// it to end), SIGTERM and SIGINT (Ctrl+C) end the program as its quit does, not by the signal's default
// action, which would end it on the spot. catchHangUps installs the process's handler for the three,
// once, before anything else (the window library then leaves them to it); from then on each such
// request is kept until a HangUpWatch takes it, also one that arrives before any window exists (while
// the session's plug-ins are being opened). A signal the program was started ignoring (nohup, a
// background job) stays ignored.
void catchHangUps();

// While it lives, a thread of its own waits for hang-ups (without polling) and calls `onHangUp` on that
// thread for each one caught since catchHangUps, so `onHangUp` must only hand the request on (post it to
// the loop). Needs catchHangUps first; else it watches nothing.
class HangUpWatch {
public:
    explicit HangUpWatch(std::function<void()> onHangUp);
    ~HangUpWatch();
    HangUpWatch(const HangUpWatch&) = delete;
    HangUpWatch& operator=(const HangUpWatch&) = delete;

private:
    int stop_[2] = {-1, -1}; // written to end the thread
    std::thread thread_;
};

} // namespace frame
