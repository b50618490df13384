/*
 * Tests the Aliasing page in several cases. With the unity fixture it checks the page layout and
 * notes. It checks that buildAliasingPage copies the spectrogram grid and markers from an
 * AliasingResult. It checks the forms of the first note: no aliasing, floor-limited, aliasing and
 * unsettled tone. It checks that the Nyquist-dependent ranges follow the sample rate, and that a
 * tremolo and broadband noise are not reported as aliasing. The helper build() fills only the
 * sample rate in the config, so hand-made results can be checked without a measurement. Notes are
 * compared in English through englishNotes.
 */
#include "fixtures/Fixture.h"
#include "report/NoteRendering.h"
#include "report/PageBuilder.h"
#include "report/pages/PageBuilders.h"

#include "tests/engine/probes/ProbeTestDevices.h"
#include "tests/support/PageNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using tarnel::AliasingResult;
using kelvane_test::englishNotes;
using tarnel::Language;
using tarnel::Page;

Page build(const AliasingResult& r, double sampleRate = 48000.0)
{
    tarnel::MeasurementConfig config;
    config.sampleRate = sampleRate;
    Page page;
    page.kind = tarnel::PageKind::Aliasing;
    tarnel::buildAliasingPage(page, r, config);
    return page;
}

} // namespace

TEST(AliasingPageTest, UnityPage)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.1;
    const Page page = tarnel::measurePage(tarnel::PageKind::Aliasing, unity, config, {});
    EXPECT_EQ(page.title, "Aliasing");
    EXPECT_FALSE(page.provisional);
    ASSERT_EQ(page.plots.size(), 2u);

    const tarnel::Plot& sweep = page.plots[0];
    EXPECT_EQ(sweep.title, "Sweep spectrogram");
    EXPECT_EQ(sweep.xLabel, "Input frequency / Hz");
    EXPECT_EQ(sweep.yLabel, "Output frequency / Hz");
    EXPECT_FALSE(sweep.logX);
    EXPECT_TRUE(sweep.series.empty());
    EXPECT_TRUE(sweep.compareSideBySide);
    EXPECT_FLOAT_EQ(sweep.heightWeight, 1.5f);
    EXPECT_EQ(sweep.nyquistHz, 24000.0);
    EXPECT_EQ(sweep.xMin, 0.0);
    EXPECT_EQ(sweep.xMax, 24000.0);
    EXPECT_EQ(sweep.yMin, 0.0);
    EXPECT_DOUBLE_EQ(sweep.yMax, 24480.0);
    EXPECT_EQ(sweep.spectrogram.columns, 360);
    EXPECT_EQ(sweep.spectrogram.rows, 360);
    // A 360 by 360 grid gives 129600 cells in both levels and cellClass.
    EXPECT_EQ(sweep.spectrogram.levels.size(), 129600u);
    EXPECT_EQ(sweep.spectrogram.cellClass.size(), 129600u);
    // The grid itself starts at 20 Hz while the plot's x axis starts at 0.
    EXPECT_EQ(sweep.spectrogram.xMin, 20.0);
    EXPECT_EQ(sweep.spectrogram.yMax, 24000.0);
    EXPECT_GT(sweep.spectrogram.serial, 0);
    EXPECT_TRUE(sweep.markers.empty());

    const tarnel::Plot& tone = page.plots[1];
    EXPECT_EQ(tone.title, "Spectrum at test frequency");
    EXPECT_EQ(tone.xLabel, "Frequency / Hz");
    EXPECT_EQ(tone.yLabel, "Level / dB re fundamental");
    EXPECT_TRUE(tone.logX);
    EXPECT_TRUE(tone.compareSideBySide);
    ASSERT_EQ(tone.series.size(), 1u);
    EXPECT_EQ(tone.series[0].name, "Output spectrum");
    EXPECT_EQ(tone.series[0].points.size(), 16370u);
    // Bin 681 of a 32768-point transform at 48 kHz is about 997.56 Hz, which the notes print as
    // 998 Hz.
    EXPECT_EQ(tone.xMarkers, std::vector<double>{681.0 * 48000.0 / 32768.0});
    EXPECT_EQ(tone.xMin, 20.0);
    EXPECT_EQ(tone.xMax, 24000.0);
    EXPECT_EQ(tone.yMin, -140.0);
    EXPECT_EQ(tone.yMax, 8.0);
    EXPECT_TRUE(tone.markers.empty());

    // Three notes: the aliasing summary, the colour legend and the sweep description.
    const std::vector<std::string> expected = {
        "No mirrored components above -140 dB at 998 Hz.",
        "Cyan to yellow: fundamental and harmonics. Red: mirror frequencies, harmonics above 24000 Hz (Nyquist) folded "
        "back into the audio band. They are inharmonic.",
        "Sweep 4 s, 20 Hz to 24000 Hz at -18.0 dBFS; tone 998 Hz. Measured at the current sample rate."};
    EXPECT_EQ(englishNotes(page), expected);
}

