#include "fixtures/Fixture.h"
#include "report/NoteRendering.h"
#include "report/PageBuilder.h"
#include "report/pages/PageBuilders.h"

#include "tests/engine/probes/ReverbTailDevices.h"

#include "tests/support/PageNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using kelvane_test::englishNotes;
using tarnel::Language;
using tarnel::Page;
using tarnel::ReverbBand;
using tarnel::ReverbResult;

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// A band whose decay falls 30 dB per second and reaches -65 dB at `endMs`.
ReverbBand band(double centre, double t30, double t20, double edt, bool reliable, double endMs = 1000.0)
{
    ReverbBand b;
    b.centreHz = centre;
    b.t30 = t30;
    b.t20 = t20;
    b.edt = edt;
    b.reliable = reliable;
    for (double ms = 0.0; ms <= endMs; ms += 100.0)
        b.decay.emplace_back(ms, -65.0 * ms / endMs);
    b.decay.emplace_back(endMs + 100.0, -70.0);
    return b;
}

// Every octave band of 48000 Hz and the broadband entry, all reliable with 2 s.
ReverbResult fullResult()
{
    ReverbResult r;
    for (double c : {63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0, 0.0})
        r.bands.push_back(band(c, 2.0, 2.1, 1.9, true));
    r.preDelayMs = 12.34;
    r.noiseDb = -300.0;
    return r;
}

Page build(const ReverbResult& r, double reverbSeconds = 6.0)
{
    tarnel::MeasurementConfig config;
    config.reverbSeconds = reverbSeconds;
    Page page;
    page.kind = tarnel::PageKind::Reverb;
    tarnel::buildReverbPage(page, r, config);
    return page;
}

const char* const firstNote = "Impulse at -18.0 dBFS, 6 s capture, octave filters, Schroeder backward integration "
                              "(ISO 3382 method). RT60 from T30 (-5 to -35 dB), EDT from 0 to -10 dB.";
const char* const preDelayDefinition =
    "Pre-delay = first sample within 20 dB of the peak. With dry signal mixed in, that is the dry path: set the "
    "mix to 100 % wet for the reverb's own pre-delay.";

// The Reverb page of a device with this impulse response, captured for `seconds` after 0.1 s of settling.
Page pageOfResponse(const std::vector<double>& response, double seconds)
{
    probe_test::ResponseDevice device(response);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.1;
    config.reverbSeconds = seconds;
    return tarnel::measurePage(tarnel::PageKind::Reverb, device, config, {});
}

// The note that names the bands whose decay times a 6 s capture cannot settle, or the end of the notes.
std::vector<std::string>::const_iterator namedBandsNote(const std::vector<std::string>& notes)
{
    return std::find_if(notes.begin(), notes.end(), [](const std::string& note) {
        return note.rfind("The tail outlasts the 6 s capture: at ", 0) == 0;
    });
}

} // namespace

TEST(ReverbPageTest, BandLabels)
{
    EXPECT_EQ(tarnel::bandLabel(63.0), "63 Hz");
    EXPECT_EQ(tarnel::bandLabel(125.0), "125 Hz");
    EXPECT_EQ(tarnel::bandLabel(1000.0), "1 kHz");
    EXPECT_EQ(tarnel::bandLabel(2000.0), "2 kHz");
    EXPECT_EQ(tarnel::bandLabel(1500.0), "1.5 kHz");
    EXPECT_EQ(tarnel::bandLabel(16000.0), "16 kHz");
}

