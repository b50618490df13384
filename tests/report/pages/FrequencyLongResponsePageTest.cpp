// The Frequency page of devices that remember longer than its FFT, on one channel and on a stereo page.

#include "report/PageBuilder.h"
#include "report/StereoPage.h"
#include "report/Texts.h"
#include "tests/engine/probes/FrequencyTailDevices.h"
#include "tests/engine/probes/FrequencyTruth.h"
#include "tests/engine/probes/LongMemoryDevices.h"
#include "tests/support/PageNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using kelvane_test::englishNotes;
using tarnel::MeasurementConfig;
using tarnel::Page;
using tarnel::PageKind;

constexpr double pi = std::numbers::pi;

const std::string cutNote = "The response still sounded {0} dB below its peak when its capture ended after {1} s: "
                            "what followed is missing from the curves.";

bool hasCutNote(const Page& page)
{
    return std::any_of(page.notes.begin(), page.notes.end(), [](const tarnel::Note& n) { return n.pattern == cutNote; });
}

// A fully wet feedback delay of D samples and feedback g.
std::function<std::complex<double>(double)> feedbackDelay(double delay, double g, double fs)
{
    return [=](double f) {
        const std::complex<double> zd = std::polar(1.0, -2.0 * pi * f * delay / fs);
        return zd / (1.0 - g * zd);
    };
}

TEST(FrequencyLongResponsePageTest, CutResponseSaysSoAndAShortOneDoesNot)
{
    const MeasurementConfig config;
    // 100 ms at feedback 0.99: the capture ends after 2883584 samples (60.07 s); the last 32768 of them
    // peak at echo 594, 0.99^593 (-51.8 dB).
    probe_test::FeedbackDelayDevice endless(4800, 0.99);
    const Page cut = tarnel::measurePage(PageKind::Frequency, endless, config, {});
    ASSERT_TRUE(hasCutNote(cut));
    const std::vector<std::string> notes = englishNotes(cut);
    EXPECT_EQ(notes.back(), "The response still sounded 51.8 dB below its peak when its capture ended after 60.07 s: "
                            "what followed is missing from the curves.");
    EXPECT_TRUE(tarnel::textHashTable().count(cutNote));

    // 160 ms at feedback 0.9 falls to nothing within the minute: no note, and the transfer function.
    probe_test::FeedbackDelayDevice delay(7680, 0.9);
    const Page whole = tarnel::measurePage(PageKind::Frequency, delay, config, {});
    EXPECT_FALSE(hasCutNote(whole));
    EXPECT_EQ(whole.notes.size(), 2u);
    probe_test::expectTransfer(whole.plots[0].series[0].points, whole.plots[1].series[0].points, config,
                               feedbackDelay(7680, 0.9, config.sampleRate));
}

TEST(FrequencyLongResponsePageTest, StereoDelayReadsEachChannelsTransferFunction)
{
    // Left 160 ms, right 100 ms, both feedback 0.9: the page shows both channels, each its own echo train.
    probe_test::FeedbackDelayDevice device(7680, 0.9, 0.0, 4800);
    device.channels = 2;
    const MeasurementConfig config;
    const Page page = tarnel::measureStereoPage(PageKind::Frequency, device, config, {}, "Stereo.");
    EXPECT_FALSE(hasCutNote(page));
    const tarnel::Plot& magnitude = page.plots[0];
    ASSERT_EQ(magnitude.series.size(), 2u);
    EXPECT_EQ(magnitude.series[0].channel, 1);
    EXPECT_EQ(magnitude.series[1].channel, 2);
    const tarnel::Plot& phase = page.plots[1];
    ASSERT_EQ(phase.series.size(), 2u);
    {
        SCOPED_TRACE("left");
        probe_test::expectTransfer(magnitude.series[0].points, phase.series[0].points, config,
                                   feedbackDelay(7680, 0.9, config.sampleRate));
    }
    {
        SCOPED_TRACE("right");
        probe_test::expectTransfer(magnitude.series[1].points, phase.series[1].points, config,
                                   feedbackDelay(4800, 0.9, config.sampleRate));
    }
}

TEST(FrequencyLongResponsePageTest, StereoPageSaysWhenOnlyTheRightResponseIsCut)
{
    // Left: a short FIR; right: a feedback of 0.99 that the minute cuts. The joined page carries the left
    // page's notes and, from the right page, the cut note.
    probe_test::SparseFirDevice fir({{0, 1.0}, {10, 0.5}});
    probe_test::FeedbackDelayDevice endless(4800, 0.99);
    probe_test::StereoPairDevice device(fir, endless);
    const MeasurementConfig config;
    const Page page = tarnel::measureStereoPage(PageKind::Frequency, device, config, {}, "Stereo.");
    ASSERT_TRUE(hasCutNote(page));
    const std::vector<std::string> notes = englishNotes(page);
    EXPECT_EQ(std::count_if(page.notes.begin(), page.notes.end(),
                            [](const tarnel::Note& n) { return n.pattern == cutNote; }),
              1);
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "The response still sounded 51.8 dB below its peak when its capture ended after 60.07 s: "
                        "what followed is missing from the curves."),
              notes.end());
}

} // namespace
