#include "frame/FrameClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace frame;

TEST(RepaintThrottle, FirstDirtyFramePaintsAtOnceAndCleanWindowNever)
{
    RepaintThrottle t(30);
    EXPECT_TRUE(t.due(5, true));
    EXPECT_FALSE(t.due(5, false));
    EXPECT_EQ(t.waitUs(5), 0u);
}

TEST(RepaintThrottle, AlwaysDirtyWindowPaintsAtMostThirtyTimesInAnySecond)
{
    // A loop that looks every 0.1 ms for three seconds and paints whenever allowed.
    RepaintThrottle t(30);
    std::vector<uint64_t> paints;
    for (uint64_t now = 1000000; now < 4000000; now += 100)
        if (t.due(now, true)) {
            t.painted(now);
            paints.push_back(now);
        }
    ASSERT_GE(paints.size(), 88u); // not starved: close to 30 per second
    for (size_t i = 30; i < paints.size(); ++i)
        EXPECT_GE(paints[i] - paints[i - 30], 1000000u) << "31 paints within one second at " << i;
}

TEST(RepaintThrottle, WaitCountsDownToTheNextAllowedPaint)
{
    RepaintThrottle t(30);
    t.painted(1000000);
    EXPECT_FALSE(t.due(1000000 + 20000, true));
    EXPECT_EQ(t.waitUs(1000000 + 20000), t.intervalUs() - 20000);
    EXPECT_TRUE(t.due(1000000 + t.intervalUs(), true));
    EXPECT_GE(t.intervalUs() * 30, 1000000u);
}

TEST(PeriodicTick, TicksEveryPeriodAndDropsMissedTicks)
{
    PeriodicTick tick(20000, 0);
    EXPECT_FALSE(tick.due(19999));
    EXPECT_TRUE(tick.due(20000));
    tick.ticked(20000);
    EXPECT_FALSE(tick.due(39999));
    EXPECT_EQ(tick.waitUs(30000), 10000u);
    // The loop stalled for 100 ms: one tick, then the next a full period later (no burst).
    EXPECT_TRUE(tick.due(140000));
    tick.ticked(140000);
    EXPECT_FALSE(tick.due(140001));
    EXPECT_TRUE(tick.due(160000));
}

TEST(PeriodicTick, LateTickKeepsTheCadenceWhenWithinOnePeriod)
{
    PeriodicTick tick(20000, 0);
    tick.ticked(25000); // 5 ms late
    EXPECT_TRUE(tick.due(40000));
}
