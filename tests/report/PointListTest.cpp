/*
 * Tests for three helpers over lists of (x, y) points: finding the point nearest an x, telling
 * whether a point stands clear of the points around it, and interpolating y at an x. Each test
 * builds small vectors by hand and checks the results, including empty lists, x outside the points
 * and values that are not finite numbers.
 */
#include "report/PointList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tarnel::Point;

TEST(PointListTest, NearestPointIndex)
{
    const std::vector<Point> points = {{100.0, 0.0}, {200.0, 0.0}};
    struct Case {
        double x;
        std::int64_t index;
    };
    // At 150, exactly midway, the later point wins. An x below the first point still gives index
    // 0, but an x past the last point gives -1.
    const Case cases[] = {{150.0, 1}, {149.0, 0}, {151.0, 1}, {250.0, -1}, {50.0, 0}, {100.0, 0}, {200.0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(tarnel::nearestPointIndex(points, c.x), c.index) << c.x;
    EXPECT_EQ(tarnel::nearestPointIndex({}, 1.0), -1);
}

// The two three-point lists pin the limit when no neighbour lies in the window: the point must be
// strictly above -1e9 + 6. So 7 above that passes and 6 above it does not.
TEST(PointListTest, IsolatedPeak)
{
    // Only three points: no neighbour at offsets 3 .. 6 at all.
    const std::vector<Point> three = {{1, 100.0}, {2, -1e9 + 7.0}, {3, 100.0}};
    EXPECT_TRUE(tarnel::isIsolatedPeak(three, 1));
    const std::vector<Point> threeLow = {{1, 100.0}, {2, -1e9 + 6.0}, {3, 100.0}};
    EXPECT_FALSE(tarnel::isIsolatedPeak(threeLow, 1));

    // At index 0 only offsets +3 .. +6 count; offsets 1 and 2 are never looked at.
    std::vector<Point> list;
    for (int i = 0; i < 12; ++i)
        list.push_back({double(i), 0.0});
    list[0].second = 7.0;
    list[1].second = 100.0;
    list[2].second = 100.0;
    // Indexes 1 and 2 hold 100, far above the peak, yet the answer is true, which shows that
    // offsets 1 and 2 are skipped.
    EXPECT_TRUE(tarnel::isIsolatedPeak(list, 0));
    // Offset 3 is the first one looked at: 7 is not above 1.5 + 6 = 7.5, so the point is no longer
    // a peak.
    list[3].second = 1.5; // 7 is not above 1.5 + 6
    EXPECT_FALSE(tarnel::isIsolatedPeak(list, 0));
    list[3].second = 0.0;
    list[7].second = 2.0; // offset 7 is outside the window
    EXPECT_TRUE(tarnel::isIsolatedPeak(list, 0));
    // In the middle both sides count.
    list[1].second = 0.0;
    list[2].second = 0.0;
    list[6].second = 20.0;
    // Index 0 still holds 7 (offset -6) and index 7 holds 2 (offset +1, not looked at), so 20
    // clears 7 + 6 = 13.
    EXPECT_TRUE(tarnel::isIsolatedPeak(list, 6));
    list[0].second = 14.5; // offset -6
    // Now 20 is not above 14.5 + 6 = 20.5, which shows that the left side of the window counts as
    // well.
    EXPECT_FALSE(tarnel::isIsolatedPeak(list, 6));
}

// interpolateSeries returns false for x outside [first x, last x], for x or y that are not finite,
// and for a log interval that starts at x = 0. With logX it interpolates linearly in log x, so
// sqrt(100 * 1000) lands halfway, at y = 5.
TEST(PointListTest, InterpolateSeries)
{
    const std::vector<Point> linear = {{100.0, 0.0}, {1000.0, 10.0}};
    const std::vector<Point> fromZero = {{0.0, 0.0}, {10.0, 10.0}};
    const std::vector<Point> infinite = {{1.0, std::numeric_limits<double>::infinity()}, {2.0, 0.0}};
    struct Case {
        const char* name;
        const std::vector<Point>* points;
        double x;
        bool logX;
        bool ok;
        double y;
    };
    const Case cases[] = {
        {"first point exactly", &linear, 100.0, false, true, 0.0},
        {"last point exactly", &linear, 1000.0, true, true, 10.0},
        {"slightly below the first", &linear, 99.999, false, false, 0.0},
        {"beyond the last", &linear, 1000.001, false, false, 0.0},
        {"linear midpoint", &linear, 550.0, false, true, 5.0},
        {"log midpoint", &linear, std::sqrt(100.0 * 1000.0), true, true, 5.0},
        {"log interval from x = 0", &fromZero, 5.0, true, false, 0.0},
        {"linear interval from x = 0", &fromZero, 5.0, false, true, 5.0},
        {"non-finite x", &linear, std::nan(""), false, false, 0.0},
        {"infinite y", &infinite, 1.0, false, false, 0.0},
        {"interval into infinite y", &infinite, 1.5, false, false, 0.0},
    };
    for (const Case& c : cases) {
        // The sentinel -123 is left unchecked when the call fails; y is compared only on success.
        double y = -123.0;
        EXPECT_EQ(tarnel::interpolateSeries(*c.points, c.x, c.logX, y), c.ok) << c.name;
        if (c.ok) {
            EXPECT_NEAR(y, c.y, 1e-12) << c.name;
        }
    }
    double y = 0.0;
    EXPECT_FALSE(tarnel::interpolateSeries({}, 1.0, false, y));
}

} // namespace