TEST(ReverbPageTest, FullResult)
{
    const Page page = build(fullResult());
    EXPECT_EQ(page.title, "Reverb");
    EXPECT_FALSE(page.provisional);
    ASSERT_EQ(page.plots.size(), 2u);

    const tarnel::Plot& decay = page.plots[0];
    EXPECT_EQ(decay.title, "Energy decay (Schroeder)");
    EXPECT_EQ(decay.xLabel, "Time / ms");
    EXPECT_EQ(decay.yLabel, "Level / dB");
    EXPECT_FALSE(decay.logX);
    ASSERT_EQ(decay.series.size(), 4u);
    const char* names[] = {"125 Hz", "500 Hz", "2 kHz", "8 kHz"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(decay.series[i].name, names[i]);
    EXPECT_EQ(decay.xMin, 0.0);
    EXPECT_DOUBLE_EQ(decay.xMax, 1150.0); // the last point above -65 dB at 1000 ms, plus 15 %
    EXPECT_EQ(decay.yMin, -80.0);
    EXPECT_EQ(decay.yMax, 3.0);
    EXPECT_EQ(decay.xMarkers, std::vector<double>{12.34});

    const tarnel::Plot& times = page.plots[1];
    EXPECT_EQ(times.title, "Reverb time per octave");
    EXPECT_EQ(times.xLabel, "Frequency / Hz");
    EXPECT_EQ(times.yLabel, "Time / s");
    EXPECT_TRUE(times.logX);
    ASSERT_EQ(times.series.size(), 2u);
    EXPECT_EQ(times.series[0].name, "RT60 (T30)");
    EXPECT_EQ(times.series[1].name, "EDT");
    EXPECT_EQ(times.series[0].points.size(), 9u); // the broadband entry is left out
    EXPECT_EQ(times.series[0].points[0], std::make_pair(63.0, 2.0));
    EXPECT_EQ(times.series[1].points[8], std::make_pair(16000.0, 1.9));
    EXPECT_EQ(times.xMin, 44.0);
    EXPECT_EQ(times.xMax, 22627.0);
    EXPECT_EQ(times.yMin, 0.0);

    const std::vector<std::string> expected = {firstNote, "1 kHz: RT60 2.00 s | EDT 1.90 s | pre-delay 12.3 ms",
                                               "Broadband: RT60 2.00 s | EDT 1.90 s", preDelayDefinition};
    EXPECT_EQ(englishNotes(page), expected);
}

TEST(ReverbPageTest, DecaySpanAndMissingBands)
{
    // A decay above -65 dB until 2400 ms stretches the plot to 2760 ms, a 1 s capture caps it.
    ReverbResult r = fullResult();
    r.bands[3] = band(500.0, 2.0, 2.0, 2.0, true, 2400.0);
    EXPECT_DOUBLE_EQ(build(r).plots[0].xMax, 2760.0);
    EXPECT_DOUBLE_EQ(build(r, 1.0).plots[0].xMax, 1000.0);

    // No 8 kHz band (too high for the rate), an unreliable 125 Hz band and an empty 2 kHz decay: one series.
    r = fullResult();
    r.bands.erase(r.bands.begin() + 7, r.bands.begin() + 9);
    r.bands[1].reliable = false;
    r.bands[5].decay.clear();
    const Page page = build(r);
    ASSERT_EQ(page.plots[0].series.size(), 1u);
    EXPECT_EQ(page.plots[0].series[0].name, "500 Hz");
    // Unreliable bands are left out of the times; a band with only T20 still gives its RT60.
    EXPECT_EQ(page.plots[1].series[0].points.size(), 6u);
}

TEST(ReverbPageTest, OneKilohertzNoteForms)
{
    ReverbResult r = fullResult();
    r.bands[4].t30 = noValue;
    r.bands[4].t20 = 0.8;
    r.bands[4].edt = noValue;
    std::vector<std::string> notes = englishNotes(build(r));
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[1], "1 kHz: RT60 0.80 s | EDT - s | pre-delay 12.3 ms");
    EXPECT_EQ(notes[2], "RT60 at 1 kHz from T20: the decay range is below 35 dB.");

    r.bands[4].t20 = noValue;
    notes = englishNotes(build(r));
    EXPECT_EQ(notes[1], "1 kHz: no measurable decay (no reverb, or shorter than a few milliseconds); pre-delay 12.3 ms");
    EXPECT_EQ(notes[2], "Broadband: RT60 2.00 s | EDT 1.90 s");

    r.bands.back().edt = noValue;
    EXPECT_EQ(englishNotes(build(r))[2], "Broadband: RT60 2.00 s | EDT - s");
}

