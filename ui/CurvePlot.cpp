/*
 * Draws one curve plot into a cell: header, grid and tick labels, an optional spectrogram image,
 * guide lines, a phase companion on its own axis, the curves, point markers, the legend and a
 * hover readout. drawPlot derives the data rectangle D and the x and y mappings. It then fits the
 * legend inside D, in a strip above D that shortens it, or in a column beside D that narrows it,
 * and draws every layer in a fixed order under a scissor on D. Curves are thinned to a few points
 * per pixel column before they are stroked. They are painted through an off-screen layer whose key
 * hashes the inputs that layer's pixels are computed from. Hiding works through a set of names in
 * PlotContext, which match a series by display label, translated name, prefix or channel letter.
 * Those are the same strings the legend items carry.
 */
#include "ui/CurvePlot.h"

#include "ui/ColourTheme.h"
#include "ui/SpectrogramView.h"
#include "ui/TextDrawing.h"
#include "ui/WidgetKit.h"

#include "frame/platform/LayerCache.h"
#include "report/NoteRendering.h"
#include "report/Texts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Formats one double with a printf format into a 64-byte buffer; snprintf cuts off longer output.
std::string printed(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

bool finitePoint(const tarnel::Point& p)
{
    return std::isfinite(p.first) && std::isfinite(p.second);
}

void drawTickLabel(NVGcontext* ctx, const ColourTheme& theme, float x, float y, const std::string& text, int align)
{
    drawSpacedText(ctx, x, y, text, 12.0f, theme.dimText(), 0.2f, align, fontRajdhani);
}

void strokeLine(NVGcontext* ctx, float x0, float y0, float x1, float y1, NVGcolor colour, float width)
{
    nvgBeginPath(ctx);
    nvgMoveTo(ctx, x0, y0);
    nvgLineTo(ctx, x1, y1);
    nvgStrokeColor(ctx, colour);
    nvgStrokeWidth(ctx, width);
    nvgStroke(ctx);
}

bool hasSpectrogram(const tarnel::Plot& plot)
{
    return !plot.spectrogram.levels.empty();
}

} // namespace

// The margins leave room for the y tick labels on the left and the header above. Example: cell
// {0,0,400,300} gives {64,30,322,242}, and with a companion the 58-px right margin leaves room for
// the phase scale, giving width 278.
UiRect curvePlotDataRect(const UiRect& cell, bool hasCompanion)
{
    const float right = hasCompanion ? 58.0f : 14.0f;
    return {cell.x + 64.0f, cell.y + 30.0f, cell.w - 64.0f - right, cell.h - 58.0f};
}

// Channel 1 (L) blends the colour 28% toward the plot background and channel 2 (R) 38% toward
// bright text, so the two channels of one colour stay distinguishable. Any other channel keeps the
// colour unchanged.
NVGcolor channelTint(const ColourTheme& theme, NVGcolor colour, int channel)
{
    if (channel == 1)
        return nvgLerpRGBA(colour, theme.colour(ThemeRole::PlotBackground), 0.28f);
    if (channel == 2)
        return nvgLerpRGBA(colour, theme.brightText(), 0.38f);
    return colour;
}

NVGcolor seriesColour(const ColourTheme& theme, const tarnel::Series& series, std::size_t position)
{
    // An explicit non-negative colourIndex wins; a negative one falls back to the series' position
    // in the plot.
    const int index = series.colourIndex >= 0 ? series.colourIndex : static_cast<int>(position);
    return channelTint(theme, theme.paletteColour(index), series.channel);
}

// Colours by side when every non-auxiliary series shares one name and there are at least two
// prefixes. Each side then takes the index of its prefix in order of first appearance. Example: A
// "Level" and B "Level" give prefixes {A, B} and names {Level}, so A gets 0 and B gets 1. Returns
// -1 for an empty prefix, an auxiliary series or any other mix. The empty prefix still counts
// toward the two prefixes.
static int sideColourIndex(const tarnel::Plot& plot, const tarnel::Series& series)
{
    if (series.prefix.empty() || series.auxiliary)
        return -1;
    std::vector<std::string> prefixes, names;
    for (const tarnel::Series& s : plot.series) {
        if (s.auxiliary)
            continue;
        if (std::find(prefixes.begin(), prefixes.end(), s.prefix) == prefixes.end())
            prefixes.push_back(s.prefix);
        if (std::find(names.begin(), names.end(), s.name) == names.end())
            names.push_back(s.name);
    }
    if (prefixes.size() < 2 || names.size() != 1)
        return -1;
    return static_cast<int>(std::find(prefixes.begin(), prefixes.end(), series.prefix) - prefixes.begin());
}

NVGcolor seriesColour(const ColourTheme& theme, const tarnel::Plot& plot, const tarnel::Series& series,
                      std::size_t position)
{
    // A side colour takes precedence over the series' own colour index.
    const int side = sideColourIndex(plot, series);
    if (side >= 0)
        return channelTint(theme, theme.paletteColour(side), series.channel);
    return seriesColour(theme, series, position);
}

NVGcolor phaseCurveColour(const ColourTheme& theme, const tarnel::Series& series)
{
    // Phase curves use palette entry 3 for side B or a secondary series, and entry 4 otherwise.
    return theme.paletteColour(series.prefix == "B" || series.secondary ? 3 : 4);
}

// Example: prefix "A" on channel 2 gives "A " + translated "Phase" + " R". The legend shows this
// string, and isCompanionSeriesHidden tests it against the hidden set, so hiding a legend entry
// hides that phase curve.
std::string companionSeriesLabel(const tarnel::Series& series, tarnel::Language language)
{
    std::string label;
    if (!series.prefix.empty())
        label = series.prefix + " ";
    label += tarnel::translateText("Phase", language);
    if (series.channel == 1)
        label += " L";
    else if (series.channel == 2)
        label += " R";
    return label;
}

// A side's prefix, or the letter L or R for channel 1 or 2, hides every series of that side or
// channel at once. These are the entries a grouped legend shows.
static bool hiddenByCommonNames(const std::set<std::string>& hidden, const tarnel::Series& series)
{
    if (!series.prefix.empty() && hidden.count(series.prefix))
        return true;
    if (series.channel == 1 && hidden.count("L"))
        return true;
    if (series.channel == 2 && hidden.count("R"))
        return true;
    return false;
}

// A series is hidden when the set holds its display label, its translated name, its prefix or its
// channel letter. With no set, or an empty one, nothing is hidden.
bool isSeriesHidden(const PlotContext& context, tarnel::Language language, const tarnel::Series& series)
{
    if (!context.hiddenSeries || context.hiddenSeries->empty())
        return false;
    const std::set<std::string>& hidden = *context.hiddenSeries;
    return hidden.count(series.displayLabel(language)) || hidden.count(tarnel::translateText(series.name, language)) ||
           hiddenByCommonNames(hidden, series);
}

// Same as isSeriesHidden, except that the companion's own label (companionSeriesLabel) replaces
// the display label.
bool isCompanionSeriesHidden(const PlotContext& context, tarnel::Language language, const tarnel::Series& series)
{
    if (!context.hiddenSeries || context.hiddenSeries->empty())
        return false;
    const std::set<std::string>& hidden = *context.hiddenSeries;
    return hidden.count(companionSeriesLabel(series, language)) ||
           hidden.count(tarnel::translateText(series.name, language)) || hiddenByCommonNames(hidden, series);
}

