/*
 * Tests the CSV report reader: each input is read from a string stream by readReportCsv, which
 * fills a Page, an optional setup table of key and value pairs and an error string, and returns
 * whether the read succeeded. A well-formed file is checked for its page line, plot declarations
 * with their flags, fitted axis ranges and setup rows. A parameterized suite pins the exact error
 * text for each broken input. Further tests cover every kind of line end, a leading byte order
 * mark, reads across buffer boundaries, the strict number grammar, stereo channel suffixes,
 * translated files and the line-splitting helpers.
 */
#include "report/ReportCsvReader.h"

#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace tarnel;

namespace {

// Holds every output of one read, so a test can check success, page, setup and error together; ok
// starts false, so a result fails unless the reader reports success.
struct ReadResult {
    bool ok = false;
    Page page;
    SetupTable setup;
    std::string error;
};

// Always passes a setup table by address, so setup rows are collected on every read through this
// helper; the optional fifth argument, which reports an unterminated last line, is left out.
ReadResult read(const std::string& text)
{
    ReadResult r;
    std::istringstream in(text);
    r.ok = readReportCsv(in, r.page, &r.setup, r.error);
    return r;
}

// A complete Frequency page: a page line, two setup rows, a long free-text note, two plot
// declarations (Magnitude with log-x and level-match, Phase with log-x only), the header and two
// rows per plot. It ends with a line feed, which a later test removes.
const char* const kGood =
    "# Page: Frequency | Frequency response\n"
    "# Tool: TN Plugin Kelvane 1.0.2\n"
    "# Sample rate: 48000\n"
    "# Impulse excitation at -18.0 dBFS peak; FFT 32768 at 48000 Hz. Reported latency 0 samples is removed from the phase.\n"
    "# Plot: Magnitude | x: Frequency / Hz | y: Gain / dB | log-x | level-match\n"
    "# Plot: Phase | x: Frequency / Hz | y: Phase / degrees | log-x\n"
    "plot,series,x,y\n"
    "Magnitude,Magnitude,20,0\n"
    "Magnitude,Magnitude,1000,-1\n"
    "Phase,Unwrapped phase,20,0\n"
    "Phase,Unwrapped phase,1000,-10\n";

} // namespace

TEST(ReportCsvReaderTest, ReadsPagePlotsSeriesAndSetup)
{
    const ReadResult r = read(kGood);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.page.kind, PageKind::Frequency);
    EXPECT_EQ(r.page.title, "Frequency response");
    // No third field on the page line, so the page is not provisional.
    EXPECT_FALSE(r.page.provisional);
    ASSERT_EQ(r.page.plots.size(), 2u);
    const Plot& mag = r.page.plots[0];
    EXPECT_EQ(mag.title, "Magnitude");
    EXPECT_EQ(mag.xLabel, "Frequency / Hz");
    EXPECT_EQ(mag.yLabel, "Gain / dB");
    EXPECT_TRUE(mag.logX);
    EXPECT_TRUE(mag.levelMatch);
    ASSERT_EQ(mag.series.size(), 1u);
    EXPECT_EQ(mag.series[0].name, "Magnitude");
    ASSERT_EQ(mag.series[0].points.size(), 2u);
    EXPECT_EQ(mag.series[0].points[1], Point(1000.0, -1.0));
    // Phase is declared without level-match, and an explicit flag list turns off any inference
    // from the x label.
    EXPECT_FALSE(r.page.plots[1].levelMatch);
    // Fitted with a minimum span of 12 dB on logarithmic plots: y from -1 .. 0 centred, plus 8 %.
    EXPECT_DOUBLE_EQ(mag.xMin, 20.0);
    EXPECT_DOUBLE_EQ(mag.xMax, 1000.0);
    // The centre is -0.5, the 1 dB data span is widened to 12 dB (plus or minus 6), and 8 % of 12
    // adds 0.96 on each side: -7.46 and 6.46. The x range keeps the data's 20 .. 1000 with no
    // margin.
    EXPECT_NEAR(mag.yMin, -0.5 - 6.0 - 0.96, 1e-12);
    EXPECT_NEAR(mag.yMax, -0.5 + 6.0 + 0.96, 1e-12);
    // The note has ": " only after 60 characters, so it is not taken for a setup row.
    ASSERT_EQ(r.setup.size(), 2u);
    // Setup rows keep file order; the key is the text before ": " with the leading "# " removed,
    // the value the text after it.
    EXPECT_EQ(r.setup[0], std::make_pair(std::string("Tool"), std::string("TN Plugin Kelvane 1.0.2")));
    EXPECT_EQ(r.setup[1], std::make_pair(std::string("Sample rate"), std::string("48000")));
}

