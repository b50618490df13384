#include "FakeCanvas.h"
#include "TestColours.h"

#include "ui/TextDrawing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

float plainAdvance(NVGcontext* ctx, const std::string& text)
{
    return nvgTextBounds(ctx, 0.0f, 0.0f, text.data(), text.data() + text.size(), nullptr);
}

TEST(TextDrawing, FamilyFactors)
{
    EXPECT_FLOAT_EQ(fontScale(fontMichroma), 1.422f);
    EXPECT_FLOAT_EQ(fontScale(fontRajdhani), 1.276f);
    EXPECT_FLOAT_EQ(fontScale(fontSaira), 1.59f);
    EXPECT_FLOAT_EQ(fontScale("Comic"), 1.59f);
}

TEST(TextDrawing, SetFontScalesTheNominalSize)
{
    FakeCanvas canvas;
    struct Case {
        const char* face;
        float pixels;
    };
    for (const Case& c : {Case{fontSaira, 15.9f}, Case{fontMichroma, 14.22f}, Case{fontRajdhani, 12.76f}}) {
        setFont(canvas.ctx, c.face, 10.0f);
        const float scaled = plainAdvance(canvas.ctx, "Wave");
        nvgFontFace(canvas.ctx, c.face);
        nvgFontSize(canvas.ctx, c.pixels);
        EXPECT_FLOAT_EQ(scaled, plainAdvance(canvas.ctx, "Wave")) << c.face;
    }
}

TEST(TextDrawing, WidthIsTheSumOfCharacterAdvancesPlusSpacing)
{
    FakeCanvas canvas;
    setFont(canvas.ctx, fontSaira, 10.0f);
    EXPECT_EQ(textWidth(canvas.ctx, "", 5.0f), 0.0f);
    const float a = plainAdvance(canvas.ctx, "A");
    EXPECT_FLOAT_EQ(textWidth(canvas.ctx, "A", 5.0f), a); // no spacing term for one character
    const float v = plainAdvance(canvas.ctx, "V");
    EXPECT_FLOAT_EQ(textWidth(canvas.ctx, "AV", 3.0f), a + v + 3.0f);
    const float e = plainAdvance(canvas.ctx, "\xC3\xA9");
    EXPECT_FLOAT_EQ(textWidth(canvas.ctx, "A\xC3\xA9", 1.0f), a + e + 1.0f);
    // spacedTextWidth multiplies the spacing by the family factor
    EXPECT_FLOAT_EQ(spacedTextWidth(canvas.ctx, "AV", 10.0f, 2.0f, fontSaira), a + v + 2.0f * 1.59f);
}

TEST(TextDrawing, BrokenTextIsMeasuredAndDrawnInsideItsBytes)
{
    FakeCanvas canvas;
    canvas.beginFrame();
    // Each of these ends in a lead byte whose sequence is cut short; the walk must stop at the end.
    for (const std::string& text : {std::string("Plug\xF0"), std::string("ab\xE2\x82"), std::string("\x80"),
                                   std::string("x\xC3")}) {
        setFont(canvas.ctx, fontSaira, 10.0f);
        const float width = textWidth(canvas.ctx, text, 1.0f);
        EXPECT_GE(width, 0.0f);
        EXPECT_FLOAT_EQ(drawSpacedText(canvas.ctx, 10.0f, 10.0f, text, 10.0f, rgb(255, 255, 255), 1.0f / 1.59f,
                                       AlignLeft, fontSaira),
                        width);
        drawFittedText(canvas.ctx, 0.0f, 0.0f, text, 10.0f, 3.0f, rgb(255, 255, 255), 0.0f, AlignLeft, fontSaira);
    }
    canvas.endFrame();
}

TEST(TextDrawing, FittedTextThatFitsIsUnchanged)
{
    FakeCanvas canvas;
    const FittedText fitted = fitText(canvas.ctx, "Level", 12.0f, 500.0f, 0.2f, fontSaira);
    EXPECT_EQ(fitted.text, "Level");
    EXPECT_EQ(fitted.size, 12.0f);
}

TEST(TextDrawing, FittedTextShrinksFirstThenShortens)
{
    FakeCanvas canvas;
    const std::string text = "Frequency response magnitude";
    const float full = spacedTextWidth(canvas.ctx, text, 12.0f, 0.0f, fontSaira);
    // Slightly too wide: only the size drops, in 0.5 steps, and the text stays whole.
    const FittedText shrunk = fitText(canvas.ctx, text, 12.0f, full * 0.93f, 0.0f, fontSaira);
    EXPECT_EQ(shrunk.text, text);
    EXPECT_LT(shrunk.size, 12.0f);
    EXPECT_LE(spacedTextWidth(canvas.ctx, text, shrunk.size, 0.0f, fontSaira), full * 0.93f);
    // Far too wide: the size ends just below 0.8 of the nominal size and the text is cut with "..".
    const FittedText cut = fitText(canvas.ctx, text, 12.0f, full * 0.4f, 0.0f, fontSaira);
    EXPECT_EQ(cut.size, 9.5f);
    ASSERT_GT(cut.text.size(), 2u);
    EXPECT_EQ(cut.text.substr(cut.text.size() - 2), "..");
    EXPECT_EQ(text.compare(0, cut.text.size() - 2, cut.text.substr(0, cut.text.size() - 2)), 0);
    EXPECT_LE(spacedTextWidth(canvas.ctx, cut.text, cut.size, 0.0f, fontSaira), full * 0.4f);
}

