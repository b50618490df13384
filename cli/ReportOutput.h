#pragma once

#include "cli/CommandLine.h"
#include "engine/MeasurementConfig.h"
#include "report/ReportModel.h"
#include "report/SetupTable.h"
#include "report/Texts.h"

namespace cli {

// The measurement configuration of a command line: the defaults with "--level", "--frequency"
// and "--reverb-seconds" applied (first occurrence each), then checked.
tarnel::MeasurementConfig configFromOptions(const CommandLine& line);

// "Sample rate", "Block size", "Input level", "FFT size" and "Excitation".
tarnel::SetupTable configSetupRows(const tarnel::MeasurementConfig& config);

// English without "--lang"; throws std::runtime_error "--lang expects en, de, fr, it or es"
// for a name that is not recognised.
tarnel::Language parseLanguageOption(const CommandLine& line);

// Writes the page as report CSV, with the "Tool" row in front of the rows, to the "--out" file
// or standard output, then the rendered notes to standard error. Returns the exit code: 1 when
// the output cannot be opened or written, else 0.
int writeReportOutput(const CommandLine& line, const tarnel::Page& page, tarnel::SetupTable rows);

} // namespace cli
