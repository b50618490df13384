#include "report/ReportCsvReader.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kelvane_test::binPath;
using kelvane_test::readFile;
using kelvane_test::runProcess;
using kelvane_test::TempDir;
using kelvane_test::writeFile;

namespace {

const std::string cli = binPath("pluginkelvane-cli");

std::string reference(const TempDir& dir, const std::string& name, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"reference", "--page", "frequency", "--out", dir.file(name)};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = runProcess(cli, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return dir.file(name);
}

tarnel::Page parse(const std::string& csv, tarnel::SetupTable* setup = nullptr)
{
    std::istringstream in(csv);
    tarnel::Page page;
    std::string error;
    EXPECT_TRUE(tarnel::readReportCsv(in, page, setup, error)) << error;
    return page;
}

} // namespace

TEST(CompareCommandTest, FileWithItselfHasNoDifference)
{
    TempDir dir;
    const std::string a = reference(dir, "a.csv", {"--fixture", "lowpass"});
    const auto r = runProcess(cli, {"compare", a, a});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("# Page: Frequency | Frequency response: A vs B\n# Tool: TN Plugin Kelvane 1.0.2\n", 0), 0u) << r.out;
    EXPECT_NE(r.err.find("A and B measured with the same stimulus, one after the other."), std::string::npos);
    EXPECT_NE(r.err.find("Largest difference A - B: Magnitude: max. 0.00 dB at "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("| difference\n"), std::string::npos);
    // The difference rows are all zero.
    std::istringstream rows(r.out);
    std::string line;
    int differenceRows = 0;
    while (std::getline(rows, line))
        if (line.rfind("Difference A - B: ", 0) == 0) {
            ++differenceRows;
            EXPECT_EQ(line.substr(line.rfind(',') + 1), "0") << line;
        }
    EXPECT_GT(differenceRows, 100);
}

TEST(CompareCommandTest, NamesOptionsAndSetupRows)
{
    TempDir dir;
    const std::string a = reference(dir, "a.csv", {"--fixture", "unity"});
    const std::string b = reference(dir, "b.csv", {"--fixture", "lowpass"});
    const auto r = runProcess(cli, {"compare", a, b, "--name-a", "Before", "--name-b", "After", "--no-difference", "--no-match"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("| difference"), std::string::npos);
    EXPECT_EQ(r.err.find("shifted by"), std::string::npos);
    EXPECT_NE(r.out.find("\n# Before: Sample rate: 48000 Hz\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n# After: Sample rate: 48000 Hz\n"), std::string::npos);
    // One Tool row, the program's own; the inputs' Tool rows are left out.
    EXPECT_EQ(r.out.find("Tool:"), r.out.rfind("Tool:"));
    EXPECT_EQ(r.out.find("Before: Tool"), std::string::npos);
    EXPECT_NE(r.out.find(",Before,"), std::string::npos);
    EXPECT_NE(r.out.find(",After,"), std::string::npos);
}

TEST(CompareCommandTest, LevelMatchOverTheBand)
{
    TempDir dir;
    const std::string a = reference(dir, "a.csv", {"--fixture", "unity"});
    const std::string b = reference(dir, "b.csv", {"--fixture", "unity", "--level", "-18"});
    // Lower B by 3 dB by hand: every Magnitude row of B minus 3.
    std::istringstream in(readFile(b));
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.rfind("Magnitude,", 0) == 0) {
            const auto comma = line.rfind(',');
            line = line.substr(0, comma + 1) + std::to_string(std::stod(line.substr(comma + 1)) - 3.0);
        }
        out += line + "\n";
    }
    writeFile(b, out);
    const auto r = runProcess(cli, {"compare", a, b});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Magnitude: B shifted by +3.00 dB to match A (200 Hz - 5 kHz)."), std::string::npos) << r.err;
    const tarnel::Page page = parse(r.out);
    ASSERT_FALSE(page.plots.empty());
    for (const auto& s : page.plots[0].series)
        for (const auto& p : s.points)
            EXPECT_NEAR(p.second, 0.0, 1e-6);
}

