#include "fixtures/Fixture.h"
#include "report/NoteRendering.h"
#include "report/PageBuilder.h"
#include "report/PointList.h"
#include "report/StereoPage.h"

#include "tests/support/PageNotes.h"
#include "tests/support/SpectrumPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using kelvane_test::englishNotes;
using tarnel::Language;
using tarnel::Page;
using tarnel::PageKind;
using tarnel::Plot;
using tarnel::Series;

const std::string channelNote = "Stereo: left and right measured separately.";

// Two channels: left out = leftGain x left in; right out = rightGain x right in + leak x left in.
// With throwOnSplitInput it fails whenever its inputs differ (only the crosstalk probe feeds them apart).
class StereoDevice : public tarnel::Processor {
public:
    StereoDevice(double left, double right, double leftToRight) : leftGain(left), rightGain(right), leak(leftToRight) {}
    double leftGain, rightGain, leak;
    bool throwOnSplitInput = false;
    int prepares = 0;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override { ++prepares; }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] *= leftGain;
    }
    std::int32_t channelCount() override { return 2; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            if (throwOnSplitInput && left[i] != right[i])
                throw std::runtime_error("inputs differ");
            const double l = left[i], r = right[i];
            left[i] = leftGain * l;
            right[i] = rightGain * r + leak * l;
        }
    }
};

Series series(const std::string& name, std::vector<tarnel::Point> points)
{
    Series s;
    s.name = name;
    s.points = std::move(points);
    return s;
}

// A page of two plots (magnitude in dB, phase in degrees) with one series each, and one note.
Page twoPlotPage(double gainDb, double phaseDeg)
{
    Page page;
    page.kind = PageKind::Frequency;
    page.title = "Frequency response";
    Plot magnitude("Magnitude", "Frequency / Hz", "Gain / dB", true);
    magnitude.series.push_back(series("Magnitude", {{100.0, 0.0}, {1000.0, gainDb}, {10000.0, 0.0}}));
    magnitude.xMin = 20.0;
    magnitude.xMax = 20000.0;
    magnitude.yMin = -1.0;
    magnitude.yMax = 1.0;
    Plot phase("Phase", "Frequency / Hz", "Phase / degrees", true);
    phase.series.push_back(series("Unwrapped phase", {{100.0, 0.0}, {1000.0, phaseDeg}}));
    phase.xMin = 20.0;
    phase.xMax = 20000.0;
    phase.yMin = -10.0;
    phase.yMax = 10.0;
    page.plots = {magnitude, phase};
    page.notes.emplace_back("Own note", std::vector<std::string>{});
    return page;
}

const PageKind everyKind[] = {PageKind::Frequency, PageKind::Harmonics, PageKind::Impulse, PageKind::Dynamics,
                             PageKind::PreTest,   PageKind::Reverb,    PageKind::Aliasing};

// Every page kind measured quickly: no settle time, a one-second reverb capture.
tarnel::MeasurementConfig quickPagesConfig()
{
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.0;
    config.reverbSeconds = 1.0;
    return config;
}

} // namespace

TEST(StereoPageTest, IdenticalChannels)
{
    const Page left = twoPlotPage(0.0, 0.0);
    const Page joined = tarnel::combineStereoPages(left, twoPlotPage(0.01, 0.0), channelNote, -200.0);
    const std::vector<std::string> expected = {channelNote,
                                               "Channels independent (dual mono): no crosstalk from left to right.",
                                               "Left and right identical (L = R).", "Own note"};
    EXPECT_EQ(englishNotes(joined), expected);
    ASSERT_EQ(joined.plots.size(), 2u);
    ASSERT_EQ(joined.plots[0].series.size(), 1u);
    EXPECT_EQ(joined.plots[0].series[0].channel, 0);
    EXPECT_EQ(joined.title, left.title);
}