TEST(ReverbPageTest, NoiseFloorAndNoisyCapture)
{
    ReverbResult r = fullResult();
    r.noiseDb = -72.26;
    std::vector<std::string> notes = englishNotes(build(r));
    EXPECT_EQ(notes[3], "Floor at capture end 72.3 dB below the peak; subtracted before integration.");
    EXPECT_FALSE(build(r).provisional);

    r.noiseDb = -50.0;
    r.noisy = true;
    const Page page = build(r);
    EXPECT_TRUE(page.provisional);
    notes = englishNotes(page);
    ASSERT_EQ(notes.size(), 6u);
    EXPECT_EQ(notes[4], "Decay continues at the end of the 6 s capture: tail or noise above -60 dB; reverb times may "
                        "be wrong.");
    EXPECT_EQ(notes[5], preDelayDefinition);
}

TEST(ReverbPageTest, NoReverb)
{
    ReverbResult r = fullResult();
    for (ReverbBand& b : r.bands) {
        b.reliable = false;
        b.t30 = b.t20 = noValue;
    }
    r.bands[0].t30 = 0.2004; // the longest octave-band time: the 63 Hz filter's own ringing
    r.bands[2].t20 = 0.0123;
    r.bands.back().t30 = 9.0; // broadband does not count
    r.noisy = true;
    r.noiseDb = -20.0;
    const Page page = build(r);
    EXPECT_FALSE(page.provisional);
    EXPECT_TRUE(page.plots[0].series.empty());
    EXPECT_TRUE(page.plots[1].series.empty());
    // The empty times plot is fitted to the default range: y -1.16 .. 1.16, then y from 0.
    EXPECT_EQ(page.plots[1].yMin, 0.0);
    EXPECT_NEAR(page.plots[1].yMax, 1.16, 1e-12);
    const std::vector<std::string> expected = {
        firstNote,
        "No reverb tail: the decay is not longer than the ringing of the analysis filters (200 ms). This is not a "
        "reverb.",
        "Pre-delay 12.3 ms."};
    EXPECT_EQ(englishNotes(page), expected);

    ReverbResult none;
    none.preDelayMs = 0.0;
    const std::vector<std::string> bare = englishNotes(build(none));
    ASSERT_EQ(bare.size(), 3u);
    EXPECT_EQ(bare[1], "No reverb tail: the decay is not longer than the ringing of the analysis filters (0 ms). This "
                       "is not a reverb.");
    EXPECT_EQ(bare[2], "Pre-delay 0.0 ms.");
}

TEST(ReverbPageTest, BuiltInReverb)
{
    tarnel::Fixture reverb(tarnel::FixtureKind::Reverb);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.1;
    config.reverbSeconds = 3.0;
    const Page page = tarnel::measurePage(tarnel::PageKind::Reverb, reverb, config, {});
    EXPECT_FALSE(page.provisional);
    ASSERT_EQ(page.plots[0].series.size(), 4u);
    ASSERT_EQ(page.plots[1].series.size(), 2u);
    for (const tarnel::Point& p : page.plots[1].series[0].points)
        EXPECT_NEAR(p.second, 1.2, 0.15) << p.first;
    const std::vector<std::string> notes = englishNotes(page);
    EXPECT_EQ(notes[1].rfind("1 kHz: RT60 1.", 0), 0u) << notes[1];
    EXPECT_NE(notes[1].find("pre-delay 2"), std::string::npos) << notes[1];
}

TEST(ReverbPageTest, ATailLongerThanTheCaptureIsSaid)
{
    ReverbResult r = fullResult();
    const std::string note = "The tail outlasts the 6 s capture: decay times are underestimated.";
    std::vector<std::string> notes = englishNotes(build(r));
    EXPECT_EQ(std::count(notes.begin(), notes.end(), note), 0);

    r.tailOutlastsCapture = true;
    const Page page = build(r);
    notes = englishNotes(page);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[notes.size() - 2], note);
    EXPECT_EQ(notes.back(), preDelayDefinition);
    EXPECT_FALSE(page.provisional);
    EXPECT_EQ(tarnel::localizeNote(page.notes[page.notes.size() - 2], tarnel::Language::German),
              "Der Ausklang dauert länger als die Aufnahme von 6 s: die Abklingzeiten werden unterschätzt.");
}

