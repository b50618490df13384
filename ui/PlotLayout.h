#pragma once

#include "ui/PlotAxes.h"
#include "ui/UiRect.h"

#include "nanovg.h"
#include "report/ReportModel.h"

#include <set>
#include <string>
#include <vector>

// One plot of a page placed in its cell.
struct PlacedPlot {
    std::size_t plotIndex = 0;
    UiRect cell;
};

// A Frequency-page plot whose y label begins with "Phase" is drawn only as a companion.
bool isPhasePlot(const tarnel::Plot& plot);

// Which plots of the page are shown under the view toggles, and their cells inside rect.
std::vector<PlacedPlot> layoutPagePlots(const tarnel::Page& page, const UiRect& rect, ImpulseView thirdView,
                                        bool showStaticCurve);

// The context of one plot: sticky y ranges and the phase companion on the Frequency page.
PlotContext pagePlotContext(const tarnel::Page& page, std::size_t plotIndex, AxisRangeMemory& memory, bool phaseOverlay,
                            ImpulseView thirdView, double zoomLo, double zoomHi,
                            const std::set<std::string>* hiddenSeries, std::vector<LegendZone>* legendZones,
                            std::vector<UiRect>* readoutRects = nullptr);

// axisRangeMemory and spectrogramImages are what the caller keeps from one paint to the next.
// clip: when given, plots whose cell lies wholly outside it (16 px margin) are left out.
void drawPagePlots(NVGcontext* ctx, const ColourTheme& theme, float curveWidth, const UiRect& rect,
                   const tarnel::Page& page, tarnel::Language language, float mouseX, float mouseY, bool phaseOverlay,
                   ImpulseView thirdView, AxisRangeMemory& axisRangeMemory,
                   SpectrogramImageCache& spectrogramImages, double zoomLo, double zoomHi,
                   bool showStaticCurve, const std::set<std::string>* hiddenSeries,
                   std::vector<LegendZone>* legendZones, std::vector<UiRect>* readoutRects = nullptr,
                   const UiRect* clip = nullptr);
