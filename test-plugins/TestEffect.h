// The effect classes of the test plug-ins.
#pragma once

#include "test-plugins/TestPlugin.h"

namespace tnpk {

// A new effect of the class `spec` (one reference, owned by the caller).
FUnknown* newTestEffect(const ClassSpec& spec);

} // namespace tnpk
