// The editor views of the test plug-ins (editor module only).
#pragma once

#include "test-plugins/TestPlugin.h"

// The controller and the views are compiled twice: with editor views (TNPK_EDITOR_VIEWS=1) for the
// editor module, without (0) for every other one.
#ifndef TNPK_EDITOR_VIEWS
#error "TNPK_EDITOR_VIEWS must say whether the controllers have editor views (0 or 1)"
#endif

#if TNPK_EDITOR_VIEWS
#include "pluginterfaces/gui/iplugview.h"

namespace tnpk {

// A new view of the kind `kind` for the controller `owner` (`controller` names it among the open views).
IPlugView* newTestView(ControllerKind kind, IEditController* owner, const void* controller);
// Scales every open view of `controller`.
void scaleViews(const void* controller, double value);
// Frees the views released so far (the module is unloaded).
void freeDeadViews();

} // namespace tnpk
#endif
