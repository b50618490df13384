#pragma once

#include "cli/CommandLine.h"
#include "host/PluginEntry.h"

#include <string>

namespace cli {

// MODULE.vst3[@CLASS]: the text after the last "@" is the class ID when that "@" is not the
// first character and no "/" or "\" follows it; otherwise the whole text is the module path.
tarnel::host::PluginEntry splitModuleSpec(const std::string& argument);

// The first positional argument as typed (no "@" splitting) and the class ID of "--class".
// The caller guarantees a positional argument.
tarnel::host::PluginEntry readModuleArgument(const CommandLine& line);

} // namespace cli
