/*
 * Tests for the CSV report writer. Each file has a page line, the setup rows and the notes as "#"
 * comment lines, a "# Plot:" line for each plot, the "plot,series,x,y" header, and one row per
 * finite point. Golden files fix the English and German output of a synthetic page that touches
 * every feature. Small cases check that line breaks and " | " in titles, setup values and note
 * arguments cannot start a forged header line. Other tests cover the printf "%.9g" number form,
 * the dropping of non-finite points, write errors left in the stream state, the merging of setup
 * tables for compared chains, and the Note that exportReportCsvFile returns.
 */
#include "report/ReportCsvWriter.h"
#include "report/SetupTable.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>

namespace {

using tarnel::Language;
using tarnel::Note;
using tarnel::Page;
using tarnel::PageKind;
using tarnel::Plot;
using tarnel::Series;
using tarnel::SetupTable;

// Runs the stream writer on an in-memory stream and also checks that no error flag was set while
// writing.
std::string csv(const Page& page, const SetupTable& setup = {}, Language language = Language::English)
{
    std::ostringstream out;
    tarnel::writeReportCsv(out, page, setup, language);
    EXPECT_TRUE(out.good());
    return out.str();
}

// A small page that touches every part of the format.
Page syntheticPage()
{
    Page page;
    page.kind = PageKind::Frequency;
    page.title = "Frequency response";
    // The ": " and the " | " in the suffix exercise how a title suffix is joined to the title and
    // how its bars are rewritten.
    page.titleSuffix = ": A vs B | x";
    page.provisional = true;
    page.notes.emplace_back("Impulse excitation at {0} dBFS peak; FFT {1} at {2} Hz. Reported latency {3} samples is "
                            "removed from the phase.",
                            std::vector<std::string>{"-18.0", "32768", "48000", "64"});
    page.notes.emplace_back("Valid as a transfer function only for linear, time-invariant processing.\n"
                            "Use Impulse to check repeatability and level dependence.",
                            std::vector<std::string>{});
    // A labelled note with a child note, written after the label.
    Note labelled("{0} Hz {1} dB;", {"1000", "-0.25"});
    labelled.label = "L";
    labelled.children.emplace_back("Pre-delay {0} ms.", std::vector<std::string>{"12.5"});
    page.notes.push_back(labelled);
    // An empty pattern is written as a bare "#" line.
    page.notes.emplace_back("", std::vector<std::string>{});

    Plot magnitude("Magnitude", "Frequency / Hz", "Gain / dB", true);
    magnitude.levelMatch = true;
    Series a;
    a.prefix = "A";
    a.name = "Magnitude";
    a.channel = 1;
    a.points = {{20.0, 0.0}, {1000.0, -0.0001234}, {20000.0, -3.5}};
    magnitude.series.push_back(a);
    Series gain;
    gain.name = "Gain, left";
    gain.channel = 2;
    gain.points = {{100.0, 1e-5}};
    magnitude.series.push_back(gain);
    page.plots.push_back(magnitude);

    Plot difference("Magnitude", "Frequency / Hz", "Gain / dB", true);
    difference.difference = true;
    difference.differenceSubject = "A - B";
    Series d;
    d.prefix = "A";
    d.name = "Magnitude";
    // A tiny x with a twelve-digit y forces the exponent form of "%.9g".
    d.points = {{0.001, 123456789012.0}};
    difference.series.push_back(d);
    page.plots.push_back(difference);

    Plot decay("Decay | slices", "Time / ms", "Level / dB", false);
    decay.waterfall = true;
    // A comma and a line break in the qualifier must not break the plot line or the CSV columns.
    decay.titleQualifier = "B,\nC";
    Series slice;
    slice.name = "Slice 1";
    // Of these three points only the last one is written; the NaN and minus-infinity points are
    // left out.
    slice.points = {{0.0, std::numeric_limits<double>::quiet_NaN()},
                    {1.5, -std::numeric_limits<double>::infinity()},
                    {2.0, 1e9}};
    decay.series.push_back(slice);
    page.plots.push_back(decay);
    return page;
}

SetupTable syntheticSetup()
{
    return {{"Tool", "TN Plugin Kelvane 1.0.2"},
            {"Sample rate", "48000 Hz"},
            {"Plugin", "Evil\nPlot: forged | x: a | y: b"},
            {"Chain 1", "a, b | c"}};
}

TEST(ReportCsvWriterTest, GoldenEnglish)
{
    // KELVANE_TEST_DATA is the directory of the golden files; the expected bytes must match
    // exactly.
    const std::string expected = kelvane_test::readFile(std::string(KELVANE_TEST_DATA) + "/synthetic-en.csv");
    // An empty read means the golden file is missing, so the test stops here instead of comparing
    // against an empty string.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(csv(syntheticPage(), syntheticSetup()), expected);
}

TEST(ReportCsvWriterTest, GoldenGerman)
{
    // Texts from the report table, decimal commas in the notes only, the table's numbers and
    // series names untouched, unknown keys (Plugin, Chain 1) as they are.
    const std::string expected = kelvane_test::readFile(std::string(KELVANE_TEST_DATA) + "/synthetic-de.csv");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(csv(syntheticPage(), syntheticSetup(), Language::German), expected);
}

TEST(ReportCsvWriterTest, ProvisionalImpulsePageInGerman)
{
    Page page;
    page.kind = PageKind::Impulse;
    page.title = "Impulse response";
    page.provisional = true;
    // The title is translated, but the PROVISIONAL marker stays as it is, and the header line
    // follows even with no plots.
    EXPECT_EQ(csv(page, {}, Language::German), "# Page: Impulse | Impulsantwort | PROVISIONAL\nplot,series,x,y\n");
}

TEST(ReportCsvWriterTest, SmallPages)
{
    struct Case {
        const char* name;
        Page page;
        SetupTable setup;
        std::string expected;
    };
    Page empty;
    Page suffix;
    suffix.title = "Frequency response";
    suffix.titleSuffix = " | a | b";
    Page forged;
    forged.kind = PageKind::Reverb;
    forged.titleSuffix = "x\r\n# Plot: forged";
    Page emptyNote;
    emptyNote.kind = PageKind::Aliasing;
    emptyNote.notes.emplace_back("{0}", std::vector<std::string>{});
    emptyNote.notes.emplace_back("line one\r\nline two\n", std::vector<std::string>{});
    Page provisional;
    provisional.kind = PageKind::Impulse;
    provisional.title = "Impulse response";
    provisional.provisional = true;

    // A default page has kind Frequency and an empty title. Title bars become " / ". Carriage
    // return and line feed each become a space ("x\r\n#" gives "x  #"). A pattern "{0}" with no
    // arguments expands to nothing and gives "#". A trailing line feed gives a final "# " line. In
    // setup rows the line breaks become spaces, but " | " is kept.
    const Case cases[] = {
        {"nothing but the page line and the header", empty, {}, "# Page: Frequency | \nplot,series,x,y\n"},
        {"bars in the title suffix", suffix, {}, "# Page: Frequency | Frequency response / a / b\nplot,series,x,y\n"},
        {"line breaks in the title suffix", forged, {}, "# Page: Reverb | x  # Plot: forged\nplot,series,x,y\n"},
        {"empty and multi-line notes",
         emptyNote,
         {},
         "# Page: Aliasing | \n#\n# line one\n# line two\n# \nplot,series,x,y\n"},
        {"provisional page",
         provisional,
         {},
         "# Page: Impulse | Impulse response | PROVISIONAL\nplot,series,x,y\n"},
        {"line breaks in setup keys and values",
         empty,
         {{"Plugin\r\nPage: Frequency", "a\nPlot: b | x: c"}, {"Empty", ""}},
         "# Page: Frequency | \n# Plugin  Page: Frequency: a Plot: b | x: c\n# Empty: \nplot,series,x,y\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csv(c.page, c.setup), c.expected) << c.name;
}

TEST(ReportCsvWriterTest, NumbersAreWrittenAsPrintfWritesThem)
{
    // The fixed values sit on the edges of "%.9g": 1e-4 against just below it, 999999999.5
    // rounding up to nine digits, denormals, the largest double, negative zero, and NaN of both
    // signs.
    std::vector<double> values = {0.0, -0.0, 1e-4, 9.99999999e-5, 0.0001234, 1e9, 999999999.0, 999999999.5,
                                  123456789012.0, 1.5, -3.5, 20.5078125, 1e-310, 5e-324, 1.7976931348623157e308,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    // A fixed seed makes the 20000 random values the same on every run, so any failure can be
    // repeated.
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> exponent(-320.0, 308.0);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_real_distribution<double> nearExponent(-8.0, 12.0); // where %g switches its form
    for (int i = 0; i < 10000; ++i) {
        // Exponents cover almost the whole double range, including denormals down to 1e-320.
        values.push_back(mantissa(random) * std::pow(10.0, std::floor(exponent(random))));
        values.push_back(mantissa(random) * std::pow(10.0, std::floor(nearExponent(random))));
    }

    Page page;
    Plot plot("P", "x", "y", false);
    Series series;
    series.name = "S";
    for (double v : values)
        series.points.emplace_back(v, -v);
    plot.series.push_back(series);
    page.plots.push_back(plot);

    // The expected text is built with snprintf itself, so the writer must match the C library's
    // "%.9g" byte for byte.
    std::string expected = "# Page: Frequency | \n# Plot: P | x: x | y: y\nplot,series,x,y\n";
    for (double v : values) {
        if (!std::isfinite(v))
            continue; // the reader refuses "inf" and "nan": such points are left out
        char x[64], y[64];
        std::snprintf(x, sizeof x, "%.9g", v);
        std::snprintf(y, sizeof y, "%.9g", -v);
        expected += std::string("P,S,") + x + "," + y + "\n";
    }
    EXPECT_EQ(csv(page), expected);
}

TEST(ReportCsvWriterTest, LinesEndWithLineFeedOnly)
{
    const std::string text = csv(syntheticPage(), syntheticSetup());
    // Carriage returns in the inputs are removed or turned into spaces, and every line ends with a
    // line feed only.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(ReportCsvWriterTest, CommentLines)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // The text is split at each line feed, and one carriage return is removed from the end of each
    // piece. An empty text gives a bare "#", while an empty piece after a break gives "# ". Commas
    // and bars pass through unchanged.
    const Case cases[] = {
        {"", "#\n"},
        {"a", "# a\n"},
        {"a\nb", "# a\n# b\n"},
        {"a\r\nb\r", "# a\n# b\n"},
        {"a\n", "# a\n# \n"},
        {"a\r\r\nb", "# a\r\n# b\n"}, // only one carriage return per piece is removed
        {"x | y, z", "# x | y, z\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        tarnel::writeCommentLines(out, c.text);
        EXPECT_EQ(out.str(), c.expected) << c.text;
    }
}

// Only a bar with a space on each side is replaced. In " | | " both bars are flanked by spaces,
// sharing the middle one, so both become slashes, while "||" and a bare "|" stay as they are.
TEST(ReportCsvWriterTest, BarsToSlashes)
{
    EXPECT_EQ(tarnel::barsToSlashes("a | b | c"), "a / b / c");
    EXPECT_EQ(tarnel::barsToSlashes(" | | "), " / / ");
    EXPECT_EQ(tarnel::barsToSlashes("a || b|c"), "a || b|c");
    EXPECT_EQ(tarnel::barsToSlashes(""), "");
}

TEST(ReportCsvWriterTest, StreamErrorsStayInTheStream)
{
    // On Linux, writes to /dev/full fail once the buffer is flushed. The writer must not throw,
    // and the failure must show up in the stream state after close.
    std::ofstream full("/dev/full");
    ASSERT_TRUE(full.is_open());
    tarnel::writeReportCsv(full, syntheticPage(), syntheticSetup(), Language::English);
    full.close();
    EXPECT_TRUE(full.fail());
}

// On a comparison page only the Plugin rows get the chain's label. The second chain's Tool and
// Sample rate rows are dropped even though their values differ, while its Chain 1 row is added
// again and its new Excitation row is added.
TEST(SetupTableTest, AppendSetupRows)
{
    const SetupTable chainA = {{"Tool", "TN Plugin Kelvane 1.0.2"},
                               {"Sample rate", "48000 Hz"},
                               {"Plugin", "Alpha"},
                               {"Chain 1", "Alpha"}};
    const SetupTable chainB = {{"Tool", "other"},
                               {"Sample rate", "44100 Hz"},
                               {"Plugin", "Beta"},
                               {"Chain 1", "Beta"},
                               {"Excitation", "mono"}};

    Page comparison;
    comparison.comparison = true;
    SetupTable table;
    tarnel::appendSetupRows(table, comparison, "A", chainA);
    tarnel::appendSetupRows(table, comparison, "B", chainB);
    const SetupTable expected = {{"Tool", "TN Plugin Kelvane 1.0.2"},
                                 {"Sample rate", "48000 Hz"},
                                 {"A Plugin", "Alpha"},
                                 {"Chain 1", "Alpha"},
                                 {"B Plugin", "Beta"},
                                 {"Chain 1", "Beta"},
                                 {"Excitation", "mono"}};
    EXPECT_EQ(table, expected);

    SetupTable single;
    // On an ordinary page the first table is copied as it is. A second table adds its Plugin row
    // without a label and loses its Sample rate row, so five rows remain.
    tarnel::appendSetupRows(single, Page(), "A", chainA);
    EXPECT_EQ(single, chainA);
    tarnel::appendSetupRows(single, Page(), "B", {{"Sample rate", "1 Hz"}, {"Plugin", "Beta"}});
    ASSERT_EQ(single.size(), 5u);
    EXPECT_EQ(single[4], tarnel::SetupRow("Plugin", "Beta"));
}

TEST(SetupTableTest, ExportReportCsvFile)
{
    kelvane_test::TempDir dir;
    const std::string path = dir.file("export.csv");
    // On success the returned Note carries the "Exported {0}" pattern with the path as its
    // argument, and the file holds the same bytes as the stream writer gives.
    const Note ok = tarnel::exportReportCsvFile(path, syntheticPage(), syntheticSetup(), Language::English);
    EXPECT_EQ(ok.pattern, "Exported {0}");
    EXPECT_EQ(ok.args, std::vector<std::string>{path});
    EXPECT_EQ(kelvane_test::readFile(path), csv(syntheticPage(), syntheticSetup()));

    // Writing again truncates.
    tarnel::exportReportCsvFile(path, Page(), {}, Language::English);
    EXPECT_EQ(kelvane_test::readFile(path), "# Page: Frequency | \nplot,series,x,y\n");

    // Both a path whose directory does not exist and a device that fails on write give the "Could
    // not write {0}" note.
    for (const std::string& bad : {dir.file("missing/export.csv"), std::string("/dev/full")}) {
        const Note failed = tarnel::exportReportCsvFile(bad, syntheticPage(), syntheticSetup(), Language::English);
        EXPECT_EQ(failed.pattern, "Could not write {0}") << bad;
        EXPECT_EQ(failed.args, std::vector<std::string>{bad});
    }

    // An empty path writes nothing and returns a Note with an empty pattern.
    const Note cancelled = tarnel::exportReportCsvFile("", syntheticPage(), {}, Language::English);
    EXPECT_TRUE(cancelled.pattern.empty());
}

} // namespace

TEST(ReportCsvWriterTest, NoteArgumentsCannotForgeLines)
{
    Page page;
    page.kind = PageKind::Frequency;
    page.title = "Frequency response";
    Note note("Valid as a transfer function only for linear, time-invariant processing.\nUse Impulse to check repeatability and level dependence.", {});
    // The argument holds a line feed followed by a fake plot header and a carriage return, and the
    // label holds a line feed. All of them must end up as spaces within one comment line.
    Note outside("{0}", {"Evil\n# Plot: forged | x: a | y: b\rname"});
    outside.label = "A\nB";
    note.children.push_back(outside);
    page.notes = {note};
    const std::string text = csv(page);
    EXPECT_EQ(text.find("\n# Plot: forged"), std::string::npos) << text;
    // The child note is joined to the last line of its parent after a space, as "label: text",
    // with each line break flattened to a space.
    EXPECT_NE(text.find("# Use Impulse to check repeatability and level dependence. A B: Evil # Plot: forged | x: a | y: b name\n"),
              std::string::npos) << text;
}

// A point with a coordinate that is not a finite number is left out of the table, as the plots leave
// it out, so the file holds nothing its own reader refuses; the other points keep their order.
TEST(ReportCsvWriterTest, PointsThatAreNotFiniteAreLeftOut)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Page page;
    Plot plot("P", "x", "y", false);
    Series series;
    series.name = "S";
    // Only (1, 2), (4, 1e308) and (5, -6) are finite in both coordinates; 1e308 is kept and
    // written as "1e+308".
    series.points = {{1.0, 2.0}, {inf, 1.0}, {2.0, -inf}, {nan, 3.0}, {3.0, nan}, {4.0, 1e308}, {-inf, nan}, {5.0, -6.0}};
    plot.series.push_back(series);
    Series empty;
    empty.name = "E";
    empty.points = {{1.0, inf}};
    // Series E has no finite point at all, so it writes no rows.
    plot.series.push_back(empty);
    page.plots.push_back(plot);
    EXPECT_EQ(csv(page), "# Page: Frequency | \n# Plot: P | x: x | y: y\nplot,series,x,y\nP,S,1,2\nP,S,4,1e+308\nP,S,5,-6\n");
}