TEST(ReportCsvReaderTest, CrLfReadsLikeLf)
{
    // Inserts a carriage return before every line feed, so each line ends in CR LF.
    std::string crlf;
    for (char c : std::string(kGood)) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    const ReadResult a = read(kGood), b = read(crlf);
    ASSERT_TRUE(b.ok) << b.error;
    ASSERT_EQ(a.page.plots.size(), b.page.plots.size());
    for (std::size_t i = 0; i < a.page.plots.size(); ++i) {
        EXPECT_EQ(a.page.plots[i].title, b.page.plots[i].title);
        EXPECT_EQ(a.page.plots[i].yLabel, b.page.plots[i].yLabel);
        // Only the first series of each plot is compared, which is all kGood has.
        EXPECT_EQ(a.page.plots[i].series[0].points, b.page.plots[i].series[0].points);
    }
    EXPECT_EQ(a.setup, b.setup);
}

// name becomes the gtest case name, so it must stay a valid identifier; error is compared byte for
// byte.
struct BrokenCase {
    const char* name;
    std::string text;
    std::string error;
};

class ReportCsvReaderErrorTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(ReportCsvReaderErrorTest, FailsWithExactText)
{
    // Both the failure and the exact message are checked, so any change of wording shows up here.
    const ReadResult r = read(GetParam().text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, GetParam().error);
}

