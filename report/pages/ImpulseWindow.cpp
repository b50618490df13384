/*
 * Works out the Impulse page's time window from ringing times. For Impulse pages read back from a
 * report file, it also restores the plot ranges. To do that it reads the ringing again from the
 * Waveform series, sets Waveform and Envelope to the new window, and sets the fixed level ranges
 * of Envelope and Waterfall again.
 */
#include "report/pages/ImpulseWindow.h"

#include <cmath>
#include <cstddef>

namespace tarnel {

namespace {

// hi above hi, lo below lo, else the value itself (a NaN stays NaN).
double clampKeepNan(double v, double lo, double hi)
{
    if (v > hi)
        return hi;
    if (v < lo)
        return lo;
    return v;
}

// Gives the first plot whose title matches, or nullptr; titles must equal the strings the Impulse
// builder uses.
Plot* findPlot(Page& page, const char* title)
{
    for (Plot& plot : page.plots)
        if (plot.title == title)
            return &plot;
    return nullptr;
}

} // namespace

ImpulseTimeWindow impulseTimeWindow(double preRingMs, double postRingMs, double peakOffsetMs)
{
    ImpulseTimeWindow window;
    // Each edge is the ringing plus 30 % plus 0.5 ms, clamped to 1–200 ms before and 3–400 ms
    // after. Post-ringing counts from the peak, so the peak offset is added to measure the after
    // edge from zero.
    window.beforeMs = clampKeepNan(preRingMs * 1.3 + 0.5, 1.0, 200.0);
    window.afterMs = clampKeepNan((postRingMs + peakOffsetMs) * 1.3 + 0.5, 3.0, 400.0);
    return window;
}

void restoreImpulsePlotRanges(Page& page)
{
    if (page.kind != PageKind::Impulse)
        return;
    Plot* waveform = findPlot(page, "Waveform");
    if (waveform && !waveform->series.empty()) {
        const std::vector<Point>& points = waveform->series.front().points;
        // The same reading of the ringing as the measurement's: the peak, then the first point before
        // zero and the last point after the peak above -60 dB of it.
        double peak = 0.0, peakMs = 0.0;
        std::size_t peakIndex = 0;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (std::isfinite(points[i].second) && std::fabs(points[i].second) > peak) {
                peak = std::fabs(points[i].second);
                peakMs = points[i].first;
                peakIndex = i;
            }
        // An empty or all-zero waveform leaves the time ranges as loaded; the level ranges below
        // are still set.
        if (peak > 0.0) {
            // 0.001 of the peak amplitude is -60 dB.
            const double threshold = 0.001 * peak;
            double preRingMs = 0.0;
            // The earliest point before zero above the threshold gives the pre-ringing; its
            // negated time is the length.
            for (const Point& p : points)
                if (p.first < 0.0 && std::fabs(p.second) > threshold) {
                    preRingMs = -p.first;
                    break;
                }
            double lastMs = peakMs;
            // The last point at or after the peak above the threshold ends the post-ringing; if
            // none later exceeds it, lastMs stays at the peak.
            for (std::size_t i = peakIndex; i < points.size(); ++i)
                if (std::fabs(points[i].second) > threshold)
                    lastMs = points[i].first;
            // The post-ringing is passed relative to the peak; impulseTimeWindow adds peakMs back.
            const ImpulseTimeWindow window = impulseTimeWindow(preRingMs, lastMs - peakMs, peakMs);
            for (const char* title : {"Waveform", "Envelope"})
                if (Plot* plot = findPlot(page, title)) {
                    plot->xMin = -window.beforeMs;
                    plot->xMax = window.afterMs;
                }
        }
    }
    // These ranges do not depend on the Waveform series and match those buildImpulsePage sets.
    if (Plot* envelope = findPlot(page, "Envelope")) {
        envelope->yMin = -90.0;
        envelope->yMax = 3.0;
    }
    if (Plot* waterfall = findPlot(page, "Waterfall")) {
        waterfall->xMin = 20.0;
        waterfall->xMax = 20000.0;
        waterfall->yMin = -60.0;
        waterfall->yMax = 3.0;
    }
}

} // namespace tarnel
