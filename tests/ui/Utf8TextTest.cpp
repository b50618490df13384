#include "ui/Utf8Text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Text, CharacterLengthsFromLeadBytes)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"; // a é € 🎵
    EXPECT_EQ(utf8CharLength(text, 0), 1u);
    EXPECT_EQ(utf8CharLength(text, 1), 2u);
    EXPECT_EQ(utf8CharLength(text, 3), 3u);
    EXPECT_EQ(utf8CharLength(text, 6), 4u);
    EXPECT_EQ(utf8CharLength(text, 10), 0u);
    EXPECT_EQ(utf8CharCount(text), 4u);
}

TEST(Utf8Text, TruncatedSequencesAreClampedToTheText)
{
    struct Case {
        std::string text;
        std::size_t count;
        std::size_t lastStart;
    };
    const Case cases[] = {
        {"ab\xC3", 3, 2},               // two-byte lead at the very end
        {"ab\xE2\x82", 3, 2},           // three-byte lead with one continuation
        {"\xF0\x9F", 1, 0},             // four-byte lead with one continuation
        {"\x80\x80\x80", 1, 0},         // stray continuation bytes count as one four-byte character
        {"x\xFF", 2, 1},                // an invalid byte is one (clamped) character
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8CharCount(c.text), c.count) << c.text.size();
        EXPECT_EQ(utf8LastCharStart(c.text), c.lastStart) << c.text.size();
        std::size_t total = 0;
        for (std::size_t pos = 0; pos < c.text.size(); pos += utf8CharLength(c.text, pos))
            total += utf8CharLength(c.text, pos);
        EXPECT_EQ(total, c.text.size());
    }
}

TEST(Utf8Text, DroppingTheLastCharacterNeverStepsBeforeTheStart)
{
    std::string text = "\xBF\xBF";
    utf8DropLastChar(text);
    EXPECT_EQ(text, "");
    utf8DropLastChar(text);
    EXPECT_EQ(text, "");

    text = "Gr\xC3\xBC\xC3\x9F";
    utf8DropLastChar(text);
    EXPECT_EQ(text, "Gr\xC3\xBC");
    utf8DropLastChar(text);
    EXPECT_EQ(text, "Gr");
}

TEST(Utf8Text, UpperCaseOfLatinLetters)
{
    // à bientôt ÿ ß keeps ÿ and ß
    EXPECT_EQ(upperCaseUtf8("\xC3\xA0 bient\xC3\xB4t \xC3\xBF \xC3\x9F"), "\xC3\x80 BIENT\xC3\x94T \xC3\xBF \xC3\x9F");
    EXPECT_EQ(upperCaseUtf8("\xC3\xB7"), "\xC3\xB7");              // the division sign stays
    EXPECT_EQ(upperCaseUtf8("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89"); // été
    EXPECT_EQ(upperCaseUtf8("\xE2\x86\x92 ms"), "\xE2\x86\x92 MS");  // other sequences pass through
}

TEST(Utf8Text, UpperCaseOfBrokenText)
{
    EXPECT_EQ(upperCaseUtf8("ab\xC3"), "AB\xC3");          // lead byte at the end: nothing after it is read
    EXPECT_EQ(upperCaseUtf8("\xC3" "a"), "\xC3" "a");      // the byte after 0xC3 is never upper-cased as ASCII
    EXPECT_EQ(upperCaseUtf8("\xC3\xC3\xA9"), "\xC3\xC3\xA9"); // 0xC3 0xC3 is skipped as a pair
}

} // namespace