TEST(TextDrawing, FittedTextCutsWholeCharacters)
{
    FakeCanvas canvas;
    const std::string text = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const float one = spacedTextWidth(canvas.ctx, "\xC3\xA9", 9.5f, 0.0f, fontSaira);
    const float dots = spacedTextWidth(canvas.ctx, "..", 9.5f, 0.0f, fontSaira);
    const FittedText cut = fitText(canvas.ctx, text, 12.0f, dots + 3.5f * one, 0.0f, fontSaira);
    EXPECT_EQ(cut.text, "\xC3\xA9\xC3\xA9\xC3\xA9..");
}

TEST(TextDrawing, OneByteTextBelowTheDotsWidthKeepsItsByte)
{
    FakeCanvas canvas;
    const FittedText cut = fitText(canvas.ctx, "W", 12.0f, 1.0f, 0.0f, fontSaira);
    EXPECT_EQ(cut.text, "W..");
}

TEST(TextDrawing, TextBlockHeightGrowsWithWrapping)
{
    FakeCanvas canvas;
    const std::string text = "The plug-in reports a latency that changed while it was measured.";
    const float oneLine = textBlockHeight(canvas.ctx, text, 5000.0f, 8.5f, 1.2f);
    const float wrapped = textBlockHeight(canvas.ctx, text, 120.0f, 8.5f, 1.2f);
    EXPECT_GT(oneLine, 0.0f);
    EXPECT_GT(wrapped, 2.5f * oneLine);
}

} // namespace

TEST(TextDrawing, TheNotesWindowShowsWholeLinesOnly)
{
    // The notes box leaves 102 px for 18.75 px lines: five whole lines, not five and a half.
    const WholeLineWindow w = wholeLineWindow(102.0f, 18.75f, 8 * 18.75f, 0.0f);
    EXPECT_FLOAT_EQ(w.visible, 5 * 18.75f);
    EXPECT_FLOAT_EQ(w.maxScroll, 3 * 18.75f); // lines 4..8 at the end
    EXPECT_FLOAT_EQ(w.scroll, 0.0f);
    // A wheel position between lines snaps to a whole line, never past the end.
    EXPECT_FLOAT_EQ(wholeLineWindow(102.0f, 18.75f, 8 * 18.75f, 28.0f).scroll, 18.75f);
    EXPECT_FLOAT_EQ(wholeLineWindow(102.0f, 18.75f, 8 * 18.75f, 500.0f).scroll, 3 * 18.75f);
    // A block of a fraction of a line more still gets its last line shown whole.
    EXPECT_FLOAT_EQ(wholeLineWindow(102.0f, 18.75f, 5 * 18.75f + 3.0f, 0.0f).maxScroll, 18.75f);
    // Text that fits does not scroll; a tiny box still shows one line.
    EXPECT_FLOAT_EQ(wholeLineWindow(102.0f, 18.75f, 40.0f, 10.0f).maxScroll, 0.0f);
    EXPECT_FLOAT_EQ(wholeLineWindow(10.0f, 18.75f, 40.0f, 0.0f).visible, 18.75f);
}

namespace {

// Fitting as it is defined: shrink in half steps down to 0.8 of the size, then drop the last
// character while the text with ".." is too wide (never below two bytes). Every width is measured
// whole, so this is slow for long texts, and fitText must give exactly its answers.
FittedText fitOneCharacterAtATime(NVGcontext* ctx, std::string text, float size, float maxWidth, float spacing,
                                  const char* face)
{
    const float e = spacing * fontScale(face);
    float s = size;
    while (s > 0.8f * size) {
        setFont(ctx, face, s);
        if (textWidth(ctx, text, e) > maxWidth)
            s -= 0.5f;
        else
            break;
    }
    setFont(ctx, face, s);
    if (textWidth(ctx, text, e) > maxWidth) {
        while (text.size() >= 2 && textWidth(ctx, text + "..", e) > maxWidth)
            utf8DropLastChar(text);
        text += "..";
    }
    return {s, std::move(text)};
}

TEST(TextDrawing, FittingFindsTheLongestPrefixThatFitsAsDroppingOneCharacterAtATimeWould)
{
    FakeCanvas canvas;
    std::string repeated;
    while (repeated.size() < 3000)
        repeated += "Outboard \xC3\xA9qualiseur \xE2\x86\x92 \xF0\x9F\x8E\x9B ";
    struct Case {
        std::string text;
        float maxWidth;
        float spacing;
    };
    const std::vector<Case> cases = {
        {"Level", 500.0f, 0.2f},                      // fits
        {"Hardware insert with a long name", 60.0f, 0.3f},
        {"Hardware insert with a long name", 61.5f, 0.0f},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 20.0f, 0.1f}, // two-byte characters
        {"\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92", 1.0f, 0.1f},   // nothing fits
        {"ab", 1.0f, 0.0f},
        {"x", 0.5f, 0.0f},
        {"W\xC3\xA9", 2.0f, 0.0f},
        {"Plug\xF0", 12.0f, 0.2f},                    // a cut sequence at the end
        {repeated, 300.0f, 0.3f},
        {repeated, 1e6f, 0.3f},                       // fits after all
        {repeated, 5000.0f, 0.0f},
        {"Spacing below zero squeezes the text", 90.0f, -0.8f},
    };
    for (const Case& c : cases)
        for (const char* face : {fontSaira, fontMichroma}) {
            SCOPED_TRACE(c.text.substr(0, 40) + " in " + std::to_string(c.maxWidth) + " px, " + face);
            const FittedText expected = fitOneCharacterAtATime(canvas.ctx, c.text, 12.0f, c.maxWidth, c.spacing, face);
            const FittedText fitted = fitText(canvas.ctx, c.text, 12.0f, c.maxWidth, c.spacing, face);
            EXPECT_EQ(fitted.size, expected.size);
            EXPECT_EQ(fitted.text, expected.text);
        }
}

} // namespace