TEST(ReverbPageTest, DecayTimesBeyondTheCaptureMakeThePageProvisional)
{
    // A 30 s tail in the 6 s capture: only EDT's range is reached, T20 and T30 are missing.
    ReverbResult r = fullResult();
    for (ReverbBand& b : r.bands) {
        b.t30 = b.t20 = noValue;
        b.edt = 30.0;
        b.tailOutlastsCapture = b.tailStillFalling = true;
    }
    r.tailOutlastsCapture = true;
    r.timesBeyondCapture = true;
    r.noiseDb = -12.0;
    const Page page = build(r);
    EXPECT_TRUE(page.provisional);
    // No RT60 is drawn; the EDT of every octave band is.
    ASSERT_EQ(page.plots[1].series.size(), 1u);
    EXPECT_EQ(page.plots[1].series[0].name, "EDT");
    EXPECT_EQ(page.plots[1].series[0].points.size(), 9u);
    // The capture's last tenth is tail, not floor: nothing was subtracted, and no note says it was.
    const std::vector<std::string> notes = englishNotes(page);
    for (const std::string& note : notes)
        EXPECT_EQ(note.rfind("Floor at capture end", 0), std::string::npos) << note;
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "The tail outlasts the 6 s capture: decay times are underestimated."),
              notes.end());

    // Missing times alone make it provisional; a floor under a band that is not still falling is said.
    ReverbResult floorOnly = fullResult();
    floorOnly.noiseDb = -72.26;
    floorOnly.timesBeyondCapture = true;
    const Page withFloor = build(floorOnly);
    EXPECT_TRUE(withFloor.provisional);
    EXPECT_EQ(englishNotes(withFloor)[3], "Floor at capture end 72.3 dB below the peak; subtracted before integration.");
}

TEST(ReverbPageTest, ATailContinuedPastTheCaptureIsSaidToBeReliable)
{
    const std::string underestimated = "The tail outlasts the 6 s capture: decay times are underestimated.";
    const std::string reliable = "The tail outlasts the 6 s capture: its decay was extrapolated past the end of the "
                                 "capture, and the decay times are reliable.";
    // Every band that outlasts the capture was still falling steadily at its end and has its time.
    ReverbResult r = fullResult();
    for (ReverbBand& b : r.bands)
        if (b.centreHz < 1000.0)
            b.tailOutlastsCapture = b.tailStillFalling = true;
    r.tailOutlastsCapture = true;
    std::vector<std::string> notes = englishNotes(build(r));
    EXPECT_EQ(std::count(notes.begin(), notes.end(), reliable), 1);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), underestimated), 0);
    EXPECT_EQ(notes[notes.size() - 2], reliable);

    // One band outlasts the capture without having been continued (its tail was taken for the floor): it is
    // named as underestimated.
    r.bands[1].tailStillFalling = false; // 125 Hz
    r.bands[4].tailOutlastsCapture = true; // 1 kHz
    Page page = build(r);
    notes = englishNotes(page);
    EXPECT_EQ(notes[notes.size() - 2],
              "The tail outlasts the 6 s capture: decay times at 125 Hz, 1 kHz are underestimated; in the other bands "
              "the decay was extrapolated past the end of the capture and the times are reliable.");
    EXPECT_EQ(tarnel::localizeNote(page.notes[page.notes.size() - 2], tarnel::Language::German),
              "Der Ausklang dauert länger als die Aufnahme von 6 s: die Abklingzeiten bei 125 Hz, 1 kHz werden "
              "unterschätzt; in den übrigen Bändern wurde das Abklingen über das Ende der Aufnahme hinaus "
              "extrapoliert, die Zeiten sind verlässlich.");

    // A band without a time (its fitting range lies beyond the capture) is no reliable figure.
    ReverbResult missing = fullResult();
    for (ReverbBand& b : missing.bands) {
        b.tailOutlastsCapture = b.tailStillFalling = true;
        b.t30 = b.t20 = noValue;
    }
    missing.tailOutlastsCapture = true;
    notes = englishNotes(build(missing));
    EXPECT_EQ(std::count(notes.begin(), notes.end(), underestimated), 1);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), reliable), 0);
}

