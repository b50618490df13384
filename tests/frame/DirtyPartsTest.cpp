// The parts of the window marked dirty since the last paint: few, covering every part given, and
// not much larger than what was given.
#include "tests/frame/TestHost.h"

#include <gtest/gtest.h>

#include <vector>

using namespace frame;
using namespace frame_test;

namespace {

bool covers(const std::vector<Rect>& parts, const Rect& r)
{
    for (const Rect& p : parts)
        if (p.x <= r.x && p.y <= r.y && p.right() >= r.right() && p.bottom() >= r.bottom())
            return true;
    return false;
}

float totalArea(const std::vector<Rect>& parts)
{
    float a = 0.0f;
    for (const Rect& p : parts)
        a += p.w * p.h;
    return a;
}

} // namespace

TEST(DirtyParts, NeighboursJoinDistantPartsStaySeparateAndThereAreAtMostFour)
{
    struct Case {
        const char* what;
        std::vector<Rect> given;
        std::size_t parts;  // how many parts remain
        float maxArea;      // their total area at most
    };
    const std::vector<Case> cases = {
        {"nothing", {}, 0, 0.0f},
        {"one", {{10, 10, 30, 20}}, 1, 600.0f},
        {"two read-out lines 3 px apart", {{700, 200, 6, 500}, {703, 200, 6, 500}}, 1, 9.0f * 500.0f},
        // A read-out line far right and the box strip at the plot's bottom: a union would be 700 x 500.
        {"line and box strip", {{700, 200, 6, 500}, {30, 680, 900, 23}}, 2, 6.0f * 500.0f + 900.0f * 23.0f},
        {"the same part twice", {{100, 100, 50, 50}, {100, 100, 50, 50}}, 1, 2500.0f},
        {"six far apart buttons",
         {{0, 0, 20, 20}, {300, 0, 20, 20}, {600, 0, 20, 20}, {0, 400, 20, 20}, {300, 400, 20, 20}, {600, 400, 20, 20}},
         4, 800.0f * 600.0f},
    };
    for (const Case& c : cases) {
        TestHost host;
        host.clearDirty();
        for (const Rect& r : c.given)
            host.setDirtyRegion(r);
        const std::vector<Rect> parts = host.dirtyParts();
        EXPECT_EQ(parts.size(), c.parts) << c.what;
        EXPECT_LE(totalArea(parts), c.maxArea) << c.what;
        for (const Rect& r : c.given)
            EXPECT_TRUE(covers(parts, r)) << c.what << ": a given part is not covered";
        for (const Rect& p : parts)
            EXPECT_TRUE(covers({host.dirtyRegion()}, p)) << c.what << ": a part reaches past the dirty region";
        host.clearDirty();
        EXPECT_TRUE(host.dirtyParts().empty()) << c.what;
    }
}

TEST(DirtyParts, EmptyPartsAreIgnored)
{
    TestHost host;
    host.clearDirty();
    host.setDirtyRegion({10, 10, 0, 20});
    host.setDirtyRegion({10, 10, 20, -1});
    EXPECT_TRUE(host.dirtyParts().empty());
    EXPECT_FALSE(host.isDirty());
}