TEST(StereoPageTest, DifferingChannelsAreJoined)
{
    const Page joined = tarnel::combineStereoPages(twoPlotPage(0.0, 0.0), twoPlotPage(-1.5, 0.0), channelNote, -300.0);
    const std::vector<std::string> notes = englishNotes(joined);
    ASSERT_EQ(notes.size(), 3u); // no crosstalk note for -300
    EXPECT_EQ(notes[0], channelNote);
    EXPECT_EQ(notes[1], "Left and right differ: max. 1.50 dB in Magnitude.");
    EXPECT_EQ(notes[2], "Own note");

    const Plot& magnitude = joined.plots[0];
    ASSERT_EQ(magnitude.series.size(), 2u);
    EXPECT_EQ(magnitude.series[0].channel, 1);
    EXPECT_EQ(magnitude.series[1].channel, 2);
    EXPECT_EQ(magnitude.series[0].colourIndex, 0);
    EXPECT_EQ(magnitude.series[1].colourIndex, 0);
    EXPECT_EQ(magnitude.series[1].points[1].second, -1.5);
    EXPECT_EQ(magnitude.series[0].displayLabel(Language::English), "Magnitude L");
    EXPECT_EQ(magnitude.series[1].displayLabel(Language::English), "Magnitude R");
    // The y range takes in the right channel's -1.5 dB, without margin.
    EXPECT_EQ(magnitude.yMin, -1.5);
    EXPECT_EQ(magnitude.yMax, 1.0);
    // The phase plot is joined as well (its curves are equal).
    ASSERT_EQ(joined.plots[1].series.size(), 2u);
    EXPECT_EQ(joined.plots[1].series[1].colourIndex, 0);
}

TEST(StereoPageTest, LargestDifferenceNamesPlotAndUnit)
{
    // A phase difference of 12.345 degrees outweighs a 1.5 dB level difference.
    Page joined = tarnel::combineStereoPages(twoPlotPage(0.0, 0.0), twoPlotPage(1.5, 12.345), channelNote, -300.0);
    EXPECT_EQ(englishNotes(joined)[1], "Left and right differ: max. 12.3\xC2\xB0 in Phase.");

    struct Case {
        std::string yLabel;
        std::string text;
    };
    for (const Case& c : {Case{"Time / s", "0.25 s"}, Case{"Amplitude (normalized to input)", "0.250"},
                          Case{"Level / dB re peak", "0.25 dB"}}) {
        Page left = twoPlotPage(0.0, 0.0), right = twoPlotPage(0.25, 0.0);
        left.plots[0].yLabel = c.yLabel;
        joined = tarnel::combineStereoPages(left, right, channelNote, -300.0);
        EXPECT_EQ(englishNotes(joined)[1], "Left and right differ: max. " + c.text + " in Magnitude.") << c.yLabel;
    }
}

TEST(StereoPageTest, CrosstalkNotes)
{
    struct Case {
        double crosstalk;
        std::string note;
    };
    for (const Case& c : {Case{-100.0, "Channels linked: crosstalk left to right -100.0 dB."},
                          Case{-100.1, "Channels independent (dual mono): no crosstalk from left to right."},
                          Case{-3.04, "Channels linked: crosstalk left to right -3.0 dB."}}) {
        const Page joined = tarnel::combineStereoPages(twoPlotPage(0, 0), twoPlotPage(0, 0), channelNote, c.crosstalk);
        EXPECT_EQ(englishNotes(joined)[1], c.note);
    }
}

TEST(StereoPageTest, PlotsThatCannotBeComparedMakeNoClaimOfEquality)
{
    // An aliasing-like page: a spectrogram and a side-by-side spectrum; nothing is compared, so the page
    // must not claim L = R, only that the grids shown are the left channel's.
    Page left;
    left.kind = PageKind::Aliasing;
    Plot grid("Sweep spectrogram", "Input frequency / Hz", "Output frequency / Hz", false);
    grid.spectrogram.levels = {0.0f};
    grid.compareSideBySide = true;
    Plot tone("Spectrum at test frequency", "Frequency / Hz", "Level / dB re fundamental", true);
    tone.compareSideBySide = true;
    tone.series.push_back(series("Output spectrum", {{100.0, 0.0}}));
    left.plots = {grid, tone};
    Page right = left;
    right.plots[1].series[0].points[0].second = -20.0;

    const Page joined = tarnel::combineStereoPages(left, right, channelNote, -200.0);
    const std::vector<std::string> expected = {channelNote,
                                               "Channels independent (dual mono): no crosstalk from left to right.",
                                               "Waterfall and spectrogram: left channel."};
    EXPECT_EQ(englishNotes(joined), expected);
    EXPECT_EQ(joined.plots[1].series.size(), 1u);
    EXPECT_EQ(joined.plots[1].series[0].points[0].second, 0.0);

    // Curves without a single finite pair compared make no claim either.
    Page nanLeft = twoPlotPage(0.0, 0.0), nanRight = twoPlotPage(0.0, 0.0);
    for (Page* p : {&nanLeft, &nanRight})
        for (Plot& plot : p->plots)
            for (Series& s : plot.series)
                for (auto& point : s.points)
                    point.second = std::nan("");
    const std::vector<std::string> nanNotes =
        englishNotes(tarnel::combineStereoPages(nanLeft, nanRight, channelNote, -300.0));
    EXPECT_EQ(nanNotes, (std::vector<std::string>{channelNote, "Own note"}));
}