// Line numbers count from 1 and include comment and blank lines, with a lone CR ending a line too.
// A bad line before the header is reported by number even without a page line, while a file with
// no page line at all gets the generic message. An unknown kind stops the read at the page line.
INSTANTIATE_TEST_SUITE_P(
    BrokenFiles, ReportCsvReaderErrorTest,
    ::testing::Values(
        BrokenCase{"Empty", "", "Not a TN Plugin Kelvane CSV (no page line)"},
        BrokenCase{"OnlyTable", "plot,series,x,y\nA,B,1,2\n", "Not a TN Plugin Kelvane CSV (no page line)"},
        BrokenCase{"DataBeforeHeader", "A,B,1,2\n", "Line 1: expected header plot,series,x,y"},
        BrokenCase{"CommentsOnly", "# hello\n# world\n", "Not a TN Plugin Kelvane CSV (no page line)"},
        BrokenCase{"NoTable", "# Page: Impulse | Impulse response\n# Tool: x\n", "No data table"},
        BrokenCase{"UnknownKind", "# Page: Loudness | Something\nnot even read\n", "Unknown page \"Loudness\""},
        BrokenCase{"TextBeforeHeader", "# Page: Frequency | X\n\nplot;series;x;y\n", "Line 3: expected header plot,series,x,y"},
        BrokenCase{"FiveFields", "# Page: Frequency | X\nplot,series,x,y\nP,a,b,1,2\n", "Line 3: expected 4 fields"},
        BrokenCase{"ThreeFields", "# Page: Frequency | X\nplot,series,x,y\nP,S,1\n", "Line 3: expected 4 fields"},
        BrokenCase{"LettersOnLine7", "# Page: Frequency | X\n#\n#\n#\nplot,series,x,y\nP,S,1,2\nP,S,abc,2\n",
                   "Line 7: field 3 (x) is not a number: \"abc\""},
        BrokenCase{"EmptyNumber", "# Page: Frequency | X\nplot,series,x,y\nP,S,,2\n",
                   "Line 3: field 3 (x) is not a number: \"\""},
        BrokenCase{"Overflow", "# Page: Frequency | X\nplot,series,x,y\nP,S,1,1e999\n",
                   "Line 3: field 4 (y) is not a number: \"1e999\""},
        BrokenCase{"NanIsNotANumber", "# Page: Frequency | X\nplot,series,x,y\nP,S,1,2\nP,S,3,nan\n",
                   "Line 4: field 4 (y) is not a number: \"nan\""},
        BrokenCase{"InfIsNotANumber", "# Page: Frequency | X\nplot,series,x,y\nP,S,inf,2\n",
                   "Line 3: field 3 (x) is not a number: \"inf\""},
        BrokenCase{"SignedInfinity", "# Page: Frequency | X\nplot,series,x,y\nP,S,1, -Infinity\n",
                   "Line 3: field 4 (y) is not a number: \" -Infinity\""},
        BrokenCase{"NanWithPayload", "# Page: Frequency | X\nplot,series,x,y\nP,S,+NAN(1),2\n",
                   "Line 3: field 3 (x) is not a number: \"+NAN(1)\""},
        BrokenCase{"SignAlone", "# Page: Frequency | X\nplot,series,x,y\nP,S,1,+-2\n",
                   "Line 3: field 4 (y) is not a number: \"+-2\""},
        // A number is a whole decimal number or its field is refused: the standard conversion would
        // read the start of each of these and drop the rest.
        BrokenCase{"CutInsideTheExponent", "# Page: Frequency | X\nplot,series,x,y\nP,S,1,5e\n",
                   "Line 3: field 4 (y) is not a number: \"5e\""},
        BrokenCase{"ExponentWithoutDigits", "# Page: Frequency | X\nplot,series,x,y\nP,S,1e+,2\n",
                   "Line 3: field 3 (x) is not a number: \"1e+\""},
        BrokenCase{"Hexadecimal", "# Page: Frequency | X\nplot,series,x,y\nP,S,1,0x1p10\n",
                   "Line 3: field 4 (y) is not a number: \"0x1p10\""},
        BrokenCase{"HexadecimalInteger", "# Page: Frequency | X\nplot,series,x,y\nP,S,0x10,2\n",
                   "Line 3: field 3 (x) is not a number: \"0x10\""},
        BrokenCase{"TextAfterTheNumber", "# Page: Frequency | X\nplot,series,x,y\nP,S,1e3abc,2\n",
                   "Line 3: field 3 (x) is not a number: \"1e3abc\""},
        BrokenCase{"TwoPoints", "# Page: Frequency | X\nplot,series,x,y\nP,S,1,1.2.3\n",
                   "Line 3: field 4 (y) is not a number: \"1.2.3\""},
        BrokenCase{"PointAlone", "# Page: Frequency | X\nplot,series,x,y\nP,S,.,2\n",
                   "Line 3: field 3 (x) is not a number: \".\""},
        BrokenCase{"ExponentAlone", "# Page: Frequency | X\nplot,series,x,y\nP,S,e5,2\n",
                   "Line 3: field 3 (x) is not a number: \"e5\""},
        BrokenCase{"BlankInside", "# Page: Frequency | X\nplot,series,x,y\nP,S,1,2 000\n",
                   "Line 3: field 4 (y) is not a number: \"2 000\""},
        // The field is quoted with its control characters shown as "?", and cut after 24 bytes where a
        // character begins (here the two-byte "ä" that would straddle the cut).
        BrokenCase{"ControlCharactersQuoted", "# Page: Frequency | X\nplot,series,x,y\nP,S,1,\x1B[2J\x07\n",
                   "Line 3: field 4 (y) is not a number: \"?[2J?\""},
        BrokenCase{"LongFieldQuotedInPart",
                   "# Page: Frequency | X\nplot,series,x,y\nP,S,12345678901234567890123\xC3\xA4tail,2\n",
                   "Line 3: field 3 (x) is not a number: \"12345678901234567890123\xE2\x80\xA6\""},
        BrokenCase{"CrOnlyLinesCount", "# Page: Frequency | X\rplot,series,x,y\r\rP,S,1\r", "Line 4: expected 4 fields"},
        BrokenCase{"BlankLinesCount", "# Page: Frequency | X\nplot,series,x,y\n\n\nP,S,1\n", "Line 5: expected 4 fields"},
        // A file cut short (its writer killed, a copy broken off, the first lines of a report): the
        // rows of a declared plot are missing after those of an earlier one.
        BrokenCase{"CutBeforeTheSecondPlot",
                   "# Page: Frequency | X\n# Plot: Magnitude | x: Frequency / Hz | y: Gain / dB\n"
                   "# Plot: Phase | x: Frequency / Hz | y: Phase / degrees\nplot,series,x,y\nMagnitude,M,1,2\nMagnitude,M,2,3",
                   "Line 6: the file is cut short (no rows of the plot \"Phase\")"},
        BrokenCase{"CutBeforeTheLastOfThree",
                   "# Page: Frequency | X\n# Plot: A | x: x\n# Plot: B | x: x\n# Plot: C | x: x\nplot,series,x,y\n"
                   "A,S,1,2\nB,S,1,2\n",
                   "Line 7: the file is cut short (no rows of the plot \"C\")"},
        BrokenCase{"CutInGerman",
                   "# Page: Frequency | Frequenzgang\n# Plot: Amplitudengang | x: Frequenz / Hz | y: Verst\xC3\xA4rkung / dB\n"
                   "# Plot: Phasengang | x: Frequenz / Hz | y: Phase / Grad\nplot,series,x,y\n"
                   "Amplitudengang,Magnitude,20,0\n",
                   "Line 5: the file is cut short (no rows of the plot \"Phase\")"}),
    [](const ::testing::TestParamInfo<BrokenCase>& testInfo) { return std::string(testInfo.param.name); });

