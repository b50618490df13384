// The Dynamics and Pre-Test pages of devices whose gain does not simply begin at the step: a compressor
// that looks ahead, one whose output carries a transient at each step, and a gate above the quiet probe.

#include "engine/probes/DynamicsProbe.h"
#include "engine/probes/PreTestProbe.h"
#include "report/PageBuilder.h"
#include "report/ReportCsvReader.h"
#include "report/ReportCsvWriter.h"
#include "report/Texts.h"
#include "report/pages/PageBuilders.h"
#include "tests/engine/probes/LevelDetectorDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using probe_test::PeakGate;
using probe_test::StepCompressor;
using tarnel::formatFixed;
using tarnel::MeasurementConfig;
using tarnel::Page;

// The compressor of these tests (threshold -30 dB, ratio 4, attack 5 ms, release 50 ms, a detector over
// 1158 samples) at -6 dBFS: -18 dB of gain reduction, none at the quiet probe. Its gain is read sample by
// sample, so a time reads as worked out here, to the printed digit, where the gain moves smoothly.
constexpr double attackMs = 5.0;
constexpr double releaseMs = 50.0;
constexpr std::uint64_t hold = 1158;

struct Tone {
    const char* label;
    double periodMs;
};
const Tone tones[] = {{"60 Hz", 1000.0 / 60.0},
                      {"250 Hz", 4.0},
                      {"1 kHz", 1.0},
                      {"4 kHz", 0.25},
                      {"12 kHz", 1000.0 / 12000.0}};

std::vector<std::string> childArgs(const Page& page, std::size_t i) { return page.notes.at(0).children.at(i).args; }

Page dynamicsPage(tarnel::Processor& device)
{
    MeasurementConfig config;
    config.levelDbfs = -6.0;
    return tarnel::measurePage(tarnel::PageKind::Dynamics, device, config, {});
}

} // namespace

TEST(LevelStepPagesTest, ALookAheadCompressorReadsItsReleaseAtEveryTone)
{
    // Looking ahead by 1157 samples (24.1 ms), the gain is within 0.33 dB of -18 dB when the aligned step
    // arrives: it has gone 90 % of the way before the first sample after the step in which the tone stands
    // at 0.3 of its peak or more, which comes at most asin(0.3) / (2 pi) of a period and a sample after the
    // step. The attack is that sample's time as a bound, rounded up to 0.1 ms. From the aligned step down
    // the gain rises as -18 x e^(-t / 50 ms): within 10 % of -18 dB 50 ln 10 = 115.1 ms after the step.
    StepCompressor device;
    device.holdSamples = hold;
    device.lookAhead = hold - 1;
    const Page page = dynamicsPage(device);
    ASSERT_EQ(page.notes.at(0).children.size(), 5u);
    EXPECT_FALSE(page.provisional);
    EXPECT_NEAR(releaseMs * std::log(10.0), 115.13, 0.01);
    for (std::size_t i = 0; i < 5; ++i) {
        const Tone& tone = tones[i];
        const std::vector<std::string> args = childArgs(page, i);
        ASSERT_EQ(args.size(), 3u);
        EXPECT_EQ(args[0], tone.label);
        EXPECT_EQ(page.notes.at(0).children.at(i).pattern, "{0} < {1} / {2} ms;") << tone.label;
        const double latest = std::asin(0.3) / (2.0 * std::numbers::pi) * tone.periodMs + 1.0 / 48.0;
        EXPECT_LE(std::stod(args[1]), std::floor(latest * 10.0) / 10.0 + 0.1) << tone.label;
        EXPECT_EQ(args[2], "115") << tone.label;
    }
    // The bound is named.
    const tarnel::Note* bounds = nullptr;
    for (const tarnel::Note& n : page.notes)
        if (n.pattern.find("upper bound") != std::string::npos)
            bounds = &n;
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds->args, std::vector<std::string>{"60 Hz, 250 Hz, 1 kHz, 4 kHz, 12 kHz"});
}

