/*
 * Draws waterfall plots in two ways: as a flat spectrogram heat map with a hover read-out, and as
 * an oblique stack of slice curves seen from above. It also turns spectrogram grids into NanoVG
 * images held in a four-slot cache keyed by context, grid serial and theme. heatColour maps a dB
 * level onto a ramp of theme colours and serves the heat-map cells, the colour bar and the grid
 * pixels alike. waterfallRanges gives the frequency, level and time ranges that the read-out and
 * both views use, with fall-backs for unset or unusable plot limits. releaseSpectrogramImages
 * empties a context's slots before that context goes away.
 */
#include "ui/SpectrogramView.h"

#include "ui/ColourTheme.h"
#include "ui/Polyline.h"
#include "ui/PlotAxes.h"
#include "ui/TextDrawing.h"
#include "ui/WidgetKit.h"

#include "report/NoteRendering.h"
#include "report/Texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

NVGcolor rampColour(double t, const double* stops, const NVGcolor* colours, int count)
{
    for (int i = 1; i < count; ++i) {
        if (t <= stops[i]) {
            const double u = (t - stops[i - 1]) / (stops[i] - stops[i - 1]);
            return nvgLerpRGBA(colours[i - 1], colours[i], static_cast<float>(u));
        }
    }
    return colours[count - 1];
}

std::string printed(const char* format, double value)
{
    char buffer[64];
    // snprintf truncates anything past 63 characters and always terminates the buffer.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

NVGcolor heatColour(const ColourTheme& theme, double levelDb, bool mirrorCell)
{
    // Maps -100 dB to 0 and 0 dB to 1. For example, -30 dB gives t 0.7, which on the ordinary ramp
    // lies between the stops 0.65 and 0.85.
    double t = (levelDb + 100.0) / 100.0;
    // A NaN level takes the background colour, and levels outside -100..0 dB saturate at the
    // ramp's ends.
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    const NVGcolor g = theme.colour(ThemeRole::PlotBackground);
    // Mirror cells run from the background through the danger colour to a brightened danger
    // colour; other cells run from the background through accent B to the accent colour.
    if (mirrorCell) {
        const double stops[] = {0.0, 0.35, 0.7, 1.0};
        const NVGcolor colours[] = {g, nvgLerpRGBA(g, theme.dangerColour(), 0.3f), theme.dangerColour(),
                                    nvgLerpRGBA(theme.dangerColour(), theme.brightText(), 0.5f)};
        return rampColour(t, stops, colours, 4);
    }
    const double stops[] = {0.0, 0.35, 0.65, 0.85, 1.0};
    const NVGcolor colours[] = {g, nvgLerpRGBA(g, theme.accentBColour(), 0.3f), theme.accentBColour(),
                                nvgLerpRGBA(theme.accentColour(), theme.brightText(), 0.45f), theme.accentColour()};
    return rampColour(t, stops, colours, 5);
}

void releaseSpectrogramImages(SpectrogramImageCache& cache, NVGcontext* ctx)
{
    // Only the slots of ctx are touched, so images made in other contexts stay usable. Resetting a
    // slot also clears its serial and theme, so no later lookup can hit it.
    for (SpectrogramImageSlot& slot : cache.slots) {
        if (slot.context != ctx)
            continue;
        if (slot.image != 0)
            nvgDeleteImage(ctx, slot.image);
        slot = SpectrogramImageSlot{};
    }
}

std::vector<unsigned char> spectrogramPixels(const ColourTheme& theme, const tarnel::Spectrogram& sg)
{
    std::vector<unsigned char> pixels;
    // An empty grid yields no pixels, which spectrogramImage treats as nothing to show.
    if (sg.columns <= 0 || sg.rows <= 0)
        return pixels;
    const std::size_t columns = static_cast<std::size_t>(sg.columns);
    const std::size_t rows = static_cast<std::size_t>(sg.rows);
    // A grid read from a file may not hold as many levels as its size says: no image then.
    if (sg.levels.size() / columns < rows)
        return pixels;
    pixels.resize(columns * rows * 4);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            const std::size_t cell = r * columns + c;
            // cellClass may be shorter than the grid; cells past its end count as ordinary cells.
            const bool mirror = cell < sg.cellClass.size() && sg.cellClass[cell] != 0;
            const NVGcolor colour = heatColour(theme, sg.levels[cell], mirror);
            // Rows are flipped so that grid row 0 lands on the bottom image row; with 4 rows, row
            // 0 fills image row 3.
            unsigned char* p = &pixels[((rows - 1 - r) * columns + c) * 4];
            // Ramp channels are scaled by 255 and truncated, and alpha is always opaque.
            p[0] = static_cast<unsigned char>(colour.r * 255.0f);
            p[1] = static_cast<unsigned char>(colour.g * 255.0f);
            p[2] = static_cast<unsigned char>(colour.b * 255.0f);
            p[3] = 255;
        }
    }
    return pixels;
}

