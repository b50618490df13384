// The controller classes of the test plug-ins.
#pragma once

#include "test-plugins/TestPlugin.h"

namespace tnpk {

// A new edit controller of the class `spec` (one reference, owned by the caller).
FUnknown* newTestController(const ClassSpec& spec);

} // namespace tnpk
