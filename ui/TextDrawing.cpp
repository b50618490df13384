#include "ui/TextDrawing.h"

#include <algorithm>
#include <cmath>

#include <cstring>
#include <vector>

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

namespace {

// The widths a fit needs of a text, measured once at the font already set: the running sum of the
// character advances in reading order, so the width of a prefix (and of a prefix with ".." after
// it) comes out bit for bit as textWidth would give it. With a spacing of zero or more the walk
// stops as soon as the prefix alone is wider than `limit`: nothing longer can fit, so a long text
// costs what is shown, not its length.
struct PrefixWidths {
    std::vector<std::size_t> ends; // byte end of the first 1, 2, ... characters
    std::vector<float> sums;       // the advances of the same characters summed
    bool complete = false;         // the walk reached the end of the text
};

PrefixWidths measurePrefixes(NVGcontext* ctx, const std::string& text, float spacing, float limit)
{
    PrefixWidths widths;
    const bool canStop = spacing >= 0.0f;
    const char* base = text.data();
    float width = 0.0f;
    bool monotonic = true;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = utf8CharLength(text, pos);
        const float advance = charAdvance(ctx, base + pos, base + pos + length);
        monotonic = monotonic && advance >= 0.0f;
        width += advance;
        pos += length;
        widths.ends.push_back(pos);
        widths.sums.push_back(width);
        if (canStop && monotonic && width + spacing * static_cast<float>(widths.ends.size() - 1) > limit)
            return widths;
    }
    widths.complete = true;
    return widths;
}

// textWidth of the first `count` characters as the running sums have them.
float prefixWidth(const PrefixWidths& widths, std::size_t count, float spacing)
{
    if (count == 0)
        return 0.0f;
    return widths.sums[count - 1] + spacing * static_cast<float>(count - 1);
}

// The text is wider than maxWidth at the font already set.
bool widerThan(NVGcontext* ctx, const std::string& text, float spacing, float maxWidth)
{
    const PrefixWidths widths = measurePrefixes(ctx, text, spacing, maxWidth);
    if (!widths.complete)
        return true;
    return prefixWidth(widths, widths.ends.size(), spacing) > maxWidth;
}

} // namespace

FittedText fitText(NVGcontext* ctx, std::string text, float size, float maxWidth, float spacing, const char* face)
{
    const float e = spacing * fontScale(face);
    float s = size;
    const float floorSize = 0.8f * size;
    while (s > floorSize) {
        setFont(ctx, face, s);
        if (widerThan(ctx, text, e, maxWidth))
            s -= 0.5f;
        else
            break;
    }
    setFont(ctx, face, s);
    if (!widerThan(ctx, text, e, maxWidth))
        return {s, std::move(text)};

    // The longest prefix that fits with ".." after it. Shorter prefixes are never wider, so the
    // prefixes that fit are the first ones up to some count: found by halving over the measured
    // character ends. A prefix of less than two bytes is kept even when it does not fit.
    const std::string dots = "..";
    const float dot = charAdvance(ctx, dots.data(), dots.data() + 1);
    const PrefixWidths widths = measurePrefixes(ctx, text, e, maxWidth);
    const auto fitsWithDots = [&](std::size_t count) {
        float width = count == 0 ? 0.0f : widths.sums[count - 1];
        width += dot;
        width += dot;
        return width + e * static_cast<float>(count + 1) <= maxWidth;
    };
    std::size_t fitting = 0;
    bool anyFits = false;
    bool monotonic = e >= 0.0f && dot >= 0.0f;
    for (std::size_t i = 0; monotonic && i < widths.sums.size(); ++i)
        monotonic = widths.sums[i] >= (i == 0 ? 0.0f : widths.sums[i - 1]);
    if (monotonic) {
        // Counts below the last measured one are the candidates: the full text does not fit, and
        // where the walk stopped the prefix is too wide even without the dots.
        std::size_t lo = 0, hi = widths.ends.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (fitsWithDots(mid)) {
                fitting = mid;
                anyFits = true;
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
    } else {
        // A negative spacing or advance: widths need not grow with the count, so go down one
        // character at a time (the walk measured the whole text then).
        for (std::size_t count = widths.ends.size() + 1; count-- > 0;) {
            if (fitsWithDots(count)) {
                fitting = count;
                anyFits = true;
                break;
            }
            if ((count == 0 ? 0 : widths.ends[count - 1]) < 2)
                break;
        }
    }
    std::size_t keep = anyFits ? (fitting == 0 ? 0 : widths.ends[fitting - 1]) : 0;
    // The shortening never cuts below two bytes: the longest prefix under two bytes stays.
    std::size_t shortStop = 0;
    for (std::size_t i = 0; i < widths.ends.size() && widths.ends[i] < 2; ++i)
        shortStop = widths.ends[i];
    if (text.size() < 2)
        shortStop = text.size();
    keep = std::max(keep, shortStop);
    text.erase(keep);
    text += dots;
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
