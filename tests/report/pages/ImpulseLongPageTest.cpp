#include "report/NoteRendering.h"
#include "report/PageBuilder.h"
#include "report/StereoPage.h"
#include "report/pages/PageBuilders.h"

#include "tests/engine/probes/LongMemoryDevices.h"
#include "tests/support/PageNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kelvane_test::englishNotes;
using tarnel::ImpulseResult;
using tarnel::Page;

ImpulseResult quietResult()
{
    ImpulseResult r;
    r.waveform = {{0.0, 1.0}};
    r.envelope = {{0.0, 0.0}};
    r.energyDecay = {{0.0, 0.0}};
    r.waterfallTimesMs = {0.0};
    r.waterfallSlices = {{{20.0, 0.0}}};
    r.repeatOk = r.levelOk = r.tailQuiet = true;
    return r;
}

Page build(const ImpulseResult& r)
{
    Page page;
    page.kind = tarnel::PageKind::Impulse;
    tarnel::buildImpulsePage(page, r, tarnel::MeasurementConfig());
    return page;
}

bool hasNote(const std::vector<std::string>& notes, const std::string& text)
{
    return std::find(notes.begin(), notes.end(), text) != notes.end();
}

} // namespace

// A ringing cut by the end of the capture is a lower bound and says so; a waterfall span limited to
// 400 ms names the time to fall 60 dB instead of passing the limit off as that time.
TEST(ImpulseLongPageTest, CutRingingAndLimitedSpanNotes)
{
    struct Case {
        double preRingMs;
        bool beyond;
        double decayMs;
        double spanMs;
        std::string ringNote;
        std::string waterfallNote;
    };
    const std::string tail = "; each slice is the spectrum from its start time on, in dB re the first slice.";
    const Case cases[] = {
        {0.0, false, 250.0, 250.0,
         "No pre-ringing above -60 dB. Post-ringing: 1234.57 ms after the peak (down to -60 dB).",
         "Waterfall: 1 slices over 250.0 ms (time to fall 60 dB)" + tail},
        {0.0, false, 1440.1875, 400.0,
         "No pre-ringing above -60 dB. Post-ringing: 1234.57 ms after the peak (down to -60 dB).",
         "Waterfall: 1 slices over 400.0 ms (limited; the time to fall 60 dB is 1440.2 ms)" + tail},
        {0.0, true, 5999.0, 400.0,
         "No pre-ringing above -60 dB. Post-ringing: beyond the capture (still above -60 dB 1234.57 ms after the "
         "peak).",
         "Waterfall: 1 slices over 400.0 ms (limited; the response does not fall 60 dB within the capture)" + tail},
        {2.5, true, 5999.0, 400.0,
         "Pre-ringing: 2.50 ms before zero (down to -60 dB), strongest -33.3 dB re peak. Post-ringing: beyond the "
         "capture (still above -60 dB 1234.57 ms after the peak).",
         "Waterfall: 1 slices over 400.0 ms (limited; the response does not fall 60 dB within the capture)" + tail},
        // A ringing cut short within the 400 ms span: the span is the time measured, not limited.
        {0.0, true, 300.0, 300.0,
         "No pre-ringing above -60 dB. Post-ringing: beyond the capture (still above -60 dB 1234.57 ms after the "
         "peak).",
         "Waterfall: 1 slices over 300.0 ms (time to fall 60 dB)" + tail},
        // A response that falls 60 dB at once: the shortest span is no fall time either.
        {0.0, false, 0.0, 5.0, "No pre-ringing above -60 dB. Post-ringing: 1234.57 ms after the peak (down to -60 dB).",
         "Waterfall: 1 slices over 5.0 ms (limited; the time to fall 60 dB is 0.0 ms)" + tail},
    };
    for (const Case& c : cases) {
        ImpulseResult r = quietResult();
        r.postRingMs = 1234.567;
        r.preRingMs = c.preRingMs;
        r.preRingDb = -33.33;
        r.ringsBeyondCapture = c.beyond;
        r.decayMs = c.decayMs;
        r.waterfallSpanMs = c.spanMs;
        const std::vector<std::string> notes = englishNotes(build(r));
        EXPECT_EQ(notes[1], c.ringNote);
        EXPECT_EQ(notes[4], c.waterfallNote);
    }
}