TEST(AliasingPageTest, MarkersAndGridAreCopied)
{
    tarnel::Fixture saturator(tarnel::FixtureKind::Saturator);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.1;
    // A 5000 Hz tone at -6 dBFS through the saturator. Its 5th harmonic at 25000 Hz is above the
    // 24000 Hz Nyquist and folds back to about 23000 Hz, the strongest mirror named in the note.
    config.toneHz = 5000.0;
    config.levelDbfs = -6.0;
    const AliasingResult r = tarnel::measureAliasing(saturator, config, {});
    Page page;
    tarnel::buildAliasingPage(page, r, config);

    const tarnel::Spectrogram& grid = page.plots[0].spectrogram;
    EXPECT_EQ(grid.levels, r.sweep.levels);
    EXPECT_EQ(grid.cellClass, r.sweep.cellClass);
    EXPECT_EQ(grid.serial, r.sweep.serial);
    EXPECT_EQ(grid.xMax, r.sweep.xMax);

    auto same = [](const std::vector<tarnel::PlotMarker>& a, const std::vector<tarnel::SpectrumMarker>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].x, b[i].x);
            EXPECT_EQ(a[i].y, b[i].y);
            EXPECT_EQ(a[i].label, b[i].label);
            EXPECT_EQ(a[i].aliased, b[i].aliased);
        }
    };
    same(page.plots[0].markers, r.sweepMarkers);
    same(page.plots[1].markers, r.toneMarkers);
    EXPECT_FALSE(page.plots[1].markers.empty());

    // The bytes C3 97 are the UTF-8 multiplication sign.
    EXPECT_EQ(englishNotes(page)[0], "Aliasing " + tarnel::formatFixed(r.aliasTotalDb, 1) +
                                         " dB re fundamental (the mirrored harmonics of orders 2 to 60 at 5000 Hz, "
                                         "summed); strongest: 5\xC3\x97 at 23002 Hz, " +
                                         tarnel::formatFixed(r.worstAliasDb, 1) + " dB.");
}

TEST(AliasingPageTest, NoteFormsAndRates)
{
    AliasingResult r;
    r.toneHz = 1000.0;
    // A total of -200 dB is below the -140 dB floor, so the note names -140 dB.
    r.aliasTotalDb = -200.0;
    EXPECT_EQ(englishNotes(build(r))[0], "No mirrored components above -140 dB at 1000 Hz.");
    // Where the output's noise or spread beside the folded bins hid weaker mirrors, the floor reached.
    r.toneFloorDb = -103.26;
    EXPECT_EQ(englishNotes(build(r))[0], "No mirrored components above -103.3 dB at 1000 Hz; weaker ones would hide "
                                         "in the noise beside them in the output (up to -123.3 dB).");
    // Restored to -140 so the next case is not floor-limited.
    r.toneFloorDb = -140.0;

    r.aliasTotalDb = -80.04;
    r.worstAliasDb = -85.26;
    r.worstAliasHz = 12345.6;
    r.worstAliasOrder = 7;
    // Rounding traced: -80.04 gives -80.0, 12345.6 Hz gives 12346 Hz, and -85.26 gives -85.3.
    EXPECT_EQ(englishNotes(build(r))[0], "Aliasing -80.0 dB re fundamental (the mirrored harmonics of orders 2 to 60 "
                                         "at 1000 Hz, summed); strongest: 7\xC3\x97 at 12346 Hz, -85.3 dB.");

    const Page page = build(r, 44100.0);
    EXPECT_EQ(page.plots[0].xMax, 22050.0);
    EXPECT_DOUBLE_EQ(page.plots[0].yMax, 1.02 * 22050.0);
    EXPECT_EQ(page.plots[0].nyquistHz, 22050.0);
    EXPECT_EQ(page.plots[1].xMax, 22050.0);
    EXPECT_EQ(englishNotes(page)[2],
              "Sweep 4 s, 20 Hz to 22050 Hz at -18.0 dBFS; tone 1000 Hz. Measured at the current sample rate.");
}

