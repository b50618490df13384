/*
 * Holds the axis arithmetic for the plots. It chooses ticks for linear and logarithmic axes, fits
 * y ranges to four equal steps and keeps them per plot key while the data still fits, and formats
 * tick labels with the language's decimal mark. It also maps data values to pixels, works out the
 * x window of a zoom, and draws the plot frame. stickyYAxisRange uses fitYAxisRange and the memory
 * keyed by plotRangeKey. plotXWindow gives the range the mappings turn into pixels.
 */
#include "ui/PlotAxes.h"

#include "ui/ColourTheme.h"

#include "report/PointList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// Tries k = target to target + 8 intervals, rounding (hi - lo) / k up to 1, 2, 2.5 or 5 times a
// power of ten, and keeps the first k that gives three or more ticks. For example, 0..7 with
// target 4 gives raw 1.75 and step 2, so the ticks are 0, 2, 4, 6. An empty, reversed or infinite
// range gives no ticks.
std::vector<double> niceTicks(double lo, double hi, int target)
{
    std::vector<double> values;
    if (!(lo < hi) || target <= 0 || !std::isfinite(hi - lo))
        return values;
    for (int k = target; k <= target + 8; ++k) {
        values.clear();
        const double raw = (hi - lo) / k;
        const double m = std::pow(10.0, std::floor(std::log10(raw)));
        double step = 10.0 * m;
        for (double factor : {1.0, 2.0, 2.5, 5.0}) {
            if (factor * m >= raw) {
                step = factor * m;
                break;
            }
        }
        if (!(step > 0.0) || !std::isfinite(step))
            break;
        const double first = std::ceil(lo / step - 1e-9);
        for (int i = 0;; ++i) {
            double v = (first + i) * step;
            if (!(v <= hi + step * 1e-9))
                break;
            // Snaps a rounding residue near zero to exactly 0.
            if (std::fabs(v) < step * 1e-9)
                v = 0.0;
            values.push_back(v);
        }
        if (values.size() >= 3)
            break;
    }
    return values;
}

std::vector<double> yGridTicks(const UiRect& dataRect, double lo, double hi, bool hasRange)
{
    // Two intervals under 90 px of height, else four; a fitted range is split evenly instead of
    // rounded.
    const int n = dataRect.h < 90.0f ? 2 : 4;
    if (!hasRange)
        return niceTicks(lo, hi, n);
    std::vector<double> values;
    for (int i = 0; i <= n; ++i)
        values.push_back(lo + i * (hi - lo) / n);
    return values;
}

// Pads the data range and takes the first table step that covers it in at most four steps. If even
// the largest step needs more than four, the unpadded min..max is returned.
std::pair<double, double> fitYAxisRange(double min, double max, bool degrees)
{
    static const double dbSteps[] = {1, 2, 3, 6, 12, 24, 48, 96, 192};
    static const double degreeSteps[] = {15, 30, 45, 90, 180, 360, 720, 1440, 2880, 5760, 11520};
    const double pad = degrees ? 2.0 : 0.5;
    const double lo = min - pad;
    const double hi = max + pad;
    const double* table = degrees ? degreeSteps : dbSteps;
    const int count = degrees ? 11 : 9;

    double s = 0.0, start = 0.0, end = 0.0, steps = 0.0;
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        s = table[i];
        start = std::floor(lo / s) * s;
        end = std::ceil(hi / s) * s;
        steps = (end - start) / s;
        found = steps <= 4.000000001;
    }
    if (!found)
        return {min, max};

    const double r = degrees ? 180.0 : 12.0;
    const double q = r / 4.0;
    // A span under r (12 dB or 180 degrees) becomes a window exactly r wide, centred on a multiple
    // of r/4 and moved by one such step if a padded end falls outside. For example, 3..7 dB pads
    // to 2.5..7.5, takes step 2 (2..8) and gives c = 6, so the range is 0..12.
    if (end - start < r) {
        double c = std::round(((min + max) / 2.0) / q) * q;
        if (hi > c + r / 2.0)
            c += q;
        else if (lo < c - r / 2.0)
            c -= q;
        return {c - r / 2.0, c + r / 2.0};
    }
    // Otherwise four steps are kept, and the start may move down by up to the unused steps to the
    // place whose middle tick lies nearest the data's centre.
    const long spare = std::lround(4.0 - steps);
    const double centre = (min + max) / 2.0;
    double best = start;
    double bestDistance = std::fabs(start + 2.0 * s - centre);
    for (long i = 1; i <= spare; ++i) {
        const double candidate = start - static_cast<double>(i) * s;
        const double distance = std::fabs(candidate + 2.0 * s - centre);
        if (distance < bestDistance - 1e-9) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return {best, best + 4.0 * s};
}