TEST(CompareCommandTest, GermanFileComparesWithEnglish)
{
    TempDir dir;
    const std::string a = reference(dir, "a.csv", {"--fixture", "unity"});
    const std::string b = reference(dir, "b.csv", {"--fixture", "unity", "--lang", "de"});
    const auto r = runProcess(cli, {"compare", a, b});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Largest difference A - B: Magnitude: max. 0.00 dB at "), std::string::npos) << r.err;
}

TEST(CompareCommandTest, ReadFailures)
{
    TempDir dir;
    const std::string good = reference(dir, "a.csv", {"--fixture", "unity"});
    const auto missing = runProcess(cli, {"compare", dir.file("missing.csv"), dir.file("also-missing.csv")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Could not read " + dir.file("missing.csv") + ": \n");
    EXPECT_TRUE(missing.out.empty());

    writeFile(dir.file("broken.csv"), "# Page: Frequency | X\nplot,series,x,y\nP,S,one,2\n");
    const auto broken = runProcess(cli, {"compare", good, dir.file("broken.csv")});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.err, "Could not read " + dir.file("broken.csv") + ": Line 3: field 3 (x) is not a number: \"one\"\n");

    writeFile(dir.file("harmonics.csv"), "# Page: Harmonics | Harmonics\nplot,series,x,y\nSpectrum,Spectrum,100,-3\n");
    const auto kinds = runProcess(cli, {"compare", good, dir.file("harmonics.csv")});
    EXPECT_EQ(kinds.exitCode, 1);
    EXPECT_EQ(kinds.err, "Error: Cannot compare Frequency with Harmonics\n");

    writeFile(dir.file("empty.csv"), "# Page: Frequency | X\nplot,series,x,y\n");
    const auto layouts = runProcess(cli, {"compare", good, dir.file("empty.csv")});
    EXPECT_EQ(layouts.exitCode, 1);
    EXPECT_EQ(layouts.err, "Error: Reports have different plot layouts\n");
}

TEST(CompareCommandTest, UsageErrors)
{
    for (const auto& args : std::vector<std::vector<std::string>>{{"compare"}, {"compare", "a.csv"}, {"compare", "a", "b", "c"}}) {
        const auto r = runProcess(cli, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind("TN Plugin Kelvane 1.0.2\nUsage:\n", 0), 0u);
    }
}

// Each side is read as the GUI reads a CSV it imports: only a regular file within the report size
// limit, checked before anything is read. A FIFO no writer opens, a device without end, a folder and a
// file over the limit are each refused at once with the checked reader's text, never read.
TEST(CompareCommandTest, OnlyRegularFilesWithinTheLimitAreRead)
{
    TempDir dir;
    const std::string good = reference(dir, "a.csv", {"--fixture", "unity"});
    const std::string fifo = dir.file("pipe.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.csv");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // 600 MB without using the disk: a sparse file, over the 512 MB report limit.
    const std::string large = dir.file("large.csv");
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(600) << 20), 0);
    ::close(fd);

    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{fifo, "Not a regular file"},
                 {"/dev/zero", "Not a regular file"},
                 {folder, "Not a regular file"},
                 {large, "File too large"}};
    for (const auto& c : cases) {
        for (int side = 0; side < 2; ++side) {
            const std::vector<std::string> files = side == 0 ? std::vector<std::string>{c.path, good}
                                                             : std::vector<std::string>{good, c.path};
            // A read that hangs or grows without end is ended by the time-out and fails the test.
            const auto r = runProcess("/usr/bin/timeout", {"-s", "KILL", "20", cli, "compare", files[0], files[1]});
            EXPECT_EQ(r.exitCode, 1) << c.path;
            EXPECT_EQ(r.err, "Could not read " + c.path + ": " + c.reason + "\n") << c.path;
            EXPECT_TRUE(r.out.empty()) << c.path;
        }
    }
}