int spectrogramImage(SpectrogramImageCache& cache, NVGcontext* ctx, const ColourTheme& theme,
                     const tarnel::Spectrogram& sg)
{
    for (const SpectrogramImageSlot& slot : cache.slots) {
        // A hit needs the same context, serial and theme. Image 0 marks an empty slot, so a reset
        // slot never matches.
        if (slot.context == ctx && slot.serial == sg.serial && slot.themeIndex == themeIndexOf(theme) &&
            slot.image != 0)
            return slot.image;
    }
    const std::vector<unsigned char> pixels = spectrogramPixels(theme, sg);
    if (pixels.empty())
        return 0; // nothing to show; the cached images stay
    // Slots are replaced in creation order, whatever their use. The evicted image is deleted in
    // the context that made it, which can differ from ctx.
    SpectrogramImageSlot& slot = cache.slots[static_cast<std::size_t>(cache.next)];
    cache.next = (cache.next + 1) % 4;
    if (slot.image != 0)
        nvgDeleteImage(slot.context, slot.image);
    slot.context = ctx;
    slot.serial = sg.serial;
    slot.themeIndex = themeIndexOf(theme);
    // The image is columns by rows, matching the pixel vector built for exactly that size.
    slot.image = nvgCreateImageRGBA(ctx, sg.columns, sg.rows, 0, pixels.data());
    return slot.image;
}

void strokeSegment(NVGcontext* ctx, float x0, float y0, float x1, float y1, NVGcolor colour)
{
    nvgBeginPath(ctx);
    nvgMoveTo(ctx, x0, y0);
    nvgLineTo(ctx, x1, y1);
    nvgStrokeColor(ctx, colour);
    nvgStrokeWidth(ctx, 1.0f);
    nvgStroke(ctx);
}

double sliceStartMs(const std::string& name)
{
    // Skips leading spaces and one '+', which from_chars would refuse, then parses the leading
    // number and ignores trailing text such as " ms". from_chars also accepts inf and nan, hence
    // the finiteness check. " +12.5 ms" gives 12.5, and a name with no number gives 0.
    const char* begin = name.data();
    const char* end = begin + name.size();
    while (begin < end && *begin == ' ')
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0.0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return value;
}

WaterfallRanges waterfallRanges(const tarnel::Plot& plot, double spanWhenSingle)
{
    WaterfallRanges r;
    // The log axis needs 0 < fMin < fMax, so unset limits fall back to 20 Hz and 20 kHz; xMin 0
    // with xMax 0 gives 20 to 20000.
    r.fMin = plot.xMin > 0.0 ? plot.xMin : 20.0;
    r.fMax = plot.xMax > r.fMin ? plot.xMax : 20000.0;
    if (!(r.fMax > r.fMin)) // a lower end above 20 kHz with no usable upper end
        r.fMax = r.fMin * 1000.0;
    r.yMin = plot.yMin;
    // An empty or reversed level range gets a width of 1 above yMin, which keeps later divisions
    // by yMax - yMin finite.
    r.yMax = plot.yMax > plot.yMin ? plot.yMax : plot.yMin + 1.0;
    // With two or more slices, the time span is the start parsed from the last slice's name. A
    // single slice uses the caller's value: 1 for the spectrogram and 0 for the waterfall.
    r.span = plot.series.size() < 2 ? spanWhenSingle : sliceStartMs(plot.series.back().name);
    return r;
}

namespace {

float logPosition(double f, double fMin, double fMax)
{
    // Gives f's fraction across the log axis. Values below fMin pin to 0, and values above fMax
    // exceed 1. On 20 Hz to 20 kHz, 632 Hz gives about 0.5.
    return static_cast<float>(std::log(std::max(f, fMin) / fMin) / std::log(fMax / fMin));
}

void drawTitleAndCaption(NVGcontext* ctx, const ColourTheme& theme, const UiRect& cell, const std::string& title,
                         const std::string& caption)
{
    drawFittedText(ctx, cell.x + 8.0f, cell.y + 13.0f, upperCaseUtf8(title), 11.0f, 0.5f * cell.w, theme.brightText(),
                   1.4f, AlignLeft, fontMichroma);
    drawFittedText(ctx, cell.x + cell.w - 12.0f, cell.y + 13.0f, caption, 12.0f, 0.45f * cell.w, theme.dimText(), 0.2f,
                   AlignRight, fontSaira);
}

} // namespace

