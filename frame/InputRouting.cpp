/*
 * Keeps the pointer state behind control input: the last position, the control that captured the
 * pointer on a press, and the hovered control. It reads the host's control list by reference and
 * walks it back to front, so the last attached control wins a hit test. The drag and the release
 * go to the captured control wherever the pointer is; the wheel and keys go to the hovered control
 * or to the one at the last position.
 */
#include "frame/InputRouting.h"

namespace frame {

Control* InputRouting::controlAt(float x, float y) const
{
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if ((*it)->targetRect().contains(x, y))
            return it->get();
    return nullptr;
}

std::pair<float, float> InputRouting::moveTo(float x, float y)
{
    // The -1 start gives a zero delta on the first move; a move from 10, 10 to 13, 8 returns 3,
    // -2.
    const float dx = lastX_ < 0 ? 0 : x - lastX_;
    const float dy = lastY_ < 0 ? 0 : y - lastY_;
    lastX_ = x;
    lastY_ = y;
    return {dx, dy};
}

void InputRouting::press(float x, float y, const MouseMod& mod, int clicks)
{
    Control* c = controlAt(x, y);
    if (!c)
        return;
    captured_ = c;
    // Clicks 2 and 4 go to OnMouseDblClick; 1 and 3 go to OnMouseDown.
    if (clicks >= 2 && clicks % 2 == 0)
        c->OnMouseDblClick(x, y, mod);
    else
        c->OnMouseDown(x, y, mod);
}

void InputRouting::release(float x, float y, const MouseMod& mod)
{
    if (captured_) {
        Control* c = captured_;
        // Cleared before the call, so the capture has ended whatever the handler does.
        captured_ = nullptr;
        c->OnMouseUp(x, y, mod);
    }
}

bool InputRouting::drag(float x, float y, float dx, float dy, const MouseMod& mod)
{
    if (!captured_)
        return false;
    if (mod.left || mod.right) {
        captured_->OnMouseDrag(x, y, dx, dy, mod);
        return true;
    }
    captured_ = nullptr; // the release was missed
    return false;
}

void InputRouting::hover(float x, float y, const MouseMod& mod)
{
    Control* c = controlAt(x, y);
    // OnMouseOut goes out only when the hovered control changes, while OnMouseOver is sent on
    // every move.
    if (c != hovered_) {
        if (hovered_)
            hovered_->OnMouseOut();
        hovered_ = c;
    }
    if (c)
        c->OnMouseOver(x, y, mod);
}

void InputRouting::wheel(float d, const MouseMod& mod)
{
    if (Control* c = controlAt(lastX_, lastY_))
        c->OnMouseWheel(lastX_, lastY_, mod, d);
}

void InputRouting::leave()
{
    if (hovered_ && !captured_) {
        hovered_->OnMouseOut();
        hovered_ = nullptr;
    }
}

Control* InputRouting::keyTarget() const { return hovered_ ? hovered_ : controlAt(lastX_, lastY_); }

void InputRouting::keyDown(const KeyPress& key)
{
    if (Control* c = keyTarget())
        c->OnKeyDown(lastX_, lastY_, key);
}

void InputRouting::keyUp(const KeyPress& key)
{
    if (Control* c = keyTarget())
        c->OnKeyUp(lastX_, lastY_, key);
}

} // namespace frame