TEST(StereoPageTest, EitherChannelMakesThePageProvisional)
{
    Page left = twoPlotPage(0, 0), right = twoPlotPage(0, 0);
    right.provisional = true;
    EXPECT_TRUE(tarnel::combineStereoPages(left, right, channelNote, -300.0).provisional);
    right.provisional = false;
    left.provisional = true;
    EXPECT_TRUE(tarnel::combineStereoPages(left, right, channelNote, -300.0).provisional);
    left.provisional = false;
    EXPECT_FALSE(tarnel::combineStereoPages(left, right, channelNote, -300.0).provisional);
}

TEST(StereoPageTest, AuxiliarySeriesAreKeptOnce)
{
    Page left = twoPlotPage(0.0, 0.0), right = twoPlotPage(3.0, 0.0);
    Series aux = series("Reference", {{100.0, 5.0}});
    aux.auxiliary = true;
    left.plots[0].series.insert(left.plots[0].series.begin(), aux);
    Series otherAux = aux;
    otherAux.points[0].second = 50.0; // not compared
    right.plots[0].series.insert(right.plots[0].series.begin(), otherAux);
    const Page joined = tarnel::combineStereoPages(left, right, channelNote, -300.0);
    const Plot& plot = joined.plots[0];
    ASSERT_EQ(plot.series.size(), 3u);
    EXPECT_TRUE(plot.series[0].auxiliary);
    EXPECT_EQ(plot.series[0].channel, 0);
    EXPECT_EQ(plot.series[0].points[0].second, 5.0);
    EXPECT_EQ(plot.series[1].colourIndex, 1); // position of the series in its plot
    EXPECT_EQ(plot.series[2].colourIndex, 1);
    EXPECT_EQ(englishNotes(joined)[1], "Left and right differ: max. 3.00 dB in Magnitude.");
}

TEST(StereoPageTest, ImpulsePageOfAStereoDevice)
{
    // The right output is 6 dB quieter; the channels are independent.
    StereoDevice device(1.0, 0.5, 0.0);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.0;
    const Page page = tarnel::measureStereoPage(PageKind::Impulse, device, config, {}, channelNote);
    // Four preparations per channel, one for the crosstalk. Only the first is made twice, before and
    // after the silence that brings the device to rest; every later one finds the device at rest
    // already (nothing played since, or the capture before ended in a second of silence on both
    // outputs) and prepares it once: 2 + 3 on the left, 4 on the right, 1 for the crosstalk.
    EXPECT_EQ(device.prepares, 10);
    const std::vector<std::string> notes = englishNotes(page);
    ASSERT_GE(notes.size(), 5u);
    EXPECT_EQ(notes[0], channelNote);
    EXPECT_EQ(notes[1], "Channels independent (dual mono): no crosstalk from left to right.");
    EXPECT_EQ(notes[2], "Left and right differ: max. 0.500 in Waveform.");
    EXPECT_EQ(notes[3], "Waterfall and spectrogram: left channel.");
    EXPECT_EQ(notes[4].rfind("Zero = input impulse", 0), 0u);

    ASSERT_EQ(page.plots.size(), 3u);
    ASSERT_EQ(page.plots[0].series.size(), 2u);
    EXPECT_EQ(page.plots[0].series[0].channel, 1);
    EXPECT_EQ(page.plots[0].series[1].channel, 2);
    ASSERT_EQ(page.plots[1].series.size(), 4u); // envelope L, R, energy decay L, R
    EXPECT_EQ(page.plots[1].series[2].name, "Energy decay (Schroeder)");
    EXPECT_EQ(page.plots[1].series[2].colourIndex, 1);
    EXPECT_EQ(page.plots[2].series.size(), 48u); // the waterfall stays the left channel's
    EXPECT_EQ(page.plots[2].series[0].channel, 0);
}

