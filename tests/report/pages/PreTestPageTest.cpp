/*
 * Tests the Pre-Test page that buildPreTestPage fills from a PreTestResult: one log-frequency gain
 * plot with the quiet and loud curves, three notes (observations, numbers, caveat) and the
 * provisional flag. Other cases run the full measurement with measurePage on a unity fixture. The
 * last case checks that the level-curve colours survive compareReports and a round trip through
 * writeReportCsv and readReportCsv.
 */
#include "fixtures/Fixture.h"
#include "report/PageBuilder.h"
#include "report/pages/PageBuilders.h"
#include "report/ReportComparison.h"
#include "report/ReportCsvReader.h"
#include "report/ReportCsvWriter.h"
#include "report/SetupTable.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarnel::Page;
using tarnel::PreTestResult;

// Pattern of the first note; each string in r.observations becomes one child of it, joined by
// newlines.
const char* const heading = "Observed at current settings (not a type verdict):";
// Placeholders {0} to {4} take shapingRangeDb, compressionDb, maxThd, repeatLevelErrorDb and
// silentOutputDbfs in that order.
const char* const numbers =
    "Frequency spread {0} dB; gain drop {1} dB; max THD {2} %; repeat deviation {3} dB; silent output {4} dBFS.";
const char* const caveat = "A missing property does not contradict a manufacturer category.\n"
                           "Check threshold, bypass, wet/dry, sidechain, auto gain, noise and latency.";

} // namespace

TEST(PreTestPageTest, PlotAndNotes)
{
    PreTestResult r;
    r.gainQuiet = {{100.0, 0.0}, {1000.0, 0.5}, {8000.0, -1.0}};
    r.gainLoud = {{100.0, -2.0}, {1000.0, -1.5}, {8000.0, -3.0}};
    r.shapingRangeDb = 1.234;
    r.compressionDb = 2.0051;
    r.maxThd = 0.0123456;
    r.repeatLevelErrorDb = 0.01234;
    r.silentOutputDbfs = -95.55;
    // With repeatStable set the page is not provisional; the second test leaves it at its default
    // and expects a provisional page.
    r.repeatStable = true;
    r.observations = {"Frequency shaping observed (not proof of EQ type)", "Level-dependent gain observed"};

    Page page;
    tarnel::buildPreTestPage(page, r);
    EXPECT_EQ(page.title, "Pre-Test: observed properties");
    EXPECT_FALSE(page.provisional);
    ASSERT_EQ(page.plots.size(), 1u);
    const tarnel::Plot& plot = page.plots[0];
    EXPECT_EQ(plot.title, "Fundamental gain");
    EXPECT_EQ(plot.xLabel, "Frequency / Hz");
    EXPECT_EQ(plot.yLabel, "Gain / dB");
    EXPECT_TRUE(plot.logX);
    EXPECT_TRUE(plot.levelMatch);
    ASSERT_EQ(plot.series.size(), 2u);
    EXPECT_EQ(plot.series[0].name, "-36 dBFS");
    EXPECT_EQ(plot.series[0].points, r.gainQuiet);
    EXPECT_EQ(plot.series[1].name, "-6 dBFS");
    EXPECT_EQ(plot.series[1].points, r.gainLoud);
    // Fit(6) over -3 .. 0.5 (span 3.5 < 6): centre -1.25, +-3, plus 8 %.
    EXPECT_NEAR(plot.yMin, -4.25 - 0.48, 1e-12);
    // Eight percent of the 6 dB fitted span is 0.48 dB, added below -4.25 and above 1.75.
    EXPECT_NEAR(plot.yMax, 1.75 + 0.48, 1e-12);
    // The x range is exactly the first and last frequency, with no margin.
    EXPECT_EQ(plot.xMin, 100.0);
    EXPECT_EQ(plot.xMax, 8000.0);

    ASSERT_EQ(page.notes.size(), 3u);
    const tarnel::Note& observed = page.notes[0];
    EXPECT_EQ(observed.pattern, heading);
    EXPECT_EQ(observed.firstSeparator, "\n");
    EXPECT_EQ(observed.separator, "\n");
    ASSERT_EQ(observed.children.size(), 2u);
    EXPECT_EQ(observed.children[0].pattern, r.observations[0]);
    EXPECT_TRUE(observed.children[0].args.empty());
    EXPECT_EQ(observed.children[1].pattern, r.observations[1]);
    EXPECT_EQ(page.notes[1].pattern, numbers);
    // Each value has its own precision: 1.234 gives "1.23" and 2.0051 gives "2.01" at two
    // decimals; maxThd 0.0123456 is shown times 100 with four decimals as "1.2346"; 0.01234 gives
    // "0.012" at three decimals; -95.55 gives "-95.5" at one decimal.
    EXPECT_EQ(page.notes[1].args, (std::vector<std::string>{"1.23", "2.01", "1.2346", "0.012", "-95.5"}));
    EXPECT_EQ(page.notes[2].pattern, caveat);
    EXPECT_TRUE(page.notes[2].args.empty());
}

