#include "ui/TextDrawing.h"

#include <algorithm>
#include <cmath>

#include <cstring>

const char* const fontMichroma = "Michroma";
const char* const fontSaira = "Saira";
const char* const fontRajdhani = "Rajdhani";

float fontScale(const char* face)
{
    // The shared constants are the usual callers; a family spelled out by name gets its own factor too.
    if (face == fontMichroma || (face && std::strcmp(face, fontMichroma) == 0))
        return 1.422f;
    if (face == fontRajdhani || (face && std::strcmp(face, fontRajdhani) == 0))
        return 1.276f;
    return 1.59f;
}

void setFont(NVGcontext* ctx, const char* face, float size)
{
    nvgFontFace(ctx, face);
    nvgFontSize(ctx, size * fontScale(face));
    nvgFontBlur(ctx, 0.0f);
}

static float charAdvance(NVGcontext* ctx, const char* start, const char* end)
{
    return nvgTextBounds(ctx, 0.0f, 0.0f, start, end, nullptr);
}

float textWidth(NVGcontext* ctx, const std::string& text, float spacing)
{
    if (text.empty())
        return 0.0f;
    float width = 0.0f;
    std::size_t count = 0;
    const char* base = text.data();
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = utf8CharLength(text, pos);
        width += charAdvance(ctx, base + pos, base + pos + length);
        pos += length;
        ++count;
    }
    return width + spacing * static_cast<float>(count - 1);
}

float spacedTextWidth(NVGcontext* ctx, const std::string& text, float size, float spacing, const char* face)
{
    setFont(ctx, face, size);
    return textWidth(ctx, text, spacing * fontScale(face));
}

float drawSpacedText(NVGcontext* ctx, float x, float y, const std::string& text, float size, NVGcolor colour,
                     float spacing, int align, const char* face)
{
    setFont(ctx, face, size);
    nvgFillColor(ctx, colour);
    const float e = spacing * fontScale(face);
    nvgTextAlign(ctx, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    const float width = textWidth(ctx, text, e);
    if (align == AlignCentre)
        x -= width / 2.0f;
    else if (align == AlignRight)
        x -= width;
    const char* base = text.data();
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = utf8CharLength(text, pos);
        nvgText(ctx, x, y, base + pos, base + pos + length);
        x += charAdvance(ctx, base + pos, base + pos + length) + e;
        pos += length;
    }
    return width;
}

FittedText fitText(NVGcontext* ctx, std::string text, float size, float maxWidth, float spacing, const char* face)
{
    const float e = spacing * fontScale(face);
    float s = size;
    const float floorSize = 0.8f * size;
    while (s > floorSize) {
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

void drawFittedText(NVGcontext* ctx, float x, float y, std::string text, float size, float maxWidth,
                    NVGcolor colour, float spacing, int align, const char* face)
{
    FittedText fitted = fitText(ctx, std::move(text), size, maxWidth, spacing, face);
    drawSpacedText(ctx, x, y, fitted.text, fitted.size, colour, spacing, align, face);
}

static void setBlockFont(NVGcontext* ctx, float size, float lineHeight)
{
    nvgFontFace(ctx, fontSaira);
    nvgFontSize(ctx, size * fontScale(fontSaira));
    nvgFontBlur(ctx, 0.0f);
    nvgTextLineHeight(ctx, lineHeight);
    nvgTextAlign(ctx, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
}

void drawTextBlock(NVGcontext* ctx, const UiRect& rect, const std::string& text, float size, NVGcolor colour,
                   float lineHeight)
{
    setBlockFont(ctx, size, lineHeight);
    nvgFillColor(ctx, colour);
    nvgTextBox(ctx, rect.x, rect.y, rect.w, text.data(), text.data() + text.size());
}

float textBlockHeight(NVGcontext* ctx, const std::string& text, float width, float size, float lineHeight)
{
    setBlockFont(ctx, size, lineHeight);
    float bounds[4] = {0, 0, 0, 0};
    nvgTextBoxBounds(ctx, 0.0f, 0.0f, width, text.data(), text.data() + text.size(), bounds);
    return bounds[3] - bounds[1];
}

float textBlockLinePitch(NVGcontext* ctx, float size, float lineHeight)
{
    setBlockFont(ctx, size, lineHeight);
    float lineh = 0.0f;
    nvgTextMetrics(ctx, nullptr, nullptr, &lineh);
    return lineh * lineHeight;
}

WholeLineWindow wholeLineWindow(float room, float pitch, float content, float requestedScroll)
{
    WholeLineWindow w;
    if (!(pitch > 0.0f))
        return w;
    const float lines = std::max(std::floor(room / pitch + 1e-3f), 1.0f);
    w.visible = lines * pitch;
    w.maxScroll = std::max(std::ceil((content - w.visible) / pitch - 1e-3f), 0.0f) * pitch;
    const float wanted = std::clamp(requestedScroll, 0.0f, w.maxScroll);
    w.scroll = std::min(std::round(wanted / pitch) * pitch, w.maxScroll);
    return w;
}
