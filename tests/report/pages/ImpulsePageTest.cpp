#include "fixtures/Fixture.h"
#include "report/NoteRendering.h"
#include "report/PageBuilder.h"
#include "report/ReportCsvReader.h"
#include "report/ReportCsvWriter.h"
#include "report/SetupTable.h"
#include "report/StereoPage.h"
#include "report/pages/PageBuilders.h"

#include "tests/engine/probes/LongMemoryDevices.h"
#include "tests/support/PageNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarnel::ImpulseResult;
using kelvane_test::englishNotes;
using tarnel::Language;
using tarnel::Page;

// A result with no ringing, passing every check, and a waterfall of three slices.
ImpulseResult plainResult()
{
    ImpulseResult r;
    r.waveform = {{-1.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}};
    r.envelope = {{-1.0, -120.0}, {0.0, 0.0}, {1.0, -120.0}};
    r.energyDecay = {{0.0, 0.0}, {1.0, -120.0}};
    r.waterfallTimesMs = {0.0, 0.8333, 1.6667};
    r.waterfallSlices = {{{20.0, 0.0}}, {{20.0, -10.0}}, {{20.0, -20.0}}};
    r.waterfallSpanMs = 19.9;
    r.decayMs = 19.9; // the span is the time to fall 60 dB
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

bool hasNote(const std::vector<std::string>& notes, const std::string& text)
{
    return std::find(notes.begin(), notes.end(), text) != notes.end();
}

} // namespace

TEST(ImpulsePageTest, UnityPage)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.0;
    const Page page = tarnel::measurePage(tarnel::PageKind::Impulse, unity, config, {});

    EXPECT_EQ(page.kind, tarnel::PageKind::Impulse);
    EXPECT_EQ(page.title, "Impulse response");
    EXPECT_FALSE(page.provisional);
    ASSERT_EQ(page.plots.size(), 3u);

    const tarnel::Plot& waveform = page.plots[0];
    EXPECT_EQ(waveform.title, "Waveform");
    EXPECT_EQ(waveform.xLabel, "Time / ms");
    EXPECT_EQ(waveform.yLabel, "Amplitude (normalized to input)");
    EXPECT_FALSE(waveform.logX);
    ASSERT_EQ(waveform.series.size(), 1u);
    EXPECT_EQ(waveform.series[0].name, "Impulse");
    EXPECT_EQ(waveform.series[0].points.size(), 50400u);
    // No ringing, no offset: 1 ms before zero to 3 ms after it.
    EXPECT_DOUBLE_EQ(waveform.xMin, -1.0);
    EXPECT_DOUBLE_EQ(waveform.xMax, 3.0);
    EXPECT_EQ(waveform.xMarkers, std::vector<double>{0.0});
    // Fitted: 0 .. 1 plus 8 % each side.
    EXPECT_NEAR(waveform.yMin, -0.08, 1e-12);
    EXPECT_NEAR(waveform.yMax, 1.08, 1e-12);

    const tarnel::Plot& envelope = page.plots[1];
    EXPECT_EQ(envelope.title, "Envelope");
    EXPECT_EQ(envelope.yLabel, "Level / dB re peak");
    ASSERT_EQ(envelope.series.size(), 2u);
    EXPECT_EQ(envelope.series[0].name, "Envelope");
    EXPECT_EQ(envelope.series[1].name, "Energy decay (Schroeder)");
    EXPECT_DOUBLE_EQ(envelope.xMin, -1.0);
    EXPECT_DOUBLE_EQ(envelope.xMax, 3.0);
    EXPECT_EQ(envelope.yMin, -90.0);
    EXPECT_EQ(envelope.yMax, 3.0);
    EXPECT_EQ(envelope.xMarkers, std::vector<double>{0.0});

    const tarnel::Plot& waterfall = page.plots[2];
    EXPECT_EQ(waterfall.title, "Waterfall");
    EXPECT_EQ(waterfall.xLabel, "Frequency / Hz");
    EXPECT_EQ(waterfall.yLabel, "Level / dB");
    EXPECT_TRUE(waterfall.logX);
    EXPECT_TRUE(waterfall.waterfall);
    EXPECT_FLOAT_EQ(waterfall.heightWeight, 1.4f);
    ASSERT_EQ(waterfall.series.size(), 48u);
    EXPECT_EQ(waterfall.series[0].name, "0.00 ms");
    EXPECT_EQ(waterfall.series[1].name, "0.10 ms"); // 5 samples
    EXPECT_EQ(waterfall.series[47].name, "4.90 ms");
    EXPECT_EQ(waterfall.series[0].points.size(), 240u);
    EXPECT_EQ(waterfall.xMin, 20.0);
    EXPECT_EQ(waterfall.xMax, 20000.0);
    EXPECT_EQ(waterfall.yMin, -60.0);
    EXPECT_EQ(waterfall.yMax, 3.0);

    const std::vector<std::string> expected = {
        "Zero = input impulse + reported latency (0 samples). Peak offset from zero: 0.000 ms.",
        "No pre-ringing above -60 dB. Post-ringing: 0.00 ms after the peak (down to -60 dB).",
        "Repeat error 0.0000 %; 12 dB level-check error 0.0000 %.",
        "Repeat/level checks passed; this does not prove general LTI behaviour.",
        // The shortest span: the response falls 60 dB at once, and the note does not pass 5 ms off as that time.
        "Waterfall: 48 slices over 5.0 ms (raised to the shortest span; the response takes 0.0 ms from zero to fall "
        "60 dB below its peak); each slice is the spectrum from its start time on, in dB re the first slice.",
        "Pre/post means before/after the compensated origin, not before physical input.\n"
        "Oscillation must be inspected; energy alone is not proof of ringing."};
    EXPECT_EQ(englishNotes(page), expected);
}