std::string spectrogramReadout(const tarnel::Plot& plot, const UiRect& D, float mouseX, float mouseY)
{
    const WaterfallRanges r = waterfallRanges(plot, 1.0);
    const std::size_t n = plot.series.size();
    if (n == 0)
        return "";
    // Inverts the log axis: halfway across D on 20 Hz to 20 kHz gives about 632 Hz.
    const double f = r.fMin * std::pow(r.fMax / r.fMin, (mouseX - D.x) / D.w);
    const double b = static_cast<double>(D.h) / static_cast<double>(n);
    // Slices stack bottom-up in equal bands of height b. The band index is clamped into 0..n-1, so
    // the top edge still picks the last slice.
    const double sliceValue = (D.y + D.h - mouseY) / b;
    std::size_t slice =
        sliceValue > 0.0 ? static_cast<std::size_t>(std::min(sliceValue, static_cast<double>(n - 1))) : 0;
    slice = std::min(slice, n - 1);
    const tarnel::Series& series = plot.series[slice];
    double level = 0.0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const tarnel::Point& p : series.points) {
        // Picks the nearest point by log distance, to match the axis. A point whose ratio gives a
        // NaN distance never wins, and a slice without points reports 0 dB.
        const double distance = std::fabs(std::log(p.first / f));
        if (distance < bestDistance) {
            bestDistance = distance;
            level = p.second;
        }
    }
    char buffer[512];
    // The fixed buffer truncates an overlong slice name instead of overrunning.
    std::snprintf(buffer, sizeof buffer, "%s Hz  |  %s  |  %.1f dB", formatTickLabel(roundToThreeDigits(f)).c_str(),
                  series.name.c_str(), level);
    return buffer;
}

