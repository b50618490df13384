// The reference command on the Harmonics, Dynamics and Pre-Test pages of every built-in processor.

#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvane_test::ProcessResult;
using kelvane_test::runCli;

// When the text has no newline, find returns npos and substr keeps the whole text; "# Page:
// X\nrest" gives "# Page: X".
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

} // namespace

// Runs three pages against five fixtures, fifteen runs in all. Each run must exit 0, open standard
// output with the page header, open standard error with the page's first note, and hold its plot
// lines directly above the CSV column header.
TEST(ReferenceProbePagesTest, EveryFixtureOnEveryPage)
{
    struct Page {
        const char* option;
        const char* header;
        const char* firstNote; // beginning of the first note on standard error
        // Each plot line ends in a newline, so the string can be joined straight onto the column
        // header below.
        const char* plots;     // the plot lines of the CSV header
    };
    const Page pages[] = {
        {"harmonics", "# Page: Harmonics | Harmonics", "THD ",
         "# Plot: Spectrum | x: Frequency / Hz | y: Level / dBFS peak | log-x\n"},
        {"dynamics", "# Page: Dynamics | Dynamics: attack and release", "Attack / release (90 %): 60 Hz ",
         "# Plot: Attack | x: Time / ms | y: Gain change / dB\n"
         "# Plot: Release | x: Time / ms | y: Gain change / dB\n"
         "# Plot: Static curve | x: Input / dBFS | y: Output / dBFS\n"},
        {"pretest", "# Page: Pre-Test | Pre-Test: observed properties",
         "Observed at current settings (not a type verdict):",
         "# Plot: Fundamental gain | x: Frequency / Hz | y: Gain / dB | log-x | level-match\n"},
    };
    for (const Page& page : pages)
        for (const char* fixture : {"unity", "lowpass", "saturator", "compressor", "reverb"}) {
            // Names the page and fixture in any failure message, since all fifteen runs share
            // these lines.
            SCOPED_TRACE(std::string(page.option) + " " + fixture);
            const ProcessResult r = runCli({"reference", "--page", page.option, "--fixture", fixture});
            // An ASSERT failure returns from the whole test, so a nonzero exit code stops the
            // remaining combinations.
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(firstLine(r.out), page.header);
            // rfind with position 0 only tries a match at the start, so 0 means standard error
            // begins with the note and npos means it does not.
            EXPECT_EQ(r.err.rfind(page.firstNote, 0), 0u) << r.err;
            // Searching for the plot lines joined to the column header checks their order and that
            // no other line stands between them.
            EXPECT_NE(r.out.find(std::string(page.plots) + "plot,series,x,y\n"), std::string::npos);
        }
}

TEST(ReferenceProbePagesTest, UnityNotesInFull)
{
    // Not const, because the same result is reassigned for each page below.
    ProcessResult r = runCli({"reference", "--page", "harmonics", "--fixture", "unity"});
    EXPECT_EQ(r.err, "THD 0.00000 % | THD+N 0.00000 % | tone 997.559 Hz | 19 harmonics in 20-20000 Hz\n"
                     "Ratios refer to the OUTPUT fundamental; RMS summation; rectangular window on a coherent tone.\n"
                     "No aliasing visible (harmonics above 24000 Hz would show in red).\n");

    r = runCli({"reference", "--page", "dynamics", "--fixture", "unity"});
    // For the unity fixture a dash stands in place of each attack and release time at all five
    // tones.
    EXPECT_EQ(r.err, "Attack / release (90 %): 60 Hz - / - ms; 250 Hz - / - ms; 1 kHz - / - ms; 4 kHz - / - ms; "
                     "12 kHz - / - ms;\n"
                     "No level-dependent gain change at 60 Hz, 250 Hz, 1 kHz, 4 kHz, 12 kHz: the gain at -18.0 dBFS "
                     "is that at -42 dBFS (within 0.3 dB), so attack and release are not timed.\n"
                     "Sequential tones; -42 dBFS probe -> -18.0 dBFS for 1 s (attack), back to -42 dBFS for 2 s "
                     "(release). Reported latency aligned.\n"
                     "Window per tone: 16.7 ms at the lowest frequency; fast attacks are smeared by this window.\n");

    // This run passes "pre-test" where the loop above passes "pretest", and both must give the
    // Pre-Test notes.
    r = runCli({"reference", "--page", "pre-test", "--fixture", "unity"});
    EXPECT_EQ(r.err, "Observed at current settings (not a type verdict):\n"
                     "No tested property detected; flat/bypass/inactive/untested behaviour remains possible\n"
                     "Current settings only; all measurement modes remain available\n"
                     "Frequency spread 0.00 dB; gain drop 0.00 dB; max THD 0.0000 %; repeat deviation 0.000 dB; "
                     "silent output -300.0 dBFS.\n"
                     "A missing property does not contradict a manufacturer category.\n"
                     "Check threshold, bypass, wet/dry, sidechain, auto gain, noise and latency.\n");
}

TEST(ReferenceProbePagesTest, CompressorDynamicsHasTimes)
{
    // The level of -6 dBFS lies above the -42 dBFS quiet probe level, so the compressor's gain can
    // change between the two levels.
    const ProcessResult r = runCli({"reference", "--page", "dynamics", "--fixture", "compressor", "--level", "-6"});
    ASSERT_EQ(r.exitCode, 0);
    // Every tone shows an attack and a release time.
    EXPECT_EQ(r.err.find(" - / "), std::string::npos) << r.err;
    // " - / " finds a missing attack time and "/ - ms" a missing release time, covering both
    // halves of each "attack / release ms" pair.
    EXPECT_EQ(r.err.find("/ - ms"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("# Plot: Static curve"), std::string::npos);
}

TEST(ReferenceProbePagesTest, DynamicsRefusesTheQuietLevel)
{
    // A level of -42 equals the quiet probe level, so it is not above it and is refused, with exit
    // code 1 and empty standard output.
    const ProcessResult r = runCli({"reference", "--page", "dynamics", "--fixture", "compressor", "--level", "-42"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: Dynamics needs an input level above -42 dBFS (the quiet probe level)\n");
}
