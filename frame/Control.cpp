/*
 * Gives every control empty default event handlers, so a subclass overrides only the events it
 * handles, and passes repaint requests on to the window once the control is attached.
 */
#include "frame/Control.h"

#include "frame/Host.h"

namespace frame {

Control::Control(const Rect& bounds) : rect_(bounds), target_(bounds) {}
Control::~Control() = default;

void Control::OnMouseDown(float, float, const MouseMod&) {}
void Control::OnMouseUp(float, float, const MouseMod&) {}
void Control::OnMouseDrag(float, float, float, float, const MouseMod&) {}
void Control::OnMouseDblClick(float, float, const MouseMod&) {}
void Control::OnMouseWheel(float, float, const MouseMod&, float) {}
void Control::OnMouseOver(float, float, const MouseMod&) {}
void Control::OnMouseOut() {}
bool Control::OnKeyDown(float, float, const KeyPress&) { return false; }
bool Control::OnKeyUp(float, float, const KeyPress&) { return false; }
void Control::OnTextEntryCompletion(const char*, int) {}
void Control::OnPopupMenuSelection(PopupMenu*, int) {}
void Control::OnResize() {}
void Control::Draw(NVGcontext*) {}

// The argument is ignored and the control is always marked; the window is told only once host_ has
// been set by the owning Host, so a detached control just stays dirty.
void Control::SetDirty(bool)
{
    dirty_ = true;
    if (host_)
        host_->setDirty();
}

} // namespace frame
