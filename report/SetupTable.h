#pragma once

#include "report/ReportModel.h"
#include "report/Texts.h"

#include <string>
#include <utility>
#include <vector>

namespace tarnel {

// One row describing the run: an English key (translated when written) and a value written as it is.
using SetupRow = std::pair<std::string, std::string>;
// The ordered setup rows that travel with a page.
using SetupTable = std::vector<SetupRow>;

// True for the keys every chain shares: "Tool", "Sample rate", "Block size", "Input level", "Excitation".
bool isSharedSetupKey(const std::string& key);

// Adds one chain's rows to the table of an export: a shared key only when the table does not
// hold it yet (the first chain's value wins); on a comparison page other keys that do not begin
// with "Chain" get the side label and a blank in front.
void appendSetupRows(SetupTable& exportTable, const Page& page, const std::string& sideLabel, const SetupTable& rows);

// Writes the page as report CSV into a file (created or truncated, LF line ends) and returns the
// status note: "Exported {0}" when every byte was written, "Could not write {0}" otherwise.
// An empty path (a cancelled file dialog) writes nothing and returns an empty note.
Note exportReportCsvFile(const std::string& path, const Page& page, const SetupTable& setup, Language language);

} // namespace tarnel
