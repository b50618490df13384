#pragma once

#include "ui/ColourTheme.h"
#include "ui/PlotAxes.h"
#include "ui/Polyline.h"
#include "ui/TextDrawing.h"
#include "ui/UiRect.h"

#include "nanovg.h"
#include "report/ReportModel.h"

#include <string>
#include <vector>

// Draws one plot of the page into its cell (waterfall plots go to the waterfall and spectrogram views).
void drawPlot(NVGcontext* ctx, const tarnel::Plot& plot, const UiRect& cell, tarnel::Language language, float mouseX,
              float mouseY, const PlotContext& context);

// The data rectangle of a curve plot inside its cell.
UiRect curvePlotDataRect(const UiRect& cell, bool hasCompanion);

NVGcolor channelTint(const ColourTheme& theme, NVGcolor colour, int channel);
NVGcolor seriesColour(const ColourTheme& theme, const tarnel::Series& series, std::size_t position);
// The colour of a series in its plot: when every side of a comparison shows one and the same curve
// name (a stereo A against B on Harmonics), each side (prefix) has its own palette colour, in order
// of appearance, and the channels keep their tints; otherwise seriesColour(series, position).
NVGcolor seriesColour(const ColourTheme& theme, const tarnel::Plot& plot, const tarnel::Series& series,
                      std::size_t position);
NVGcolor phaseCurveColour(const ColourTheme& theme, const tarnel::Series& series);

// [prefix + " "] + translated "Phase" + [" L" or " R"]: the legend text of a companion series.
std::string companionSeriesLabel(const tarnel::Series& series, tarnel::Language language);
bool isSeriesHidden(const PlotContext& context, tarnel::Language language, const tarnel::Series& series);
bool isCompanionSeriesHidden(const PlotContext& context, tarnel::Language language, const tarnel::Series& series);

// Column decimation of one curve: at most four points per 0.75 px column.
struct PixelColumnState {
    bool open = false;
    float x = 0.0f;
    float first = 0.0f, smallest = 0.0f, largest = 0.0f, last = 0.0f;
    std::vector<float> points; // pixel x, y pairs
};
void addColumnPoint(PixelColumnState& state, float px, float py);
void flushPixelColumn(PixelColumnState& state);

// The decimated pixel polyline of a main series: finite points (x > 0 on a log axis) within one window
// width either side of the visible window, at most four per 0.75 px column.
std::vector<float> curvePixelPoints(const tarnel::Series& series, const XMapping& xMap, const YMapping& yMap);
// The pixel polylines a series is drawn as: its one curve, but in a difference plot one per run between
// its gaps (points whose value is not a number, where neither side stood above its floor), a run of one
// point as a stem from the zero line.
std::vector<std::vector<float>> seriesPixelRuns(const tarnel::Plot& plot, const tarnel::Series& series,
                                                const XMapping& xMap, const YMapping& yMap);
// The pixel polyline of a phase companion series: finite points inside the window, one per 0.75 px.
std::vector<float> companionPixelPoints(const tarnel::Series& series, const XMapping& xMap, const YMapping& phaseMap);

std::vector<LegendItem> legendItems(const tarnel::Plot& plot, const PlotContext& context, tarnel::Language language);

// Where the legend box goes: how far left of its place in the top-right corner, at the top or the
// bottom edge of the data rectangle,
// and how many curve points it covers there.
struct LegendPlacement {
    float shift = 0.0f; // leftwards from the top-right corner's place
    bool bottom = false;
    std::size_t coveredPoints = 0;
};
// Of the places along the top edge of D (from the top-right corner leftwards), then along the bottom
// edge, the first that covers the fewest points of the curves (pixel polylines): a legend never hides
// data that a free place would have left visible.
LegendPlacement legendPlacement(const UiRect& D, float boxWidth, float boxHeight,
                                const std::vector<std::vector<float>>& curves);

// The title of a plot in upper case, fitted into maxWidth: where it is too long, the names in it (the
// compared sides of a difference, the name after a side-by-side plot's title) are shortened with ".."
// and the quantity stays whole.
FittedText fitPlotTitle(NVGcontext* ctx, const tarnel::Plot& plot, tarnel::Language language, float size,
                        float maxWidth, float spacing, const char* face);

// " Hz" for a frequency axis, " ms" for a time axis in milliseconds, else nothing.
std::string readoutUnit(const tarnel::Plot& plot);
// The read-out text for the pointer inside the data rectangle D with the visible window.
std::string readoutText(const tarnel::Plot& plot, const PlotContext& context, tarnel::Language language,
                        const UiRect& dataRect, const XWindow& window, double yLo, double yHi, float mouseX,
                        float mouseY);
// "Nyquist 24 kHz": the label of the dashed Nyquist line.
std::string nyquistLabel(double nyquistHz, tarnel::Language language);
// Index of the point nearest in x (in ln x on a log axis); -1 when the series has none.
long nearestPointIndex(const tarnel::Series& series, double x, bool log);
