/*
 * Gives googletest PrintTo overloads for PluginEntry and ScanFailure, printing their fields, so
 * failed comparisons show them; they sit in the records' namespace so lookup finds them.
 */
#pragma once

#include "host/scan/Catalog.h"
#include "host/PluginEntry.h"

#include <ostream>

// Readable test failure messages for the scanning records.
namespace tarnel::host {

inline void PrintTo(const PluginEntry& e, std::ostream* os)
{
    *os << "{" << e.modulePath << " | " << e.classId << " | " << e.name << " | " << e.vendor << " | " << e.version
        << " | " << e.sdkVersion << " | " << e.subcategories << "}";
}

inline void PrintTo(const ScanFailure& f, std::ostream* os) { *os << "{" << f.modulePath << ": " << f.message << "}"; }

} // namespace tarnel::host
