// Pages of a device that keeps its tail across prepare: every capture starts from the device at rest,
// so the impulse checks find no difference and the crosstalk is the same on every page; a tail that
// never dies gets its note.

#include "engine/ChannelTap.h"
#include "engine/RestingProcessor.h"
#include "engine/probes/CrosstalkProbe.h"
#include "report/PageBuilder.h"
#include "report/StereoPage.h"
#include "tests/support/EngineFixtures.h"
#include "tests/support/PageNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using kelvane_test::englishNotes;
using kelvane_test::TailKeepingEcho;
using tarnel::PageKind;

bool hasNote(const std::vector<std::string>& notes, const std::string& text)
{
    return std::find(notes.begin(), notes.end(), text) != notes.end();
}

std::string joined(const std::vector<std::string>& notes)
{
    std::string all;
    for (const std::string& n : notes)
        all += n + "\n";
    return all;
}

} // namespace

TEST(RestingPages, ImpulseChecksOfAnEchoKeepingItsTailFindNoDifference)
{
    TailKeepingEcho echo;
    echo.channels = 1;
    const tarnel::Page page = tarnel::measurePage(PageKind::Impulse, echo, tarnel::MeasurementConfig{}, {});
    const auto notes = englishNotes(page);
    EXPECT_TRUE(hasNote(notes, "Repeat error 0.0000 %; 12 dB level-check error 0.0000 %.")) << joined(notes);
    EXPECT_FALSE(page.provisional);
    for (const std::string& n : notes)
        EXPECT_EQ(n.find("still sounding"), std::string::npos) << n;
}

TEST(RestingPages, TheCrosstalkIsTheSameOnEveryPage)
{
    // Left impulse a: a * 0.8^k on the left, a * 0.25 * 0.8^k on the right, k = 1..3 within the probe's
    // 38 blocks of 256 samples: 10 log10(0.0625 * 1.311744 / 2.311744) = -14.50 dB.
    TailKeepingEcho echo;
    const std::string expected = "Channels linked: crosstalk left to right -14.5 dB.";
    for (PageKind kind : {PageKind::Harmonics, PageKind::Aliasing, PageKind::Impulse, PageKind::Frequency,
                          PageKind::Dynamics, PageKind::Reverb, PageKind::Harmonics}) {
        const tarnel::Page page = tarnel::measureStereoPage(kind, echo, tarnel::MeasurementConfig{}, {},
                                                            "Stereo: left and right measured separately.");
        const auto notes = englishNotes(page);
        EXPECT_TRUE(hasNote(notes, expected)) << static_cast<int>(kind) << "\n" << joined(notes);
    }
}

TEST(RestingPages, ATailThatOutlastsTheCapGetsItsNote)
{
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.5;
    config.reverbSeconds = 1.0;
    TailKeepingEcho echo;
    echo.channels = 1;
    echo.feedback = 1.0; // rings for ever
    const tarnel::Page page = tarnel::measurePage(PageKind::Impulse, echo, config, {});
    const auto notes = englishNotes(page);
    // The cap, 1.5 s, in whole blocks of 256 samples: 282 blocks, 1.504 s.
    const std::string note = "The device was still sounding after 1.5 s of silence before a capture (less than 120 dB "
                             "below the input level): earlier test signals may reach into this page.";
    EXPECT_EQ(std::count(notes.begin(), notes.end(), note), 1) << joined(notes);

    // A device at rest from the start gets no such note.
    TailKeepingEcho quiet;
    quiet.channels = 1;
    quiet.resets = true;
    for (const std::string& n : englishNotes(tarnel::measurePage(PageKind::Impulse, quiet, config, {})))
        EXPECT_NE(n, note);
}