// Closes a pixel column and emits up to four points at its x: the first value, both extremes, and
// the last value. The extreme farther from the last value comes first, so the path ends next to
// where the next column begins. Example: first 10, smallest 5, largest 30, last 12: 30 is farther
// from 12 than 5, so the output is 10, 30, 5, 12. A point equal to the one just emitted is
// skipped.
void flushPixelColumn(PixelColumnState& state)
{
    if (!state.open)
        return;
    auto emit = [&](float x, float y) {
        const std::size_t n = state.points.size();
        if (n >= 2 && state.points[n - 2] == x && state.points[n - 1] == y)
            return;
        state.points.push_back(x);
        state.points.push_back(y);
    };
    emit(state.x, state.first);
    if (state.smallest != state.largest) {
        const bool smallestFarther = std::fabs(state.smallest - state.last) > std::fabs(state.largest - state.last);
        emit(state.x, smallestFarther ? state.smallest : state.largest);
        emit(state.x, smallestFarther ? state.largest : state.smallest);
    }
    emit(state.x, state.last);
    state.open = false;
}

// A point within 0.75 px of the open column's x (the x of the column's first point) joins that
// column. Otherwise the column is flushed and a new one opens. The last value is updated in both
// cases.
void addColumnPoint(PixelColumnState& state, float px, float py)
{
    if (state.open && std::fabs(px - state.x) < 0.75f) {
        state.smallest = std::min(state.smallest, py);
        state.largest = std::max(state.largest, py);
    } else {
        flushPixelColumn(state);
        state.open = true;
        state.x = px;
        state.first = state.smallest = state.largest = py;
    }
    state.last = py;
}

// Drops points with a non-finite coordinate, and points with x ≤ 0 on a log axis. Also drops
// points more than one window span beyond either end. Example: lo 20 and hi 20000 keep x from
// -19960 to 39980, so segments running off the edges are still stroked up to the scissor.
std::vector<float> curvePixelPoints(const tarnel::Series& series, const XMapping& xMap, const YMapping& yMap)
{
    const double span = xMap.hi - xMap.lo;
    PixelColumnState state;
    for (const tarnel::Point& p : series.points) {
        if (!finitePoint(p) || (xMap.log && !(p.first > 0.0)))
            continue;
        if (p.first < xMap.lo - span || p.first > xMap.hi + span)
            continue;
        addColumnPoint(state, xToPixel(xMap, p.first), yToPixel(yMap, p.second));
    }
    flushPixelColumn(state);
    return std::move(state.points);
}

// A non-difference plot yields one polyline. In a difference, a point with finite x and non-finite
// y is a gap that closes the current run. Points whose x is not finite stay in the run, and
// curvePixelPoints drops them. Runs that end up with no pixels are left out.
std::vector<std::vector<float>> seriesPixelRuns(const tarnel::Plot& plot, const tarnel::Series& series,
                                                const XMapping& xMap, const YMapping& yMap)
{
    if (!plot.difference)
        return {curvePixelPoints(series, xMap, yMap)};
    std::vector<std::vector<float>> runs;
    tarnel::Series run;
    const auto close = [&] {
        std::vector<float> pixels = curvePixelPoints(run, xMap, yMap);
        // A point alone between gaps (a harmonic one bin wide) stands on the zero line as a stem.
        if (pixels.size() == 2)
            pixels = {pixels[0], yToPixel(yMap, 0.0), pixels[0], pixels[1]};
        if (!pixels.empty())
            runs.push_back(std::move(pixels));
        run.points.clear();
    };
    for (const tarnel::Point& p : series.points) {
        if (std::isfinite(p.first) && !std::isfinite(p.second))
            close();
        else
            run.points.push_back(p);
    }
    close();
    return runs;
}

std::vector<float> companionPixelPoints(const tarnel::Series& series, const XMapping& xMap, const YMapping& phaseMap)
{
    std::vector<float> points;
    for (const tarnel::Point& p : series.points) {
        if (!finitePoint(p) || (xMap.log && !(p.first > 0.0)) || p.first < xMap.lo || p.first > xMap.hi)
            continue;
        const float px = xToPixel(xMap, p.first);
        if (!points.empty() && std::fabs(px - points[points.size() - 2]) < 0.75f)
            continue;
        points.push_back(px);
        points.push_back(yToPixel(phaseMap, p.second));
    }
    return points;
}

// A spectrogram gets two fixed items. Otherwise grouped mode applies when there are two or more
// distinct names and either two or more prefixes (counting the empty one) or any channel. Grouped
// mode lists each name once, then L and R, then the sides. Example: A Level, A Peak, B Level and B
// Peak give Level, Peak, A, B. Otherwise each series gets its own item. An aliasing item follows
// when any marker is aliased, and companion items come last.
std::vector<LegendItem> legendItems(const tarnel::Plot& plot, const PlotContext& context, tarnel::Language language)
{
    const ColourTheme& theme = *context.theme;
    std::vector<LegendItem> items;
    if (hasSpectrogram(plot)) {
        items.push_back({tarnel::translateText("Fundamental and harmonics", language), theme.accentBColour(), false});
        items.push_back(
            {tarnel::translateText("Mirror frequencies (aliasing)", language), theme.dangerColour(), false});
    } else {
        std::vector<std::string> names, prefixes;
        for (const tarnel::Series& series : plot.series) {
            if (std::find(names.begin(), names.end(), series.name) == names.end())
                names.push_back(series.name);
            if (!series.prefix.empty() && std::find(prefixes.begin(), prefixes.end(), series.prefix) == prefixes.end())
                prefixes.push_back(series.prefix);
        }
        // Distinct prefixes count the empty one too, as do distinct names.
        std::vector<std::string> allPrefixes;
        for (const tarnel::Series& series : plot.series)
            if (std::find(allPrefixes.begin(), allPrefixes.end(), series.prefix) == allPrefixes.end())
                allPrefixes.push_back(series.prefix);
        // Series told apart by their side or by their channel name each part once: the names, then
        // L and R, then the sides.
        const bool channels = std::any_of(plot.series.begin(), plot.series.end(),
                                          [](const tarnel::Series& s) { return s.channel != 0; });
        const bool grouped = (allPrefixes.size() >= 2 || channels) && names.size() >= 2 && !names.front().empty();
        if (grouped) {
            for (const std::string& name : names) {
                for (std::size_t i = 0; i < plot.series.size(); ++i) {
                    const tarnel::Series& series = plot.series[i];
                    if (series.name != name)
                        continue;
                    // A name's colour comes from the first series with that name. sideColourIndex
                    // never applies here, because it needs exactly one name and grouped mode needs
                    // at least two.
                    const int index = series.colourIndex >= 0 ? series.colourIndex : static_cast<int>(i);
                    items.push_back({tarnel::translateText(name, language), theme.paletteColour(index), false});
                    break;
                }
            }
            const bool anyLeft = std::any_of(plot.series.begin(), plot.series.end(),
                                             [](const tarnel::Series& s) { return s.channel == 1; });
            const bool anyRight = std::any_of(plot.series.begin(), plot.series.end(),
                                              [](const tarnel::Series& s) { return s.channel == 2; });
            if (anyLeft)
                items.push_back({"L", channelTint(theme, theme.secondaryText(), 1), false});
            if (anyRight)
                items.push_back({"R", channelTint(theme, theme.secondaryText(), 2), false});
            for (const std::string& prefix : prefixes) {
                const bool dashed = std::any_of(plot.series.begin(), plot.series.end(), [&](const tarnel::Series& s) {
                    return s.prefix == prefix && s.secondary;
                });
                // A side's item is drawn dashed when any series of that side is secondary,
                // matching how those curves are stroked.
                items.push_back({prefix, theme.secondaryText(), dashed});
            }
        } else {
            for (std::size_t i = 0; i < plot.series.size(); ++i) {
                const tarnel::Series& series = plot.series[i];
                items.push_back(
                    {series.displayLabel(language), seriesColour(theme, plot, series, i), series.secondary});
            }
        }
        if (std::any_of(plot.markers.begin(), plot.markers.end(),
                        [](const tarnel::PlotMarker& m) { return m.aliased; }))
            items.push_back(
                {tarnel::translateText("Mirror frequencies (aliasing)", language), theme.dangerColour(), false});
    }
    if (context.companion) {
        for (const tarnel::Series& series : context.companion->series)
            items.push_back({companionSeriesLabel(series, language),
                             channelTint(theme, phaseCurveColour(theme, series), series.channel), series.secondary});
    }
    return items;
}

