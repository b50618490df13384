/*
 * Tests the frame's settings file. settingsIniText writes FrameSettings as INI text with [audio]
 * and [midi] sections, and parseSettingsIni reads that text back. initFrameSettings creates the
 * folder, reads any existing settings.ini into the given settings, and writes the file back. The
 * file tests work in TempDir folders, including ones with planted links and a FIFO in the file's
 * place.
 */
#include "tests/support/RunProcess.h"

#include "frame/FrameSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace frame;

namespace {
// The exact text of default FrameSettings, used to compare whole files.
const char* defaultText = "[audio]\ndriver=0\nindev=Built-in Input\noutdev=Built-in Output\nin1=1\nin2=2\nout1=1\nout2=2\n"
                          "buffer=512\nsr=44100\n\n[midi]\nindev=no input\noutdev=no output\ninchan=0\noutchan=0\n";
}

TEST(FrameSettings, DefaultFileText)
{
    EXPECT_EQ(settingsIniText(FrameSettings{}), defaultText);
}

TEST(FrameSettings, ParsingKeepsSectionsApartAndIgnoresWhatItDoesNotKnow)
{
    // Lines end in CRLF, and a key is looked up only in its own section: the midi indev does not
    // touch the audio one, and [other] is skipped.
    FrameSettings s = parseSettingsIni("[audio]\r\ndriver=2\r\nindev=Scarlett 2i2\r\nbuffer=12x\r\nsr= 48000 \r\n"
                                       "junk line\r\nunknown=5\r\n[midi]\r\nindev=Keyboard\r\ninchan=3\r\n"
                                       "[other]\r\nsr=1\r\n");
    EXPECT_EQ(s.driver, 2);
    EXPECT_EQ(s.inDev, "Scarlett 2i2");
    EXPECT_EQ(s.buffer, 512) << "a number that does not parse keeps the default";
    // Spaces around a number are dropped, but trailing letters, as in "12x", make the number
    // invalid.
    EXPECT_EQ(s.sampleRate, 48000);
    EXPECT_EQ(s.midiInDev, "Keyboard");
    EXPECT_EQ(s.midiInChan, 3);
    EXPECT_EQ(s.outDev, "Built-in Output");
}

TEST(FrameSettings, FirstStartCreatesTheFolderAndWritesDefaults)
{
    kelvane_test::TempDir dir;
    std::string folder = dir.file("Tarnel Audio/TN Plugin Kelvane");
    FrameSettings s;
    s.buffer = 1024; // not read from anywhere: what the frame holds is written
    std::string error;
    // The folder, two levels deep, is created and the file is written from s as it is held, with
    // no .tmp file left beside it.
    ASSERT_TRUE(initFrameSettings(folder, s, error)) << error;
    EXPECT_EQ(kelvane_test::readFile(folder + "/settings.ini"), settingsIniText(s));
    EXPECT_FALSE(std::filesystem::exists(folder + "/settings.ini.tmp"));
}

TEST(FrameSettings, ExistingFileIsReadAndWrittenBack)
{
    kelvane_test::TempDir dir;
    kelvane_test::writeFile(dir.file("settings.ini"), "[audio]\r\nsr=96000\r\noutdev=Out\r\n");
    FrameSettings s;
    std::string error;
    ASSERT_TRUE(initFrameSettings(dir.path(), s, error)) << error;
    EXPECT_EQ(s.sampleRate, 96000);
    EXPECT_EQ(s.outDev, "Out");
    FrameSettings expected;
    expected.sampleRate = 96000;
    expected.outDev = "Out";
    // The file is rewritten in full form, with every key that was not read at its default.
    EXPECT_EQ(kelvane_test::readFile(dir.file("settings.ini")), settingsIniText(expected));
}

TEST(FrameSettings, UnknownFolderReadsAndWritesNothing)
{
    FrameSettings s;
    std::string error;
    // An empty folder is accepted and changes nothing.
    EXPECT_TRUE(initFrameSettings("", s, error));
    EXPECT_EQ(settingsIniText(s), defaultText);
}

TEST(FrameSettings, FolderThatCannotBeCreatedIsReported)
{
    kelvane_test::TempDir dir;
    kelvane_test::writeFile(dir.file("blocker"), "a file where the folder should be");
    FrameSettings s;
    std::string error;
    // A plain file where a folder must go makes creation fail, with the reason given in error.
    EXPECT_FALSE(initFrameSettings(dir.file("blocker/TN Plugin Kelvane"), s, error));
    EXPECT_NE(error.find("Could not create"), std::string::npos) << error;
}

// Links planted beside the file or in its place are never written through; a FIFO in its place is
// not read (the start would hang) and is replaced by the file.
TEST(FrameSettings, PlantedLinksAndFifosAreReplacedNotFollowed)
{
    kelvane_test::TempDir dir;
    const std::string victim = dir.file("victim");
    kelvane_test::writeFile(victim, "precious");
    const std::string folder = dir.file("config");
    std::filesystem::create_directories(folder);
    ASSERT_EQ(symlink(victim.c_str(), (folder + "/settings.ini.tmp").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (folder + "/settings.ini").c_str()), 0);
    FrameSettings s;
    std::string error;
    ASSERT_TRUE(initFrameSettings(folder, s, error)) << error;
    // Neither link is written through: the victim keeps its text, and settings.ini becomes a
    // regular file holding the defaults.
    EXPECT_EQ(kelvane_test::readFile(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(folder + "/settings.ini"));
    EXPECT_EQ(kelvane_test::readFile(folder + "/settings.ini"), settingsIniText(FrameSettings{}));

    std::filesystem::remove(folder + "/settings.ini");
    ASSERT_EQ(mkfifo((folder + "/settings.ini").c_str(), 0600), 0);
    FrameSettings fromFifo;
    // initFrameSettings succeeds and leaves a regular file of defaults where the FIFO was.
    ASSERT_TRUE(initFrameSettings(folder, fromFifo, error)) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/settings.ini"));
    EXPECT_EQ(kelvane_test::readFile(folder + "/settings.ini"), settingsIniText(FrameSettings{}));
}