TEST(ImpulsePageTest, TimeWindowFollowsTheRinging)
{
    struct Case {
        double preRingMs, postRingMs, peakOffsetMs;
        double xMin, xMax;
    };
    for (const Case& c : {Case{0.0, 2.0, 0.0, -1.0, 3.1}, Case{300.0, 10.0, 0.0, -200.0, 13.5},
                          Case{1.0, 400.0, 5.0, -1.8, 400.0}, Case{0.0, 0.0, -5.0, -1.0, 3.0}}) {
        ImpulseResult r = plainResult();
        r.preRingMs = c.preRingMs;
        r.postRingMs = c.postRingMs;
        r.peakOffsetMs = c.peakOffsetMs;
        const Page page = build(r);
        for (std::size_t i : {0u, 1u}) {
            EXPECT_NEAR(page.plots[i].xMin, c.xMin, 1e-12) << c.preRingMs;
            EXPECT_NEAR(page.plots[i].xMax, c.xMax, 1e-12) << c.postRingMs;
        }
    }
    // A NaN ringing time stays NaN instead of being clamped.
    ImpulseResult r = plainResult();
    r.preRingMs = std::nan("");
    EXPECT_TRUE(std::isnan(build(r).plots[0].xMin));
}

TEST(ImpulsePageTest, RingingNoteForms)
{
    ImpulseResult r = plainResult();
    r.postRingMs = 2.0;
    r.preRingMs = 0.049;
    EXPECT_EQ(englishNotes(build(r))[1],
              "No pre-ringing above -60 dB. Post-ringing: 2.00 ms after the peak (down to -60 dB).");

    r.preRingMs = 0.05;
    r.preRingDb = -40.04;
    EXPECT_EQ(englishNotes(build(r))[1], "Pre-ringing: 0.05 ms before zero, strongest -40.0 dB re peak. Post-ringing: "
                                         "2.00 ms after the peak (both down to -60 dB).");
}

TEST(ImpulsePageTest, SliceNamesAndChecks)
{
    ImpulseResult r = plainResult();
    r.waterfallSpanMs = 19.9;
    Page page = build(r);
    EXPECT_EQ(page.plots[2].series[1].name, "0.83 ms");
    EXPECT_EQ(englishNotes(page)[4], "Waterfall: 3 slices over 19.9 ms (the time the response takes from zero to fall "
                                     "60 dB below its peak); each slice is the spectrum from its start time on, in dB "
                                     "re the first slice.");
    r.waterfallSpanMs = 20.0;
    EXPECT_EQ(build(r).plots[2].series[1].name, "0.8 ms");

    // A failed repeat check: provisional, the PROVISIONAL form of the checks note; a loud tail adds its note.
    r.repeatOk = false;
    r.tailQuiet = false;
    r.repeatError = 0.0123456;
    r.levelError = 0.5;
    r.latencySamples = 64;
    r.peakOffsetMs = 1.23456;
    page = build(r);
    EXPECT_TRUE(page.provisional);
    const std::vector<std::string> notes = englishNotes(page);
    ASSERT_EQ(notes.size(), 7u);
    EXPECT_EQ(notes[0], "Zero = input impulse + reported latency (64 samples). Peak offset from zero: 1.235 ms.");
    EXPECT_EQ(notes[2], "Repeat error 1.2346 %; 12 dB level-check error 50.0000 %.");
    EXPECT_EQ(notes[3], "PROVISIONAL: unstable or level-dependent response; not a general linear transfer function.");
    EXPECT_EQ(notes[5], "Tail remains at capture end: extend observation before interpretation.");

    r.repeatOk = true;
    r.levelOk = false;
    EXPECT_TRUE(build(r).provisional);
}