// The unit depends only on the x label: a label starting with "Frequency" gives Hz, and one
// containing "/ ms" gives ms. drawPlotGrid also uses this result to pick the millisecond tick
// format.
std::string readoutUnit(const tarnel::Plot& plot)
{
    if (plot.xLabel.rfind("Frequency", 0) == 0)
        return " Hz";
    if (plot.xLabel.find("/ ms") != std::string::npos)
        return " ms";
    return "";
}

// A time read out in milliseconds, from one second on in seconds.
static std::string readoutMilliseconds(double milliseconds, tarnel::Language language)
{
    const std::string text = formatMillisecondsTickLabel(milliseconds, language);
    // From 1000 ms on, the formatter's text is used as it is; below that, " ms" is appended.
    return std::fabs(milliseconds) >= 1000.0 ? text : text + " ms";
}

std::string nyquistLabel(double nyquistHz, tarnel::Language language)
{
    // The frequency is divided by 1000, formatted, and localized before " kHz" is appended.
    return "Nyquist " + tarnel::localizeNumber(tarnel::formatGeneral(nyquistHz / 1000.0), language) + " kHz";
}

// Distances are compared in log space on a log axis, with x clamped at 1e-300 so zero or negative
// values do not give -inf or NaN. Example: x 100 against points at 50 and 180: |ln 0.5| ≈ 0.69 and
// |ln 1.8| ≈ 0.59, so 180 wins, although 50 is linearly closer. Returns -1 only for an empty
// series. The second condition accepts a first point at infinite distance.
long nearestPointIndex(const tarnel::Series& series, double x, bool log)
{
    long best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    const double target = log ? std::log(std::max(x, 1e-300)) : x;
    for (std::size_t i = 0; i < series.points.size(); ++i) {
        const double px = series.points[i].first;
        const double distance = std::fabs((log ? std::log(std::max(px, 1e-300)) : px) - target);
        if (distance < bestDistance || (best < 0 && distance == bestDistance)) {
            best = static_cast<long>(i);
            bestDistance = distance;
        }
    }
    return best;
}

std::string readoutText(const tarnel::Plot& plot, const PlotContext& context, tarnel::Language language,
                        const UiRect& D, const XWindow& window, double yLo, double yHi, float mouseX, float mouseY)
{
    // Maps the mouse x back to a data value, geometrically on a log axis. Example: lo 20, hi 20000
    // and t 0.5 give 20·√1000 ≈ 632.5.
    const double t = (mouseX - D.x) / D.w;
    const double value =
        window.log ? window.lo * std::pow(window.hi / window.lo, t) : window.lo + t * (window.hi - window.lo);
    const std::string unit = readoutUnit(plot);
    std::string text = unit == " ms" ? readoutMilliseconds(roundToThreeDigits(value), language)
                                     : formatTickLabel(roundToThreeDigits(value), language) + unit;

    if (hasSpectrogram(plot)) {
        const tarnel::Spectrogram& sg = plot.spectrogram;
        const double yValue = yLo + (yHi - yLo) * (D.y + D.h - mouseY) / D.h;
        // Spectrogram cells are stored row-major; the data value and the mouse's y value are
        // scaled into fractional column and row indices.
        const double c = (value - sg.xMin) / (sg.xMax - sg.xMin) * sg.columns;
        const double r = (yValue - sg.yMin) / (sg.yMax - sg.yMin) * sg.rows;
        // Truncation toward zero, as an integer conversion does, without converting out-of-range values.
        if (c > -1.0 && c < sg.columns && r > -1.0 && r < sg.rows) {
            const std::size_t column = static_cast<std::size_t>(static_cast<long>(c));
            const std::size_t row = static_cast<std::size_t>(static_cast<long>(r));
            const std::size_t cellIndex = row * static_cast<std::size_t>(sg.columns) + column;
            if (cellIndex < sg.levels.size()) {
                const float level = sg.levels[cellIndex];
                char buffer[128];
                std::snprintf(buffer, sizeof buffer, "  ->  %s Hz  %.0f dB",
                              formatTickLabel(roundToThreeDigits(yValue)).c_str(), static_cast<double>(level));
                text += buffer;
                // The aliasing note is added only for a cell with a non-zero class and a level
                // above -100 dB.
                if (cellIndex < sg.cellClass.size() && sg.cellClass[cellIndex] != 0 && level > -100.0f)
                    text += "  " + tarnel::translateText("Mirror frequencies (aliasing)", language);
            }
        }
    }

    // Only the first six series are read out, each at its point nearest the mouse x.
    const std::size_t shown = std::min<std::size_t>(plot.series.size(), 6);
    for (std::size_t i = 0; i < shown; ++i) {
        const tarnel::Series& series = plot.series[i];
        const long nearest = nearestPointIndex(series, value, window.log);
        if (nearest < 0)
            continue;
        const double y = series.points[static_cast<std::size_t>(nearest)].second;
        // A gap of a difference (both sides at their floors) has no value to read.
        text += "  |  " + series.displayLabel(language) + " " +
                (std::isfinite(y) ? tarnel::localizeNumber(printed("%.2f", y), language) : std::string("\xE2\x80\x93"));
    }
    // Companion values have one decimal and a degree sign. Their label omits the L or R that
    // companionSeriesLabel adds.
    if (context.companion) {
        for (const tarnel::Series& series : context.companion->series) {
            const long nearest = nearestPointIndex(series, value, window.log);
            if (nearest < 0)
                continue;
            std::string label = series.prefix.empty() ? "" : series.prefix + " ";
            label += tarnel::translateText("Phase", language);
            text += "  |  " + label + " " +
                    tarnel::localizeNumber(printed("%.1f", series.points[static_cast<std::size_t>(nearest)].second),
                                           language) +
                    "\xC2\xB0";
        }
    }
    return text;
}

