/*
 * Covers the session file helpers one at a time. parseSessionText turns text into a key map.
 * sessionNumber reads numbers with a fallback. encodeHex and decodeHex handle plug-in state.
 * sessionValue and sessionNumberText format values for writing. readUnsignedList reads comma
 * lists, and replaceFileContents writes a file by renaming a new one over it.
 */
#include "app/SessionFile.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(SessionFile, LinesSplitAtTheFirstTabAndLaterKeysWin)
{
    // Traced: the line without a tab and the empty line are dropped. tone keeps everything after
    // its first tab, including the second tab. level is overwritten by its later -30. The last
    // line counts even without a line end, leaving three keys.
    SessionMap m = parseSessionText("level\t-20\r\nno tab here\ntone\t440\tHz\nlevel\t-30\n\nlast\tx");
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(m["level"], "-30");
    EXPECT_EQ(m["tone"], "440\tHz");
    EXPECT_EQ(m["last"], "x");
}

TEST(SessionFile, NumbersAcceptAPrefixAndRejectWhatIsNotAFiniteNumber)
{
    // A numeric prefix is enough (12.5dB gives 12.5) and a leading space is accepted. NaN,
    // infinity, an overflow such as -1e999, text, an empty value and a missing key all return the
    // caller's fallback.
    SessionMap m{{"a", "12.5dB"}, {"b", "loud"}, {"c", ""}, {"d", "nan"}, {"e", "inf"}, {"f", "-1e999"}, {"g", " 7"}};
    EXPECT_EQ(sessionNumber(m, "a", 0), 12.5);
    EXPECT_EQ(sessionNumber(m, "b", -18), -18);
    EXPECT_EQ(sessionNumber(m, "c", 3), 3);
    EXPECT_EQ(sessionNumber(m, "d", 4), 4);
    EXPECT_EQ(sessionNumber(m, "e", 5), 5);
    EXPECT_EQ(sessionNumber(m, "f", 6), 6);
    EXPECT_EQ(sessionNumber(m, "g", 0), 7);
    EXPECT_EQ(sessionNumber(m, "missing", 9), 9);
}

TEST(SessionFile, HexRoundTripsEveryByteAndRejectsBadText)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // Each byte becomes two lowercase hex digits, so 256 bytes give 512 characters, and decoding
    // the result restores every byte.
    const std::string hex = encodeHex(all);
    EXPECT_EQ(hex.substr(0, 8), "00010203");
    EXPECT_EQ(hex.substr(hex.size() - 4), "feff");
    EXPECT_EQ(decodeHex(hex), all);
    EXPECT_EQ(encodeHex("\x7f\x80"), "7f80");
    EXPECT_EQ(decodeHex("abc"), "");   // odd length
    EXPECT_EQ(decodeHex("7F80"), "");  // upper case
    EXPECT_EQ(decodeHex("7g"), "");
    EXPECT_EQ(decodeHex(""), "");
}

TEST(SessionFile, WrittenValuesCannotBreakTheLineStructure)
{
    // Tab, CR and LF each become one space, so a value can never start a new line or a new key.
    // Ordinary spaces stay.
    EXPECT_EQ(sessionValue("a\tb\rc\nd"), "a b c d");
    EXPECT_EQ(sessionValue("/plug ins/x.vst3"), "/plug ins/x.vst3");
}

TEST(SessionFile, NumbersAreWrittenInTheDefaultStreamNotation)
{
    EXPECT_EQ(sessionNumberText(-18), "-18");
    EXPECT_EQ(sessionNumberText(1000), "1000");
    EXPECT_EQ(sessionNumberText(-17.5), "-17.5");
    EXPECT_EQ(sessionNumberText(0.75), "0.75");
    // The default stream notation uses six significant digits, so 19999.25 is written as 19999.2.
    EXPECT_EQ(sessionNumberText(19999.25), "19999.2");
}

TEST(SessionFile, UnsignedListsStopAtTheFirstBadField)
{
    // Fields are read up to the first bad one: 4,x keeps 4. A negative first field or 4294967296
    // (2^32, one past the uint32 range) stops at once, giving an empty list.
    EXPECT_EQ(readUnsignedList("3,2"), (std::vector<std::uint32_t>{3, 2}));
    EXPECT_EQ(readUnsignedList("4"), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(readUnsignedList("4,x"), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(readUnsignedList("-1,2"), (std::vector<std::uint32_t>{}));
    EXPECT_EQ(readUnsignedList("4294967296,1"), (std::vector<std::uint32_t>{}));
    EXPECT_EQ(readUnsignedList(""), (std::vector<std::uint32_t>{}));
}

TEST(SessionFile, ReplacingAFileRenamesANewOneOverIt)
{
    kelvane_test::TempDir dir;
    const std::string path = dir.file("session.txt");
    kelvane_test::writeFile(path, "old contents\n");
    // A reader that has the old file open keeps seeing it whole: the file is replaced, not rewritten.
    std::ifstream reader(path, std::ios::binary);
    ASSERT_TRUE(replaceFileContents(path, "new\n"));
    std::string oldLine;
    std::getline(reader, oldLine);
    EXPECT_EQ(oldLine, "old contents");
    EXPECT_EQ(kelvane_test::readFile(path), "new\n");
    int files = 0;
    // Only session.txt may remain in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1); // no temporary file left behind
}

TEST(SessionFile, AFileThatCannotBeReplacedStaysAsItWas)
{
    kelvane_test::TempDir dir;
    // The parent folder does not exist, so nothing can be created there and the call fails.
    EXPECT_FALSE(replaceFileContents(dir.file("missing-folder/session.txt"), "x\n"));
    // A folder in the way of the rename: the old entry stays and no temporary file is left.
    std::filesystem::create_directories(dir.file("busy/session.txt/inside"));
    EXPECT_FALSE(replaceFileContents(dir.file("busy/session.txt"), "x\n"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("busy/session.txt/inside")));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("busy"))) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}