void drawSpectrogramPlot(NVGcontext* ctx, const ColourTheme& theme, const tarnel::Plot& plot, const UiRect& cell,
                         tarnel::Language language, float mouseX, float mouseY)
{
    // Leaves 64 px on the left for time labels and 70 px on the right for the colour bar. An area
    // too small, or no slices, draws nothing, not even the title.
    const UiRect D{cell.x + 64.0f, cell.y + 30.0f, cell.w - 134.0f, cell.h - 60.0f};
    if (D.w < 60.0f || D.h < 40.0f || plot.series.empty())
        return;
    // The waterfall's data seen from above: its title, with the side it shows in a comparison.
    std::string title = tarnel::translateText("Spectrogram", language);
    if (!plot.titleQualifier.empty())
        title += ": " + plot.titleQualifier;
    drawTitleAndCaption(ctx, theme, cell, title,
                        tarnel::translateText("Time / ms", language) + "   x: " + plot.displayXLabel(language));

    const WaterfallRanges r = waterfallRanges(plot, 1.0);
    const std::size_t n = plot.series.size();
    fillRoundedRect(ctx, D, 3.0f, theme.colour(ThemeRole::PlotBackground));

    const float b = D.h / static_cast<float>(n);
    const auto edgeX = [&](double edge) { return D.x + logPosition(edge, r.fMin, r.fMax) * D.w; };
    // The cells overlap their neighbours by half a pixel, so they need no anti-aliased fringe.
    nvgSave(ctx);
    nvgShapeAntiAlias(ctx, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const float bandBottom = D.y + D.h - static_cast<float>(k) * b;
        const std::vector<tarnel::Point>& points = plot.series[k].points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double f = points[i].first;
            // The negated test also skips NaN frequencies, for which every comparison is false.
            if (!(f >= r.fMin && f <= r.fMax))
                continue;
            const auto meanWith = [&](std::size_t j) {
                const double g = std::sqrt(f * points[j].first);
                return std::isfinite(g) && g > 0.0 ? g : f;
            };
            // A cell spans the geometric means with its neighbours, which are the midpoints on the
            // log axis, and the end cells stop at their own frequency. For 100, 200 and 400 Hz,
            // the middle cell spans about 141 to 283 Hz.
            const double lowEdge = i == 0 ? f : meanWith(i - 1);
            const double highEdge = i + 1 == points.size() ? f : meanWith(i + 1);
            const float left = edgeX(lowEdge);
            const float right = edgeX(highEdge);
            const double level = std::clamp(points[i].second, r.yMin, r.yMax);
            // Cells are widened by half a pixel, and to at least 1 px. The level is rescaled so
            // that yMax maps to 0 dB and yMin to -60 dB, the range shown on the colour bar; in a
            // -80..0 range, -40 becomes -30.
            fillRect(ctx, left, bandBottom - b - 0.5f, std::max(right - left + 0.5f, 1.0f), b + 1.0f,
                     heatColour(theme, (level - r.yMax) * 60.0 / (r.yMax - r.yMin), false));
        }
    }
    nvgRestore(ctx);

    const NVGcolor grid = scaleAlpha(theme.colour(ThemeRole::ImageGrid), 0.25f);
    for (double v : decadeTicksFrom10(r.fMin, r.fMax)) {
        const float x = edgeX(v);
        fillRect(ctx, x - 0.5f, D.y, 1.0f, D.h, grid);
        drawSpacedText(ctx, x, D.y + D.h + 13.0f, formatTickLabel(v, language), 12.0f, theme.dimText(), 0.2f, AlignCentre,
                       fontRajdhani);
    }
    for (double v : niceTicks(0.0, r.span, 4)) {
        // A tick at v sits v / span up from the bottom; span 200 with v 50 gives a quarter of the
        // height.
        const float y = static_cast<float>(D.y + D.h - v / r.span * D.h);
        fillRect(ctx, D.x, y - 0.5f, D.w, 1.0f, grid);
        drawSpacedText(ctx, D.x - 6.0f, y, formatTickLabel(roundToThreeDigits(v), language),
                       12.0f, theme.dimText(), 0.2f, AlignRight, fontRajdhani);
    }

    const float barX = D.x + D.w + 14.0f;
    const float H = D.h - 8.0f;
    const float bottom = D.y + D.h - 4.0f;
    // Draws 64 strips from -60 dB at the bottom to 0 dB at the top, with the mapping the cells
    // use. Each strip overlaps the next by half a pixel to hide seams.
    for (int i = 0; i < 64; ++i) {
        const float u = static_cast<float>(i) / 63.0f;
        fillRect(ctx, barX, bottom - u * H - H / 63.0f, 8.0f, H / 63.0f + 0.5f,
                 heatColour(theme, u * 60.0 - 60.0, false));
    }
    for (int v : {0, -20, -40, -60})
        drawSpacedText(ctx, barX + 12.0f, bottom - static_cast<float>(v + 60) / 60.0f * H, std::to_string(v), 11.5f,
                       theme.dimText(), 0.1f, AlignLeft, fontRajdhani);

    // The read-out draws a cursor line plus a box along D's bottom, sized to the measured text.
    if (D.contains(mouseX, mouseY)) {
        const std::string text = spectrogramReadout(plot, D, mouseX, mouseY);
        fillRect(ctx, mouseX - 0.5f, D.y, 1.0f, D.h, theme.dimText());
        const float width = spacedTextWidth(ctx, text, 12.0f, 0.2f, fontSaira);
        fillRoundedRect(ctx, {D.x + 4.0f, D.y + D.h - 21.0f, width + 12.0f, 17.0f}, 3.0f,
                        theme.colour(ThemeRole::ReadoutBox));
        drawSpacedText(ctx, D.x + 10.0f, D.y + D.h - 12.5f, text, 12.0f, theme.brightText(), 0.2f, AlignLeft,
                       fontSaira);
    }
}

namespace {

// The oblique floor of the waterfall: frequency across (u), time in depth (d), level upwards.
struct WaterfallGeometry {
    // x rotates (u, d) by the view angle through c and s. y applies the same rotation squashed by
    // q, so the floor reads as seen obliquely from above. X is the frequency length and H the full
    // level height.
    float cx = 0.0f, base = 0.0f;
    float c = 0.0f, s = 0.0f, q = 0.0f;
    float X = 0.0f, H = 0.0f;

    float x(float u, float d) const { return cx + u * c - d * s; }
    float y(float u, float d) const { return base + (u * s + d * c) * q; }
};

} // namespace

