/*
 * Turns the arguments after a command word into positional words and a multimap of "--" options,
 * checks those options against the table that commandOptions keeps for each command, and prints
 * the usage text. parseCommandLine lets an option take the next argument as its value unless it is
 * one of four flag words. An option left last without a value is stored with an empty value and
 * named in lastWithoutValue, which checkOptions turns into a usage error when the command reads
 * that option with a value. Repeated options keep every value, in typed order, for optionValues.
 */
#include "cli/CommandLine.h"

#include "KelvaneVersion.h"
#include "report/PageKinds.h"

#include <cstdio>
#include <cstring>

namespace cli {

const char* const versionText = tarnel::kelvaneVersion;
const char* const productPrefix = "TN Plugin Kelvane ";

namespace {

// The same four words are flags for every command. Only the option word is checked, so in "--page
// --offline" the word --page takes "--offline" as its value.
bool takesNoValue(const std::string& word)
{
    return word == "--offline" || word == "--in-process" || word == "--no-difference" || word == "--no-match";
}

} // namespace

// Starts at argv[first]; a null entry counts as an empty word, and a word with a single dash is
// positional. Example, first = 2 on "prog measure a.vst3 --set 1=0.5 --offline": positionals
// [a.vst3], options --set = "1=0.5" and --offline = empty.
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
                // Only the final argument can land here, so at most one word is ever recorded.
                line.lastWithoutValue = arg;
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
    // An option typed with an empty value returns that empty value, not the fallback; the fallback
    // is only for an option that is absent.
    return it == options.end() || it->first != option ? fallback : it->second;
}

// True for a flag and for a value option alike, even when its value is empty.
bool CommandLine::hasOption(const std::string& option) const { return options.find(option) != options.end(); }

std::vector<std::string> CommandLine::optionValues(const std::string& option) const
{
    std::vector<std::string> values;
    auto range = options.equal_range(option);
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(it->second);
    return values;
}

// Report and measurement options are shared lists joined onto each command's own words; join takes
// its first list by value and returns it extended. An unknown word gets both lists empty, so
// checkOptions warns about every option it was given.
CommandOptions commandOptions(const std::string& command)
{
    const std::vector<std::string> report = {"--out", "--lang"};
    const std::vector<std::string> measurement = {"--level", "--frequency", "--reverb-seconds"};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    if (command == "reference")
        return {join(join({"--page", "--fixture"}, report), measurement), {}};
    if (command == "compare")
        return {join({"--name-a", "--name-b"}, report), {"--no-difference", "--no-match"}};
    if (command == "measure")
        return {join(join({"--page", "--class", "--set"}, report), measurement), {"--offline"}};
    if (command == "params")
        return {{"--class"}, {}};
    if (command == "scan")
        return {{"--folder", "--catalog", "--timeout"}, {"--in-process"}};
    if (command == "list")
        return {{"--catalog"}, {}};
    if (command == "scan-module")
        return {{"--protocol-fd", "--timeout"}, {}};
    return {};
}

int checkOptions(const CommandLine& line, const CommandOptions& known)
{
    auto contains = [](const std::vector<std::string>& words, const std::string& word) {
        for (const std::string& w : words)
            if (w == word)
                return true;
        return false;
    };
    // A value-taking option at the end would silently mean "empty" (for scan --folder: the default
    // folders, and the user's catalog overwritten): refuse it.
    if (!line.lastWithoutValue.empty() && contains(known.withValue, line.lastWithoutValue)) {
        const std::string text = "Missing value for " + line.lastWithoutValue + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        return printUsage();
    }
    std::string warnings;
    // Lines come in sorted word order, and an unknown option typed twice is named twice.
    for (const auto& [word, value] : line.options)
        if (!contains(known.withValue, word) && !contains(known.flags, word))
            warnings += "Ignoring unknown option " + word + "\n";
    if (!warnings.empty()) {
        std::fwrite(warnings.data(), 1, warnings.size(), stderr);
        std::fflush(stderr);
    }
    return 0;
}

// Returns 2 so that callers can end with "return printUsage()" as their exit code.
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
            "Pages: ";
    text += tarnel::commandPageList();
    text += "\n"
            "Options: --level DBFS (default -18), --frequency HZ (default 997), --reverb-seconds S (1 to 30, default 6),\n"
            "         --out FILE.csv (default stdout), --lang en|de|fr|it|es (texts in the CSV and the notes)\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return 2;
}

} // namespace cli
