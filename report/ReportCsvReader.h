#pragma once

#include "report/ReportModel.h"
#include "report/SetupTable.h"

#include <istream>
#include <string>
#include <vector>

namespace tarnel {

// Loads a report CSV written in any of the five languages back into an English page.
// On failure returns false with the error text set; the page may be partly filled.
// unterminatedLine (when given) is set to the number of the last line when it has no line end, else
// to 0: the program ends every line it writes, so such a file may have been cut short inside that
// line (a last number "-300" read as "-3"), and the reader's callers say so.
bool readReportCsv(std::istream& input, Page& page, SetupTable* setup, std::string& error,
                   long long* unterminatedLine = nullptr);

// Trailing blanks and carriage returns, then leading blanks (not tabs), removed.
std::string trimLine(const std::string& text);
// Splits at every " | "; each field trimmed; empty fields kept.
std::vector<std::string> splitBarFields(const std::string& text);

} // namespace tarnel
