#pragma once

#include "frame/Control.h"
#include "frame/Keys.h"

#include <memory>
#include <utility>
#include <vector>

namespace frame {

// Routes the pointer and keys to the window's controls (when no overlay takes them): a press goes to
// the topmost control under the pointer, which then gets the drags and the release; the control
// under the pointer is hovered; the wheel and keys go to the hovered control, else to the one under
// the last pointer position.
class InputRouting {
public:
    explicit InputRouting(const std::vector<std::unique_ptr<Control>>& controls) : controls_(controls) {}

    // The topmost control whose target rectangle holds the point; null when none does.
    Control* controlAt(float x, float y) const;

    // The pointer is at x, y; returns how far it moved since the last position (0, 0 at first).
    std::pair<float, float> moveTo(float x, float y);
    float lastX() const { return lastX_; }
    float lastY() const { return lastY_; }

    // A press (clicks: the click count; an even count is a double click) goes to the control under the
    // pointer, which captures the pointer.
    void press(float x, float y, const MouseMod& mod, int clicks);
    // The captured control gets the release; the capture ends.
    void release(float x, float y, const MouseMod& mod);
    // The captured control gets the drag while a button is held: true when it got it. Without a
    // button held the release was missed: the capture ends.
    bool drag(float x, float y, float dx, float dy, const MouseMod& mod);
    bool captured() const { return captured_ != nullptr; }
    // The control under the pointer becomes the hovered one and gets the move.
    void hover(float x, float y, const MouseMod& mod);
    void wheel(float d, const MouseMod& mod);
    // The pointer left the window: the hovered control is told, unless a control holds the pointer.
    void leave();
    void keyDown(const KeyPress& key);
    void keyUp(const KeyPress& key);

    // The controls are going away.
    void reset() { captured_ = hovered_ = nullptr; }

private:
    Control* keyTarget() const;

    const std::vector<std::unique_ptr<Control>>& controls_;
    Control* captured_ = nullptr;
    Control* hovered_ = nullptr;
    float lastX_ = -1, lastY_ = -1;
};

} // namespace frame
