// Pages of a device that keeps its tail across prepare: every capture starts from the device at rest,
// so the impulse checks find no difference and the crosstalk is the same on every page; a tail that
// never dies gets its note.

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