// A last line without its line end (a file made by hand or exported) is read as it stands; a plot
// declared without rows is no cut when no later plot has rows (a page may leave a plot empty).
TEST(ReportCsvReaderTest, ALastLineWithoutItsLineEndIsRead)
{
    // Drops the final line feed, leaving the last Phase row unterminated.
    std::string unterminated = kGood;
    unterminated.pop_back();
    const ReadResult a = read(kGood), b = read(unterminated);
    ASSERT_TRUE(b.ok) << b.error;
    ASSERT_EQ(b.page.plots.size(), 2u);
    EXPECT_EQ(a.page.plots[1].series[0].points, b.page.plots[1].series[0].points);
    // The same holds with CR LF line ends: the unterminated row still yields its point.
    std::string crlf = "# Page: Frequency | X\r\nplot,series,x,y\r\nP,S,1,2\r\nP,S,2,3";
    const ReadResult c = read(crlf);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.page.plots[0].series[0].points.back(), Point(2.0, 3.0));

    // Plot A, declared first, has no rows, but the plot after it does: an empty plot before one
    // with rows is left out of the page rather than taken for a cut.
    const ReadResult emptyFirst = read("# Page: Aliasing | X\n# Plot: A | x: x | waterfall\n# Plot: B | x: x\n"
                                       "plot,series,x,y\nB,S,1,2");
    ASSERT_TRUE(emptyFirst.ok) << emptyFirst.error;
    EXPECT_EQ(emptyFirst.page.plots.size(), 1u);
    // Declarations and a header but no rows at all still read successfully.
    const ReadResult noRows = read("# Page: Reverb | X\n# Plot: A | x: x\n# Plot: B | x: x\nplot,series,x,y\n");
    EXPECT_TRUE(noRows.ok) << noRows.error;
}

