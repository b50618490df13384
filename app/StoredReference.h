#pragma once

#include "report/ReportModel.h"
#include "report/SetupTable.h"

#include <map>
#include <string>

// A complete set of chain A's result pages kept on disk under References/<folder>.
struct StoredReference {
    std::string folder; // milliseconds since 1970 at creation, in decimal
    std::string name;
    std::string when;   // local time "%Y-%m-%d %H:%M"
    std::map<tarnel::PageKind, tarnel::Page> pages;
    std::map<tarnel::PageKind, tarnel::SetupTable> setup;
};

namespace tarnel {
// A name usable as a file name: \ / : * ? " < > | and bytes below 32 become "_"; other bytes,
// UTF-8 sequences included, stay. An empty result becomes "Reference".
std::string sanitizeReferenceName(const std::string& name);
} // namespace tarnel
