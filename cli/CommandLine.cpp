#include "cli/CommandLine.h"

#include <cstdio>
#include <cstring>

namespace cli {

const char* const versionText = "1.0.2";
const char* const productPrefix = "TN Plugin Kelvane ";

namespace {

bool takesNoValue(const std::string& word)
{
    return word == "--offline" || word == "--in-process" || word == "--no-difference" || word == "--no-match";
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, int first)
{
    CommandLine line;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg.size() >= 2 && arg.compare(0, 2, "--") == 0) {
            if (takesNoValue(arg)) {
                line.options.emplace(arg, std::string());
            } else if (i + 1 < argc) {
                line.options.emplace(arg, argv[i + 1] ? argv[i + 1] : "");
                ++i;
            } else {
                line.options.emplace(arg, std::string());
            }
        } else {
            line.positionals.push_back(arg);
        }
    }
    return line;
}

std::string CommandLine::optionValue(const std::string& option, const std::string& fallback) const
{
    // lower_bound finds the first occurrence; equal keys keep their insertion order.
    auto it = options.lower_bound(option);
    return it == options.end() || it->first != option ? fallback : it->second;
}

bool CommandLine::hasOption(const std::string& option) const { return options.find(option) != options.end(); }

std::vector<std::string> CommandLine::optionValues(const std::string& option) const
{
    std::vector<std::string> values;
    auto range = options.equal_range(option);
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(it->second);
    return values;
}

int printUsage()
{
    std::string text;
    text += productPrefix;
    text += versionText;
    text += "\n"
            "Usage:\n"
            "  pluginkelvane-cli reference --page PAGE [--fixture unity|lowpass|saturator|compressor|reverb]... [options]\n"
            "  pluginkelvane-cli compare A.csv B.csv [--name-a NAME] [--name-b NAME] [--no-difference] [--no-match] [options]\n"
            "  pluginkelvane-cli measure MODULE.vst3[@CLASS]... --page PAGE [--class ID] [--set PARAM_ID=NORMALIZED]... [--offline] [options]\n"
            "      several modules form a chain, processed in the given order (at most 8); --set applies to the first\n"
            "  pluginkelvane-cli scan [--folder DIR]... [--catalog FILE] [--timeout SECONDS] [--in-process]\n"
            "  pluginkelvane-cli list [QUERY] [--catalog FILE]\n"
            "  pluginkelvane-cli params MODULE.vst3 [--class ID]\n"
            "  pluginkelvane-cli scan-module MODULE.vst3   (internal helper for isolated scanning)\n"
            "Pages: frequency, harmonics, impulse, dynamics, reverb, pretest\n"
            "Options: --level DBFS (default -18), --frequency HZ (default 997), --reverb-seconds S (default 6),\n"
            "         --out FILE.csv (default stdout), --lang en|de|fr|it|es (texts in the CSV and the notes)\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return 2;
}

} // namespace cli