TEST(StereoPageTest, LinkedChannelsAndAFailingCrosstalkProbe)
{
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.0;
    // Left input leaks into the right output 20 dB down (and the right output hears the mono stimulus on both).
    StereoDevice leaky(1.0, 1.0, 0.1);
    std::vector<std::string> notes =
        englishNotes(tarnel::measureStereoPage(PageKind::Impulse, leaky, config, {}, channelNote));
    EXPECT_EQ(notes[1], "Channels linked: crosstalk left to right -20.0 dB.");

    // A crosstalk probe that throws leaves the page without a crosstalk note.
    StereoDevice fussy(1.0, 1.0, 0.0);
    fussy.throwOnSplitInput = true;
    notes = englishNotes(tarnel::measureStereoPage(PageKind::Impulse, fussy, config, {}, channelNote));
    EXPECT_EQ(notes[0], channelNote);
    EXPECT_EQ(notes[1], "Left and right identical (L = R).");
}

TEST(StereoPageTest, OneChannelProcessor)
{
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.0;
    const Page withNote = tarnel::measureStereoPage(PageKind::Impulse, unity, config, {}, "Mono plugin: one channel measured.");
    const std::vector<std::string> notes = englishNotes(withNote);
    EXPECT_EQ(notes[0], "Mono plugin: one channel measured.");
    EXPECT_EQ(notes[1].rfind("Zero = input impulse", 0), 0u);
    EXPECT_EQ(withNote.plots[0].series.size(), 1u);

    const Page without = tarnel::measureStereoPage(PageKind::Impulse, unity, config, {}, "");
    EXPECT_EQ(without.notes.size(), withNote.notes.size() - 1);
}

TEST(StereoPageTest, ChannelsThatDifferOnlyInTheirFloorsAreIdentical)
{
    // A spectrum: -18 dBFS at 1 kHz, and numerical floors far below it that differ between the channels
    // (rounding noise around -250 dB against the -300 dB clamp).
    auto spectrum = [](double floorDb, double ripple, double mainDb) {
        std::vector<tarnel::Point> points;
        for (int i = 0; i < 200; ++i)
            points.emplace_back(20.0 + 100.0 * i, i == 10 ? mainDb : floorDb + ripple * std::sin(1.3 * i));
        return kelvane_test::harmonicsSpectrumPage(std::move(points));
    };
    const Page same = tarnel::combineStereoPages(spectrum(-250.0, 20.0, -18.0), spectrum(-300.0, 0.0, -18.0),
                                                 channelNote, -200.0);
    EXPECT_EQ(englishNotes(same)[2], "Left and right identical (L = R).");
    EXPECT_EQ(same.plots[0].series.size(), 1u);

    // What stands above the floors still counts.
    const Page differ = tarnel::combineStereoPages(spectrum(-250.0, 20.0, -18.0), spectrum(-300.0, 0.0, -19.5),
                                                   channelNote, -200.0);
    EXPECT_EQ(englishNotes(differ)[2], "Left and right differ: max. 1.50 dB in Spectrum.");
    EXPECT_EQ(differ.plots[0].series.size(), 2u);

    // A component 100 dB under the peak in the left channel where the right lies at the clamp counts from
    // the right channel's floor top, -18 - 140 = -158 dB: -118 - (-158) = 40 dB.
    Page withComponent = spectrum(-300.0, 0.0, -18.0);
    withComponent.plots[0].series[0].points[30].second = -118.0;
    const Page oneSided = tarnel::combineStereoPages(withComponent, spectrum(-300.0, 0.0, -18.0), channelNote, -200.0);
    EXPECT_EQ(englishNotes(oneSided)[2], "Left and right differ: max. 40.00 dB in Spectrum.");
    const Page againstNoise =
        tarnel::combineStereoPages(spectrum(-250.0, 20.0, -18.0), withComponent, channelNote, -200.0);
    EXPECT_EQ(englishNotes(againstNoise)[2], "Left and right differ: max. 40.00 dB in Spectrum.");

    // Both channels at the clamp everywhere: nothing was compared, so no claim either way.
    const Page floors = tarnel::combineStereoPages(spectrum(-300.0, 0.0, -300.0), spectrum(-300.0, 0.0, -300.0),
                                                   channelNote, -200.0);
    for (const std::string& note : englishNotes(floors))
        EXPECT_EQ(note.find("Left and right"), std::string::npos) << note;
}

