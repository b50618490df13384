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
};

CommandLine parseCommandLine(int argc, const char* const* argv, int first);

// Writes the usage text to standard error; returns 2.
int printUsage();

extern const char* const versionText;   // "1.0.2"
extern const char* const productPrefix; // "TN Plugin Kelvane "

} // namespace cli
