#include "fixtures/Fixture.h"
#include "report/NoteRendering.h"
#include "report/PageBuilder.h"

#include "tests/engine/probes/LongMemoryDevices.h"
#include "tests/support/PageNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* const tailNoteStart = "The device still sounds ";

int tailNotes(const std::vector<std::string>& notes)
{
    return static_cast<int>(std::count_if(notes.begin(), notes.end(), [](const std::string& note) {
        return note.rfind(tailNoteStart, 0) == 0;
    }));
}

tarnel::MeasurementConfig quickConfig()
{
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.1;
    return config;
}

} // namespace

TEST(AliasingTailPageTest, ADeviceThatSoundsOnSaysItsTailIsNoAliasing)
{
    // Echoes every 10 ms, each 0.9 of the one before, after a 997 Hz tone at -18 dBFS: the output falls by
    // 0.915 dB per echo and lies 120 dB below the sweep's loudest 10 ms (at about the tone's level) after
    // about 131 echoes, 1.31 s (the note counts the 10 ms windows above that).
    probe_test::FeedbackDelayDevice delay(480, 0.9);
    const tarnel::Page page = tarnel::measurePage(tarnel::PageKind::Aliasing, delay, quickConfig(), {});
    const std::vector<std::string> notes = kelvane_test::englishNotes(page);
    ASSERT_EQ(tailNotes(notes), 1);
    const std::string note = *std::find_if(notes.begin(), notes.end(), [](const std::string& n) {
        return n.rfind(tailNoteStart, 0) == 0;
    });
    const double seconds = std::stod(note.substr(std::string(tailNoteStart).size()));
    EXPECT_NEAR(seconds, 1.31, 0.1) << note;
    EXPECT_EQ(tarnel::localizeNote(page.notes[2], tarnel::Language::German).rfind("Das Gerät klingt nach dem Ende", 0),
              0u);

    // Devices that stop at once say nothing of a tail.
    for (tarnel::FixtureKind kind : {tarnel::FixtureKind::Unity, tarnel::FixtureKind::Saturator}) {
        tarnel::Fixture device(kind);
        EXPECT_EQ(tailNotes(kelvane_test::englishNotes(
                      tarnel::measurePage(tarnel::PageKind::Aliasing, device, quickConfig(), {}))),
                  0);
    }
}

TEST(AliasingTailPageTest, AnEchoIsSaidToSoundOnAndToFoldNothing)
{
    // A 160 ms delay mixed with its input: the copy of the tone ends 160 ms after it, and nothing folds.
    // The page says both, and names no aliasing anywhere.
    probe_test::FeedbackDelayDevice delay(7680, 0.0, 1.0);
    const tarnel::Page page = tarnel::measurePage(tarnel::PageKind::Aliasing, delay, quickConfig(), {});
    const std::vector<std::string> notes = kelvane_test::englishNotes(page);
    EXPECT_NE(std::find(notes.begin(), notes.end(), "No mirrored components above -140 dB at 998 Hz."), notes.end());
    ASSERT_EQ(tailNotes(notes), 1);
    EXPECT_NE(std::find_if(notes.begin(), notes.end(),
                           [](const std::string& n) { return n.rfind("The device still sounds 0.16 s after", 0) == 0; }),
              notes.end());
    EXPECT_TRUE(std::none_of(notes.begin(), notes.end(), [](const std::string& n) { return n.rfind("Aliasing ", 0) == 0; }));
    for (const tarnel::PlotMarker& m : page.plots.at(0).markers)
        EXPECT_FALSE(m.aliased) << m.label;
}
