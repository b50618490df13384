// The editor views of the test plug-ins (editor module only).
#pragma once

#include "test-plugins/TestPlugin.h"

#if TNPK_MODULE == TNPK_MODULE_EDITOR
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
