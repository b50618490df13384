#pragma once

#include "cli/CommandLine.h"

#include <cstdint>
#include <string>

namespace cli {

int runReference(const CommandLine& line);
int runCompare(const CommandLine& line);
int runMeasure(const CommandLine& line);
int runParams(const CommandLine& line);
int runScan(const CommandLine& line, const std::string& programPath);
int runList(const CommandLine& line);
int runScanModule(const CommandLine& line);
// The scan command's progress line: "[done/total] module" on standard error.
void printScanProgress(std::uint64_t done, std::uint64_t total, const std::string& modulePath);

// The whole program: dispatch on the command word, catch everything, return the exit code.
int runMain(int argc, const char* const* argv);

} // namespace cli