namespace {

// A 1-px cursor line spans D's full height. The readout box sits 4 px in from D's bottom-left, 12
// px wider than the text and 17 px tall.
void drawReadoutBox(NVGcontext* ctx, const ColourTheme& theme, const UiRect& D, float mouseX, const std::string& text)
{
    fillRect(ctx, mouseX - 0.5f, D.y, 1.0f, D.h, theme.dimText());
    const float width = spacedTextWidth(ctx, text, 12.0f, 0.2f, fontSaira);
    fillRoundedRect(ctx, {D.x + 4.0f, D.y + D.h - 21.0f, width + 12.0f, 17.0f}, 3.0f,
                    theme.colour(ThemeRole::ReadoutBox));
    drawSpacedText(ctx, D.x + 10.0f, D.y + D.h - 12.5f, text, 12.0f, theme.brightText(), 0.2f, AlignLeft, fontSaira);
}

// Layer identity and key of a plot's curves: the slot is the place in the window, the key everything
// the curves' pixels depend on (points, colours, visibility, mapping, theme, width).
std::uint64_t mixKey(std::uint64_t h, std::uint64_t v)
{
    // Combines h and v with a shift-and-add step and then a 64-bit finalizer of xor-shifts and
    // multiplications, so every input bit affects the result. The result depends on the order of
    // the calls.
    std::uint64_t z = h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A double is hashed by its bit pattern, so 0.0 and -0.0 give different keys, as does any change
// of value.
std::uint64_t mixKey(std::uint64_t h, double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return mixKey(h, bits);
}

// The length goes in first, so the same characters split differently across consecutive strings
// give a different key.
std::uint64_t mixKey(std::uint64_t h, const std::string& text)
{
    h = mixKey(h, static_cast<std::uint64_t>(text.size()));
    for (const char c : text)
        h = mixKey(h, static_cast<std::uint64_t>(static_cast<unsigned char>(c)));
    return h;
}

// The slot depends only on D's position and size, so moving or resizing the data rectangle gives a
// different layer.
std::uint64_t curveLayerSlot(const UiRect& D)
{
    std::uint64_t h = mixKey(0xC0FFEEull, static_cast<double>(D.x));
    h = mixKey(h, static_cast<double>(D.y));
    h = mixKey(h, static_cast<double>(D.w));
    return mixKey(h, static_cast<double>(D.h));
}

std::uint64_t mixSeries(std::uint64_t h, const tarnel::Series& series, bool hidden)
{
    h = mixKey(h, series.name);
    h = mixKey(h, series.prefix);
    // colourIndex and channel share one 64-bit word, channel in the upper half, and the secondary,
    // auxiliary and hidden flags take bits 0 to 2.
    h = mixKey(h, static_cast<std::uint64_t>(static_cast<std::uint32_t>(series.colourIndex)) |
                      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(series.channel)) << 32));
    h = mixKey(h, static_cast<std::uint64_t>((series.secondary ? 1u : 0u) | (series.auxiliary ? 2u : 0u) |
                                             (hidden ? 4u : 0u)));
    h = mixKey(h, static_cast<std::uint64_t>(series.points.size()));
    for (const tarnel::Point& p : series.points) {
        h = mixKey(h, p.first);
        h = mixKey(h, p.second);
    }
    return h;
}

std::uint64_t curveLayerKey(const tarnel::Plot& plot, const PlotContext& context, tarnel::Language language,
                            const XMapping& xMap, const YMapping& yMap, const YMapping& phaseMap)
{
    // The key starts from the slot, so equal keys imply the same rectangle. The mapping ranges,
    // log flag, theme index, curve width and each series with its hidden state follow.
    std::uint64_t h = mixKey(curveLayerSlot(xMap.rect), xMap.lo);
    h = mixKey(h, xMap.hi);
    h = mixKey(h, static_cast<std::uint64_t>(xMap.log ? 1u : 0u));
    h = mixKey(h, yMap.lo);
    h = mixKey(h, yMap.hi);
    h = mixKey(h, phaseMap.lo);
    h = mixKey(h, phaseMap.hi);
    h = mixKey(h, static_cast<std::uint64_t>(themeIndexOf(*context.theme)));
    h = mixKey(h, static_cast<double>(context.curveWidth));
    h = mixKey(h, static_cast<std::uint64_t>(plot.series.size()));
    for (const tarnel::Series& series : plot.series)
        h = mixSeries(h, series, isSeriesHidden(context, language, series));
    if (context.companion) {
        // Mixing count + 1 keeps an empty companion distinct from having none, which mixes
        // nothing.
        h = mixKey(h, static_cast<std::uint64_t>(context.companion->series.size()) + 1u);
        for (const tarnel::Series& series : context.companion->series)
            h = mixSeries(h, series, isCompanionSeriesHidden(context, language, series));
    }
    return h;
}

// The legend's backdrop hides the curves under it: a curve crossing the legend would cross its text.
// So the legend goes where it covers the fewest curve points (see legendPlacement).
constexpr int legendBackdropAlpha = 242;

// The pixel polylines of the curves drawn in the data rectangle (visible series and phase companion).
std::vector<std::vector<float>> visibleCurvePixels(const tarnel::Plot& plot, const PlotContext& context,
                                                   tarnel::Language language, const XMapping& xMap,
                                                   const YMapping& yMap, const YMapping& phaseMap)
{
    // Built with the same helpers and visibility tests that drawCurveLayer strokes with. Here the
    // polylines are only counted for legend coverage.
    std::vector<std::vector<float>> curves;
    if (context.companion)
        for (const tarnel::Series& series : context.companion->series)
            if (!isCompanionSeriesHidden(context, language, series))
                curves.push_back(companionPixelPoints(series, xMap, phaseMap));
    for (const tarnel::Series& series : plot.series)
        if (!isSeriesHidden(context, language, series))
            for (std::vector<float>& run : seriesPixelRuns(plot, series, xMap, yMap))
                curves.push_back(std::move(run));
    return curves;
}

} // namespace

LegendPlacement legendPlacement(const UiRect& D, float boxWidth, float boxHeight,
                                const std::vector<std::vector<float>>& curves)
{
    // Candidates: along the top edge from the right corner leftwards, then along the bottom edge
    // the same way. The first with the fewest covered points wins, so a legend with nothing under
    // it in the top-right corner stays there.
    const float defaultRight = D.x + D.w - 2.0f;
    const float room = defaultRight - boxWidth - (D.x + 2.0f);
    const int steps = room > 0.0f ? 8 : 0;
    const auto covered = [&](const UiRect& box) {
        const float margin = 2.0f; // half a curve's width and its antialiasing
        std::size_t count = 0;
        for (const std::vector<float>& curve : curves)
            for (std::size_t i = 0; i + 1 < curve.size(); i += 2)
                if (curve[i] >= box.x - margin && curve[i] <= box.x + box.w + margin &&
                    curve[i + 1] >= box.y - margin && curve[i + 1] <= box.y + box.h + margin)
                    ++count;
        return count;
    };
    LegendPlacement best{0.0f, false, 0};
    bool first = true;
    for (const bool bottom : {false, true}) {
        if (bottom && boxHeight > D.h / 2.0f)
            break; // a legend that tall would only trade one half of the data for the other
        for (int k = 0; k <= steps; ++k) {
            const float shift = steps > 0 ? room * static_cast<float>(k) / static_cast<float>(steps) : 0.0f;
            const float top = bottom ? D.y + D.h - 3.0f - boxHeight : D.y + 3.0f;
            const std::size_t count = covered({defaultRight - shift - boxWidth, top, boxWidth, boxHeight});
            if (first || count < best.coveredPoints) {
                best = {shift, bottom, count};
                first = false;
            }
            if (best.coveredPoints == 0)
                return best;
        }
    }
    return best;
}