// The program ends every line it writes: a last line without its line end is told by its number, so
// a file cut inside its last number ("-300" read as "-30" or "-3") does not pass unsaid.
TEST(ReportCsvReaderTest, ALastLineWithoutItsLineEndIsToldByItsNumber)
{
    // The fifth argument of readReportCsv receives the number of an unterminated last line, or 0
    // when the last line was ended; this file has five lines, the last ending in "-300".
    const std::string rows = "# Page: Frequency | X\n# Plot: M | x: x\nplot,series,x,y\nM,S,1,0\nM,S,2,-300";
    const struct {
        const char* name;
        std::string text;
        long long line;
        double lastY;
    } cases[] = {
        {"whole", rows + "\n", 0, -300.0},
        {"cut 2 bytes before its end", rows.substr(0, rows.size() - 1), 5, -30.0},
        {"cut 3 bytes before its end", rows.substr(0, rows.size() - 2), 5, -3.0},
        {"CR LF, cut", "# Page: Frequency | X\r\nplot,series,x,y\r\nM,S,1,0\r\nM,S,2,-3", 4, -3.0},
        {"CR alone ends the last line", "# Page: Frequency | X\rplot,series,x,y\rM,S,1,0\rM,S,2,-3\r", 0, -3.0},
        {"blank lines after it count", rows + "\n\n\n# a note without its end", 8, -300.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        Page page;
        std::string error;
        // Starts at -1, so a reader that never writes the value fails the check even for the whole
        // file.
        long long line = -1;
        // Passing nullptr for the setup table is accepted; setup rows are then not collected.
        ASSERT_TRUE(readReportCsv(in, page, nullptr, error, &line)) << error;
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(page.plots.at(0).series.at(0).points.back().second, c.lastY);
    }
    // Cut inside an exponent, the last number is no number: refused, not read as 5.
    std::istringstream broken("# Page: Frequency | X\nplot,series,x,y\nM,S,1,5e");
    Page page;
    std::string error;
    // The trailing-line argument is optional; the refusal comes from the number grammar, not from
    // the missing line end.
    EXPECT_FALSE(readReportCsv(broken, page, nullptr, error));
    EXPECT_EQ(error, "Line 3: field 4 (y) is not a number: \"5e\"");
}

TEST(ReportCsvReaderTest, TinyValuesOfIirTailsReadBack)
{
    // "%.9g" writes values far below the normal range (a decaying filter tail); they must read back.
    const ReadResult r = read("# Page: Impulse | Impulse response\nplot,series,x,y\n"
                              "W,S,1,4.94065646e-324\nW,S,2,1e-310\nW,S,3,1e-400\nW,S,4,-2.5e-320\n");
    ASSERT_TRUE(r.ok) << r.error;
    const auto& pts = r.page.plots[0].series[0].points;
    ASSERT_EQ(pts.size(), 4u);
    // The smallest subnormal stays positive rather than reading as zero.
    EXPECT_GT(pts[0].second, 0.0);
    EXPECT_EQ(std::fpclassify(pts[1].second), FP_SUBNORMAL);
    // 1e-400 lies below every double and reads as zero without an error, unlike 1e999, which the
    // Overflow case refuses.
    EXPECT_EQ(pts[2].second, 0.0);
    EXPECT_LT(pts[3].second, 0.0);
}

TEST(ReportCsvReaderTest, NumbersWithBlanksAroundAndTrailingComma)
{
    // Spaces and tabs around a number are ignored, and a trailing comma, which leaves an empty
    // fifth field, is accepted, while five non-empty fields are refused in the FiveFields case.
    const ReadResult r = read("# Page: Frequency | X\nplot,series,x,y\nP,S,1e3, 2.5 \nP,S,\t2000\t,3,\n");
    ASSERT_TRUE(r.ok) << r.error;
    const auto& pts = r.page.plots[0].series[0].points;
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0], Point(1000.0, 2.5));
    EXPECT_EQ(pts[1], Point(2000.0, 3.0));
}

TEST(ReportCsvReaderTest, NumberFormsOfADecimalNumber)
{
    // A plus sign, exponents of either case and sign, a point without digits on one side, a negative
    // zero and more digits than a double holds.
    const ReadResult r = read("# Page: Frequency | X\nplot,series,x,y\n"
                              "P,S,+1.5e2,-.25\nP,S,16,1E-3\nP,S,2.,-0\nP,S,123456789012345678901234567890,0.1\n"
                              "P,S,5e+0,-7.5E1\n");
    ASSERT_TRUE(r.ok) << r.error;
    const auto& pts = r.page.plots[0].series[0].points;
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts[0], Point(150.0, -0.25));
    EXPECT_EQ(pts[1], Point(16.0, 0.001));
    EXPECT_EQ(pts[2].first, 2.0);
    // Checks that "-0" keeps its sign, which a comparison with 0.0 could not tell.
    EXPECT_TRUE(std::signbit(pts[2].second));
    // Thirty digits round to the nearest double, 1.2345678901234568e29, instead of being refused.
    EXPECT_EQ(pts[3], Point(1.2345678901234568e29, 0.1));
    EXPECT_EQ(pts[4], Point(5.0, -75.0));
}