// Two valid reports whose values lie at the ends of the double range differ by more than a double
// holds: those difference points are left out of the output, which its own reader then reads back,
// and the largest difference is reported as not measurable ("-").
TEST(CompareCommandTest, DifferencesBeyondTheDoubleRangeAreLeftOut)
{
    TempDir dir;
    writeFile(dir.file("a.csv"), "# Page: Frequency | X\n# Plot: Magnitude | x: Frequency / Hz | y: Value | log-x\n"
                                 "plot,series,x,y\nMagnitude,M,100,1e308\nMagnitude,M,200,1\nMagnitude,M,300,-1e308\n");
    writeFile(dir.file("b.csv"), "# Page: Frequency | X\n# Plot: Magnitude | x: Frequency / Hz | y: Value | log-x\n"
                                 "plot,series,x,y\nMagnitude,M,100,-1e308\nMagnitude,M,200,0.5\nMagnitude,M,300,1e308\n");
    const auto r = runProcess(cli, {"compare", dir.file("a.csv"), dir.file("b.csv"), "--no-match"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("inf"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Largest difference A - B: Magnitude: max. - at 100 Hz\n"), std::string::npos) << r.err;
    // The finite difference stays: 1 - 0.5 at 200 Hz.
    EXPECT_NE(r.out.find(",200,0.5\n"), std::string::npos) << r.out;
    writeFile(dir.file("c.csv"), r.out);
    const auto again = runProcess(cli, {"compare", dir.file("c.csv"), dir.file("c.csv")});
    EXPECT_EQ(again.exitCode, 0) << again.err;
}

// A report cut short (its writer killed, a copy broken off, the first lines of a report) is refused,
// not compared without its missing rows, in every language; a whole report whose last line lacks its
// line end is compared as it stands.
TEST(CompareCommandTest, AReportCutShortIsRefused)
{
    TempDir dir;
    for (const char* lang : {"en", "de", "fr", "it", "es"}) {
        SCOPED_TRACE(lang);
        const std::string good = reference(dir, std::string("a-") + lang + ".csv", {"--fixture", "lowpass", "--lang", lang});
        const std::string text = readFile(good);
        ASSERT_EQ(text.back(), '\n');
        // The first 1000 lines (as head -n 1000 gives them), and the same cut inside the last number of
        // line 1000: the Phase rows are missing.
        std::size_t thousand = 0;
        for (int line = 0; line < 1000; ++line)
            thousand = text.find('\n', thousand) + 1;
        for (const std::size_t length : {thousand, thousand - 3}) {
            SCOPED_TRACE(length);
            writeFile(dir.file("cut.csv"), text.substr(0, length));
            const std::size_t lines = static_cast<std::size_t>(
                std::count(text.begin(), text.begin() + static_cast<long>(length), '\n') + (text[length - 1] != '\n'));
            for (int side = 0; side < 2; ++side) {
                const auto r = side == 0 ? runProcess(cli, {"compare", dir.file("cut.csv"), good})
                                         : runProcess(cli, {"compare", good, dir.file("cut.csv")});
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_EQ(r.err, "Could not read " + dir.file("cut.csv") + ": Line " + std::to_string(lines) +
                                     ": the file is cut short (no rows of the plot \"Phase\")\n");
                EXPECT_EQ(r.out, "");
            }
        }
        writeFile(dir.file("unterminated.csv"), text.substr(0, text.size() - 1));
        const auto whole =
            runProcess(cli, {"compare", dir.file("unterminated.csv"), good, "--name-a", "A", "--name-b", "B"});
        EXPECT_EQ(whole.exitCode, 0) << whole.err;
        EXPECT_EQ(whole.out, runProcess(cli, {"compare", good, good, "--name-a", "A", "--name-b", "B"}).out);
    }
}

// A report cut inside its last number ("-300" left as "-30" or "-3", its line end gone) is compared
// with a warning naming the file and its last line, before the comparison's notes; a field that is
// more or less than a decimal number ("5e", "0x1p10") is refused with its line and field.
TEST(CompareCommandTest, AReportCutInsideItsLastNumberIsComparedWithAWarning)
{
    TempDir dir;
    const std::string head = "# Page: Frequency | X\n# Plot: Magnitude | x: Frequency / Hz | y: Gain / dB | log-x\n"
                             "plot,series,x,y\nMagnitude,M,100,0\nMagnitude,M,1000,";
    writeFile(dir.file("b.csv"), head + "-200\n");
    const struct {
        const char* last;
        int exitCode;
        std::string err; // the first line of standard error
    } cases[] = {
        {"-300\n", 0, "Largest difference A - B: Magnitude: "},
        {"-30", 0, "Warning: " + dir.file("a.csv") + " ends without a line end: the file may be cut short in its last "
                   "line (line 5)"},
        {"-3", 0, "Warning: " + dir.file("a.csv") + " ends without a line end: the file may be cut short in its last "
                  "line (line 5)"},
        {"5e", 1, "Could not read " + dir.file("a.csv") + ": Line 5: field 4 (y) is not a number: \"5e\""},
        {"0x1p10\n", 1, "Could not read " + dir.file("a.csv") + ": Line 5: field 4 (y) is not a number: \"0x1p10\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        writeFile(dir.file("a.csv"), head + c.last);
        const auto r = runProcess(cli, {"compare", dir.file("a.csv"), dir.file("b.csv"), "--no-match"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')).rfind(c.err, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("Warning") != std::string::npos, c.err.rfind("Warning", 0) == 0) << r.err;
    }
}

// A comparison larger than the reports this program reads (here through a name of 8000 characters,
// which every row of the first report and of the difference carries) is written whole, with a warning.
TEST(CompareCommandTest, AComparisonTooLargeToReadBackSaysSo)
{
    TempDir dir;
    const std::string a = reference(dir, "a.csv", {"--fixture", "lowpass"});
    const std::string b = reference(dir, "b.csv", {"--fixture", "unity"});
    const std::string name(8000, 'n');
    const auto small = runProcess(cli, {"compare", a, b, "--out", "/dev/null"});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    EXPECT_EQ(small.err.find("Warning"), std::string::npos) << small.err;
    const auto large = runProcess(cli, {"compare", a, b, "--name-a", name, "--out", dir.file("large.csv")});
    ASSERT_EQ(large.exitCode, 0) << large.err;
    const auto size = std::filesystem::file_size(dir.file("large.csv"));
    ASSERT_GT(size, std::uintmax_t(512) << 20);
    const std::string warning = "Warning: this comparison is " + std::to_string(size >> 20) +
                                " MB, above the 512 MB of a report this program reads; it cannot be compared or "
                                "opened again\n";
    ASSERT_GE(large.err.size(), warning.size()) << large.err;
    EXPECT_EQ(large.err.substr(large.err.size() - warning.size()), warning);
}

// A difference of 1.78e308 (near the end of the double range, still finite) is printed in exponent
// form, not as a number of 309 digits.
TEST(CompareCommandTest, AHugeDifferenceIsPrintedInExponentForm)
{
    TempDir dir;
    writeFile(dir.file("a.csv"), "# Page: Frequency | X\n# Plot: Magnitude | x: Frequency / Hz | y: Value | log-x\n"
                                 "plot,series,x,y\nMagnitude,M,100,8.9e307\nMagnitude,M,200,1\n");
    writeFile(dir.file("b.csv"), "# Page: Frequency | X\n# Plot: Magnitude | x: Frequency / Hz | y: Value | log-x\n"
                                 "plot,series,x,y\nMagnitude,M,100,-8.9e307\nMagnitude,M,200,0.5\n");
    const auto r = runProcess(cli, {"compare", dir.file("a.csv"), dir.file("b.csv"), "--no-match"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Largest difference A - B: Magnitude: max. 1.780e+308 at 100 Hz\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(",100,1.78e+308\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("000000000000000"), std::string::npos) << r.err;
}