namespace {

// The legend's items broken into lines that fit the data rectangle's width, and the box they need.
struct LegendLayout {
    // One item on a line: its index in the items and its measured width.
    struct Placed {
        std::size_t item;
        float width;
    };
    // lines holds every line, including those not shown; lineWidths include the 8-px gaps; widest
    // covers only the first shownLines lines.
    std::vector<std::vector<Placed>> lines;
    std::vector<float> lineWidths;
    std::size_t shownLines = 0;
    float widest = 0.0f;
    float boxWidth = 0.0f;
    float boxHeight = 0.0f;
};

// The width of each item: its sample line, the gap and its text.
std::vector<float> legendItemWidths(NVGcontext* ctx, const std::vector<LegendItem>& items)
{
    std::vector<float> widths;
    // Each item gets a fixed 26 px for its sample stroke and the gap before the text, plus the
    // text's spaced width.
    for (const LegendItem& item : items)
        widths.push_back(26.0f + spacedTextWidth(ctx, item.text, 12.0f, 0.2f, fontSaira));
    return widths;
}

// The items broken into lines no wider than maxLine (an item wider than that stands alone), of which
// the first lineLimit are shown.
LegendLayout layoutLegend(const std::vector<float>& widths, float maxLine, std::size_t lineLimit)
{
    LegendLayout layout;
    auto& lines = layout.lines;
    auto& lineWidths = layout.lineWidths;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const float width = widths[i];
        if (lines.empty() || (!lines.back().empty() && lineWidths.back() + 8.0f + width > maxLine)) {
            lines.emplace_back();
            lineWidths.push_back(0.0f);
        }
        if (!lines.back().empty())
            lineWidths.back() += 8.0f;
        lines.back().push_back({i, width});
        lineWidths.back() += width;
    }
    for (std::size_t l = 0; l < lines.size() && l < lineLimit; ++l) {
        ++layout.shownLines;
        layout.widest = std::max(layout.widest, lineWidths[l]);
    }
    // The box reaches 6 px left of the widest line and 6 px right of the lines' right end; 10 px
    // above the first line's middle and 11 px below the last one's.
    layout.boxWidth = layout.widest + 12.0f;
    layout.boxHeight = layout.shownLines > 0 ? 17.0f * static_cast<float>(layout.shownLines - 1) + 21.0f : 0.0f;
    return layout;
}

// The lines a box of the given height holds (a line needs 17 px, the first 21).
std::size_t legendLinesIn(float height)
{
    // Example: height 60 holds floor((60 - 21) / 17) + 1 = 3 lines; heights below 21 hold none.
    return height >= 21.0f ? static_cast<std::size_t>(std::floor((height - 21.0f) / 17.0f)) + 1 : 0;
}

// Inside the data rectangle: lines as wide as 0.7 of it, as many as its height holds.
LegendLayout layoutLegend(const std::vector<float>& widths, const UiRect& D)
{
    // Lines inside D may be up to 0.7 of its width less 8 px.
    return layoutLegend(widths, 0.7f * D.w - 8.0f, legendLinesIn(D.h));
}

// A column beside the data that shows every item in at most maxLines lines, as narrow as that allows;
// no lines when even a column of maxWidth needs more.
LegendLayout layoutLegendColumn(const std::vector<float>& widths, std::size_t maxLines, float maxWidth)
{
    // Tries line widths from the widest item upward in 4-px steps, and keeps the first that shows
    // every line within maxLines. Example: widest item 90 and maxWidth 200 try 90, 94, … 198.
    // Empty widths give an empty layout with shownLines 0, which callers treat as no column.
    float widest = 0.0f;
    for (float w : widths)
        widest = std::max(widest, w);
    for (float line = widest; line <= maxWidth; line += 4.0f) {
        LegendLayout layout = layoutLegend(widths, line, maxLines);
        if (layout.shownLines == layout.lines.size())
            return layout;
    }
    return {};
}

// Draws the laid-out legend in D at the given place.
void drawLegend(NVGcontext* ctx, const std::vector<LegendItem>& items, const LegendLayout& layout, const UiRect& D,
                const PlotContext& context, const LegendPlacement& place)
{
    const ColourTheme& theme = *context.theme;
    const std::size_t shownLines = layout.shownLines;
    if (items.empty() || shownLines == 0)
        return;
    const auto& lines = layout.lines;
    const auto& lineWidths = layout.lineWidths;
    const float widest = layout.widest;
    using Placed = LegendLayout::Placed;
    // Lines are right-aligned at 8 px inside D's right edge less the shift. A top legend's line
    // middles are 13 px below D's top and 17 px apart; a bottom legend's last line sits 14 px
    // above D's bottom.
    const float right = D.x + D.w - 8.0f - place.shift;
    const auto middle = [&](std::size_t l) {
        return place.bottom ? D.y + D.h - 14.0f - 17.0f * static_cast<float>(shownLines - 1 - l)
                            : D.y + 13.0f + 17.0f * static_cast<float>(l);
    };
    const float boxX = right - widest - 6.0f;
    const float boxY = place.bottom ? middle(0) - 10.0f : D.y + 3.0f;
    // The box spans from 6 px left of the widest line to 6 px right of the lines, so it is widest
    // + 12 wide. With n lines at the top it is 21 + 17(n - 1) tall, matching layoutLegend's box.
    fillRoundedRect(ctx, {boxX, boxY, D.x + D.w - 2.0f - place.shift - boxX, middle(shownLines - 1) + 11.0f - boxY},
                    3.0f, theme.colour(ThemeRole::InsetFill, legendBackdropAlpha));

    for (std::size_t l = 0; l < shownLines; ++l) {
        const float y = middle(l);
        float x = right - lineWidths[l];
        for (const Placed& placed : lines[l]) {
            const LegendItem& item = items[placed.item];
            // An item whose text is in the hidden set is drawn with a faint sample, disabled text
            // and a 1-px line through it. Since item texts are the strings the hide tests match,
            // this reflects the curve's state.
            const bool off = context.hiddenSeries && context.hiddenSeries->count(item.text);
            strokePolyline(ctx, {x, y, x + 16.0f, y}, off ? scaleAlpha(item.colour, 0.25f) : item.colour, 2.0f,
                           item.secondary);
            const NVGcolor textColour = off ? theme.disabledText() : theme.brightText();
            const float textW =
                drawSpacedText(ctx, x + 20.0f, y, item.text, 12.0f, textColour, 0.2f, AlignLeft, fontSaira);
            if (off)
                fillRect(ctx, x + 20.0f, y, textW, 1.0f, theme.disabledText());
            // Each item's zone is 18 px tall, spans its measured width plus 2 px each side, and
            // carries the item text as its name.
            if (context.legendZones) {
                LegendZone zone;
                zone.x = x - 2.0f;
                zone.y = y - 9.0f;
                zone.w = placed.width + 4.0f;
                zone.h = 18.0f;
                zone.name = item.text;
                context.legendZones->push_back(zone);
            }
            x += placed.width + 8.0f;
        }
    }
}

// The title at the top left, the y label (and the companion's) and the x label at the top right.
void drawPlotHeader(NVGcontext* ctx, const tarnel::Plot& plot, const UiRect& cell, tarnel::Language language,
                    const PlotContext& context)
{
    const ColourTheme& theme = *context.theme;
    // Laid out right to left: the companion's y label in the phase colour at the right edge, then
    // the y and x labels right-aligned, capped at 45% of the cell, then the title.
    float e = cell.x + cell.w - 12.0f;
    if (context.companion) {
        const tarnel::Series first =
            context.companion->series.empty() ? tarnel::Series{} : context.companion->series.front();
        const std::string label = context.companion->displayYLabel(language);
        const float width = spacedTextWidth(ctx, label, 12.0f, 0.2f, fontSaira);
        drawSpacedText(ctx, e - width, cell.y + 13.0f, label, 12.0f, phaseCurveColour(theme, first), 0.2f, AlignLeft,
                       fontSaira);
        e -= 14.0f + width;
    }
    const std::string labels = plot.displayYLabel(language) + "   x: " + plot.displayXLabel(language);
    const float labelsWidth = std::min(spacedTextWidth(ctx, labels, 12.0f, 0.2f, fontSaira), 0.45f * cell.w);
    drawFittedText(ctx, e, cell.y + 13.0f, labels, 12.0f, 0.45f * cell.w, theme.dimText(), 0.2f, AlignRight, fontSaira);
    // The title takes what the labels leave, at least half the cell.
    const float titleWidth = std::max(0.5f * cell.w, e - labelsWidth - 16.0f - (cell.x + 8.0f));
    const FittedText title = fitPlotTitle(ctx, plot, language, 11.0f, titleWidth, 1.4f, fontMichroma);
    drawSpacedText(ctx, cell.x + 8.0f, cell.y + 13.0f, title.text, title.size, theme.brightText(), 1.4f, AlignLeft,
                   fontMichroma);
}

