#pragma once

#include <map>
#include <string>
#include <vector>

namespace cli {

// Positional arguments and options of one command-line call.
struct CommandLine {
    std::vector<std::string> positionals;
    // Option word as typed (dashes included) -> value; repeated options keep their order.
    std::multimap<std::string, std::string> options;

    std::string optionValue(const std::string& option, const std::string& fallback) const;
    bool hasOption(const std::string& option) const;
    // Every value of a repeatable option, in command-line order.
    std::vector<std::string> optionValues(const std::string& option) const;
    // An option word that was the last argument although it takes a value (empty when none was).
    std::string lastWithoutValue;
};

// The options one command reads: those that take a value and those that take none.
struct CommandOptions {
    std::vector<std::string> withValue;
    std::vector<std::string> flags;
};

// The options of a command word ("reference", "scan", ...); empty for an unknown word.
CommandOptions commandOptions(const std::string& command);

// Checks a command line against the command's options: an option the command reads with a value that
// has none is a usage error (the text "Missing value for OPTION" and the usage text on standard
// error; returns 2); every other option the command does not read gets one line "Ignoring unknown
// option OPTION" on standard error. Returns 0 when the command may run.
int checkOptions(const CommandLine& line, const CommandOptions& known);

CommandLine parseCommandLine(int argc, const char* const* argv, int first);

// Writes the usage text to standard error; returns 2.
int printUsage();

extern const char* const versionText;   // project(VERSION), e.g. "1.0.2"
extern const char* const productPrefix; // "TN Plugin Kelvane "

} // namespace cli
