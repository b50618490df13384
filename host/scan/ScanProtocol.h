#pragma once

#include "host/PluginEntry.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarnel::host {

// The scan helper's answer: "TNPK-SCAN 1", one CLASS line per effect class (class ID, name,
// vendor, version, SDK version, sub-categories), an ERROR line when an error text is given, "END".
// Tabs, carriage returns and line feeds inside fields become blanks.
std::string writeScanResult(const std::vector<PluginEntry>& entries, const std::string& error);

// Reads a helper's output (anything before the start line is ignored) and appends one entry per
// CLASS line, with modulePath as module path. True when the answer ended with its END line;
// otherwise error says why, unless the helper's own ERROR line already did. An ERROR line's text
// is returned in error in either case.
bool parseScanOutput(const std::string& modulePath, std::string_view output, std::vector<PluginEntry>& entries,
                     std::string& error);

} // namespace tarnel::host