// The data rectangle's background, the grid lines with their tick labels on both axes and the
// dotted x markers.
void drawPlotGrid(NVGcontext* ctx, const ColourTheme& theme, const tarnel::Plot& plot, const UiRect& D,
                  const XWindow& window, const XMapping& xMap, const YMapping& yMap, bool hasYRange,
                  tarnel::Language language)
{
    // Tick labels carry the decimal comma in the languages that write one.
    auto tick = [language](double v) { return formatTickLabel(v, language); };
    const bool milliseconds = readoutUnit(plot) == " ms";
    auto xTick = [&](double v) { return milliseconds ? formatMillisecondsTickLabel(v, language) : tick(v); };
    const double yLo = yMap.lo, yHi = yMap.hi;
    fillRoundedRect(ctx, D, 3.0f, theme.colour(ThemeRole::PlotBackground));
    std::vector<double> yTicks = yGridTicks(D, yLo, yHi, hasYRange);
    // The minimum spacing is 14 px converted to data units. Example: a 40-dB range over 280 px
    // gives 2 dB.
    if (plot.difference) // a difference is read against 0: label it (14 px keep the labels apart)
        yTicks = withZeroTick(yTicks, yLo, yHi, 14.0 * (yHi - yLo) / std::max(D.h, 1.0f));
    for (double v : yTicks) {
        const float y = yToPixel(yMap, v);
        fillRect(ctx, D.x, y - 0.5f, D.w, 1.0f, theme.colour(ThemeRole::GridLine));
        drawTickLabel(ctx, theme, D.x - 6.0f, y, tick(roundToThreeDigits(v)), AlignRight);
    }
    // A difference also gets a solid zero line in dim text, over the grid.
    if (plot.difference)
        fillRect(ctx, D.x, yToPixel(yMap, 0.0) - 0.5f, D.w, 1.0f, theme.dimText());

    std::vector<std::pair<double, std::string>> xTicks;
    // A log axis uses logAxisTicks; a linear one asks niceTicks for about five, rounded to three
    // digits for the labels.
    if (window.log) {
        for (double v : logAxisTicks(window.lo, window.hi))
            xTicks.emplace_back(v, xTick(v));
    } else {
        for (double v : niceTicks(window.lo, window.hi, 5))
            xTicks.emplace_back(v, xTick(roundToThreeDigits(v)));
    }
    for (const auto& [v, label] : xTicks) {
        const float x = std::min(xToPixel(xMap, v), D.x + D.w); // a tick just past the end sits on it
        fillRect(ctx, x - 0.5f, D.y, 1.0f, D.h, theme.colour(ThemeRole::GridLine));
        drawTickLabel(ctx, theme, x, D.y + D.h + 13.0f, label, AlignCentre);
    }

    for (double marker : plot.xMarkers) {
        // The negated comparison also skips a NaN marker. Markers are drawn as 1.5-px dots every 5
        // px down D.
        if (!(marker >= window.lo && marker <= window.hi))
            continue;
        const float x = xToPixel(xMap, marker);
        nvgBeginPath(ctx);
        for (float y = D.y; y < D.y + D.h; y += 5.0f)
            nvgRect(ctx, x - 0.5f, y, 1.0f, 1.5f);
        nvgFillColor(ctx, theme.dimText());
        nvgFill(ctx);
    }
}

// The spectrogram's image with a faint grid over it.
void drawSpectrogramImage(NVGcontext* ctx, SpectrogramImageCache* images, const ColourTheme& theme,
                          const tarnel::Plot& plot, const UiRect& D, const XWindow& window, const XMapping& xMap,
                          const YMapping& yMap)
{
    const tarnel::Spectrogram& sg = plot.spectrogram;
    // With no image cache, or an image id of 0, only the faint grid is drawn. The image spans the
    // spectrogram's x and y extent, with yMax at the top.
    const int image = images ? spectrogramImage(*images, ctx, theme, sg) : 0;
    if (image != 0) {
        const float x0 = xToPixel(xMap, sg.xMin), x1 = xToPixel(xMap, sg.xMax);
        const float y0 = yToPixel(yMap, sg.yMax), y1 = yToPixel(yMap, sg.yMin);
        nvgBeginPath(ctx);
        nvgRect(ctx, x0, y0, x1 - x0, y1 - y0);
        nvgFillPaint(ctx, nvgImagePattern(ctx, x0, y0, x1 - x0, y1 - y0, 0.0f, image, 1.0f));
        nvgFill(ctx);
    }
    const NVGcolor grid = scaleAlpha(theme.colour(ThemeRole::ImageGrid), 0.18f);
    // Plots lower than 90 px get about two horizontal grid lines instead of four.
    for (double v : niceTicks(yMap.lo, yMap.hi, D.h < 90.0f ? 2 : 4))
        fillRect(ctx, D.x, yToPixel(yMap, v) - 0.5f, D.w, 1.0f, grid);
    for (double v : niceTicks(window.lo, window.hi, 5))
        fillRect(ctx, xToPixel(xMap, v) - 0.5f, D.y, 1.0f, D.h, grid);
}

// The dashed Nyquist line of a plot whose y axis is a frequency, and the dashed unity line.
void drawGuideLines(NVGcontext* ctx, const ColourTheme& theme, const tarnel::Plot& plot, const UiRect& D,
                    tarnel::Language language, const XWindow& window, const XMapping& xMap, const YMapping& yMap)
{
    const double yLo = yMap.lo, yHi = yMap.hi;
    // The Nyquist line is drawn only on a linear x axis and only when it does not exceed the top
    // of the y range. Its dashes are 4.5 px long every 8 px.
    if (plot.nyquistHz > 0.0 && !window.log && plot.nyquistHz <= yHi) {
        const float y = yToPixel(yMap, plot.nyquistHz);
        nvgBeginPath(ctx);
        for (float x = D.x; x < D.x + D.w; x += 8.0f)
            nvgRect(ctx, x, y - 0.6f, 4.5f, 1.2f);
        nvgFillColor(ctx, theme.dangerColour());
        nvgFill(ctx);
        drawSpacedText(ctx, D.x + 8.0f, y + 9.0f, nyquistLabel(plot.nyquistHz, language), 12.0f, theme.dangerColour(),
                       0.2f, AlignLeft, fontSaira);
    }

    // The unity line y = x is clipped to where the x window and the y range overlap. It is cut
    // into steps of about 6 px and every other step is stroked. Example: 60 px gives n 10 and five
    // dashes. Under 12 px it is one solid line.
    if (plot.unityLine && !window.log) {
        const double a = std::max(window.lo, yLo);
        const double b = std::min(window.hi, yHi);
        if (a < b) {
            const float xa = xToPixel(xMap, a), ya = yToPixel(yMap, a);
            const float xb = xToPixel(xMap, b), yb = yToPixel(yMap, b);
            const int n = static_cast<int>(std::hypot(xb - xa, yb - ya) / 6.0f);
            if (n < 2) {
                strokeLine(ctx, xa, ya, xb, yb, theme.dimText(), 1.0f);
            } else {
                nvgBeginPath(ctx);
                for (int i = 0; i < n; i += 2) {
                    const float t0 = static_cast<float>(i) / static_cast<float>(n);
                    const float t1 = static_cast<float>(i + 1) / static_cast<float>(n);
                    nvgMoveTo(ctx, xa + (xb - xa) * t0, ya + (yb - ya) * t0);
                    nvgLineTo(ctx, xa + (xb - xa) * t1, ya + (yb - ya) * t1);
                }
                nvgStrokeColor(ctx, theme.dimText());
                nvgStrokeWidth(ctx, 1.0f);
                nvgStroke(ctx);
            }
        }
    }
}