TEST(ReverbPageTest, ATenSecondTailInASixSecondCaptureIsNotCalledReliable)
{
    // The built-in reverb with a 10 s decay, captured for 6 s: the tails outlast the capture and are continued
    // past its end, but the times then read up to 0.11 s from those of a 30 s capture of the same reverb
    // (which holds the whole response): the continuation cannot settle two decimals of a decay this much
    // longer than the capture. The page names the bands, is provisional and says that a longer capture would
    // measure more (how to get one is for the program to say: the GUI has no such option); it neither calls the
    // times reliable nor underestimated.
    tarnel::Fixture reverb(tarnel::FixtureKind::Reverb);
    reverb.rt60S = 10.0;
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.1;
    config.reverbSeconds = 6.0;
    const Page page = tarnel::measurePage(tarnel::PageKind::Reverb, reverb, config, {});
    EXPECT_TRUE(page.provisional);
    const std::vector<std::string> notes = englishNotes(page);
    for (const std::string& note : notes) {
        EXPECT_EQ(note.find("underestimated"), std::string::npos) << note;
        EXPECT_EQ(note.find("reliable"), std::string::npos) << note;
    }
    const auto provisional = namedBandsNote(notes);
    ASSERT_NE(provisional, notes.end());
    EXPECT_NE(provisional->find("1 kHz"), std::string::npos) << *provisional;
    EXPECT_EQ(provisional->find("--reverb-seconds"), std::string::npos) << *provisional;
    EXPECT_TRUE(tarnel::reverbNeedsLongerCapture(page));
}

TEST(ReverbPageTest, ContinuedTailsPrintTheWholeResponsesDigitsOrSaySo)
{
    // The pages of 6 s captures against those of 30 s captures of the same responses (which hold them whole).
    // A 3 s decay turning into a 10 s one 30 dB down: its end lies 75 dB below the peak and is still tail. The
    // 6 s page continues it, says so, subtracts no floor and prints the whole response's times.
    {
        const std::vector<double> response = probe_test::NoiseTail{3.0, -30.0, 10.0, -300.0, 30.0}.response();
        const Page cut = pageOfResponse(response, 6.0);
        const std::vector<std::string> notes = englishNotes(cut);
        const std::vector<std::string> whole = englishNotes(pageOfResponse(response, 30.0));
        EXPECT_FALSE(cut.provisional);
        ASSERT_GE(notes.size(), 3u);
        EXPECT_EQ(notes[1], whole[1]); // 1 kHz: RT60 | EDT | pre-delay
        EXPECT_EQ(notes[2], whole[2]); // Broadband: RT60 | EDT
        for (const std::string& note : notes)
            EXPECT_EQ(note.rfind("Floor at capture end", 0), std::string::npos) << note;
        EXPECT_NE(std::find(notes.begin(), notes.end(),
                            "The tail outlasts the 6 s capture: its decay was extrapolated past the end of the capture, "
                            "and the decay times are reliable."),
                  notes.end());
    }
    // An 8.1 s decay: at 125 Hz the continued time reads 0.03 s off; the page names it and is provisional.
    {
        const Page cut = pageOfResponse(probe_test::NoiseTail{8.1, -300.0, 1.0, -300.0, 30.0}.response(), 6.0);
        EXPECT_TRUE(cut.provisional);
        const std::vector<std::string> notes = englishNotes(cut);
        const auto named = namedBandsNote(notes);
        ASSERT_NE(named, notes.end());
        EXPECT_NE(named->find("125 Hz"), std::string::npos) << *named;
        for (const std::string& note : notes)
            EXPECT_EQ(note.find("are reliable"), std::string::npos) << note;
    }
}

