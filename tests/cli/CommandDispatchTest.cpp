/*
 * Runs the built command-line program as a child process and checks its exit code, standard output
 * and standard error. Usage errors give exit 2 and the full usage text on standard error only.
 * --version prints the version whatever follows it, and a failed write of standard output gives
 * exit 1. A valued option at the end of the arguments stops every command before it runs, and
 * unknown options are each warned about and skipped.
 */
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kelvane_test::runCli;

namespace {

// Must match the program's usage output byte for byte; it is also the tail of every missing-value
// error.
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
    "Pages: frequency, harmonics, impulse, dynamics, reverb, pretest, aliasing\n"
    "Options: --level DBFS (default -18), --frequency HZ (default 997), --reverb-seconds S (1 to 30, default 6),\n"
    "         --out FILE.csv (default stdout), --lang en|de|fr|it|es (texts in the CSV and the notes)\n";

} // namespace

TEST(MainTest, UsageErrorsPrintTheUsageTextOnStandardError)
{
    // Command names and --version are matched exactly. A different case, a missing or trailing
    // character, a single dash or an empty word is each a usage error, as are no arguments and -h
    // or --help.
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
        // Labels the failing case, since an empty argument list has no first word.
        const std::string shown = args.empty() ? "(no arguments)" : args[0];
        EXPECT_EQ(r.exitCode, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err, usageText) << shown;
    }
}

TEST(MainTest, VersionIgnoresFurtherArguments)
{
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"--version", "--page", "x", "extra"}, {"--version", "--out"}, {"--version", "-h"}}) {
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 0) << args.size();
        EXPECT_EQ(r.out, "1.0.2\n") << args.size();
        EXPECT_EQ(r.err, "") << args.size();
    }
}

// Output that cannot be written is a failure, as for the report commands.
TEST(MainTest, VersionOnAFullDeviceFails)
{
    const kelvane_test::ProcessResult r = kelvane_test::runProcess(
        "/bin/sh", {"-c", "exec \"$0\" --version >/dev/full", kelvane_test::binPath("pluginkelvane-cli")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Cannot write standard output\n");
}

// An option a command reads with a value is a usage error when it is the last argument, for every
// command and before anything runs (scan --folder at the end must not scan the default folders and
// replace the catalog).
TEST(MainTest, OptionWithoutItsValueIsAUsageError)
{
    kelvane_test::TempDir dir;
    const std::string catalog = dir.file("c.tsv");
    kelvane_test::writeFile(catalog, "# TN Plugin Kelvane catalog v1\nPLUGIN\t/p/K.vst3\tAA\tKeep\tV\t1\tS\tFx\n");
    const std::vector<std::vector<std::string>> cases = {
        {"scan", "--catalog", catalog, "--folder"},
        {"scan", "--catalog", catalog, "--timeout"},
        {"scan", "--folder", dir.path(), "--catalog"},
        {"reference", "--page", "frequency", "--out"},
        {"reference", "--fixture"},
        {"compare", "a.csv", "b.csv", "--name-b"},
        {"measure", "x.vst3", "--page"},
        {"measure", "x.vst3", "--page", "frequency", "--set"},
        {"params", "x.vst3", "--class"},
        {"list", "--catalog"},
        {"scan-module", "x.vst3", "--protocol-fd"},
    };
    for (const auto& args : cases) {
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.front() << " " << args.back();
        // The error names the option that lacks its value, which is the last argument in every
        // case here.
        EXPECT_EQ(r.err, "Missing value for " + args.back() + "\n" + usageText) << args.front();
        EXPECT_EQ(r.out, "") << args.front();
    }
    // The catalog is byte for byte unchanged, so the scan cases did not run a scan.
    EXPECT_EQ(kelvane_test::readFile(catalog),
              "# TN Plugin Kelvane catalog v1\nPLUGIN\t/p/K.vst3\tAA\tKeep\tV\t1\tS\tFx\n");
}

// Options a command does not read are ignored as before, each with one warning line; an unknown
// option at the end is only warned about.
TEST(MainTest, UnknownOptionsAreIgnoredWithAWarningEach)
{
    kelvane_test::TempDir dir;
    const std::string catalog = dir.file("c.tsv");
    kelvane_test::writeFile(catalog, "# TN Plugin Kelvane catalog v1\nPLUGIN\t/p/K.vst3\tAA\tKeep\tV\t1\tS\tFx\n");
    // --fft takes 4096 as its value, so 4096 is not read as a QUERY and the one entry is still
    // listed. --verbose at the end gets a warning too.
    const auto r = runCli({"list", "--catalog", catalog, "--fft", "4096", "--offline", "--verbose"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Keep\tV\tFx\t/p/K.vst3\tAA\n");
    EXPECT_EQ(r.err, "Ignoring unknown option --fft\nIgnoring unknown option --offline\n"
                     "Ignoring unknown option --verbose\n");

    // Repeating an unknown option warns once per occurrence.
    const auto twice = runCli({"list", "--catalog", catalog, "--x", "1", "--x", "2"});
    EXPECT_EQ(twice.exitCode, 0);
    EXPECT_EQ(twice.err, "Ignoring unknown option --x\nIgnoring unknown option --x\n");

    const auto known = runCli({"list", "--catalog", catalog});
    EXPECT_EQ(known.err, "");
}
