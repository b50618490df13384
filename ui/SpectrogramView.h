#pragma once

#include "ui/ColourTheme.h"
#include "ui/UiRect.h"

#include "nanovg.h"
#include "report/ReportModel.h"

#include <array>
#include <cstdint>
#include <vector>

// Viewing angle of the waterfall, degrees.
constexpr float waterfallAngle = 35.0f;

// The heat ramp: -100 dB and below is the plot background, 0 dB the warm accent; mirror cells use
// the danger ramp.
NVGcolor heatColour(const ColourTheme& theme, double levelDb, bool mirrorCell);

// Images of spectrogram grids, keyed by context, grid serial and theme; four slots, replaced round-robin.
// A cache belongs to whoever paints into the context: the main window's view keeps one in its paint
// record (ViewPainter::spectrogramImages), as it keeps the plots' axis ranges.
struct SpectrogramImageSlot {
    NVGcontext* context = nullptr;
    std::int32_t serial = 0;
    int themeIndex = 0;
    int image = 0; // 0 = empty
};
struct SpectrogramImageCache {
    std::array<SpectrogramImageSlot, 4> slots{};
    int next = 0;
};
// Deletes the cached images of a context and empties their slots; call it before the context is
// deleted, so a later context at the same address never meets a stale slot.
void releaseSpectrogramImages(SpectrogramImageCache& cache, NVGcontext* ctx);

// RGBA pixels of a grid, row 0 (lowest y) at the bottom of the image; empty when the grid is malformed.
std::vector<unsigned char> spectrogramPixels(const ColourTheme& theme, const tarnel::Spectrogram& spectrogram);
// A NanoVG image of the grid from the cache (made and kept there when it is not yet), 0 when none
// could be made.
int spectrogramImage(SpectrogramImageCache& cache, NVGcontext* ctx, const ColourTheme& theme,
                     const tarnel::Spectrogram& spectrogram);

void drawSpectrogramPlot(NVGcontext* ctx, const ColourTheme& theme, const tarnel::Plot& plot, const UiRect& cell,
                         tarnel::Language language, float mouseX, float mouseY);
void drawWaterfallPlot(NVGcontext* ctx, const ColourTheme& theme, float curveWidth, const tarnel::Plot& plot,
                       const UiRect& cell, tarnel::Language language);

// One straight 1 px line.
void strokeSegment(NVGcontext* ctx, float x0, float y0, float x1, float y1, NVGcolor colour);

// The start time in ms at the front of a slice's name ("12.5 ms" gives 12.5; 0 when there is none).
double sliceStartMs(const std::string& name);
// Frequency and level ranges of a waterfall plot, with the fall-backs of the views.
struct WaterfallRanges {
    double fMin = 20.0, fMax = 20000.0;
    double yMin = 0.0, yMax = 1.0;
    double span = 1.0; // time of the last slice, ms
};
WaterfallRanges waterfallRanges(const tarnel::Plot& plot, double spanWhenSingle);
// The read-out of the spectrogram view of a waterfall plot for the pointer inside D.
std::string spectrogramReadout(const tarnel::Plot& plot, const UiRect& D, float mouseX, float mouseY);
