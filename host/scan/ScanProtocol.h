#pragma once

#include "host/PluginEntry.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::host {

// The scan helper's answer: "TNPK-SCAN 1", one CLASS line per effect class (class ID, name,
// vendor, version, SDK version, sub-categories), an ERROR line when an error text is given, "END".
// Tabs, carriage returns and line feeds inside fields become blanks.
std::string writeScanResult(const std::vector<PluginEntry>& entries, const std::string& error);

// The most effect classes one module may claim. A shell module that bundles a vendor's whole product
// line (each product in mono and stereo forms) lists a few thousand classes at most; ten thousand
// leaves room for that many times over, while an answer that claims more is a module that lies, and
// taking it would swamp the catalog and the plug-in browser with one module's entries.
inline constexpr std::size_t maxScanClasses = 10000;

// Reads a helper's output (anything before the start line is ignored) and appends one entry per
// CLASS line, with modulePath as module path, but only when the answer is complete: true when it
// ended with its END line. Otherwise nothing is appended and error says why ("Scan result
// truncated", or more than maxScanClasses classes), unless the helper's own ERROR line already did.
// An ERROR line's text is returned in error in either case.
bool parseScanOutput(const std::string& modulePath, std::string_view output, std::vector<PluginEntry>& entries,
                     std::string& error);

} // namespace tarnel::host