// Every new note is in every language.
TEST(ImpulseLongPageTest, NewNotesAreTranslated)
{
    ImpulseResult r = quietResult();
    r.ringsBeyondCapture = true;
    r.decayMs = 5000.0;
    r.waterfallSpanMs = 400.0;
    for (double pre : {0.0, 1.0}) {
        r.preRingMs = pre;
        const Page page = build(r);
        for (std::size_t i : {1u, 4u})
            for (tarnel::Language language :
                 {tarnel::Language::German, tarnel::Language::French, tarnel::Language::Italian,
                  tarnel::Language::Spanish})
                EXPECT_NE(tarnel::localizeNote(page.notes[i], language),
                          tarnel::localizeNote(page.notes[i], tarnel::Language::English));
    }
    r.ringsBeyondCapture = false;
    const Page limited = build(r);
    EXPECT_NE(tarnel::localizeNote(limited.notes[4], tarnel::Language::German),
              tarnel::localizeNote(limited.notes[4], tarnel::Language::English));
}

// A feedback delay of 7681 samples (160.02 ms) at feedback 0.5, fully wet: echo k at k D with amplitude
// 0.5^(k-1); echo 10 (0.00195) is the last above -60 dB (echo 11: 0.000977), so the ringing lasts 9 D =
// 1440.1875 ms after the peak and the response falls 60 dB 10 D = 1600.208 ms after zero. The capture
// grows to hold it, and the tail has died away at its end.
TEST(ImpulseLongPageTest, EchoTrainPageReadsItsWholeRinging)
{
    probe_test::FeedbackDelayDevice device(7681, 0.5);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.0;
    const Page page = tarnel::measurePage(tarnel::PageKind::Impulse, device, config, {});
    const std::vector<std::string> notes = englishNotes(page);
    EXPECT_EQ(notes[0], "Zero = input impulse + reported latency (0 samples). Peak offset from zero: 160.021 ms.");
    EXPECT_EQ(notes[1], "No pre-ringing above -60 dB. Post-ringing: 1440.19 ms after the peak (down to -60 dB).");
    EXPECT_EQ(notes[4], "Waterfall: 48 slices over 400.0 ms (limited; the time to fall 60 dB is 1600.2 ms); each "
                        "slice is the spectrum from its start time on, in dB re the first slice.");
    EXPECT_FALSE(hasNote(notes, "Tail remains at capture end: extend observation before interpretation."));
    EXPECT_FALSE(page.provisional);

    // Cut at a 1 s capture (reverbSeconds 1): echo 6 (800.1 ms after the peak) is the last inside it and
    // echoes still ring in its last half second.
    config.reverbSeconds = 1.0;
    const std::vector<std::string> cut =
        englishNotes(tarnel::measurePage(tarnel::PageKind::Impulse, device, config, {}));
    EXPECT_EQ(cut[1], "No pre-ringing above -60 dB. Post-ringing: beyond the capture (still above -60 dB 800.10 ms "
                      "after the peak).");
    EXPECT_TRUE(hasNote(cut, "Tail remains at capture end: extend observation before interpretation."));
}

// A stereo echo: 160.02 ms on the left, 300 ms on the right, both at feedback 0.5. Each channel's capture
// grows on its own to hold its ten echoes above -60 dB (left 1.6 s, right 3 s after zero: both 4 s, see
// the probe's tests), and the joined page keeps the left channel's notes.
TEST(ImpulseLongPageTest, StereoEchoGrowsEachChannelsCapture)
{
    probe_test::FeedbackDelayDevice device(7681, 0.5, 0.0, 14400);
    device.channels = 2;
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.0;
    const Page page = tarnel::measureStereoPage(tarnel::PageKind::Impulse, device, config, {}, "Stereo.");
    const std::vector<std::string> notes = englishNotes(page);
    EXPECT_TRUE(
        hasNote(notes, "No pre-ringing above -60 dB. Post-ringing: 1440.19 ms after the peak (down to -60 dB)."));
    EXPECT_FALSE(hasNote(notes, "Tail remains at capture end: extend observation before interpretation."));
    ASSERT_EQ(page.plots[0].series.size(), 2u);
    EXPECT_EQ(page.plots[0].series[0].points.size(), 2400u + 192000u);
    EXPECT_EQ(page.plots[0].series[1].points.size(), 2400u + 192000u);
    // The right channel's first echo, the peak, at 300 ms.
    EXPECT_NEAR(page.plots[0].series[1].points[2400 + 14400].second, 1.0, 1e-12);
}
