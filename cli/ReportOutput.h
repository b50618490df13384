#pragma once

#include "cli/CommandLine.h"
#include "engine/MeasurementConfig.h"
#include "report/ReportModel.h"
#include "report/SetupTable.h"
#include "report/Texts.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace cli {

// The measurement configuration of a command line: the defaults with "--level", "--frequency"
// and "--reverb-seconds" applied (first occurrence each), then checked.
tarnel::MeasurementConfig configFromOptions(const CommandLine& line);

// A measurement option out of its range that the user should be told as such: "--reverb-seconds"
// outside 1 to 30 s gets "--reverb-seconds expects a number of seconds from 1 to 30" on standard error
// and returns 2 (a usage error); else 0. A value that is no number throws as configFromOptions does.
int checkMeasurementOptions(const CommandLine& line);

// The note that tells the command-line user how to capture more of a decay.
inline constexpr const char* reverbSecondsHint =
    "Command line: raise --reverb-seconds (up to 30) to capture more of the decay.";

// Adds what only the command line offers to a page measured with this configuration: on a Reverb page that
// says its capture is shorter than the decay, reverbSecondsHint, unless the capture is already the longest.
void addCommandLineHints(tarnel::Page& page, const tarnel::MeasurementConfig& config);

// "Sample rate", "Block size", "Input level", "FFT size" and "Excitation".
tarnel::SetupTable configSetupRows(const tarnel::MeasurementConfig& config);

// English without "--lang"; throws std::runtime_error "--lang expects en, de, fr, it or es"
// for a name that is not recognised.
tarnel::Language parseLanguageOption(const CommandLine& line);

// Writes the page as report CSV, with the "Tool" row in front of the rows, to the "--out" file
// or standard output, then the rendered notes to standard error. Returns the exit code: 1 when
// the output cannot be opened or written, else 0. A regular "--out" file (or a new one) is replaced
// whole, so a reader sees the earlier report or the new one, never a part; a device or FIFO named
// by "--out" is written as a stream.
int writeReportOutput(const CommandLine& line, const tarnel::Page& page, tarnel::SetupTable rows);

// The two halves of writeReportOutput, for a report made in one process and written by another:
// the report CSV (with the "Tool" row) and the rendered notes, one per line; then both written as
// writeReportOutput writes them. renderReport throws for a "--lang" that is not recognised.
void renderReport(const CommandLine& line, const tarnel::Page& page, tarnel::SetupTable rows, std::string& report,
                  std::string& notes);
int deliverReport(const CommandLine& line, std::string_view report, std::string_view notes);
// deliverReport for a report that lies in a file: the first size bytes of fd, which nothing changes
// while they are written (the plug-in helper's sealed result), written from the file, never held
// whole in this process.
int deliverReportFrom(const CommandLine& line, int fd, std::uint64_t size, std::string_view notes);

// renderReport's halves one by one: the report CSV (with the "Tool" row) written into a stream as it
// is made, and the rendered notes. Both throw for a "--lang" that is not recognised.
void writeReport(const CommandLine& line, const tarnel::Page& page, tarnel::SetupTable rows, std::ostream& out);
std::string renderNotes(const CommandLine& line, const tarnel::Page& page);

// Standard output belongs to the command's own output alone, but plug-ins loaded into this process
// may write there too (to descriptor 1 or through the C library). Called before the first plug-in
// is loaded: from then on descriptor 1 is standard error, and the command's output goes to the real
// standard output kept on a descriptor of its own (close-on-exec). It lasts until the process ends,
// as a module may still write while it is unloaded.
void divertPluginOutput();

// Writes all of text to the real standard output (see divertPluginOutput); false when it could not
// be written whole.
bool writeCommandOutput(std::string_view text);
// writeCommandOutput for the first size bytes of the file fd, written from the file.
bool writeCommandOutputFrom(int fd, std::uint64_t size);

} // namespace cli