TEST(ReverbPageTest, OnlyAFloorIsCalledAFloor)
{
    const auto notesOf = [](const std::vector<double>& response, double seconds) {
        return englishNotes(pageOfResponse(response, seconds));
    };
    const auto floorNotes = [](const std::vector<std::string>& notes) {
        std::vector<std::string> found;
        for (const std::string& note : notes)
            if (note.rfind("Floor at capture end", 0) == 0)
                found.push_back(note);
        return found;
    };
    // A 7 s decay captured for 30 s ends 250 dB below its peak, still falling 8.6 dB per second: no floor.
    EXPECT_TRUE(floorNotes(notesOf(probe_test::NoiseTail{7.0, -300.0, 1.0, -300.0, 30.0}.response(), 30.0)).empty());
    // A 1.5 s decay over a steady noise 70 dB below the unit peak: the last tenth is that noise (the decay lies
    // 216 dB down there), its power 10^-7.
    EXPECT_EQ(floorNotes(notesOf(probe_test::NoiseTail{1.5, -300.0, 1.0, -70.0, 6.0}.response(), 6.0)),
              std::vector<std::string>{"Floor at capture end 70.0 dB below the peak; subtracted before integration."});
}

namespace {

// The number that follows `before` in the text (NaN when `before` is missing).
double numberAfter(const std::string& text, const std::string& before)
{
    const std::size_t at = text.find(before);
    return at == std::string::npos ? noValue : std::stod(text.substr(at + before.size()));
}

// A response whose first sample (the direct sound) is followed by a tail of decaying noise holding
// `tailShare` of the energy, 1 ms after it on.
std::vector<double> directAndTail(double direct, double tailShare, double rt60)
{
    std::vector<double> response = probe_test::NoiseTail{rt60, -300.0, 1.0, -300.0, 6.2}.response();
    response[0] = 0.0;
    double tail = 0.0;
    for (double v : response)
        tail += v * v;
    const double scale = std::sqrt(direct * direct * tailShare / (1.0 - tailShare) / tail);
    for (double& v : response)
        v *= scale;
    response[0] = direct;
    return response;
}

} // namespace

TEST(ReverbPageTest, ADecaySlowerThanTheCaptureSaysWhatItHolds)
{
    // A 160 ms echo with feedback 0.99 (RT60 = 60 x 0.16 / 0.0873 = 110.0 s), captured for 6 s and for 30 s: the
    // 1 kHz and broadband lines say how far the decay falls at most inside the capture, at least as far as the
    // whole echo's energy decay does there, and the least RT60 that allows, below the echo's own; the page
    // subtracts no floor from a device silent at rest, is provisional and says a longer capture would measure
    // more, never that the decay is absent.
    const probe_test::EchoTrain echo{0.5, 0.5, 0.99, 0.16, 30.2};
    for (double seconds : {6.0, 30.0}) {
        SCOPED_TRACE(seconds);
        const Page page = pageOfResponse(echo.response(), seconds);
        const std::vector<std::string> notes = englishNotes(page);
        const std::string capture = tarnel::formatFixed(seconds, 0);
        const auto lineOf = [&](const std::string& start) {
            const auto found = std::find_if(notes.begin(), notes.end(),
                                            [&](const std::string& note) { return note.rfind(start, 0) == 0; });
            return found == notes.end() ? std::string() : *found;
        };
        const std::string oneK = lineOf("1 kHz: decay slower than the " + capture + " s capture: it falls at most ");
        const std::string broadband =
            lineOf("Broadband: decay slower than the " + capture + " s capture: it falls at most ");
        ASSERT_GE(notes.size(), 3u);
        EXPECT_EQ(notes[1], oneK);
        // The curve's last point lies 1 ms before the capture's end.
        const double fall = echo.fallTo(static_cast<std::size_t>((seconds - 0.001) * 48000.0));
        for (const std::string& line : {oneK, broadband}) {
            EXPECT_GE(numberAfter(line, "falls at most "), std::round(10.0 * fall) / 10.0) << line;
            EXPECT_LE(numberAfter(line, "falls at most "), fall + 0.1 * fall) << line;
            EXPECT_LE(numberAfter(line, "RT60 is at least "), echo.rt60()) << line;
            EXPECT_GE(numberAfter(line, "RT60 is at least "), 0.8 * echo.rt60()) << line;
        }
        for (const std::string& note : notes) {
            EXPECT_EQ(note.rfind("Floor at capture end", 0), std::string::npos) << note;
            EXPECT_EQ(note.find("no measurable decay"), std::string::npos) << note;
            EXPECT_EQ(note.find("--reverb-seconds"), std::string::npos) << note;
        }
        EXPECT_TRUE(page.provisional);
        EXPECT_TRUE(tarnel::reverbNeedsLongerCapture(page));
    }
}

