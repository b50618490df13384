#pragma once

#include "cli/CommandLine.h"
#include "report/ReportModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

int runReference(const CommandLine& line);
int runCompare(const CommandLine& line);
// measure and params: the plug-ins run in a helper process (cli/PluginProcess.cpp); `arguments` are
// the command's own, after its word, handed to the helper as they are.
int runMeasure(const CommandLine& line, const std::vector<std::string>& arguments);
int runParams(const CommandLine& line, const std::vector<std::string>& arguments);
// The same commands inside the helper, with the plug-ins loaded here; the result goes back through
// sendPluginHelperResult.
int measureWithPlugins(const CommandLine& line);
// The measure command's modules and page, checked before any plug-in is loaded: 0 and the page kind,
// or the exit code of the usage error (printed).
int checkMeasureUsage(const CommandLine& line, tarnel::PageKind& kind);
int listParameters(const CommandLine& line);
// The helper itself: "run-plugins MARK COMMAND ARGUMENTS...".
int runPluginHelper(int argc, const char* const* argv);
int runScan(const CommandLine& line, const std::string& programPath);
int runList(const CommandLine& line);
int runScanModule(const CommandLine& line);
// The scan command's progress line: "[done/total] module" on standard error.
void printScanProgress(std::uint64_t done, std::uint64_t total, const std::string& modulePath);

// The whole program: dispatch on the command word, catch everything, return the exit code.
int runMain(int argc, const char* const* argv);

} // namespace cli
