#include "engine/probes/AliasingProbe.h"

#include "fixtures/Fixture.h"
#include "LongMemoryDevices.h"
#include "ReverbTailDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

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

// Clips at +-limit, nothing else: at a -6 dBFS sweep (amplitude 0.5) and a limit of 0.25 its harmonics
// reach far above Nyquist and fold back, strongly.
class HardClipper : public tarnel::Processor {
public:
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = std::clamp(block[i], -0.25, 0.25);
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// The cells within a row of where a copy of the sweep `delaySeconds` late lies in each column (from 100 Hz
// up), louder than -40 dB: {how many, how many of them drawn in the mirror colour}.
std::pair<int, int> cellsOnTheCopy(const tarnel::SpectrogramGrid& g, double delaySeconds)
{
    std::pair<int, int> counts{0, 0};
    for (int c = 0; c < 360; ++c) {
        const double copyHz = 20.0 + 23980.0 / 4.0 * ((c * 529.0 + 1024.0) / 48000.0 - delaySeconds);
        if (copyHz < 100.0)
            continue;
        const int row = static_cast<int>(copyHz / (24000.0 / 360.0));
        for (int r = std::max(0, row - 1); r <= std::min(359, row + 1); ++r) {
            const std::size_t i = static_cast<std::size_t>(r) * 360 + static_cast<std::size_t>(c);
            if (g.levels[i] > -40.0f) {
                ++counts.first;
                counts.second += g.cellClass[i] != 0 ? 1 : 0;
            }
        }
    }
    return counts;
}

} // namespace

TEST(AliasingTailTest, AnEchoIsNotPaintedAsAliasing)
{
    // A delay mixed with its input is linear and folds nothing, so no cell may be drawn in the mirror
    // colour. Unmended, its copy of the sweep (a line parallel to the sweep, 160 ms x 23980 Hz / 4 s =
    // 959 Hz below it) was drawn red wherever it crossed an expected fold: about 3800 cells. Where a copy
    // begins well into the sweep (a long delay, the repeats of a feedback delay), a few cells of its onset
    // may stay, out of hundreds.
    struct Case {
        const char* name;
        std::size_t delay;
        double feedback, dry;
        int allowed;
    };
    const Case cases[] = {
        {"160 ms, mixed with the input", 7680, 0.0, 1.0, 0},
        {"160 ms, the copy alone", 7680, 0.0, 0.0, 0},
        {"100 ms, mixed", 4800, 0.0, 1.0, 0},
        {"50 ms, mixed", 2400, 0.0, 1.0, 0},
        {"400 ms, mixed", 19200, 0.0, 1.0, 15},
        {"160 ms, feedback 0.5", 7680, 0.5, 1.0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe_test::FeedbackDelayDevice delay(c.delay, c.feedback, c.dry);
        const AliasingResult r = tarnel::measureAliasing(delay, quickConfig(), {});
        EXPECT_LE(drawnMirrorCellsBehindTheSweep(r.sweep), c.allowed);
        EXPECT_EQ(cellsOnTheCopy(r.sweep, static_cast<double>(c.delay) / 48000.0).second, 0);
        for (const tarnel::SpectrumMarker& m : r.sweepMarkers)
            EXPECT_FALSE(m.aliased) << m.label;
        // The tone agrees, and the page can say why the echo is drawn as it is: the device sounds on.
        EXPECT_EQ(r.aliasTotalDb, -300.0);
        EXPECT_GT(r.tailCells, 0);
    }
}

TEST(AliasingTailTest, AFoldingDeviceKeepsItsMirrorsBehindAnEcho)
{
    // The hard clipper into a 160 ms delay mixed with its input: its folded lines cross the copy of the
    // clipped sweep. Of the cells the clipper alone draws as mirrors above -40 dB, nearly all stay so; the
    // copy of its fundamental is drawn nowhere in the mirror colour.
    MeasurementConfig config = quickConfig();
    config.levelDbfs = -6.0;
    HardClipper alone;
    const AliasingResult clipped = tarnel::measureAliasing(alone, config, {});
    HardClipper clipper;
    probe_test::FeedbackDelayDevice delay(7680, 0.0, 1.0);
    probe_test::SeriesDevice chain(clipper, delay);
    const AliasingResult echoed = tarnel::measureAliasing(chain, config, {});

    int strong = 0, kept = 0;
    for (std::size_t i = 0; i < clipped.sweep.cellClass.size(); ++i)
        if (clipped.sweep.cellClass[i] != 0 && clipped.sweep.levels[i] > -40.0f) {
            ++strong;
            kept += echoed.sweep.cellClass[i] != 0 && echoed.sweep.levels[i] > -100.0f ? 1 : 0;
        }
    EXPECT_GT(strong, 4000);
    EXPECT_GE(kept, strong * 9 / 10);
    const std::pair<int, int> copy = cellsOnTheCopy(echoed.sweep, 0.16);
    EXPECT_GT(copy.first, 900);
    EXPECT_EQ(copy.second, 0);
    // Both still fold the tone's harmonics: a comb of the delay reshapes their levels, not their presence.
    EXPECT_GT(clipped.aliasTotalDb, -200.0);
    EXPECT_GT(echoed.aliasTotalDb, -200.0);
    EXPECT_TRUE(std::any_of(echoed.sweepMarkers.begin(), echoed.sweepMarkers.end(),
                            [](const tarnel::SpectrumMarker& m) { return m.aliased; }));
}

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