// Reuses the remembered range while the data lies at least the pad inside it and the range is
// under twice the width of a fresh fit. Otherwise the fresh fit is stored and returned. lo and hi
// are left untouched when no finite point lies in the plot's x range.
void stickyYAxisRange(AxisRangeMemory& memory, const std::string& key, const tarnel::Plot& plot, double& lo, double& hi)
{
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    bool any = false;
    // Levels at the -300 dB clamp hold no signal (a silent output, an exact zero): the axis is fitted to
    // what was measured, not stretched down to them.
    const bool levels = !plot.difference && tarnel::isLevelAxis(plot.yLabel);
    for (const tarnel::Series& series : plot.series) {
        for (const tarnel::Point& p : series.points) {
            if (!std::isfinite(p.first) || !std::isfinite(p.second))
                continue;
            if (p.first < plot.xMin || p.first > plot.xMax)
                continue;
            if (levels && p.second <= -300.0)
                continue;
            min = std::min(min, p.second);
            max = std::max(max, p.second);
            any = true;
        }
    }
    if (!any)
        return;
    const bool degrees = plot.yLabel.find("degrees") != std::string::npos;
    const std::pair<double, double> fit = fitYAxisRange(min, max, degrees);
    const auto it = memory.find(key);
    if (it != memory.end()) {
        const double margin = degrees ? 2.0 : 0.5;
        const double rLo = it->second.min;
        const double rHi = it->second.max;
        if (min >= rLo + margin && max <= rHi - margin && rHi - rLo < 2.0 * (fit.second - fit.first) + 1e-9) {
            lo = rLo;
            hi = rHi;
            return;
        }
    }
    memory[key] = AxisRange{fit.first, fit.second};
    lo = fit.first;
    hi = fit.second;
}

std::string plotRangeKey(const tarnel::Plot& plot)
{
    std::string key = plot.title + "|" + plot.yLabel;
    if (plot.difference)
        key += "|d";
    return key;
}

std::string formatTickLabel(double value)
{
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (magnitude >= 10000.0)
        std::snprintf(buffer, sizeof buffer, "%.0fk", value / 1000.0);
    else if (magnitude >= 1000.0)
        std::snprintf(buffer, sizeof buffer, "%.1fk", value / 1000.0);
    else if (magnitude >= 100.0)
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else if (value == std::floor(value))
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%.2g", value);
    return buffer;
}

// A number's decimal point as the language writes it.
static std::string withDecimalMark(std::string text, tarnel::Language language)
{
    if (language != tarnel::Language::English)
        std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::string formatTickLabel(double value, tarnel::Language language)
{
    return withDecimalMark(formatTickLabel(value), language);
}

std::string formatMillisecondsTickLabel(double milliseconds, tarnel::Language language)
{
    // The negated test also sends NaN to the plain formatter. From 1000 ms the value shows in
    // seconds, so 1500 becomes 1.5 s.
    if (!(std::fabs(milliseconds) >= 1000.0))
        return formatTickLabel(milliseconds, language);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3g", milliseconds / 1000.0);
    return withDecimalMark(buffer, language) + " s";
}

// Rounds through %.3g text, so 12345 becomes 12300.
double roundToThreeDigits(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3g", value);
    return std::strtod(buffer, nullptr);
}

double toAxisSpace(bool log, double x)
{
    return log ? std::log(x) : x;
}

double fromAxisSpace(bool log, double x)
{
    return log ? std::exp(x) : x;
}

float xToPixel(const XMapping& mapping, double x)
{
    double t;
    // A log mapping needs lo > 0. Flooring x at 1e-300 maps zero or negative values far left
    // instead of to NaN; unlike y, x is not clamped.
    if (mapping.log)
        t = std::log(std::max(x, 1e-300) / mapping.lo) / std::log(mapping.hi / mapping.lo);
    else
        t = (x - mapping.lo) / (mapping.hi - mapping.lo);
    return static_cast<float>(mapping.rect.x + t * mapping.rect.w);
}

float yToPixel(const YMapping& mapping, double y)
{
    // Values outside lo..hi are pinned to the edges, and pixel y grows downward, so hi maps to
    // rect.y.
    y = std::clamp(y, mapping.lo, mapping.hi);
    return static_cast<float>(mapping.rect.y + mapping.rect.h -
                              (y - mapping.lo) / (mapping.hi - mapping.lo) * mapping.rect.h);
}

double powOf(double base, double exponent)
{
    return std::pow(base, exponent);
}

std::vector<double> logDecadeTicks(double lo, double hi)
{
    std::vector<double> values;
    if (!(lo > 0.0) || !(lo <= hi) || !std::isfinite(hi))
        return values;
    // Decades are powers of ten of an integer exponent. The decade of a tiny subnormal lower end
    // underflows to 0, which would never grow: start at the smallest decade a double holds instead.
    double exponent = std::floor(std::log10(lo));
    if (!(powOf(10.0, exponent) > 0.0))
        exponent = -323.0;
    for (;; exponent += 1.0) {
        const double d = powOf(10.0, exponent);
        if (!(d <= hi))
            break;
        // Each decade adds 1, 2 and 5 times its power inside lo..hi, so 20..1000 gives 20, 50,
        // 100, 200, 500, 1000.
        for (double m : {1.0, 2.0, 5.0}) {
            const double v = m * d;
            if (v >= lo && v <= hi)
                values.push_back(v);
        }
    }
    return values;
}

std::vector<double> logAxisTicks(double lo, double hi)
{
    // Admits ticks up to 2 % above hi.
    return logDecadeTicks(lo, hi * 1.02);
}

// Adds a 0 tick when the range spans zero and no tick lies within (hi - lo) * 1e-9 of it. Ticks
// nearer zero than minGap are dropped, and the result is sorted.
std::vector<double> withZeroTick(const std::vector<double>& ticks, double lo, double hi, double minGap)
{
    if (!(lo <= 0.0 && 0.0 <= hi))
        return ticks;
    const double exact = (hi - lo) * 1e-9;
    for (double v : ticks)
        if (std::fabs(v) <= exact)
            return ticks;
    std::vector<double> values{0.0};
    for (double v : ticks)
        if (std::fabs(v) >= minGap)
            values.push_back(v);
    std::sort(values.begin(), values.end());
    return values;
}

std::vector<double> decadeTicksFrom10(double lo, double hi)
{
    std::vector<double> values;
    if (!std::isfinite(hi))
        return values;
    // Starts at the decade 10 whatever lo is, so nothing under 10 is returned.
    for (double d = 10.0; d <= hi; d *= 10.0) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double v = m * d;
            if (v >= lo && v <= hi)
                values.push_back(v);
        }
    }
    return values;
}

