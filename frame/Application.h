#pragma once

#include "frame/Parameter.h"

#include <memory>
#include <vector>

namespace frame {

class Host;

// Base of the application object. The frame creates it before any window exists, attaches the window's
// host when the window opens (ui() is null before that, afterwards and in tests that attach none),
// calls layoutUi once the window and its drawing context exist and again after every resize, calls
// OnIdle every 20 ms while the window is open and wantsIdle says so, and calls onUiClosed after the
// window's controls are gone. Everything runs on the UI thread; only the parameter values may be read
// from other threads.
class Application {
public:
    explicit Application(int parameterCount);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual void OnIdle();
    // Whether OnIdle has work now (jobs, plug-ins, editor windows). While it says no, the loop does not
    // tick but sleeps until input, a timer or a job posted from another thread wakes it.
    virtual bool wantsIdle() const { return true; }
    // First call: the host holds no control yet (load fonts, attach the controls). Later calls: resize.
    virtual void layoutUi(Host& host);
    // The window closed: its controls are destroyed; pointers to them must be dropped.
    virtual void onUiClosed();

    Parameter* param(int index) const;
    int paramCount() const { return static_cast<int>(params_.size()); }

    // The window's services, or null when no window is attached.
    Host* ui() const { return ui_; }
    void attachUi(Host* host) { ui_ = host; }

private:
    std::vector<std::unique_ptr<Parameter>> params_;
    Host* ui_ = nullptr;
};

} // namespace frame