TEST(ReportCsvReaderTest, ByteOrderMarkAndCarriageReturnLineEndsReadLikeLf)
{
    const ReadResult plain = read(kGood);
    ASSERT_TRUE(plain.ok) << plain.error;
    // Replaces every line feed with a carriage return, so CR alone ends each line.
    std::string cr(kGood);
    for (char& c : cr)
        if (c == '\n')
            c = '\r';
    // Each variant, a mark before LF, CR alone, and a mark before CR, must give the same title,
    // setup and points as the plain file.
    for (const std::string& text : {"\xEF\xBB\xBF" + std::string(kGood), cr, "\xEF\xBB\xBF" + cr}) {
        const ReadResult r = read(text);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.page.title, plain.page.title);
        EXPECT_EQ(r.setup, plain.setup);
        ASSERT_EQ(r.page.plots.size(), plain.page.plots.size());
        for (std::size_t i = 0; i < r.page.plots.size(); ++i) {
            ASSERT_EQ(r.page.plots[i].series.size(), plain.page.plots[i].series.size());
            for (std::size_t j = 0; j < r.page.plots[i].series.size(); ++j)
                EXPECT_EQ(r.page.plots[i].series[j].points, plain.page.plots[i].series[j].points);
        }
    }
    // A mark anywhere but at the very start is text: on the header line it breaks the header.
    const ReadResult late = read("# Page: Frequency | X\n\xEF\xBB\xBFplot,series,x,y\nP,S,1,2\n");
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.error, "Line 2: expected header plot,series,x,y");
}

TEST(ReportCsvReaderTest, LargeFilesReadTheSameWithEveryLineEnd)
{
    // Far more than one read buffer, with a setup value longer than the buffer: every kind of line end
    // lands on a buffer boundary somewhere, and each must read like a line feed.
    std::string lf = "# Page: Impulse | Impulse response\n# Long: " + std::string(200000, 'x') + "\nplot,series,x,y\n";
    // Rows cycle through series S0, S1 and S2; the last row of S2 has i = 39998 (39998 mod 3 = 2),
    // so its point is (39998, 9999.5).
    for (int i = 0; i < 40000; ++i)
        lf += "W,S" + std::to_string(i % 3) + "," + std::to_string(i) + "," + std::to_string(i * 0.25) + "\n";
    const ReadResult plain = read(lf);
    ASSERT_TRUE(plain.ok) << plain.error;
    ASSERT_EQ(plain.setup.size(), 1u);
    EXPECT_EQ(plain.setup[0].second.size(), 200000u);
    ASSERT_EQ(plain.page.plots.size(), 1u);
    ASSERT_EQ(plain.page.plots[0].series.size(), 3u);
    EXPECT_EQ(plain.page.plots[0].series[2].points.back(), Point(39998.0, 9999.5));
    // CR LF and CR alone are substituted for each line feed, and the results must equal the LF
    // read point for point.
    for (const char* end : {"\r\n", "\r"}) {
        std::string text;
        for (char c : lf) {
            if (c == '\n')
                text += end;
            else
                text += c;
        }
        const ReadResult r = read(text);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.setup, plain.setup);
        ASSERT_EQ(r.page.plots.size(), 1u);
        ASSERT_EQ(r.page.plots[0].series.size(), 3u);
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_EQ(r.page.plots[0].series[j].points, plain.page.plots[0].series[j].points);
    }
}

TEST(ReportCsvReaderTest, RowsOfInterleavedSeriesLandInTheirOwnSeries)
{
    // Rows alternate between series and plots; each row must still find its own series.
    const ReadResult r = read("# Page: Frequency | X\nplot,series,x,y\n"
                              "P,A,1,1\nP,B,1,2\nQ,A,1,3\nP,A,2,4\nP,B L,3,5\nP,B,2,6\nQ,A,2,7\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.page.plots.size(), 2u);
    // Series are looked up by name and channel within their plot and created in the order of first
    // appearance: P gets A, B, then "B L" (B on channel 1), and Q comes second.
    const auto& p = r.page.plots[0].series;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].points, (std::vector<Point>{{1, 1}, {2, 4}}));
    EXPECT_EQ(p[1].points, (std::vector<Point>{{1, 2}, {2, 6}}));
    EXPECT_EQ(p[2].name, "B");
    EXPECT_EQ(p[2].channel, 1);
    EXPECT_EQ(p[2].points, (std::vector<Point>{{3, 5}}));
    EXPECT_EQ(r.page.plots[1].series[0].points, (std::vector<Point>{{1, 3}, {2, 7}}));
}