TEST(AliasingPageTest, AToneThatDidNotSettleIsNotReportedAsAliasing)
{
    AliasingResult r;
    r.toneHz = 997.5585;
    r.aliasTotalDb = -48.7;
    r.worstAliasDb = -50.1;
    r.worstAliasHz = 1115.0;
    r.worstAliasOrder = 47;
    // One harmonic marker that is not aliased and one aliased mirror marker.
    r.toneMarkers = {{1995.1, -60.0, "H2", false}, {1115.0, -50.1, "47\xC3\x97", true}};
    r.toneSettled = false;
    r.toneLeadSeconds = 5.7613;
    const Page page = build(r);
    // 5.7613 s prints as 5.8 s, and 997.5585 Hz as 998 Hz.
    EXPECT_EQ(englishNotes(page)[0], "The response to the tone had not settled after a 5.8 s lead-in (the device's output "
                                     "still builds up or changes over time): its spread at 998 Hz is not reported as "
                                     "aliasing.");
    // An unsettled tone drops the aliased marker and keeps only H2.
    ASSERT_EQ(page.plots[1].markers.size(), 1u);
    EXPECT_EQ(page.plots[1].markers[0].label, "H2");

    r.toneSettled = true;
    const Page settled = build(r);
    // rfind at position 0 returning 0 is a prefix test.
    EXPECT_EQ(englishNotes(settled)[0].rfind("Aliasing -48.7 dB re fundamental", 0), 0u);
    EXPECT_EQ(settled.plots[1].markers.size(), 2u);
}

TEST(AliasingPageTest, ATremoloShowsNoAliasing)
{
    // Gain 1 + 0.5 sin(2 pi 5 Hz t): linear, so nothing folds back. Its sidebands spread over every bin of
    // the tone's transform, the folded-harmonic bins no higher than their neighbours.
    for (double level : {-18.0, 0.0}) {
        SCOPED_TRACE(level);
        probe_test::TremoloDevice tremolo(5.0);
        tarnel::MeasurementConfig config;
        config.levelDbfs = level;
        const Page page = tarnel::measurePage(tarnel::PageKind::Aliasing, tremolo, config, {});
        // Its spread stands some 80 dB above the page's own floor beside every folded bin: the note names
        // the floor it left, not -140 dB.
        const std::string note = englishNotes(page)[0];
        EXPECT_EQ(note.rfind("No mirrored components above -", 0), 0u) << note;
        EXPECT_EQ(note.find("above -140 dB"), std::string::npos) << note;
        EXPECT_NE(note.find(" at 998 Hz; weaker ones would hide"), std::string::npos) << note;
        for (const tarnel::Plot& plot : page.plots)
            for (const tarnel::PlotMarker& m : plot.markers)
                EXPECT_FALSE(m.aliased) << m.label;
    }
}

TEST(AliasingPageTest, NoiseNamesTheFloorReached)
{
    // Noise at -120 dB re fundamental on every bin of the tone's transform (uniform, width a: per bin
    // 4 (a^2 / 12) / 32768): a mirror would count only some 20 dB above it, so the page says no mirrored
    // components above a floor near -100 dB, never -140 dB.
    const double fundamental = std::pow(10.0, -18.0 / 20.0);
    // The per-bin noise 4(a²/12)/32768 is set equal to the fundamental's power times 1e-12 (-120
    // dB), then solved for the width a. The fundamental amplitude is 10^(-18/20), about 0.126.
    const double width = std::sqrt(12.0 * fundamental * fundamental * 1e-12 * 32768.0 / 4.0);
    probe_test::NoisyDevice noisy(width);
    const Page page = tarnel::measurePage(tarnel::PageKind::Aliasing, noisy, tarnel::MeasurementConfig{}, {});
    const std::string note = englishNotes(page)[0];
    const std::string head = "No mirrored components above ";
    ASSERT_EQ(note.rfind(head, 0), 0u) << note;
    // std::stod reads the number after the prefix and stops at " dB".
    const double floor = std::stod(note.substr(head.size()));
    // About 20 dB above the -120 dB noise, so the floor lies between -103 and -96 dB.
    EXPECT_GT(floor, -103.0) << note;
    EXPECT_LT(floor, -96.0) << note;
    // German, as the table renders it.
    const std::string german = tarnel::localizeNote(page.notes[0], Language::German);
    EXPECT_EQ(german.rfind("Keine gespiegelten Anteile über -", 0), 0u) << german;
}
