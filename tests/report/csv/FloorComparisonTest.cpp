#include "report/NoteRendering.h"
#include "report/ReportComparison.h"
#include "tests/support/SpectrumPages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace tarnel;

namespace {

// A Harmonics page as the probe writes it at 48 kHz with 32768 points: every bin from 20 Hz to 20 kHz,
// the fundamental at -18 dBFS on bin 681, and a noise floor that slopes in a straight line from
// lowDb at 20 Hz to highDb at 20 kHz. The noise is that of a transform of white noise: each bin's
// power exponentially distributed, here scaled so that its median lies on the line (a level of
// 10 log10(-ln(u) / ln 2) dB over it, u uniform from a fixed sequence), so bins scatter from some 30 dB
// under the line to 11 dB over it.
struct NoisyFloor {
    double lowDb, highDb;
    std::uint64_t seed;
};

double floorAt(const NoisyFloor& f, double hz)
{
    return f.lowDb + (f.highDb - f.lowDb) * (hz - 20.0) / 19980.0;
}

Page harmonicsPage(const NoisyFloor& floor, std::size_t extraBin = 0, double extraDb = 0.0)
{
    std::vector<Point> points;
    std::uint64_t state = floor.seed;
    const double bin = 48000.0 / 32768.0;
    for (std::size_t j = 1; j < 16384; ++j) {
        const double f = static_cast<double>(j) * bin;
        if (f < 20.0 || f > 20000.0)
            continue;
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double u = (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
        double level = floorAt(floor, f) + 10.0 * std::log10(-std::log(u) / std::log(2.0));
        if (j == 681)
            level = -18.0;
        if (j == extraBin)
            level = extraDb;
        points.emplace_back(f, level);
    }
    return kelvane_test::harmonicsSpectrumPage(std::move(points));
}

double largestDifference(const Page& result)
{
    const std::string child = localizeNote(result.notes.at(0).children.at(0), Language::English);
    const std::string head = "Spectrum: max. ";
    EXPECT_EQ(child.rfind(head, 0), 0u) << child;
    return std::stod(child.substr(head.size()));
}

} // namespace

TEST(FloorComparisonTest, TwoNoiseFloorsAtAnyLevelAreNoDifference)
{
    // Floors from -130 to -150 dBFS on one side and from -150 to -130 on the other: from bin to bin the
    // two differ by up to 20 dB of slope and some 40 dB of scatter, all of it noise. The only component
    // that stands above either floor is the fundamental, the same on both: no difference.
    CompareOptions options;
    options.levelMatch = false;
    struct Case {
        const char* name;
        NoisyFloor a, b;
    };
    const Case cases[] = {
        {"crossing floors", {-130.0, -150.0, 1}, {-150.0, -130.0, 2}},
        {"a high and a low floor", {-100.0, -110.0, 3}, {-150.0, -150.0, 4}},
        {"the same floor", {-140.0, -140.0, 5}, {-140.0, -140.0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page result = compareReports(harmonicsPage(c.a), harmonicsPage(c.b), options);
        EXPECT_EQ(largestDifference(result), 0.0);
        // The difference curve itself keeps every point.
        ASSERT_EQ(result.plots.size(), 2u);
        EXPECT_EQ(result.plots[1].series.at(0).points.size(), harmonicsPage(c.a).plots[0].series[0].points.size());
    }
}

TEST(FloorComparisonTest, AComponentOnOneSideCountsFromTheOtherSidesFloor)
{
    // A's third harmonic (bin 2043, 2992.7 Hz) at -100 dBFS, where B holds its floor only: B's floor
    // there lies at -150 + 20 x (2992.7 - 20) / 19980 = -147.02 dBFS, so the harmonic stands 47.0 dB above
    // it. The floor is read as the median of the bins around, which scatters by a few tenths of a dB.
    CompareOptions options;
    options.levelMatch = false;
    const NoisyFloor floorA{-130.0, -150.0, 7};
    const NoisyFloor floorB{-150.0, -130.0, 8};
    const double hz = 2043.0 * 48000.0 / 32768.0;
    const Page result = compareReports(harmonicsPage(floorA, 2043, -100.0), harmonicsPage(floorB), options);
    EXPECT_NEAR(largestDifference(result), -100.0 - floorAt(floorB, hz), 1.0);
    // And the other way round.
    const Page reverse = compareReports(harmonicsPage(floorB), harmonicsPage(floorA, 2043, -100.0), options);
    EXPECT_NEAR(largestDifference(reverse), -100.0 - floorAt(floorB, hz), 1.0);
}

TEST(FloorComparisonTest, AFloorLimitedDifferenceCurveHasGapsWhereBothSidesStandAtTheirFloors)
{
    // Two noisy floors (up to 11 dB over their lines, never 20), the fundamental on both and A's third
    // harmonic (bin 2043) at -100 dBFS: only those two bins stand above a floor. Everywhere else the
    // plain difference is that of two noises (tens of dB either way); limited by the floors it is not a
    // number, and at the harmonic it is the harmonic over B's floor, as the headline has it.
    const NoisyFloor floorA{-130.0, -150.0, 9};
    const NoisyFloor floorB{-150.0, -130.0, 10};
    const Page a = harmonicsPage(floorA, 2043, -100.0), b = harmonicsPage(floorB);
    CompareOptions options;
    options.levelMatch = false;
    const Page plain = compareReports(a, b, options);
    options.floorLimitedDifference = true;
    const Page gapped = compareReports(a, b, options);
    ASSERT_EQ(gapped.plots.size(), 2u);
    ASSERT_TRUE(gapped.plots[1].difference);
    const std::vector<Point>& points = gapped.plots[1].series.at(0).points;
    const std::vector<Point>& plainPoints = plain.plots[1].series.at(0).points;
    ASSERT_EQ(points.size(), a.plots[0].series[0].points.size());
    ASSERT_EQ(plainPoints.size(), points.size());
    const double bin = 48000.0 / 32768.0;
    std::size_t finite = 0;
    double largestPlain = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const long k = std::lround(points[i].first / bin);
        if (k == 681) {
            EXPECT_NEAR(points[i].second, 0.0, 1e-9) << "the fundamental, the same on both";
        } else if (k == 2043) {
            // B's floor line lies at -150 + 20 x (2992.7 - 20) / 19980 = -147.02 dBFS there (read as a
            // median of the bins around: within a dB).
            EXPECT_NEAR(points[i].second, -100.0 - floorAt(floorB, points[i].first), 1.0) << "A's harmonic over B's floor";
        } else {
            EXPECT_TRUE(std::isnan(points[i].second)) << points[i].first << " Hz: " << points[i].second;
            largestPlain = std::max(largestPlain, std::fabs(plainPoints[i].second));
        }
        finite += std::isfinite(points[i].second) ? 1u : 0u;
    }
    EXPECT_EQ(finite, 2u);
    EXPECT_GT(largestPlain, 20.0) << "without gaps the noises differ by tens of dB";
    // The headline is the same either way.
    EXPECT_EQ(largestDifference(gapped), largestDifference(plain));
}