TEST(PreTestPageTest, UnstableRepeatAndNoObservation)
{
    PreTestResult r; // silent output -300 until measured, no observations, repeat not stable
    Page page;
    tarnel::buildPreTestPage(page, r);
    EXPECT_TRUE(page.provisional);
    EXPECT_EQ(page.notes[0].pattern, heading);
    EXPECT_TRUE(page.notes[0].children.empty());
    // The unmeasured silent level still takes one decimal, as "-300.0".
    EXPECT_EQ(page.notes[1].args.back(), "-300.0");
}

TEST(PreTestPageTest, MeasuredUnity)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    // Runs the whole Pre-Test measurement on the unity fixture with default config and options.
    const Page page = tarnel::measurePage(tarnel::PageKind::PreTest, unity, {}, {});
    EXPECT_FALSE(page.provisional);
    // Flat at 0 dB: fitted to 6 dB around 0 plus 8 %.
    EXPECT_NEAR(page.plots[0].yMin, -3.48, 1e-12);
    EXPECT_NEAR(page.plots[0].yMax, 3.48, 1e-12);
    ASSERT_EQ(page.notes[0].children.size(), 2u);
    // When nothing is detected, the heading still gets children, and the first one says that no
    // property was found.
    EXPECT_EQ(page.notes[0].children[0].pattern,
              "No tested property detected; flat/bypass/inactive/untested behaviour remains possible");
    EXPECT_EQ(page.notes[1].args, (std::vector<std::string>{"0.00", "0.00", "0.0000", "0.000", "-300.0"}));
}

// The level curves never take the two colours that mean A and B, also in a comparison of two Pre-Tests
// (where the sides differ in dashes) and in a page read back from its report file.
TEST(PreTestPageTest, LevelCurvesKeepColoursOfTheirOwn)
{
    PreTestResult r;
    r.gainQuiet = {{100.0, 0.0}, {1000.0, 0.5}, {8000.0, -1.0}};
    r.gainLoud = {{100.0, -2.0}, {1000.0, -1.5}, {8000.0, -3.0}};
    r.repeatStable = true;
    Page page;
    page.kind = tarnel::PageKind::PreTest;
    tarnel::buildPreTestPage(page, r);
    // Skips auxiliary series. Every level curve must use colour index 2 or higher, and the quiet
    // and loud curves must differ, giving exactly two distinct indices.
    const auto expectLevelColours = [](const tarnel::Plot& plot, const char* where) {
        std::set<int> colours;
        for (const tarnel::Series& s : plot.series) {
            if (s.auxiliary)
                continue;
            EXPECT_GE(s.colourIndex, 2) << where << " " << s.name;
            colours.insert(s.colourIndex);
        }
        EXPECT_EQ(colours.size(), 2u) << where << ": one colour per level";
    };
    expectLevelColours(page.plots[0], "built");

    tarnel::CompareOptions options;
    // Comparing the page with itself puts the same curves on both sides, so only the secondary
    // flag on B's series tells them apart.
    const Page compared = tarnel::compareReports(page, page, options);
    ASSERT_FALSE(compared.plots.empty());
    expectLevelColours(compared.plots[0], "compared");
    bool dashed = false;
    for (const tarnel::Series& s : compared.plots[0].series)
        dashed = dashed || s.secondary;
    EXPECT_TRUE(dashed) << "B's curves are dashed";

    std::ostringstream out;
    // The page is written as a French report so that the read-back colours come from the file, not
    // from the built page.
    tarnel::writeReportCsv(out, page, tarnel::SetupTable(), tarnel::Language::French);
    std::istringstream in(out.str());
    Page read;
    std::string error;
    // A failed read leaves its reason in error, which is printed with the assertion.
    ASSERT_TRUE(tarnel::readReportCsv(in, read, nullptr, error)) << error;
    ASSERT_FALSE(read.plots.empty());
    expectLevelColours(read.plots[0], "read back");
}