TEST(ReportCsvReaderTest, ProvisionalAndCaseInsensitiveKind)
{
    // The kind is matched regardless of case ("Pre-test" gives PreTest), and PROVISIONAL as the
    // third field sets provisional.
    const ReadResult r = read("# Page: Pre-test | Pre-Test: observed properties | PROVISIONAL\nplot,series,x,y\nP,S,1,1\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.page.kind, PageKind::PreTest);
    EXPECT_TRUE(r.page.provisional);
    // As the first field, PROVISIONAL is taken for a kind name and refused.
    const ReadResult first = read("# Page: PROVISIONAL\nplot,series,x,y\nP,S,1,1\n");
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.error, "Unknown page \"PROVISIONAL\"");
}

TEST(ReportCsvReaderTest, LegacyPlotLinesWithoutFlags)
{
    // A plot line with no flags at all gets them inferred from its labels: an x label beginning
    // with "Frequency" gives log-x, and here level-match as well.
    const ReadResult legacy = read("# Page: Frequency | X\n# Plot: Magnitude | x: Frequency / Hz | y: Gain / dB\n"
                                   "plot,series,x,y\nMagnitude,M,100,1\n");
    ASSERT_TRUE(legacy.ok) << legacy.error;
    EXPECT_TRUE(legacy.page.plots[0].logX);
    EXPECT_TRUE(legacy.page.plots[0].levelMatch);

    // Once any flag is written, nothing is inferred: log-x alone leaves level-match off.
    const ReadResult flagged = read("# Page: Frequency | X\n# Plot: Magnitude | x: Frequency / Hz | y: Gain / dB | log-x\n"
                                    "plot,series,x,y\nMagnitude,M,100,1\n");
    ASSERT_TRUE(flagged.ok) << flagged.error;
    EXPECT_TRUE(flagged.page.plots[0].logX);
    EXPECT_FALSE(flagged.page.plots[0].levelMatch);

    // "Input frequency / Hz" does not begin with "Frequency": linear.
    const ReadResult linear = read("# Page: Aliasing | X\n# Plot: T | x: Input frequency / Hz | y: Gain / dB\n"
                                   "plot,series,x,y\nT,M,100,1\n");
    ASSERT_TRUE(linear.ok);
    EXPECT_FALSE(linear.page.plots[0].logX);
    EXPECT_FALSE(linear.page.plots[0].levelMatch);
}

