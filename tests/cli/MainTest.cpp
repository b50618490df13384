/*
 * Runs the command-line program and checks that malformed first arguments print the exact usage
 * text on standard error with exit code 2, and that --version prints only the version, whatever
 * follows it.
 */
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kelvane_test::runCli;

namespace {

// Compared byte for byte with standard error, so any change to the program's usage text must be
// repeated here.
const std::string usageText =
    "TN Plugin Kelvane 1.0.2\n"
    "Usage:\n"
    "  pluginkelvane-cli reference --page PAGE [--fixture unity|lowpass|saturator|compressor|reverb]... [options]\n"
    "  pluginkelvane-cli compare A.csv B.csv [--name-a NAME] [--name-b NAME] [--no-difference] [--no-match] [options]\n"
    "  pluginkelvane-cli measure MODULE.vst3[@CLASS]... --page PAGE [--class ID] [--set PARAM_ID=NORMALIZED]... "
    "[--offline] [options]\n"
    "      several modules form a chain, processed in the given order (at most 8); --set applies to the first\n"
    "  pluginkelvane-cli scan [--folder DIR]... [--catalog FILE] [--timeout SECONDS] [--in-process]\n"
    "  pluginkelvane-cli list [QUERY] [--catalog FILE]\n"
    "  pluginkelvane-cli params MODULE.vst3 [--class ID]\n"
    "  pluginkelvane-cli scan-module MODULE.vst3   (internal helper for isolated scanning)\n"
    "Pages: frequency, harmonics, impulse, dynamics, reverb, pretest\n"
    "Options: --level DBFS (default -18), --frequency HZ (default 997), --reverb-seconds S (default 6),\n"
    "         --out FILE.csv (default stdout), --lang en|de|fr|it|es (texts in the CSV and the notes)\n";

} // namespace

TEST(MainTest, UsageErrorsPrintTheUsageTextOnStandardError)
{
    // The command name is matched exactly: a change of case, a missing letter or a trailing space
    // is a usage error, as are no arguments, -h and --help.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-h"},
        {"--help"},
        {"Reference", "--page", "frequency"},
        {"REFERENCE"},
        {"referenc"},
        {"reference "},
        {"-version"},
        {"--Version"},
        {""},
    };
    for (const auto& args : cases) {
        const auto r = runCli(args);
        const std::string shown = args.empty() ? "(no arguments)" : args[0];
        // Exit code 2 marks a usage error, as opposed to 1 for a failed command elsewhere in these
        // tests.
        EXPECT_EQ(r.exitCode, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err, usageText) << shown;
    }
}

TEST(MainTest, VersionIgnoresFurtherArguments)
{
    // When --version is the first argument, the rest is never parsed, so even an unknown page or
    // an --out with no value does not fail.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"--version", "--page", "x", "extra"}, {"--version", "--out"}, {"--version", "-h"}}) {
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 0) << args.size();
        EXPECT_EQ(r.out, "1.0.2\n") << args.size();
        EXPECT_EQ(r.err, "") << args.size();
    }
}