TEST(StereoPageTest, ASilentOutputIsNoMeasurement)
{
    // A device silent on one output: every page shows the other output alone, with a note, and no curve
    // of the silent one (no -300 dB line on the Frequency page, no difference from it). Silent on both,
    // the page ends with its own error, as a silent mono device's does.
    const tarnel::MeasurementConfig config = quickPagesConfig();
    const std::string rightSilent = "The right output gives no measurable response (it is silent or mutes the test "
                                    "signal): the page shows the left output only.";
    const std::string leftSilent = "The left output gives no measurable response (it is silent or mutes the test "
                                   "signal): the page shows the right output only.";
    for (PageKind kind : everyKind) {
        const std::string name = tarnel::pageKindName(kind);
        for (const bool leftIsSilent : {false, true}) {
            StereoDevice device(leftIsSilent ? 0.0 : 1.0, leftIsSilent ? 1.0 : 0.0, 0.0);
            StereoDevice mono(1.0, 1.0, 0.0);
            const Page page = tarnel::measureStereoPage(kind, device, config, {}, channelNote);
            const Page alone = tarnel::measureStereoPage(kind, mono, config, {}, "");
            const std::vector<std::string> notes = englishNotes(page);
            ASSERT_GE(notes.size(), 2u) << name;
            EXPECT_EQ(notes[0], channelNote) << name;
            EXPECT_EQ(notes[1], leftIsSilent ? leftSilent : rightSilent) << name;
            // The shown output's own page, as the identical channels of a working device give it.
            ASSERT_EQ(page.plots.size(), alone.plots.size()) << name;
            for (std::size_t i = 0; i < page.plots.size(); ++i) {
                ASSERT_EQ(page.plots[i].series.size(), alone.plots[i].series.size()) << name << " " << i;
                for (const Series& s : page.plots[i].series) {
                    EXPECT_NE(s.channel, 2) << name;
                    if (tarnel::isLevelAxis(page.plots[i].yLabel) && !s.points.empty()) {
                        EXPECT_GT(tarnel::largestLevel(s.points), -300.0) << name << " " << s.name;
                    }
                }
            }
        }

        StereoDevice silent(0.0, 0.0, 0.0);
        try {
            tarnel::measureStereoPage(kind, silent, config, {}, channelNote);
            ADD_FAILURE() << name << ": a silent device measured";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_TRUE(text.rfind("No measurable", 0) == 0 || text == "Probe fundamental below measurement floor")
                << name << ": " << text;
        }
    }
}

TEST(StereoPageTest, APageOfTheFirstOutputSaysWhenTheSecondWritesOnlyZeros)
{
    // The command line's pages and the Pre-Test show the first output alone. When the second output of a
    // two-channel device gives back nothing but zeros, every such page says so first; a second output that
    // carries anything (its own input, or the left one leaking into it), and a one-channel device, get
    // no such note.
    const tarnel::MeasurementConfig config = quickPagesConfig();
    const std::string silentNote = "Output channel 2 writes only zeros: the page analyses output channel 1, the only "
                                   "one that answers the test signal.";
    for (PageKind kind : everyKind) {
        StereoDevice device(1.0, 0.0, 0.0);
        Page page = tarnel::measurePage(kind, device, config, {});
        tarnel::noteSilentSecondOutput(page, device, config, {});
        const std::vector<std::string> notes = englishNotes(page);
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes[0], silentNote) << tarnel::pageKindName(kind);
        EXPECT_EQ(std::count(notes.begin(), notes.end(), silentNote), 1);
    }
    struct Answering {
        const char* name;
        double right, leak;
    };
    for (const Answering& a : {Answering{"its own input", 1.0, 0.0}, Answering{"the left input leaking", 0.0, 0.5}}) {
        StereoDevice device(1.0, a.right, a.leak);
        Page page = tarnel::measurePage(PageKind::Frequency, device, config, {});
        const std::size_t before = page.notes.size();
        tarnel::noteSilentSecondOutput(page, device, config, {});
        EXPECT_EQ(page.notes.size(), before) << a.name;
    }
    tarnel::Fixture unity(tarnel::FixtureKind::Unity);
    Page page = tarnel::measurePage(PageKind::Frequency, unity, config, {});
    const std::size_t before = page.notes.size();
    tarnel::noteSilentSecondOutput(page, unity, config, {});
    EXPECT_EQ(page.notes.size(), before);
}
