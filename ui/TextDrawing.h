#pragma once

#include "ui/UiRect.h"
#include "ui/Utf8Text.h"

#include "nanovg.h"

#include <string>

// The three font families the views register at start-up. Every nominal size and letter spacing of
// the views is multiplied by the family's factor before use.
extern const char* const fontMichroma; // headings, upper-case captions, the word mark
extern const char* const fontSaira;    // buttons, body text, notes
extern const char* const fontRajdhani; // numbers, pills, tick labels

// Horizontal alignment of drawSpacedText and drawFittedText.
enum TextAlign : int { AlignLeft = 0, AlignCentre = 1, AlignRight = 2 };

// 1.422 for "Michroma", 1.276 for "Rajdhani", 1.59 for any other family.
float fontScale(const char* face);
void setFont(NVGcontext* ctx, const char* face, float size);

// Width of a text drawn glyph by glyph with the font already set: the sum of the characters'
// advances plus spacing between characters (spacing in pixels).
float textWidth(NVGcontext* ctx, const std::string& text, float spacing);
float spacedTextWidth(NVGcontext* ctx, const std::string& text, float size, float spacing, const char* face);
// Draws a text glyph by glyph with letter spacing; y is the line's vertical middle. Returns the width.
float drawSpacedText(NVGcontext* ctx, float x, float y, const std::string& text, float size, NVGcolor colour,
                     float spacing, int align, const char* face);

// The size and text drawFittedText ends up with.
struct FittedText {
    float size = 0.0f;
    std::string text;
};
FittedText fitText(NVGcontext* ctx, std::string text, float size, float maxWidth, float spacing, const char* face);
// Shrinks the text down to about 0.8 of its size, then shortens it with "..", to fit maxWidth.
void drawFittedText(NVGcontext* ctx, float x, float y, std::string text, float size, float maxWidth,
                    NVGcolor colour, float spacing, int align, const char* face);

// Wrapped "Saira" text, left and top aligned; lineHeight is a multiple of the font size.
void drawTextBlock(NVGcontext* ctx, const UiRect& rect, const std::string& text, float size, NVGcolor colour,
                   float lineHeight);
float textBlockHeight(NVGcontext* ctx, const std::string& text, float width, float size, float lineHeight);
// The distance between two lines of a text block.
float textBlockLinePitch(NVGcontext* ctx, float size, float lineHeight);

// A scrolled window onto a text block that shows whole lines only: the visible height (whole lines
// that fit into `room`, at least one), the largest scroll (the last line ends at the window's bottom
// edge or above it) and the requested scroll snapped to whole lines within 0..maxScroll.
struct WholeLineWindow {
    float visible = 0.0f;
    float maxScroll = 0.0f;
    float scroll = 0.0f;
};
WholeLineWindow wholeLineWindow(float room, float pitch, float content, float requestedScroll);