TEST(ReportCsvReaderTest, RowsWithoutPlotLineAndPlotLinesWithoutRows)
{
    // Rows of an undeclared plot create a plot with empty labels; the declared plot with no rows
    // is dropped, and so is the plot flagged difference, even though it has a row.
    const ReadResult r = read("# Page: Frequency | X\n# Plot: Empty | x: a | y: b\n"
                              "# Plot: Diff | x: a | y: b | difference\n"
                              "plot,series,x,y\nLoose,S,1,1\nDiff,S,1,1\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.page.plots.size(), 1u);
    EXPECT_EQ(r.page.plots[0].title, "Loose");
    EXPECT_TRUE(r.page.plots[0].xLabel.empty());
}

TEST(ReportCsvReaderTest, CommentsAfterTheHeaderAreIgnored)
{
    // After the header, comment lines are skipped: neither a setup row nor a second page line
    // takes effect.
    const ReadResult r = read("# Page: Frequency | X\nplot,series,x,y\n# Sample rate: 44100\n# Page: Impulse | Y\nP,S,1,1\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.setup.empty());
    EXPECT_EQ(r.page.kind, PageKind::Frequency);
}

TEST(ReportCsvReaderTest, PlotTitleWithCommaKeepsItsLabelsAndFlags)
{
    // The data rows carry the title with its comma replaced by a blank.
    const ReadResult r = read("# Page: Frequency | X\n"
                              "# Plot: Magnitude: before, after | x: Frequency / Hz | y: Gain / dB | log-x | level-match\n"
                              "# Plot: Gain, 2nd | x: Time / ms | y: Gain / dB | difference\n"
                              "plot,series,x,y\n"
                              "Magnitude: before  after,M,100,1\n"
                              "Gain  2nd,M,1,1\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.page.plots.size(), 1u) << "the difference plot keeps its flag and is dropped";
    const Plot& p = r.page.plots[0];
    // The title comes back with its comma from the declaration, matched through the blank that
    // stands for the comma in the rows.
    EXPECT_EQ(p.title, "Magnitude: before, after");
    EXPECT_EQ(p.yLabel, "Gain / dB");
    EXPECT_TRUE(p.logX);
    EXPECT_TRUE(p.levelMatch);
    EXPECT_EQ(p.series.size(), 1u);
}

TEST(ReportCsvReaderTest, StereoChannelComesBackFromTheLabel)
{
    // A trailing word " L" or " R", or a name that is just "L" or "R", sets channel 1 or 2 and is
    // removed from the name; "LR" is an ordinary name on channel 0.
    const ReadResult r = read("# Page: Frequency | X\nplot,series,x,y\n"
                              "Magnitude,Magnitude L,100,1\nMagnitude,Magnitude R,100,2\n"
                              "Magnitude,L,100,3\nMagnitude,A Magnitude R,100,4\nMagnitude,LR,100,5\n");
    ASSERT_TRUE(r.ok) << r.error;
    const auto& s = r.page.plots[0].series;
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].name, "Magnitude");
    EXPECT_EQ(s[0].channel, 1);
    EXPECT_EQ(s[1].name, "Magnitude");
    EXPECT_EQ(s[1].channel, 2);
    EXPECT_EQ(s[2].name, "");
    EXPECT_EQ(s[2].channel, 1);
    EXPECT_EQ(s[3].name, "A Magnitude");
    EXPECT_EQ(s[3].channel, 2);
    EXPECT_EQ(s[4].name, "LR");
    EXPECT_EQ(s[4].channel, 0);
    // csvLabel rebuilds the row label from name and channel, the reverse of the parsing above.
    EXPECT_EQ(s[0].csvLabel(), "Magnitude L");
}

TEST(ReportCsvReaderTest, FrenchFileReadsBackToEnglishKeys)
{
    // Title, setup key, axis labels and series name are read back to their English keys; the
    // string is split after "\xA9" so the following "c" is not taken as another hex digit of that
    // escape.
    const ReadResult r = read("# Page: Frequency | R\xC3\xA9ponse en fr\xC3\xA9quence\n"
                              "# Fr\xC3\xA9quence d'\xC3\xA9""chantillonnage: 48000\n"
                              "# Plot: Phase | x: " + translateText("Frequency / Hz", Language::French) + " | y: " +
                              translateText("Phase / degrees", Language::French) + " | log-x\n"
                              "plot,series,x,y\nPhase," + translateText("Unwrapped phase", Language::French) + ",20,0\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.page.title, "Frequency response");
    ASSERT_EQ(r.setup.size(), 1u);
    EXPECT_EQ(r.setup[0].first, "Sample rate");
    EXPECT_EQ(r.page.plots[0].title, "Phase");
    EXPECT_EQ(r.page.plots[0].xLabel, "Frequency / Hz");
    EXPECT_EQ(r.page.plots[0].yLabel, "Phase / degrees");
    EXPECT_EQ(r.page.plots[0].series[0].name, "Unwrapped phase");
}

TEST(ReportCsvReaderTest, SplitHelpers)
{
    // trimLine removes blanks and carriage returns from both ends but keeps a tab.
    EXPECT_EQ(trimLine("  a b \r \r"), "a b");
    EXPECT_EQ(trimLine("\tx "), "\tx");
    // Fields are split at bars with blanks around them and trimmed, with empty fields kept; "a|b",
    // with no blanks around its bar, stays one field.
    EXPECT_EQ(splitBarFields("a | b |  | c "), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(splitBarFields("no bars"), (std::vector<std::string>{"no bars"}));
    EXPECT_EQ(splitBarFields("a|b"), (std::vector<std::string>{"a|b"}));
}
