#pragma once

#include "frame/Geometry.h"
#include "frame/Keys.h"

#include <nanovg.h>

namespace frame {

class Host;
class PopupMenu;

// Buttons and keyboard modifiers at a mouse event.
struct MouseMod {
    bool left = false;
    bool right = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// Base of every control in the window. Mouse positions are window coordinates. The host owns its
// controls; a control reaches the host's services through host() once it is attached.
class Control {
public:
    explicit Control(const Rect& bounds = {});
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual void OnMouseDown(float x, float y, const MouseMod& mod);
    virtual void OnMouseUp(float x, float y, const MouseMod& mod);
    virtual void OnMouseDrag(float x, float y, float dX, float dY, const MouseMod& mod);
    virtual void OnMouseDblClick(float x, float y, const MouseMod& mod);
    // d: wheel notches, positive = away from the user.
    virtual void OnMouseWheel(float x, float y, const MouseMod& mod, float d);
    // Called on every pointer move over the control while no button is held.
    virtual void OnMouseOver(float x, float y, const MouseMod& mod);
    virtual void OnMouseOut();
    virtual bool OnKeyDown(float x, float y, const KeyPress& key);
    virtual bool OnKeyUp(float x, float y, const KeyPress& key);
    // The text of a finished text entry, or null when it was cancelled.
    virtual void OnTextEntryCompletion(const char* str, int valIdx);
    // A finished popup menu whose menu has no completion function of its own.
    virtual void OnPopupMenuSelection(PopupMenu* menu, int valIdx);
    // After the rectangle was changed by the layout.
    virtual void OnResize();
    // Paints the control; the host saves and restores the NanoVG state around the call.
    virtual void Draw(NVGcontext* vg);

    // Marks the control (and so the window) for repaint. triggerAction is accepted for familiarity;
    // controls of this layer have no action functions.
    void SetDirty(bool triggerAction = false);
    bool isDirty() const { return dirty_; }
    void clearDirty() { dirty_ = false; }

    const Rect& rect() const { return rect_; }
    void setRect(const Rect& r) { rect_ = r; }
    // The rectangle that receives the mouse (normally the same as rect()).
    const Rect& targetRect() const { return target_; }
    void setTargetRect(const Rect& r) { target_ = r; }

    Host* host() const { return host_; }

private:
    friend class Host;
    Rect rect_;
    Rect target_;
    Host* host_ = nullptr;
    bool dirty_ = true;
};

} // namespace frame