// The companion's (phase) axis: its mapping, and its tick labels right of the data rectangle, drawn
// outside the data rectangle's scissor, which is set again afterwards.
// The companion's (phase) mapping in D, without drawing anything.
YMapping companionMapping(const PlotContext& context, const UiRect& D)
{
    // Without a companion, a 0-to-1 mapping is returned that is never drawn with. An empty or
    // inverted range is widened to lo + 1.
    if (!context.companion)
        return YMapping{D, 0.0, 1.0};
    const tarnel::Plot& companion = *context.companion;
    const double lo = context.hasPhaseRange ? context.phaseMin : companion.yMin;
    double hi = context.hasPhaseRange ? context.phaseMax : companion.yMax;
    if (hi <= lo)
        hi = lo + 1.0;
    return YMapping{D, lo, hi};
}

// Must be called between drawPlot's nvgSave and nvgScissor on D. It restores that state so the
// labels right of D escape the scissor, then saves and re-scissors, so drawPlot's closing
// nvgRestore stays balanced.
YMapping companionAxis(NVGcontext* ctx, const PlotContext& context, const UiRect& D, tarnel::Language language)
{
    const ColourTheme& theme = *context.theme;
    const YMapping phaseMap = companionMapping(context, D);
    if (context.companion) {
        const tarnel::Plot& companion = *context.companion;
        const double lo = phaseMap.lo, hi = phaseMap.hi;
        const tarnel::Series first = companion.series.empty() ? tarnel::Series{} : companion.series.front();
        nvgRestore(ctx);
        for (double v : yGridTicks(D, lo, hi, context.hasPhaseRange))
            drawSpacedText(ctx, D.x + D.w + 6.0f, yToPixel(phaseMap, v),
                           formatTickLabel(roundToThreeDigits(v), language) + "\xC2\xB0", 12.0f,
                           scaleAlpha(phaseCurveColour(theme, first), 0.9f), 0.2f, AlignLeft, fontRajdhani);
        nvgSave(ctx);
        nvgScissor(ctx, D.x, D.y, D.w, D.h);
    }
    return phaseMap;
}

// The curves (phase first): the bulk of a frame. Drawn once into an off-screen layer of the window,
// then painted from it while nothing about them changes (a hover repaint, a new status text).
void drawCurveLayer(NVGcontext* ctx, const tarnel::Plot& plot, const UiRect& D, tarnel::Language language,
                    const PlotContext& context, const XMapping& xMap, const YMapping& yMap, const YMapping& phaseMap)
{
    const ColourTheme& theme = *context.theme;
    // Phase curves are stroked first, at 80% alpha and 1.3× the curve width, so the main curves at
    // 1.6× lie over them.
    const auto drawCurves = [&](NVGcontext* c) {
        nvgScissor(c, D.x, D.y, D.w, D.h);
        if (context.companion)
            for (const tarnel::Series& series : context.companion->series) {
                if (isCompanionSeriesHidden(context, language, series))
                    continue;
                strokePolyline(c, companionPixelPoints(series, xMap, phaseMap),
                               scaleAlpha(channelTint(theme, phaseCurveColour(theme, series), series.channel), 0.8f),
                               1.3f * context.curveWidth, series.secondary);
            }
        for (std::size_t i = 0; i < plot.series.size(); ++i) {
            const tarnel::Series& series = plot.series[i];
            if (isSeriesHidden(context, language, series))
                continue;
            for (const std::vector<float>& run : seriesPixelRuns(plot, series, xMap, yMap))
                strokePolyline(c, run, seriesColour(theme, plot, series, i), 1.6f * context.curveWidth,
                               series.secondary);
        }
    };
    frame::LayerCache* layers = frame::activeLayerCache();
    // The layer's bounds are D rounded outward to whole pixels.
    const int lx = static_cast<int>(std::floor(D.x)), ly = static_cast<int>(std::floor(D.y));
    const int lw = static_cast<int>(std::ceil(D.x + D.w)) - lx, lh = static_cast<int>(std::ceil(D.y + D.h)) - ly;
    const std::uint64_t slot = curveLayerSlot(D);
    // When no layer cache is active, or its paint returns false, the curves are drawn straight
    // into the context.
    if (!layers ||
        !layers->paint(slot, curveLayerKey(plot, context, language, xMap, yMap, phaseMap), lx, ly, lw, lh, drawCurves))
        drawCurves(ctx);
}

// The labelled point markers: pills over a spectrogram, an arrow and a line for an aliased one.
void drawPointMarkers(NVGcontext* ctx, const ColourTheme& theme, float curveWidth, const tarnel::Plot& plot,
                      const UiRect& D, const XWindow& window, const XMapping& xMap, const YMapping& yMap,
                      bool spectrogram)
{
    // Markers outside the x window, or with NaN x, are skipped. Over a spectrogram they become
    // pills. An aliased marker gets a line up from D's bottom, a downward triangle ending at the
    // point, and its label 15 px above. Other markers get a plain label 10 px above.
    for (const tarnel::PlotMarker& marker : plot.markers) {
        if (!(marker.x >= window.lo && marker.x <= window.hi))
            continue;
        const float px = xToPixel(xMap, marker.x);
        const float py = yToPixel(yMap, marker.y);
        if (spectrogram) {
            drawPillLabel(ctx, theme, px, py, marker.label, marker.aliased ? theme.dangerColour() : theme.brightText(),
                          AlignCentre);
        } else if (marker.aliased) {
            strokeLine(ctx, px, D.y + D.h, px, py, theme.dangerColour(), 1.8f * curveWidth);
            nvgBeginPath(ctx);
            nvgMoveTo(ctx, px - 4.0f, py - 6.0f);
            nvgLineTo(ctx, px + 4.0f, py - 6.0f);
            nvgLineTo(ctx, px, py);
            nvgClosePath(ctx);
            nvgFillColor(ctx, theme.dangerColour());
            nvgFill(ctx);
            drawSpacedText(ctx, px, py - 15.0f, marker.label, 12.0f, theme.dangerColour(), 0.2f, AlignCentre,
                           fontRajdhani);
        } else {
            drawSpacedText(ctx, px, py - 10.0f, marker.label, 12.0f, theme.brightText(), 0.2f, AlignCentre,
                           fontRajdhani);
        }
    }
}

} // namespace

