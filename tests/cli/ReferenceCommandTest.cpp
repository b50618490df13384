/*
 * Runs the command-line binary's "reference" command through runCli and runProcess and compares
 * its stdout, stderr and exit code with exact or computed expectations. Stdout carries a block of
 * "# " header lines followed by a CSV table with the columns plot,series,x,y. Stderr carries the
 * notes, which the header repeats as "# " lines. The helpers rebuild the English header and format
 * numbers with nine significant digits so whole pages can be compared byte for byte. The last test
 * also calls the page builders and the command-line hint function directly on a hand-built reverb
 * result.
 */
#include "cli/ReportOutput.h"
#include "report/pages/PageBuilders.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using kelvane_test::binPath;
using kelvane_test::ProcessResult;
using kelvane_test::runCli;
using kelvane_test::runProcess;
using kelvane_test::splitLines;

// The three note lines the English Frequency page prints to stderr. englishHeader repeats the same
// text with a "# " prefix, so a change to one must be made in both.
const char* const englishNotes =
    "Impulse excitation at -18.0 dBFS peak; FFT 32768 at 48000 Hz. Reported latency 0 samples is removed from the "
    "phase.\n"
    "Valid as a transfer function only for linear, time-invariant processing.\n"
    "Use Impulse to check repeatability and level dependence.\n";

// Builds the fourteen English header lines: page, tool, DUT, five setup lines, three notes, two
// plot lines and the column row. Line indices 0 to 13 used by later tests rely on this count, for
// example out[5] for the input level and out[13] for the column row. The description is inserted
// into the DUT line exactly as given, for example "lowpass -> compressor".
std::string englishHeader(const std::string& description)
{
    return "# Page: Frequency | Frequency response\n"
           "# Tool: TN Plugin Kelvane 1.0.2\n"
           "# DUT: built-in fixture chain: " +
           description +
           " (not an external plugin)\n"
           "# Sample rate: 48000 Hz\n"
           "# Block size: 256\n"
           "# Input level: -18.0 dBFS peak\n"
           "# FFT size: 32768\n"
           "# Excitation: mono, identical on every input channel; output channel 1 analysed\n"
           "# Impulse excitation at -18.0 dBFS peak; FFT 32768 at 48000 Hz. Reported latency 0 samples is removed "
           "from the phase.\n"
           "# Valid as a transfer function only for linear, time-invariant processing.\n"
           "# Use Impulse to check repeatability and level dependence.\n"
           "# Plot: Magnitude | x: Frequency / Hz | y: Gain / dB | log-x | level-match\n"
           "# Plot: Phase | x: Frequency / Hz | y: Phase / degrees | log-x\n"
           "plot,series,x,y\n";
}