XWindow plotXWindow(const tarnel::Plot& plot, double zoomLo, double zoomHi)
{
    XWindow window;
    double xMin = plot.xMin;
    double xMax = plot.xMax;
    // A log axis needs a positive, increasing range; otherwise the axis is linear. A range with
    // xMax <= xMin is then widened to one unit.
    window.log = plot.logX && xMin > 0.0 && xMin < xMax;
    if (xMax <= xMin)
        xMax = xMin + 1.0;
    window.lo = xMin;
    window.hi = xMax;
    if ((zoomLo == 0.0 && zoomHi == 1.0) || !plot.spectrogram.levels.empty())
        return window;

    const bool log = window.log;
    const double a = toAxisSpace(log, xMin);
    const double b = toAxisSpace(log, xMax);
    double lo = a + (b - a) * zoomLo;
    double hi = a + (b - a) * zoomHi;
    // The zoom fractions are applied in axis space. The window is then slid inside p..q, which
    // covers the plot range and every finite point, keeping its size when that fits and shrinking
    // to p..q otherwise.
    double p = a, q = b;
    for (const tarnel::Series& series : plot.series) {
        for (const tarnel::Point& point : series.points) {
            if (!std::isfinite(point.first) || !std::isfinite(point.second))
                continue;
            if (log && !(point.first > 0.0))
                continue;
            const double v = toAxisSpace(log, point.first);
            p = std::min(p, v);
            q = std::max(q, v);
        }
    }
    const double size = std::min(q - p, hi - lo);
    if (p > lo) {
        lo = p;
        hi = p + size;
    }
    if (hi > q) {
        hi = q;
        lo = q - size;
    }
    window.lo = fromAxisSpace(log, lo);
    window.hi = fromAxisSpace(log, hi);
    return window;
}

// Draws three layers: a shadow 1 px larger, a gradient body with its border, and an inner shadow
// offset 3 px down.
void drawPlotFrame(NVGcontext* ctx, const ColourTheme& theme, const UiRect& rect)
{
    nvgBeginPath(ctx);
    nvgRoundedRect(ctx, rect.x - 1.0f, rect.y - 1.0f, rect.w + 2.0f, rect.h + 2.0f, 11.0f);
    nvgFillColor(ctx, theme.colour(ThemeRole::PlotFrameShadow));
    nvgFill(ctx);

    nvgBeginPath(ctx);
    nvgRoundedRect(ctx, rect.x, rect.y, rect.w, rect.h, 10.0f);
    nvgFillPaint(ctx,
                 nvgLinearGradient(ctx, rect.x, rect.y, rect.x, rect.y + rect.h, theme.colour(ThemeRole::PlotFrameTop),
                                   theme.colour(ThemeRole::PlotFrameBottom)));
    nvgFill(ctx);
    nvgStrokeColor(ctx, theme.colour(ThemeRole::PlotFrameBorder));
    nvgStrokeWidth(ctx, 1.5f);
    nvgStroke(ctx);

    nvgBeginPath(ctx);
    nvgRoundedRect(ctx, rect.x, rect.y, rect.w, rect.h, 10.0f);
    nvgFillPaint(ctx, nvgBoxGradient(ctx, rect.x, rect.y + 3.0f, rect.w, rect.h, 10.0f, 10.0f,
                                     theme.colour(ThemeRole::ShadowEnd), theme.colour(ThemeRole::PlotInnerShadow)));
    nvgFill(ctx);
}
