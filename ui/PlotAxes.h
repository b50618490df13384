#pragma once

#include "app/ViewState.h"
#include "ui/ColourTheme.h"
#include "ui/HitZone.h"
#include "ui/UiRect.h"

#include "nanovg.h"
#include "report/ReportModel.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct SpectrogramImageCache;

// What drawPlot needs to know about one plot beyond the plot itself; built every frame.
struct PlotContext {
    const tarnel::Plot* companion = nullptr;  // phase plot drawn inside this plot
    ImpulseView thirdView = ImpulseView::Off; // what the Impulse page shows besides its plots
    bool hasYRange = false;
    double yMin = 0.0, yMax = 1.0;
    bool hasPhaseRange = false;
    double phaseMin = 0.0, phaseMax = 1.0;
    double zoomLo = 0.0, zoomHi = 1.0; // x zoom window as fractions of the plot's x range
    const std::set<std::string>* hiddenSeries = nullptr;
    std::vector<LegendZone>* legendZones = nullptr;
    std::vector<UiRect>* readoutRects = nullptr; // receives the data rectangle of a plot with a read-out
    const ColourTheme* theme = &colourThemes[0]; // the theme the plot is drawn in
    float curveWidth = 1.0f;                     // multiplies every curve width
    // Where a spectrogram's image is kept between paints; without one a spectrogram shows its grid only.
    SpectrogramImageCache* spectrogramImages = nullptr;
};

// One line of a legend while it is laid out.
struct LegendItem {
    std::string text;
    NVGcolor colour{};
    bool secondary = false; // drawn with a dashed sample
};

struct AxisRange {
    double min = 0.0, max = 1.0;
    bool operator==(const AxisRange&) const = default;
};
// The last y range of each Frequency-page plot, by range key; lives as long as the view.
using AxisRangeMemory = std::map<std::string, AxisRange>;

struct XMapping {
    bool log = false;
    double lo = 0.0, hi = 1.0; // visible x window
    UiRect rect;
};

struct YMapping {
    UiRect rect;
    double lo = 0.0, hi = 1.0;
};

std::vector<double> niceTicks(double lo, double hi, int target);
std::vector<double> yGridTicks(const UiRect& dataRect, double lo, double hi, bool hasRange);
// Fits a y axis of exactly four steps around the data; dB steps, or degree steps for phase.
std::pair<double, double> fitYAxisRange(double min, double max, bool degrees);
// Keeps a remembered range while the data stays comfortably inside it (see the .cpp).
void stickyYAxisRange(AxisRangeMemory& memory, const std::string& key, const tarnel::Plot& plot, double& lo,
                      double& hi);
std::string plotRangeKey(const tarnel::Plot& plot);
std::string formatTickLabel(double value);
// The same label with the decimal comma of the languages that write one ("1,5k" in German).
std::string formatTickLabel(double value, tarnel::Language language);
// A tick label of a time axis in milliseconds: as formatTickLabel below one second, and in seconds
// with their unit from one second on ("1.5 s", "12 s"), never "1.5k" milliseconds.
std::string formatMillisecondsTickLabel(double milliseconds, tarnel::Language language);
double roundToThreeDigits(double value);

double toAxisSpace(bool log, double x);
double fromAxisSpace(bool log, double x);
float xToPixel(const XMapping& mapping, double x);
float yToPixel(const YMapping& mapping, double y);
double powOf(double base, double exponent);

// Values 1d, 2d and 5d of each decade d from the decade of lo up to hi that lie in [lo, hi]
// (the grid of a log axis).
std::vector<double> logDecadeTicks(double lo, double hi);
// The labelled ticks of a log axis: those of logDecadeTicks, plus the next one just past the upper
// end (within 2 %), so an axis whose data stop a hair below 20 kHz still names 20k at its end.
std::vector<double> logAxisTicks(double lo, double hi);
// The y ticks of a difference axis: 0 is always among them when it lies in [lo, hi]; ticks closer
// to 0 than minGap lose their place to it.
std::vector<double> withZeroTick(const std::vector<double>& ticks, double lo, double hi, double minGap);
// The decade values from 10 upwards inside [lo, hi] (the frequency grid of the spectrogram views).
std::vector<double> decadeTicksFrom10(double lo, double hi);

// The visible x window of a plot under the page's zoom fractions, kept inside the data's extent.
struct XWindow {
    bool log = false;
    double lo = 0.0, hi = 1.0;
};
XWindow plotXWindow(const tarnel::Plot& plot, double zoomLo, double zoomHi);

// The framed, shaded plot area.
void drawPlotFrame(NVGcontext* ctx, const ColourTheme& theme, const UiRect& rect);