// Formats a value the way the table prints x values, to nine significant digits. For example, bin
// 14 gives 14 * 48000 / 32768 = 20.5078125, which stays exact, and bin 13653 gives 19999.5117.
std::string g9(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

// The data table: everything after the header line.
std::string dataTable(const std::string& text)
{
    // Returns an empty string when the column row is missing, so callers see no rows and their
    // count checks fail instead of substr throwing.
    const std::size_t at = text.find("plot,series,x,y\n");
    return at == std::string::npos ? std::string() : text.substr(at);
}

// Compares the whole unity page with a rebuilt one. Any change in header wording, row order or
// number format breaks this test.
TEST(ReferenceCommandTest, UnityFrequencyPageExactly)
{
    const ProcessResult r = runCli({"reference", "--page", "frequency", "--fixture", "unity"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Bins 14 .. 13653 of 32768 points at 48000 Hz lie in 20 .. 20000 Hz; unity is 0 dB and 0 degrees in each.
    std::string expected = englishHeader("unity");
    // Every magnitude row comes first, then every phase row, each over the same bins. Bin 13 would
    // be 19.04 Hz and bin 13654 would be 20000.98 Hz, so both fall outside the band.
    for (const char* rows : {"Magnitude,Magnitude,", "Phase,Unwrapped phase,"})
        for (int j = 14; j <= 13653; ++j)
            expected += rows + g9(j * 48000.0 / 32768.0) + ",0\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, englishNotes);
}

TEST(ReferenceCommandTest, LowpassMatchesTheOnePoleResponse)
{
    // The expected values model the lowpass fixture as a one-pole filter with pole b =
    // exp(-2π·3000/48000). At f = 0, H = (1 - b) / (1 - b) = 1, so the curve starts near 0 dB.
    const ProcessResult r = runCli({"reference", "--page", "frequency", "--fixture", "lowpass"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.substr(0, englishHeader("lowpass").size()), englishHeader("lowpass"));
    const double pi = std::numbers::pi;
    const double b = std::exp(-2.0 * pi * 3000.0 / 48000.0);
    std::size_t rows = 0;
    for (const std::string& line : splitLines(dataTable(r.out))) {
        if (line == "plot,series,x,y")
            continue;
        // rfind with position 0 is a starts-with test. Any row that belongs to neither series
        // fails the assertion on the next line.
        const bool magnitude = line.rfind("Magnitude,Magnitude,", 0) == 0;
        ASSERT_TRUE(magnitude || line.rfind("Phase,Unwrapped phase,", 0) == 0) << line;
        const std::size_t yAt = line.rfind(',');
        // Searches back from the comma before y to find the comma before x. This assumes the
        // series names contain no commas.
        const std::size_t xAt = line.rfind(',', yAt - 1);
        const double f = std::stod(line.substr(xAt + 1, yAt - xAt - 1));
        const double y = std::stod(line.substr(yAt + 1));
        // H(f) = (1 - b) / (1 - b·e^(-jω)) with ω = 2πf/48000, evaluated at the x value printed in
        // the file.
        const std::complex<double> h = (1.0 - b) / (1.0 - b * std::polar(1.0, -2.0 * pi * f / 48000.0));
        // Nine significant digits in the file.
        if (magnitude)
            ASSERT_NEAR(y, 20.0 * std::log10(std::abs(h)), 1e-7 + 1e-8 * std::fabs(y)) << line;
        else
            ASSERT_NEAR(y, std::arg(h) * 180.0 / pi, 1e-6) << line;
        ++rows;
    }
    // Two series over the 13640 bins from 14 to 13653.
    EXPECT_EQ(rows, 2u * 13640u);
}

TEST(ReferenceCommandTest, FixtureChainsAndDefaults)
{
    struct Case {
        std::vector<std::string> args;
        std::string description;
    };
    // Shows the rules these cases rely on. Without --fixture the chain is the saturator. Repeated
    // --fixture options build the chain in order, joined by " -> ". Page names ignore case, and
    // options may appear before or after --page.
    const Case cases[] = {
        {{"reference", "--page", "frequency"}, "saturator"},
        {{"reference", "--page", "Frequency", "--fixture", "lowpass", "--fixture", "compressor"},
         "lowpass -> compressor"},
        {{"reference", "--fixture", "unity", "--page", "FREQUENCY", "--fixture", "unity"}, "unity -> unity"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runCli(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> out = splitLines(r.out);
        ASSERT_GT(out.size(), 3u);
        // Index 2 is the DUT line of the header.
        EXPECT_EQ(out[2], "# DUT: built-in fixture chain: " + c.description + " (not an external plugin)");
    }
}

TEST(ReferenceCommandTest, PageNamesAreCaseInsensitive)
{
    const ProcessResult r = runCli({"reference", "--page", "REVERB", "--fixture", "unity"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Only the start of the page line is checked. The page title is the canonical "Reverb"
    // whatever case was typed.
    EXPECT_EQ(r.out.rfind("# Page: Reverb | ", 0), 0u) << r.out.substr(0, 200);
}

TEST(ReferenceCommandTest, UsageAndOptionErrors)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err; // exact, or the usage text's beginning when it starts with "TN Plugin Kelvane"
    };
    // Usage errors exit with 2 and print this prefix followed by the usage text. Runtime errors
    // exit with 1 and print "Error: ..." lines.
    const std::string usage = "TN Plugin Kelvane 1.0.2\nUsage:\n";
    const std::string reverbSecondsRange = "--reverb-seconds expects a number of seconds from 1 to 30\n";
    // Nine --fixture options. The expected error is the stage limit of 8, not the unknown name
    // "bogus".
    const std::vector<std::string> nine(9, "bogus");
    std::vector<std::string> nineArgs = {"reference", "--page", "frequency"};
    for (const std::string& name : nine) {
        nineArgs.push_back("--fixture");
        nineArgs.push_back(name);
    }
    // Fixture names are case-sensitive ("Unity" fails), unlike page names. The reverb length
    // accepts 1 to 30 inclusive, so 0.999, 30.5, inf and nan are usage errors. Text that cannot be
    // parsed as a number at all, and "nan" for --level, fail later with exit code 1. An empty
    // --lang is rejected like an unknown language.
    const Case cases[] = {
        {{"reference"}, 2, usage},
        {{"reference", "--page", "spectrum"}, 2, usage},
        {{"reference", "--page", "pre test"}, 2, usage},
        {{"reference", "--page", "frequency", "--fixture", "Unity"}, 2, usage},
        {{"reference", "--page", "frequency", "--fixture", "unity", "--fixture", "gain"}, 2, usage},
        {nineArgs, 2, "A chain holds at most 8 stages\n"},
        {{"reference", "--page", "frequency", "--level", "3"}, 1, "Error: Invalid measurement configuration\n"},
        {{"reference", "--page", "frequency", "--frequency", "24000"}, 1, "Error: Invalid measurement configuration\n"},
        // The reverb capture's length out of its range is a usage error that names the option and the range.
        {{"reference", "--page", "frequency", "--reverb-seconds", "0.5"}, 2, reverbSecondsRange},
        {{"reference", "--page", "frequency", "--reverb-seconds", "0"}, 2, reverbSecondsRange},
        {{"reference", "--page", "frequency", "--reverb-seconds", "0.1"}, 2, reverbSecondsRange},
        {{"reference", "--page", "frequency", "--reverb-seconds", "0.999"}, 2, reverbSecondsRange},
        {{"reference", "--page", "frequency", "--reverb-seconds", "30.5"}, 2, reverbSecondsRange},
        {{"reference", "--page", "frequency", "--reverb-seconds", "31"}, 2, reverbSecondsRange},
        {{"reference", "--page", "frequency", "--reverb-seconds", "45"}, 2, reverbSecondsRange},
        {{"reference", "--page", "frequency", "--reverb-seconds", "-6"}, 2, reverbSecondsRange},
        {{"reference", "--page", "frequency", "--reverb-seconds", "inf"}, 2, reverbSecondsRange},
        {{"reference", "--page", "frequency", "--reverb-seconds", "nan"}, 2, reverbSecondsRange},
        {{"reference", "--page", "frequency", "--reverb-seconds", "long"}, 1, "Error: invalid stod argument\n"},
        {{"reference", "--page", "frequency", "--level", "nan"}, 1, "Error: Invalid measurement configuration\n"},
        // An option that takes a value and has none is a usage error, not an empty value.
        {{"reference", "--page", "frequency", "--level"}, 2, "Missing value for --level\n" + usage},
        {{"reference", "--page", "frequency", "--level", "loud"}, 1, "Error: invalid stod argument\n"},
        {{"reference", "--page", "frequency", "--level", "-1e999"}, 1, "Error: stod argument out of range\n"},
        {{"reference", "--page", "frequency", "--fixture", "unity", "--lang", "xx"}, 1,
         "Error: --lang expects en, de, fr, it or es\n"},
        {{"reference", "--page", "frequency", "--fixture", "unity", "--lang", ""}, 1,
         "Error: --lang expects en, de, fr, it or es\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
        // An expectation that ends with the usage prefix is compared only over its own length,
        // because the full usage text follows it. For example, "Missing value for --level\n" plus
        // the prefix matches the start of stderr.
        if (c.err.size() >= usage.size() && c.err.compare(c.err.size() - usage.size(), usage.size(), usage) == 0)
            EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args.back(); // the usage text follows
        else
            EXPECT_EQ(r.err, c.err) << c.args.back();
        // No error case writes anything to stdout.
        EXPECT_EQ(r.out, "") << c.args.back();
    }
}

TEST(ReferenceCommandTest, LevelOption)
{
    struct Case {
        const char* value;
        const char* shown;
    };
    // The level accepts leading spaces and a trailing "dB" and is shown to one decimal, so -0.25
    // appears as -0.2.
    const Case cases[] = {{"-6", "-6.0"}, {"-12dB", "-12.0"}, {"  -0.25", "-0.2"}, {"0", "0.0"}};
    for (const Case& c : cases) {
        // The second "--level -40" is ignored: the expected header shows the first value, so the
        // earliest occurrence of a repeated option wins.
        const ProcessResult r = runCli({"reference", "--page", "frequency", "--fixture", "unity", "--level", c.value,
                                     "--level", "-40"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> out = splitLines(r.out);
        EXPECT_EQ(out[5], std::string("# Input level: ") + c.shown + " dBFS peak");
        EXPECT_EQ(r.err.rfind(std::string("Impulse excitation at ") + c.shown + " dBFS peak;", 0), 0u) << r.err;
        // The level cancels out of the response.
        EXPECT_EQ(out[14], "Magnitude,Magnitude,20.5078125,0");
    }
}

TEST(ReferenceCommandTest, OutputFile)
{
    kelvane_test::TempDir dir;
    const ProcessResult toStdout = runCli({"reference", "--page", "frequency", "--fixture", "lowpass"});
    ASSERT_EQ(toStdout.exitCode, 0);

    const std::string path = dir.file("report.csv");
    // The file is prefilled so that leftover bytes would make the comparison below fail. It checks
    // that the report replaces the old content rather than overwriting only its start.
    kelvane_test::writeFile(path, std::string(100000, 'x')); // an existing file is truncated
    const ProcessResult toFile =
        runCli({"reference", "--page", "frequency", "--fixture", "lowpass", "--out", path, "--out", dir.file("b.csv")});
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(toFile.err, englishNotes);
    EXPECT_EQ(kelvane_test::readFile(path), toStdout.out);
    EXPECT_EQ(toStdout.out.find('\r'), std::string::npos);

    const std::string missing = dir.file("no/such/folder/report.csv");
    const ProcessResult cannotOpen = runCli({"reference", "--page", "frequency", "--fixture", "unity", "--out", missing});
    EXPECT_EQ(cannotOpen.exitCode, 1);
    // When the target folder is missing, the message names the deepest folder of the path as well
    // as the file.
    EXPECT_EQ(cannotOpen.err, "Cannot open " + missing + ": folder " + dir.file("no/such/folder") + " does not exist\n");
    EXPECT_EQ(cannotOpen.out, "");

    // A write that fails after the file opened is a failure too.
    const ProcessResult full = runCli({"reference", "--page", "frequency", "--fixture", "unity", "--out", "/dev/full"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "Cannot write /dev/full: no space left on device\n");

    // "$0" in the shell script is the binary path passed after the script. Stdout redirected to
    // /dev/full exercises the write-failure path for standard output.
    const ProcessResult fullStdout = runProcess(
        "/bin/sh", {"-c", "exec \"$0\" reference --page frequency --fixture unity >/dev/full", binPath("pluginkelvane-cli")});
    EXPECT_EQ(fullStdout.exitCode, 1);
    EXPECT_EQ(fullStdout.err, "Cannot write standard output\n");
}

// "--out" replaces its file whole. A write that ends halfway (here: the file size limit is hit,
// which ends the program as a kill during the write would) leaves the earlier report as it was, never a
// torn or empty one; the next run removes what the broken one left behind.
TEST(ReferenceCommandTest, OutputFileIsReplacedWhole)
{
    kelvane_test::TempDir dir;
    const std::string path = dir.file("report.csv");
    const ProcessResult first = runCli({"reference", "--page", "frequency", "--fixture", "lowpass", "--out", path});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string earlier = kelvane_test::readFile(path);
    // The report must be larger than 64 KiB, so the limit of at most 16 KiB set below is sure to
    // cut the next write short.
    ASSERT_GT(earlier.size(), 64u << 10);

    // At most 16 blocks of 512 or 1024 bytes: far less than the report.
    const ProcessResult broken = runProcess(
        "/bin/sh", {"-c", "ulimit -f 16 && exec \"$0\" reference --page frequency --fixture unity --out \"$1\"",
                    binPath("pluginkelvane-cli"), path});
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_EQ(kelvane_test::readFile(path), earlier);
    // Nothing stays beside it, not even until the next run.
    std::vector<std::string> left;
    // The directory must hold only report.csv, so the interrupted run left no partial or temporary
    // file beside the report.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"report.csv"});

    const ProcessResult again = runCli({"reference", "--page", "frequency", "--fixture", "unity", "--out", path});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // After the interrupted run, a normal run still replaces the report with exactly the stdout
    // form of the same page.
    EXPECT_EQ(kelvane_test::readFile(path), runCli({"reference", "--page", "frequency", "--fixture", "unity"}).out);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"report.csv"});

    // A read-only report is not replaced, by the superuser neither.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string kept = kelvane_test::readFile(path);
    const ProcessResult readOnly = runCli({"reference", "--page", "frequency", "--fixture", "lowpass", "--out", path});
    EXPECT_EQ(readOnly.exitCode, 1);
    EXPECT_EQ(readOnly.err, "Cannot open " + path + ": the file is read-only\n");
    EXPECT_EQ(kelvane_test::readFile(path), kept);
}

// The data rows without their plot column, which is the translated plot title.
std::vector<std::string> seriesColumns(const std::string& text)
{
    // Keeps everything after the first comma. The column row becomes "series,x,y", which is why
    // the row count below is 1 plus the data rows.
    std::vector<std::string> rows;
    for (const std::string& line : splitLines(dataTable(text)))
        rows.push_back(line.substr(line.find(',') + 1));
    return rows;
}

TEST(ReferenceCommandTest, LanguagesKeepTheTableAndLocaliseTheNotes)
{
    const ProcessResult english = runCli({"reference", "--page", "frequency", "--fixture", "lowpass"});
    ASSERT_EQ(english.exitCode, 0);
    const std::vector<std::string> englishRows = seriesColumns(english.out);
    ASSERT_EQ(englishRows.size(), 1u + 2u * 13640u);
    // Upper-case codes, region suffixes and "german" are all accepted. "EN" selects English, and
    // every other value in this list is expected to give decimal commas in the notes.
    for (const char* lang : {"de", "fr", "it", "es", "DE", "de-CH", "german", "EN"}) {
        SCOPED_TRACE(lang);
        const ProcessResult r = runCli({"reference", "--page", "frequency", "--fixture", "lowpass", "--lang", lang});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(seriesColumns(r.out) == englishRows); // series names and numbers are never localised
        const std::vector<std::string> out = splitLines(r.out);
        ASSERT_GT(out.size(), 14u);
        EXPECT_EQ(out[0].rfind("# Page: Frequency | ", 0), 0u);
        // The last 25 characters of the tool line hold the tool name value. Only the label before
        // the colon changes with the language.
        EXPECT_EQ(out[1].substr(out[1].size() - 25), ": TN Plugin Kelvane 1.0.2");
        EXPECT_EQ(out[5].substr(out[5].size() - 17), ": -18.0 dBFS peak"); // setup values are not localised
        EXPECT_EQ(out[13], "plot,series,x,y");
        const bool isEnglish = std::string(lang) == "EN";
        // Decimal numbers in the notes follow the language, for example -18,0 for German, while
        // the header keeps -18.0.
        EXPECT_NE(r.err.find(isEnglish ? "-18.0" : "-18,0"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" 32768 "), std::string::npos) << r.err; // integers stay as they are
        // Three note lines in every language, as in English.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3);
        EXPECT_EQ(r.out.find('\r'), std::string::npos);
    }
}

TEST(ReferenceCommandTest, GermanFrequencyPage)
{
    const ProcessResult r = runCli({"reference", "--page", "frequency", "--fixture", "unity", "--lang", "de"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string notes =
        "Impulsanregung mit -18,0 dBFS Spitze; FFT 32768 bei 48000 Hz. Die gemeldete Latenz von 0 Samples wird aus "
        "der Phase entfernt.\n"
        "Als \xC3\x9C" "bertragungsfunktion nur f\xC3\xBCr lineare, zeitinvariante Verarbeitung g\xC3\xBCltig.\n"
        "Mit Impuls lassen sich Wiederholbarkeit und Pegelabh\xC3\xA4ngigkeit pr\xC3\xBC" "fen.\n";
    // The labels are German, but the fixture description and the excitation text stay in English.
    const std::string header = "# Page: Frequency | Frequenzgang\n"
                               "# Werkzeug: TN Plugin Kelvane 1.0.2\n"
                               "# Messobjekt: built-in fixture chain: unity (not an external plugin)\n"
                               "# Samplerate: 48000 Hz\n"
                               "# Blockgr\xC3\xB6\xC3\x9F" "e: 256\n"
                               "# Eingangspegel: -18.0 dBFS peak\n"
                               "# FFT-Gr\xC3\xB6\xC3\x9F" "e: 32768\n"
                               "# Anregung: mono, identical on every input channel; output channel 1 analysed\n";
    EXPECT_EQ(r.out.substr(0, header.size()), header);
    // The header repeats each note line with a "# " prefix, directly after the eight setup lines.
    std::string commented;
    for (const std::string& line : splitLines(notes))
        commented += "# " + line + "\n";
    EXPECT_EQ(r.out.substr(header.size(), commented.size()), commented);
    EXPECT_EQ(splitLines(r.out)[11], "# Plot: Amplitudengang | x: Frequenz / Hz | y: Verst\xC3\xA4rkung / dB | log-x | level-match");
    EXPECT_EQ(splitLines(r.out)[12], "# Plot: Phasengang | x: Frequenz / Hz | y: Phase / Grad | log-x");
    // The plot column holds the translated plot title while the series name stays English. Row 14
    // is the first data row, at bin 14.
    EXPECT_EQ(splitLines(r.out)[14], "Amplitudengang,Magnitude,20.5078125,0");
    // The last row is the phase at bin 13653.
    EXPECT_EQ(splitLines(r.out).back(), "Phasengang,Unwrapped phase,19999.5117,0");
    EXPECT_EQ(r.err, notes);
}

} // namespace

TEST(ReferenceCommandTest, OnlyTheCommandLineTellsHowToLengthenTheCapture)
{
    // The built-in reverb (RT60 1.2 s) outlasts a 1 s capture: the page says so, and the command line adds how to
    // capture more, as the last note; a 6 s capture needs no such hint.
    const std::string hint = "Command line: raise --reverb-seconds (up to 30) to capture more of the decay.";
    // A 1 s capture of the reverb fixture is too short for its decay, so the hint is expected
    // once, as the last note, and also as a "# " line in the CSV.
    const ProcessResult shortCapture =
        runCli({"reference", "--page", "reverb", "--fixture", "reverb", "--reverb-seconds", "1"});
    ASSERT_EQ(shortCapture.exitCode, 0) << shortCapture.err;
    const std::vector<std::string> notes = splitLines(shortCapture.err);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), hint);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), hint), 1);
    EXPECT_NE(shortCapture.out.find("# " + hint + "\n"), std::string::npos);
    const ProcessResult usual = runCli({"reference", "--page", "reverb", "--fixture", "reverb"});
    ASSERT_EQ(usual.exitCode, 0) << usual.err;
    // The default capture length produces no hint, and its notes never mention the option.
    EXPECT_EQ(usual.err.find("--reverb-seconds"), std::string::npos) << usual.err;

    // At the longest capture there is nothing to raise.
    tarnel::ReverbResult slow;
    tarnel::ReverbBand band;
    band.centreHz = 1000.0;
    band.edt = band.t20 = band.t30 = std::nan("");
    band.decay = {{0.0, 0.0}, {5999.0, -3.3}};
    band.decayRangeDb = 3.3;
    band.fallAtMostDb = 3.5;
    band.rt60AtLeast = 100.0;
    band.tailOutlastsCapture = band.slowTail = band.slowerThanCapture = true;
    slow.bands = {band};
    slow.tailOutlastsCapture = true;
    // The hint appears at 29.5 s but not at 30 s, because 30 s is the upper limit of
    // --reverb-seconds and cannot be raised further.
    for (const auto& [seconds, hinted] : {std::pair{29.5, true}, std::pair{30.0, false}}) {
        tarnel::MeasurementConfig config;
        config.reverbSeconds = seconds;
        tarnel::Page page;
        page.kind = tarnel::PageKind::Reverb;
        tarnel::buildReverbPage(page, slow, config);
        ASSERT_TRUE(tarnel::reverbNeedsLongerCapture(page));
        cli::addCommandLineHints(page, config);
        // The hint is matched by the note's pattern text, and only when it is the last note.
        EXPECT_EQ(page.notes.back().pattern == hint, hinted) << seconds;
    }
}
