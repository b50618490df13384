#include "engine/probes/AliasingProbe.h"

#include "fixtures/Fixture.h"
#include "LongMemoryDevices.h"
#include "ReverbTailDevices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using tarnel::AliasingResult;
using tarnel::MeasurementConfig;

namespace {

MeasurementConfig quickConfig()
{
    MeasurementConfig config;
    config.settleSeconds = 0.1;
    return config;
}

// Cells drawn in the mirror colour (a mirror class and a level above drawnAbove; the view draws -100 dB and
// below as background) in rows that the sweep had passed, entirely, before the cell's frame began: there a
// device with memory holds its tail. With `strong`, also counts in strongKept[0] the cells there that
// `strong` draws as mirror cells above -40 dB, and in strongKept[1] how many of them this grid draws too.
// Frames of 2048 samples every (192000 - 2048) / 359 = 529 samples at 48 kHz; the sweep rises 23980 / 4 Hz per
// second; rows are 24000 / 360 Hz high.
int drawnMirrorCellsBehindTheSweep(const tarnel::SpectrogramGrid& g, const tarnel::SpectrogramGrid* strong = nullptr,
                                   int* strongKept = nullptr, float drawnAbove = -100.0f)
{
    int count = 0;
    for (int c = 0; c < 360; ++c) {
        const double sweepAtFrameStart = 20.0 + 23980.0 / 4.0 * (c * 529.0) / 48000.0;
        for (int row = 0; (row + 1) * 24000.0 / 360.0 <= sweepAtFrameStart; ++row) {
            const std::size_t i = static_cast<std::size_t>(row) * 360 + static_cast<std::size_t>(c);
            const bool drawn = g.cellClass[i] != 0 && g.levels[i] > drawnAbove;
            count += drawn ? 1 : 0;
            if (strong != nullptr && strong->cellClass[i] != 0 && strong->levels[i] > -40.0f) {
                ++strongKept[0];
                strongKept[1] += drawn ? 1 : 0;
            }
        }
    }
    return count;
}

} // namespace

TEST(AliasingTailTest, ALinearTailIsNotPaintedAsAliasing)
{
    // Linear devices fold nothing. Without the tail rule 20000 to 30000 cells behind the sweep, where their
    // tails of the frequencies already swept lie, were drawn in the mirror colour.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<tarnel::Processor>()> make;
    };
    const Case cases[] = {
        {"built-in reverb", [] { return std::make_unique<tarnel::Fixture>(tarnel::FixtureKind::Reverb); }},
        // Echoes every 10 ms, each 0.9 of the one before: 60 dB down after 0.66 s.
        {"feedback delay 10 ms, 0.9", [] { return std::make_unique<probe_test::FeedbackDelayDevice>(480, 0.9); }},
        // A comb of 50 ms at 0.7: 60 dB down after 1.9 s, its echoes far apart.
        {"feedback delay 50 ms, 0.7", [] { return std::make_unique<probe_test::FeedbackDelayDevice>(2400, 0.7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<tarnel::Processor> device = c.make();
        const AliasingResult r = tarnel::measureAliasing(*device, quickConfig(), {});
        EXPECT_LE(drawnMirrorCellsBehindTheSweep(r.sweep), 5);
        EXPECT_LE(drawnMirrorCellsBehindTheSweep(r.sweep, nullptr, nullptr, -60.0f), 1);
        for (const tarnel::SpectrumMarker& m : r.sweepMarkers)
            EXPECT_FALSE(m.aliased) << m.label;
    }
}

TEST(AliasingTailTest, ADeviceWithoutMemoryKeepsEveryExpectedFold)
{
    // The expected folds depend on the sweep alone: a device that is silent right after the sweep keeps
    // exactly the mirror cells of a plain wire, its real mirror lines among them.
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    const AliasingResult wire = tarnel::measureAliasing(unity, quickConfig(), {});
    for (double level : {-18.0, -6.0}) {
        SCOPED_TRACE(level);
        tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
        MeasurementConfig config = quickConfig();
        config.levelDbfs = level;
        const AliasingResult r = tarnel::measureAliasing(saturator, config, {});
        EXPECT_EQ(r.sweep.cellClass, wire.sweep.cellClass);
        EXPECT_GT(drawnMirrorCellsBehindTheSweep(r.sweep, nullptr, nullptr, -60.0f), 1000);
    }
}

TEST(AliasingTailTest, AliasingThroughAReverbStillShows)
{
    // The saturator into the built-in reverb: its folded lines cross the reverb's tail. Where the saturator
    // alone draws a line above -40 dB behind the sweep, a good share stays in the mirror colour (the rest lies
    // under the tail of the louder sweep itself).
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
    tarnel::Fixture saturatorInChain(tarnel::FixtureKind::Saturator);
    tarnel::Fixture reverb(tarnel::FixtureKind::Reverb);
    probe_test::SeriesDevice chain(saturatorInChain, reverb);
    MeasurementConfig config = quickConfig();
    config.levelDbfs = -6.0;
    const AliasingResult alone = tarnel::measureAliasing(saturator, config, {});
    const AliasingResult through = tarnel::measureAliasing(chain, config, {});
    int strong[2] = {0, 0};
    drawnMirrorCellsBehindTheSweep(through.sweep, &alone.sweep, strong);
    EXPECT_GT(strong[0], 1000);
    EXPECT_GE(strong[1], strong[0] * 3 / 10);
}

TEST(AliasingTailTest, TheTailIsTimedToTheEndOfItsLastAudibleWindow)
{
    // How long the output runs on after the input stops, to the end of the last 10 ms window (480 samples)
    // still above the floor: a plain delay's copy of the tone ends exactly its delay after the tone, so the
    // time is the delay rounded up to whole windows. A delay reported as latency is no tail at all.
    // The built-in reverb: 2.16 s, from a numpy port of its combs and all-passes fed the same sweep and
    // tone (the same for any tone length from 1 s to 6 s).
    struct Case {
        const char* name;
        std::function<std::unique_ptr<tarnel::Processor>()> make;
        double seconds;
    };
    const Case cases[] = {
        {"delay 160 ms", [] { return std::make_unique<probe_test::FeedbackDelayDevice>(7680, 0.0, 1.0); }, 0.16},
        {"delay 7700 samples", [] { return std::make_unique<probe_test::FeedbackDelayDevice>(7700, 0.0, 1.0); }, 0.17},
        {"delay 200 ms", [] { return std::make_unique<probe_test::FeedbackDelayDevice>(9600, 0.0, 1.0); }, 0.20},
        {"delay 400 ms", [] { return std::make_unique<probe_test::FeedbackDelayDevice>(19200, 0.0, 1.0); }, 0.40},
        {"delay reported as latency",
         [] { return std::make_unique<probe_test::FeedbackDelayDevice>(9600, 0.0, 0.0, 0, 9600); }, 0.0},
        {"built-in reverb", [] { return std::make_unique<tarnel::Fixture>(tarnel::FixtureKind::Reverb); }, 2.16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<tarnel::Processor> device = c.make();
        const AliasingResult r = tarnel::measureAliasing(*device, quickConfig(), {});
        EXPECT_NEAR(r.tailSeconds, c.seconds, 1e-9);
    }
}