TEST(ReverbPageTest, AMissingEdtSaysWhy)
{
    // A wet-only reverb that keeps an almost unit direct path (0.9993) holding 94 % of the energy: its decay
    // curve falls 12.2 dB (10 log10 of 1 / 0.06) through the direct sound, so the first 10 dB fall at once.
    {
        const Page page = pageOfResponse(directAndTail(0.9993, 0.06, 2.0), 6.0);
        const std::vector<std::string> notes = englishNotes(page);
        EXPECT_NE(std::find(notes.begin(), notes.end(),
                            "EDT (broadband): none, since the direct sound carries 94 % of the energy and the first "
                            "10 dB of the decay fall at once."),
                  notes.end());
        const auto oneK = std::find_if(notes.begin(), notes.end(), [](const std::string& note) {
            return note.rfind("EDT (1 kHz): none, since the direct sound carries ", 0) == 0;
        });
        ASSERT_NE(oneK, notes.end());
        EXPECT_NE(oneK->find("the first 10 dB of the decay fall at once."), std::string::npos) << *oneK;
    }
    // Early reflections behind a loud first one: the first carries direct^2 / (direct^2 + the rest's sum of
    // squares) of the energy, the curve falls that share at once and then slowly, not along a line.
    {
        std::vector<double> response(static_cast<std::size_t>(6.2 * 48000.0), 0.0);
        response[240] = 1.0;
        double rest = 0.0;
        for (int k = 0; k < 30; ++k) {
            const double t = 0.01 + 0.02 * k;
            const double a = (k % 2 ? -0.15 : 0.15) * std::exp(-t / 0.3);
            response[static_cast<std::size_t>(t * 48000.0)] = a;
            rest += a * a;
        }
        const double share = 1.0 / (1.0 + rest);
        const std::string expected = "EDT (broadband): none, since the direct sound carries " +
                                     tarnel::formatFixed(100.0 * share, 0) + " % of the energy: the decay falls " +
                                     tarnel::formatFixed(-10.0 * std::log10(1.0 - share), 1) +
                                     " dB at once and then slowly, so its first 10 dB follow no straight line.";
        const std::vector<std::string> notes = englishNotes(pageOfResponse(response, 6.0));
        EXPECT_NE(std::find(notes.begin(), notes.end(), expected), notes.end()) << expected;
    }
    // The built-in reverb has its EDT: no such note.
    tarnel::Fixture reverb(tarnel::FixtureKind::Reverb);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.1;
    config.reverbSeconds = 3.0;
    for (const std::string& note : englishNotes(tarnel::measurePage(tarnel::PageKind::Reverb, reverb, config, {})))
        EXPECT_EQ(note.rfind("EDT (", 0), std::string::npos) << note;
}

TEST(ReverbPageTest, AnRt60FromT20HasASeriesOfItsOwn)
{
    // Bands whose decay reaches -25 dB but not -35 dB have their RT60 from T20: drawn as "RT60 (T20)", never
    // among the T30 values; EDT keeps its colour.
    ReverbResult r = fullResult();
    r.bands[2].t30 = noValue; // 250 Hz
    r.bands[6].t30 = noValue; // 4 kHz
    const tarnel::Plot times = build(r).plots[1];
    ASSERT_EQ(times.series.size(), 3u);
    EXPECT_EQ(times.series[0].name, "RT60 (T30)");
    EXPECT_EQ(times.series[1].name, "RT60 (T20)");
    EXPECT_EQ(times.series[2].name, "EDT");
    EXPECT_EQ(times.series[0].points.size(), 7u);
    EXPECT_EQ(times.series[1].points,
              (std::vector<tarnel::Point>{{250.0, 2.1}, {4000.0, 2.1}}));
    EXPECT_EQ(times.series[0].colourIndex, 0);
    EXPECT_EQ(times.series[2].colourIndex, 1);
    EXPECT_NE(times.series[1].colourIndex, 0);
    EXPECT_NE(times.series[1].colourIndex, 1);
}