void drawPlot(NVGcontext* ctx, const tarnel::Plot& plot, const UiRect& cell, tarnel::Language language, float mouseX,
              float mouseY, const PlotContext& context)
{
    const ColourTheme& theme = *context.theme;
    // Waterfall plots go to their own views. For the spectrogram view the readout rectangle is
    // recorded before drawing, with margins different from curvePlotDataRect.
    if (plot.waterfall) {
        if (context.thirdView == ImpulseView::Spectrogram) {
            if (context.readoutRects) // the spectrogram view's data rectangle
                context.readoutRects->push_back({cell.x + 64.0f, cell.y + 30.0f, cell.w - 134.0f, cell.h - 60.0f});
            drawSpectrogramPlot(ctx, theme, plot, cell, language, mouseX, mouseY);
        } else
            drawWaterfallPlot(ctx, theme, context.curveWidth, plot, cell, language);
        return;
    }
    UiRect D = curvePlotDataRect(cell, context.companion != nullptr);
    // A data rectangle under 20 × 12 px draws nothing, not even the header.
    if (D.w < 20.0f || D.h < 12.0f)
        return;
    const bool spectrogram = hasSpectrogram(plot);

    const XWindow window = plotXWindow(plot, context.zoomLo, context.zoomHi);
    // An explicit y range from the context wins; an empty or inverted range is widened to yLo + 1.
    double yLo = context.hasYRange ? context.yMin : plot.yMin;
    double yHi = context.hasYRange ? context.yMax : plot.yMax;
    if (yHi <= yLo)
        yHi = yLo + 1.0;

    // The legend goes where it covers the fewest curve points; where every place inside the data would
    // cover some, it stands in a strip of its own above the data, which gives up that much height.
    // Where a place inside would hide curves or leave items out, and the data is too low to give up a
    // strip, it stands in a column beside the data, which gives up that much width.
    const std::vector<LegendItem> items = legendItems(plot, context, language);
    LegendLayout legend;
    LegendPlacement legendPlace;
    UiRect legendRect = D;
    if (!items.empty()) {
        const std::vector<float> widths = legendItemWidths(ctx, items);
        legend = layoutLegend(widths, D);
        const bool everyItem = legend.shownLines == legend.lines.size();
        if (legend.shownLines > 0) {
            const std::vector<std::vector<float>> curves =
                visibleCurvePixels(plot, context, language, XMapping{window.log, window.lo, window.hi, D},
                                   YMapping{D, yLo, yHi}, companionMapping(context, D));
            legendPlace = legendPlacement(D, legend.boxWidth, legend.boxHeight, curves);
        }
        // Spectrogram legends always stay inside D. Other legends move out when the best place
        // still covers curve points, or when D's height cannot show every line.
        if (!spectrogram && (legendPlace.coveredPoints > 0 || !everyItem)) {
            const LegendLayout whole = layoutLegend(widths, 0.7f * D.w - 8.0f, legend.lines.size());
            const float strip = whole.boxHeight + 3.0f;
            const float columnTop = cell.y + 21.0f, columnBottom = cell.y + cell.h - 3.0f;
            const float gap = context.companion ? 58.0f : 18.0f; // the phase scale stays beside the data
            // A column beside the data is laid out only where the strip above it does not leave room.
            const auto columnLayout = [&] {
                return layoutLegendColumn(widths, legendLinesIn(columnBottom - columnTop), 0.5f * D.w - gap);
            };
            // Example: D.h 300 and a whole box 38 tall give a strip of 41; 259 ≥ max(60, 150), so
            // the strip is taken and D starts 41 px lower.
            if (D.h - strip >= std::max(60.0f, 0.5f * D.h)) {
                legend = whole;
                legendRect = {D.x, D.y - 3.0f, D.w, whole.boxHeight + 3.0f};
                // Resetting the placement draws the legend at the top with no shift, inside
                // legendRect.
                legendPlace = LegendPlacement{};
                D.y += strip;
                D.h -= strip;
            } else if (const LegendLayout column = columnLayout(); column.shownLines > 0) {
                legend = column;
                const float boxRight = cell.x + cell.w - 4.0f, boxLeft = boxRight - column.boxWidth;
                const float boxTop = std::clamp(D.y + D.h / 2.0f - column.boxHeight / 2.0f, columnTop,
                                                columnBottom - column.boxHeight);
                legendRect = {boxLeft, boxTop - 3.0f, column.boxWidth + 2.0f, column.boxHeight + 3.0f};
                legendPlace = LegendPlacement{};
                D.w = boxLeft - gap - D.x;
            }
        }
    }
    // Records D after any strip or column has shrunk it, so the readout area matches the drawn
    // data.
    if (context.readoutRects)
        context.readoutRects->push_back(D);

    drawPlotHeader(ctx, plot, cell, language, context);

    const XMapping xMap{window.log, window.lo, window.hi, D};
    const YMapping yMap{D, yLo, yHi};

    drawPlotGrid(ctx, theme, plot, D, window, xMap, yMap, context.hasYRange, language);

    // Everything from here to the restore is clipped to D; companionAxis depends on this save and
    // scissor.
    nvgSave(ctx);
    nvgScissor(ctx, D.x, D.y, D.w, D.h);
    if (spectrogram)
        drawSpectrogramImage(ctx, context.spectrogramImages, theme, plot, D, window, xMap, yMap);
    drawGuideLines(ctx, theme, plot, D, language, window, xMap, yMap);
    const YMapping phaseMap = companionAxis(ctx, context, D, language);
    drawCurveLayer(ctx, plot, D, language, context, xMap, yMap, phaseMap);
    drawPointMarkers(ctx, theme, context.curveWidth, plot, D, window, xMap, yMap, spectrogram);
    nvgRestore(ctx);

    // The legend is drawn after the restore, outside the scissor and over the curves.
    if (!items.empty())
        drawLegend(ctx, items, legend, legendRect, context, legendPlace);

    // The readout appears only while the mouse is inside the final D.
    if (D.contains(mouseX, mouseY))
        drawReadoutBox(ctx, theme, D, mouseX,
                       readoutText(plot, context, language, D, window, yLo, yHi, mouseX, mouseY));
}

// The title of a plot in upper case, fitted into maxWidth: where it is too long, the names in it (the
// compared sides of a difference, the name after a side-by-side plot's title) are shortened with ".."
// and the quantity stays whole.
FittedText fitPlotTitle(NVGcontext* ctx, const tarnel::Plot& plot, tarnel::Language language, float size,
                        float maxWidth, float spacing, const char* face)
{
    const std::string full = upperCaseUtf8(plot.displayTitle(language));
    FittedText fitted = fitText(ctx, full, size, maxWidth, spacing, face);
    if (fitted.text == full)
        return fitted;
    const std::string quantity = upperCaseUtf8(tarnel::translateText(plot.title, language));
    std::string head, names, tail;
    if (plot.difference) {
        head = upperCaseUtf8(tarnel::translateText("Difference", language)) + " ";
        names = upperCaseUtf8(plot.differenceSubject);
        tail = ": " + quantity;
    } else if (!plot.titleQualifier.empty()) {
        head = quantity + ": ";
        names = upperCaseUtf8(plot.titleQualifier);
    } else {
        return fitted;
    }
    // The ends of the names' characters (UTF-8).
    std::vector<std::size_t> ends;
    // A character ends before each byte whose top two bits are not 10 (not a UTF-8 continuation
    // byte), and at the string's end. Cuts therefore never split a character.
    for (std::size_t i = 1; i <= names.size(); ++i)
        if (i == names.size() || (static_cast<unsigned char>(names[i]) & 0xC0) != 0x80)
            ends.push_back(i);
    const auto candidate = [&](std::size_t count) {
        return head + names.substr(0, count == 0 ? 0 : ends[count - 1]) + ".." + tail;
    };
    // The most characters of the names with which the whole title still fits.
    std::size_t lo = 0, hi = ends.size();
    bool any = false;
    FittedText best;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::string text = candidate(mid);
        FittedText tried = fitText(ctx, text, size, maxWidth, spacing, face);
        // fitText returning the text unchanged means it fitted without shortening.
        if (tried.text == text) {
            best = std::move(tried);
            any = true;
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return any ? best : fitted;
}