TEST(RestingPages, CancellingWhileTheDeviceComesToRestStopsTheStereoPage)
{
    // The crosstalk probe swallows its device's failures, but not a stop.
    TailKeepingEcho echo;
    echo.feedback = 1.0;
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.5;
    config.reverbSeconds = 1.0;
    int checks = 0;
    const tarnel::CancelCheck cancel = [&] {
        ++checks;
        return false;
    };
    tarnel::measureStereoPage(PageKind::Frequency, echo, config, cancel, "Stereo.");
    ASSERT_GT(checks, 0);
    // The same run again, stopped at the last check but one: inside the crosstalk probe's rest, which
    // runs into its cap after both channel pages.
    TailKeepingEcho again;
    again.feedback = 1.0;
    int calls = 0;
    const int stopAt = checks - 1;
    const tarnel::CancelCheck late = [&] { return ++calls >= stopAt; };
    try {
        tarnel::measureStereoPage(PageKind::Frequency, again, config, late, "Stereo.");
        FAIL() << "not cancelled";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Measurement cancelled");
    }
}

TEST(RestingPages, AConstantOutputGetsNoNoteAndAHugeLatencyIsRefusedAtOnce)
{
    // A DC offset and a quantiser idling at -1/12 are at rest at once: no page says they were still
    // sounding.
    for (bool quantise : {false, true}) {
        kelvane_test::ConstantIdleProcessor device;
        device.quantise = quantise;
        for (PageKind kind : {PageKind::Frequency, PageKind::Impulse, PageKind::Harmonics}) {
            const tarnel::Page page = tarnel::measurePage(kind, device, tarnel::MeasurementConfig{}, {});
            for (const std::string& n : englishNotes(page))
                EXPECT_EQ(n.find("still sounding"), std::string::npos) << quantise << " " << n;
        }
    }
    // 10^9 samples of reported latency: each page refuses it with its probe's own text before a single
    // block is played (the device fails when played).
    const struct {
        PageKind kind;
        const char* text;
    } cases[] = {
        {PageKind::Frequency, "Reported latency exceeds ten seconds"},
        {PageKind::Impulse, "Latency exceeds impulse limit"},
        {PageKind::Reverb, "Reported latency exceeds ten seconds"},
        {PageKind::PreTest, "Latency exceeds probe limit"},
        {PageKind::Aliasing, "Reported latency exceeds ten seconds"},
    };
    for (const auto& c : cases) {
        kelvane_test::CallLoggingProcessor device;
        device.latency = 1000000000;
        device.throwText = "played";
        try {
            tarnel::measurePage(c.kind, device, tarnel::MeasurementConfig{}, {});
            ADD_FAILURE() << "no error: " << c.text;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(device.countCalls("p.process"), 0u) << c.text;
    }
}

TEST(RestingPages, TheChannelsOfAStereoPageShareWhatTheyLearnAboutTheDevice)
{
    // A stereo gain resets trivially on prepare, and its output never changes in silence. Every
    // preparation stops at the first quiet block: on a page that knows nothing of the device yet, after
    // a tone capture, and with what the left channel's page learned. So the stereo page plays exactly
    // what its two channel pages and the crosstalk play on their own, and not a quiet run more.
    kelvane_test::ConstantIdleProcessor shared;
    shared.channels = 2;
    shared.offset = 0.0;
    tarnel::measureStereoPage(PageKind::Dynamics, shared, tarnel::MeasurementConfig{}, {}, "Stereo.");
    kelvane_test::ConstantIdleProcessor alone;
    alone.channels = 2;
    alone.offset = 0.0;
    tarnel::ChannelTap left(&alone, 0, tarnel::ChannelTap::leftInput | tarnel::ChannelTap::rightInput);
    tarnel::ChannelTap right(&alone, 1, tarnel::ChannelTap::leftInput | tarnel::ChannelTap::rightInput);
    tarnel::measurePage(PageKind::Dynamics, left, tarnel::MeasurementConfig{}, {});
    const std::uint64_t leftOnly = alone.samples;
    tarnel::measurePage(PageKind::Dynamics, right, tarnel::MeasurementConfig{}, {});
    EXPECT_EQ(alone.samples, 2 * leftOnly);
    tarnel::RestingProcessor resting(alone, tarnel::MeasurementConfig{}, {});
    tarnel::measureCrosstalk(resting, tarnel::MeasurementConfig{});
    EXPECT_EQ(resting.silentSamples(), 256u);
    EXPECT_EQ(shared.samples, alone.samples) << leftOnly;
}