TEST(LevelStepPagesTest, HeldReleasesWithAndWithoutShortLookAheadOrAStepTransient)
{
    // No look-ahead: the gain falls as -18 x (1 - e^(-t / 5 ms)) from the moment the detector holds the
    // loud peak, 90 % at 5 ln 10 = 11.5 ms after it; the detector reaches that peak within the first quarter
    // period after the step up (the tone starts there from a zero crossing). The gain holds -18 dB until the
    // last loud sample leaves the detector, 1156 samples (24.08 ms) after the step down, and is back within
    // 10 % of it 50 ln 10 ms later (139.2 ms); at 1 kHz the detector lets go over the last quarter period.
    // With the step transient (b = 0.01) the first release window reads -6.1 dB, a transient the curve
    // moves back out from: the release still counts from the held -18 dB. A look-ahead of 200 samples
    // (4.17 ms), shorter than the hold, moves both by 4.17 ms: the attack has gone 57 % of the way when the
    // aligned step arrives, and the gain still holds for 956 samples after the step down.
    struct Case {
        std::uint64_t lookAhead;
        double transientGain;
    };
    for (const Case& c : {Case{0, 0.0}, Case{0, 0.01}, Case{200, 0.0}}) {
        const double ahead = static_cast<double>(c.lookAhead) / 48.0;
        const double attack = attackMs * std::log(10.0) - ahead;
        const double release = 1156.0 / 48.0 - ahead + releaseMs * std::log(10.0);
        StepCompressor device;
        device.holdSamples = hold;
        device.lookAhead = c.lookAhead;
        device.transientGain = c.transientGain;
        const Page page = dynamicsPage(device);
        ASSERT_EQ(page.notes.at(0).children.size(), 5u);
        for (std::size_t i = 2; i < 5; ++i) {
            const Tone& tone = tones[i];
            SCOPED_TRACE(testing::Message() << tone.label << ", look-ahead " << c.lookAhead << ", b " << c.transientGain);
            const std::vector<std::string> args = childArgs(page, i);
            ASSERT_EQ(args.size(), 3u);
            // Within the printed digit of the time, or of the time a quarter period later.
            const double read = std::stod(args[1]);
            EXPECT_GE(read, attack - 0.05);
            EXPECT_LE(read, attack + tone.periodMs / 4.0 + 0.05);
            EXPECT_EQ(args[2], formatFixed(release, 0));
        }
    }
}

TEST(LevelStepPagesTest, AGateAboveTheQuietProbe)
{
    // Threshold -30 dB: silent at -42 and -36 dBFS, unity at -18 and -6 dBFS.
    PeakGate gate;
    MeasurementConfig config;
    config.levelDbfs = -6.0;
    try {
        tarnel::measurePage(tarnel::PageKind::Dynamics, gate, config, {});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), tarnel::dynamicsQuietProbeSilent);
        // The message is a report text: it reads in every language.
        EXPECT_NE(tarnel::translateText(e.what(), tarnel::Language::German), e.what());
    }

    const Page page = tarnel::measurePage(tarnel::PageKind::PreTest, gate, config, {});
    EXPECT_FALSE(page.provisional);
    const auto& observed = page.notes.at(0).children;
    std::vector<std::string> patterns;
    for (const tarnel::Note& note : observed)
        patterns.push_back(note.pattern);
    const std::vector<std::string> expected = {
        "Level-dependent gain observed",
        "Quiet levels come back silent while louder ones pass: a gate or expander closes there",
        "Step test skipped: its -42 dBFS quiet probe comes back silent",
        "Current settings only; all measurement modes remain available"};
    EXPECT_EQ(patterns, expected);
    for (const std::string& pattern : patterns)
        EXPECT_NE(tarnel::translateText(pattern, tarnel::Language::Spanish), pattern);
    // The quiet series has no point; the loud one passes at 0 dB, and the plot is fitted around it.
    const tarnel::Plot& gain = page.plots.at(0);
    ASSERT_EQ(gain.series.size(), 2u);
    EXPECT_TRUE(gain.series[0].points.empty());
    EXPECT_EQ(gain.series[1].points.size(), 3u);
    EXPECT_TRUE(std::isfinite(gain.yMin) && std::isfinite(gain.yMax));
    EXPECT_LT(gain.yMin, 0.0);
    EXPECT_GT(gain.yMax, 0.0);

    // A stored report of it, in German, holds the observations in German and reads back.
    std::ostringstream out;
    tarnel::writeReportCsv(out, page, {{"Sample rate", "48000"}}, tarnel::Language::German);
    for (const std::string& pattern : patterns)
        EXPECT_NE(out.str().find(tarnel::translateText(pattern, tarnel::Language::German)), std::string::npos)
            << pattern;
    std::istringstream in(out.str());
    Page back;
    std::string error;
    ASSERT_TRUE(tarnel::readReportCsv(in, back, nullptr, error)) << error;
    EXPECT_EQ(back.kind, page.kind);
}