TEST(ImpulsePageTest, LevelDependentProcessorIsProvisional)
{
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.0;
    const Page page = tarnel::measurePage(tarnel::PageKind::Impulse, saturator, config, {});
    EXPECT_TRUE(page.provisional);
    EXPECT_EQ(englishNotes(page)[3],
              "PROVISIONAL: unstable or level-dependent response; not a general linear transfer function.");
}

// A page read back from its report file (a stored reference after a restart) shows the window its
// builder chose, in every language, not the whole one-second capture.
TEST(ImpulsePageTest, ReadBackKeepsTheTimeWindow)
{
    tarnel::Fixture lowpass(tarnel::FixtureKind::Lowpass);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.0;
    const Page measured = tarnel::measurePage(tarnel::PageKind::Impulse, lowpass, config, {});
    ASSERT_EQ(measured.plots.size(), 3u);
    ASSERT_LT(measured.plots[0].xMax, 100.0) << "a short response gets a short window";
    for (Language language : {Language::English, Language::German, Language::Spanish}) {
        std::ostringstream out;
        tarnel::writeReportCsv(out, measured, tarnel::SetupTable(), language);
        std::istringstream in(out.str());
        Page read;
        std::string error;
        ASSERT_TRUE(tarnel::readReportCsv(in, read, nullptr, error)) << error;
        ASSERT_EQ(read.plots.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(read.plots[i].xMin, measured.plots[i].xMin, 1e-9) << i << " " << tarnel::languageCode(language);
            EXPECT_NEAR(read.plots[i].xMax, measured.plots[i].xMax, 1e-9) << i << " " << tarnel::languageCode(language);
        }
        EXPECT_EQ(read.plots[1].yMin, -90.0);
        EXPECT_EQ(read.plots[2].yMin, -60.0);
    }
}


// A ringing cut by the end of the capture is a lower bound and says so; a waterfall span limited to
// 400 ms names the time to fall 60 dB instead of passing the limit off as that time, and a span raised to
// the shortest says so. The post-ringing counts from the peak, the fall from zero, and both notes say which.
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
    const std::string fullSpan = "(the time the response takes from zero to fall 60 dB below its peak)";
    const Case cases[] = {
        {0.0, false, 250.0, 250.0,
         "No pre-ringing above -60 dB. Post-ringing: 1234.57 ms after the peak (down to -60 dB).",
         "Waterfall: 1 slices over 250.0 ms " + fullSpan + tail},
        {0.0, false, 1440.1875, 400.0,
         "No pre-ringing above -60 dB. Post-ringing: 1234.57 ms after the peak (down to -60 dB).",
         "Waterfall: 1 slices over 400.0 ms (limited; the response takes 1440.2 ms from zero to fall 60 dB below its "
         "peak)" + tail},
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
         "Waterfall: 1 slices over 300.0 ms " + fullSpan + tail},
        // A response that falls 60 dB at once: the shortest span is no fall time either; it was raised.
        {0.0, false, 0.0, 5.0, "No pre-ringing above -60 dB. Post-ringing: 1234.57 ms after the peak (down to -60 dB).",
         "Waterfall: 1 slices over 5.0 ms (raised to the shortest span; the response takes 0.0 ms from zero to fall 60 "
         "dB below its peak)" + tail},
        {0.0, true, 3.0, 5.0,
         "No pre-ringing above -60 dB. Post-ringing: beyond the capture (still above -60 dB 1234.57 ms after the "
         "peak).",
         "Waterfall: 1 slices over 5.0 ms (raised to the shortest span; the response takes 3.0 ms from zero to fall 60 "
         "dB below its peak)" + tail},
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
    // The waterfall's spans with a time to fall 60 dB: limited, raised to the shortest, and as measured.
    r.ringsBeyondCapture = false;
    for (const auto& [decay, span] : {std::pair{5000.0, 400.0}, std::pair{0.0, 5.0}, std::pair{250.0, 250.0}}) {
        r.decayMs = decay;
        r.waterfallSpanMs = span;
        const Page page = build(r);
        for (tarnel::Language language :
             {tarnel::Language::German, tarnel::Language::French, tarnel::Language::Italian, tarnel::Language::Spanish})
            EXPECT_NE(tarnel::localizeNote(page.notes[4], language),
                      tarnel::localizeNote(page.notes[4], tarnel::Language::English))
                << span;
    }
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
    EXPECT_EQ(notes[4], "Waterfall: 48 slices over 400.0 ms (limited; the response takes 1600.2 ms from zero to fall 60 "
                        "dB below its peak); each slice is the spectrum from its start time on, in dB re the first "
                        "slice.");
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