void drawWaterfallPlot(NVGcontext* ctx, const ColourTheme& theme, float curveWidth, const tarnel::Plot& plot,
                       const UiRect& cell, tarnel::Language language)
{
    // Leaves 64 px on the left for level labels and 80 px on the right for time labels. When the
    // space is too small, not even the background is drawn.
    const float A = cell.w - 144.0f;
    const float L = cell.h - 64.0f;
    if (A < 60.0f || L < 40.0f || plot.series.empty())
        return;
    const float x0 = cell.x + 64.0f;
    const float y0 = cell.y + 30.0f;
    const std::string timeLabel = tarnel::translateText("Time / ms", language);
    // The background covers the whole cell, so it goes first: drawn after them it would hide the
    // title and the caption.
    fillRoundedRect(ctx, {cell.x + 2.0f, cell.y + 2.0f, cell.w - 4.0f, cell.h - 4.0f}, 3.0f,
                    theme.colour(ThemeRole::PlotBackground));
    drawTitleAndCaption(ctx, theme, cell, plot.displayTitle(language),
                        plot.displayYLabel(language) + "   x: " + plot.displayXLabel(language) + "   z: " + timeLabel);

    // A single slice gets a span of 0, so every time label reads 0.
    const WaterfallRanges r = waterfallRanges(plot, 0.0);
    const std::size_t n = plot.series.size();

    WaterfallGeometry g;
    const float angle = waterfallAngle * 3.14159265358979f / 180.0f;
    g.c = std::cos(angle);
    g.s = std::sin(angle);
    // The floor's rotated screen width is X·c + 0.62·X·s, the frequency length plus a depth of
    // 0.62·X, and it is sized to exactly A.
    g.X = A / (0.62f * g.s + g.c);
    g.H = L / 2.0f;
    // q squashes the floor's vertical extent, (X·s + 0.62·X·c)·q, to half of L, kept within 0.08
    // to 0.5; the other half is H, the level height.
    g.q = std::clamp((L / 2.0f) / ((0.62f * g.c + g.s) * g.X), 0.08f, 0.5f);
    g.cx = x0 + A / 2.0f;
    g.base = 0.0f;
    // base is zeroed first because g.y reads it. It is then set so that the front-right corner,
    // the floor's lowest point on screen, rests at the plot's bottom.
    g.base = y0 + L - g.y(g.X / 2.0f, 0.31f * g.X);

    const float half = g.X / 2.0f;
    const float back = -0.31f * g.X;
    const float front = 0.31f * g.X;
    // u runs from -X/2 to X/2 across the log frequency axis, and heightOf maps the clamped level
    // range onto 0..H.
    const auto uOf = [&](double f) { return (logPosition(f, r.fMin, r.fMax) - 0.5f) * g.X; };
    const auto heightOf = [&](double v) {
        return static_cast<float>((std::clamp(v, r.yMin, r.yMax) - r.yMin) / (r.yMax - r.yMin)) * g.H;
    };

    const NVGcolor axisColour = theme.colour(ThemeRole::WaterfallAxis);
    const NVGcolor gridColour = theme.colour(ThemeRole::WaterfallGrid);
    // Each level tick draws a line on the back wall, a line on the left wall and a label at the
    // front-left corner, all raised by the tick's height.
    for (double v : niceTicks(r.yMin, r.yMax, 4)) {
        const float h = heightOf(v);
        strokeSegment(ctx, g.x(-half, back), g.y(-half, back) - h, g.x(half, back), g.y(half, back) - h, axisColour);
        strokeSegment(ctx, g.x(-half, back), g.y(-half, back) - h, g.x(-half, front), g.y(-half, front) - h,
                      gridColour);
        drawSpacedText(ctx, g.x(-half, front) - 8.0f, g.y(-half, front) - h, formatTickLabel(roundToThreeDigits(v), language),
                       12.0f, theme.dimText(), 0.2f, AlignRight, fontRajdhani);
    }
    for (auto [u, d] : {std::pair{-half, back}, std::pair{half, back}, std::pair{-half, front}})
        strokeSegment(ctx, g.x(u, d), g.y(u, d), g.x(u, d), g.y(u, d) - g.H, axisColour);

    for (double v : decadeTicksFrom10(r.fMin, r.fMax)) {
        const float u = uOf(v);
        strokeSegment(ctx, g.x(u, back), g.y(u, back), g.x(u, front), g.y(u, front), gridColour);
        strokeSegment(ctx, g.x(u, back), g.y(u, back), g.x(u, back), g.y(u, back) - g.H, gridColour);
        drawSpacedText(ctx, g.x(u, front), g.y(u, front) + 11.0f, formatTickLabel(v, language), 12.0f, theme.dimText(), 0.2f,
                       AlignCentre, fontRajdhani);
    }
    // Six depth lines split the floor into five equal time steps, from 0 at the back to span at
    // the front. Below 20 ms the labels keep one decimal; a span of 100 gives 0, 20, ..., 100.
    for (int i = 0; i <= 5; ++i) {
        const float d = (static_cast<float>(i) / 5.0f - 0.5f) * 0.62f * g.X;
        strokeSegment(ctx, g.x(-half, d), g.y(-half, d), g.x(half, d), g.y(half, d), gridColour);
        const double t = static_cast<double>(i) / 5.0 * r.span;
        const std::string label = tarnel::localizeNumber(printed(r.span < 20.0 ? "%.1f" : "%.0f", t), language);
        drawSpacedText(ctx, g.x(half, d) + 8.0f, g.y(half, d) + 2.0f, label, 11.5f, theme.dimText(), 0.2f, AlignLeft,
                       fontRajdhani);
    }
    drawSpacedText(ctx, g.x(half, 0.0f) + 30.0f, g.y(half, 0.0f) + 16.0f, timeLabel, 11.5f, theme.secondaryText(), 0.2f,
                   AlignLeft, fontSaira);

    nvgSave(ctx);
    // The clip keeps tall curves out of the 16 px title strip.
    nvgScissor(ctx, cell.x, cell.y + 16.0f, cell.w, cell.h - 16.0f);
    for (std::size_t j = 0; j < n; ++j) {
        // Slices spread evenly from the back (first) to the front (last); a single slice sits at
        // middle depth.
        const float m = n == 1 ? 0.0f : static_cast<float>(j) / static_cast<float>(n - 1);
        const float d = (m - 0.5f) * 0.62f * g.X;
        std::vector<float> points;
        for (const tarnel::Point& p : plot.series[j].points) {
            // Non-finite and out-of-range points are dropped, and a slice left with fewer than two
            // points is skipped.
            if (!std::isfinite(p.first) || !std::isfinite(p.second) || p.first < r.fMin || p.first > r.fMax)
                continue;
            const float u = uOf(p.first);
            points.push_back(g.x(u, d));
            points.push_back(g.y(u, d) - heightOf(p.second));
        }
        if (points.size() < 4)
            continue;
        // top is the curve's highest point on screen, where the fill gradients start; bottom is
        // the lower end of the slice's floor line.
        float top = points[1];
        for (std::size_t i = 1; i < points.size(); i += 2)
            top = std::min(top, points[i]);
        const float bottom = std::max(g.y(-half, d), g.y(half, d));

        // The outline drops from the curve's ends to the floor line and closes along it. Painting
        // back to front, the semi-opaque background fill dims the slices behind before the tint
        // and the stroke go on.
        const auto outline = [&]() {
            nvgBeginPath(ctx);
            nvgMoveTo(ctx, points[0], g.y(-half, d));
            for (std::size_t i = 0; i + 1 < points.size(); i += 2)
                nvgLineTo(ctx, points[i], points[i + 1]);
            nvgLineTo(ctx, points[points.size() - 2], g.y(half, d));
            nvgLineTo(ctx, g.x(half, d), g.y(half, d));
            nvgLineTo(ctx, g.x(-half, d), g.y(-half, d));
            nvgClosePath(ctx);
        };
        // Colours run from accent to accent B over the rear half of the slices, then from accent B
        // to palette colour 2 over the front half.
        const NVGcolor colour = m < 0.5f ? nvgLerpRGBA(theme.accentColour(), theme.accentBColour(), 2.0f * m)
                                         : nvgLerpRGBA(theme.accentBColour(), theme.paletteColour(2), 2.0f * m - 1.0f);
        const NVGcolor shade = theme.colour(ThemeRole::PlotBackground);
        outline();
        nvgFillPaint(ctx,
                     nvgLinearGradient(ctx, 0.0f, top, 0.0f, bottom, scaleAlpha(shade, 0.6f), scaleAlpha(shade, 0.4f)));
        nvgFill(ctx);
        outline();
        nvgFillPaint(
            ctx, nvgLinearGradient(ctx, 0.0f, top, 0.0f, bottom, scaleAlpha(colour, 0.14f), scaleAlpha(colour, 0.0f)));
        nvgFill(ctx);
        // The rearmost slice is stroked opaque and 1.6 times wider.
        const bool firstSlice = j == 0;
        strokePolyline(ctx, points, scaleAlpha(colour, firstSlice ? 1.0f : 0.85f),
                       curveWidth * (firstSlice ? 1.6f : 1.0f), false);
    }
    nvgRestore(ctx);
}
