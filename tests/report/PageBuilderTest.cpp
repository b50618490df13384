/*
 * Checks that a page is assembled correctly from a frequency measurement: its title, flags,
 * localised notes and the two plots with fitted axes. A frequency page is measured with
 * measurePage on a fixed delay; buildFrequencyPage is called directly with a hand-made result and
 * configuration, so the note text can be compared case by case. Further tests cover an empty
 * result, page kinds outside the enumeration, and probe exceptions that pass through to the
 * caller. The final test checks that a lowpass curve's axis range is fitted to its own extent.
 */
#include "fixtures/Fixture.h"
#include "report/NoteRendering.h"
#include "report/PageBuilder.h"
#include "report/pages/PageBuilders.h"
#include "tests/support/EngineFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>

namespace {

using kelvane_test::DelayProcessor;
using tarnel::Language;
using tarnel::MeasurementConfig;
using tarnel::Page;
using tarnel::PageKind;

TEST(PageBuilderTest, FrequencyPageFromAMeasurement)
{
    // The note below reports this delay's 64 samples as the latency removed from the phase.
    DelayProcessor delay(64);
    const Page page = tarnel::measurePage(PageKind::Frequency, delay, MeasurementConfig(), {});

    EXPECT_EQ(page.kind, PageKind::Frequency);
    EXPECT_EQ(page.title, "Frequency response");
    EXPECT_TRUE(page.titleSuffix.empty());
    EXPECT_FALSE(page.provisional);
    EXPECT_FALSE(page.comparison);

    ASSERT_EQ(page.notes.size(), 2u);
    EXPECT_EQ(tarnel::localizeNote(page.notes[0], Language::English),
              "Impulse excitation at -18.0 dBFS peak; FFT 32768 at 48000 Hz. Reported latency 64 samples is removed "
              "from the phase.");
    EXPECT_EQ(tarnel::localizeNote(page.notes[1], Language::English),
              "Valid as a transfer function only for linear, time-invariant processing.\n"
              "Use Impulse to check repeatability and level dependence.");
    EXPECT_TRUE(page.notes[1].args.empty());

    ASSERT_EQ(page.plots.size(), 2u);
    const tarnel::Plot& magnitude = page.plots[0];
    EXPECT_EQ(magnitude.title, "Magnitude");
    EXPECT_EQ(magnitude.xLabel, "Frequency / Hz");
    EXPECT_EQ(magnitude.yLabel, "Gain / dB");
    EXPECT_TRUE(magnitude.logX);
    EXPECT_TRUE(magnitude.levelMatch);
    ASSERT_EQ(magnitude.series.size(), 1u);
    EXPECT_EQ(magnitude.series[0].name, "Magnitude");
    // Bins 14 through 13653 give 13653 - 14 + 1 = 13640 points, about 20.5 Hz to 19999.5 Hz at
    // 48000/32768 Hz per bin.
    EXPECT_EQ(magnitude.series[0].points.size(), 13640u);
    EXPECT_EQ(magnitude.series[0].colourIndex, -1);
    EXPECT_EQ(magnitude.series[0].channel, 0);
    // Flat at 0 dB: fitted to 12 dB around 0 plus 8 % on each side.
    EXPECT_NEAR(magnitude.yMin, -6.96, 1e-9);
    EXPECT_NEAR(magnitude.yMax, 6.96, 1e-9);
    EXPECT_DOUBLE_EQ(magnitude.xMin, 14 * 48000.0 / 32768);
    EXPECT_DOUBLE_EQ(magnitude.xMax, 13653 * 48000.0 / 32768);

    const tarnel::Plot& phase = page.plots[1];
    EXPECT_EQ(phase.title, "Phase");
    EXPECT_EQ(phase.xLabel, "Frequency / Hz");
    EXPECT_EQ(phase.yLabel, "Phase / degrees");
    EXPECT_TRUE(phase.logX);
    EXPECT_FALSE(phase.levelMatch);
    ASSERT_EQ(phase.series.size(), 1u);
    EXPECT_EQ(phase.series[0].name, "Unwrapped phase");
    EXPECT_EQ(phase.series[0].points.size(), 13640u);
    // Flat at 0 degrees: 90 degrees around 0 plus 8 % of 90 on each side.
    EXPECT_NEAR(phase.yMin, -52.2, 1e-9);
    EXPECT_NEAR(phase.yMax, 52.2, 1e-9);
}

TEST(PageBuilderTest, FrequencyNoteFollowsTheConfiguration)
{
    struct Case {
        double level;
        std::uint64_t fft;
        double rate;
        std::uint64_t latency;
        const char* text;
    };
    // Each case varies the level, FFT size, rate and latency. The level is printed with one
    // decimal, so -6.25 appears as "-6.2".
    const Case cases[] = {
        {-18.0, 32768, 48000.0, 64,
         "Impulse excitation at -18.0 dBFS peak; FFT 32768 at 48000 Hz. Reported latency 64 samples is removed from "
         "the phase."},
        {-6.25, 1024, 44100.0, 0,
         "Impulse excitation at -6.2 dBFS peak; FFT 1024 at 44100 Hz. Reported latency 0 samples is removed from the "
         "phase."},
        {0.0, 1048576, 96000.0, 480000,
         "Impulse excitation at 0.0 dBFS peak; FFT 1048576 at 96000 Hz. Reported latency 480000 samples is removed "
         "from the phase."},
    };
    for (const Case& c : cases) {
        MeasurementConfig config;
        config.levelDbfs = c.level;
        config.fftSize = c.fft;
        config.sampleRate = c.rate;
        tarnel::FrequencyResult result;
        result.latencySamples = c.latency;
        Page page;
        tarnel::buildFrequencyPage(page, result, config);
        ASSERT_EQ(page.notes.size(), 2u);
        EXPECT_EQ(tarnel::localizeNote(page.notes[0], Language::English), c.text);
        // Numbers stay numbers in the note, so they can be localised when rendered.
        EXPECT_EQ(page.notes[0].args.size(), 4u);
    }
}

TEST(PageBuilderTest, EmptyResultStillGivesFittedPlots)
{
    Page page;
    tarnel::buildFrequencyPage(page, tarnel::FrequencyResult(), MeasurementConfig());
    ASSERT_EQ(page.plots.size(), 2u);
    // With no points, the axes fall back to 20 Hz to 20 kHz and to the same ±6.96 dB as a flat
    // curve.
    EXPECT_EQ(page.plots[0].xMin, 20.0);
    EXPECT_EQ(page.plots[0].xMax, 20000.0);
    EXPECT_NEAR(page.plots[0].yMin, -6.96, 1e-9);
}

TEST(PageBuilderTest, KindOutsideTheRangeRunsNoProbe)
{
    // None of these values names a page kind, so measurePage returns a page with only the kind set
    // and never prepares the processor.
    for (int value : {7, -1, 1000}) {
        DelayProcessor delay(0);
        const Page page = tarnel::measurePage(static_cast<PageKind>(value), delay, MeasurementConfig(), {});
        EXPECT_EQ(page.kind, static_cast<PageKind>(value));
        EXPECT_TRUE(page.title.empty());
        EXPECT_TRUE(page.plots.empty());
        EXPECT_TRUE(page.notes.empty());
        EXPECT_EQ(delay.prepareCalls, 0);
    }
}

TEST(PageBuilderTest, ProbeFailuresReachTheCaller)
{
    DelayProcessor delay(0);
    MeasurementConfig config;
    // A zero block size is rejected with invalid_argument; a cancel callback that returns true
    // ends the probe with a runtime_error.
    config.blockSize = 0;
    EXPECT_THROW(tarnel::measurePage(PageKind::Frequency, delay, config, {}), std::invalid_argument);
    try {
        tarnel::measurePage(PageKind::Frequency, delay, MeasurementConfig(), [] { return true; });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Measurement cancelled");
    }
}

TEST(PageBuilderTest, LowpassFixturePageFallsAndFitsItsCurve)
{
    tarnel::Fixture lowpass(tarnel::FixtureKind::Lowpass);
    const Page page = tarnel::measurePage(PageKind::Frequency, lowpass, MeasurementConfig(), {});
    const auto& points = page.plots[0].series[0].points;
    // low starts at 0 and high far below any gain, so low never exceeds 0 dB and high takes the
    // curve's maximum.
    double low = 0.0, high = -1e9;
    for (const auto& p : points) {
        low = std::min(low, p.second);
        high = std::max(high, p.second);
    }
    const double m = (high - low) * 0.08; // span above 12 dB: the curve's own bounds plus 8 %
    EXPECT_NEAR(page.plots[0].yMin, low - m, 1e-9);
    EXPECT_NEAR(page.plots[0].yMax, high + m, 1e-9);
}

} // namespace
