/*
 * Fills the aliasing report page from a measured AliasingResult. It adds two plots: a sweep
 * spectrogram and the spectrum at a single test tone. It then adds notes whose choice and wording
 * depend on the result's flags and levels. Two helpers copy the result's grid and markers into the
 * plot's own types. When the tone had not settled, the aliased markers are dropped and one note
 * explains why instead of reporting a level.
 */
#include "report/pages/PageBuilders.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tarnel {

namespace {

// Copies the grid field by field, including levels, cellClass and serial, so the plot owns its own
// spectrogram.
Spectrogram copyGrid(const SpectrogramGrid& grid)
{
    Spectrogram s;
    s.columns = grid.columns;
    s.rows = grid.rows;
    s.xMin = grid.xMin;
    s.xMax = grid.xMax;
    s.yMin = grid.yMin;
    s.yMax = grid.yMax;
    s.levels = grid.levels;
    s.cellClass = grid.cellClass;
    s.serial = grid.serial;
    return s;
}

// Keeps the markers in order, and keeps each one's aliased flag, which the unsettled-tone filter
// below relies on.
std::vector<PlotMarker> copyMarkers(const std::vector<SpectrumMarker>& markers)
{
    std::vector<PlotMarker> result;
    result.reserve(markers.size());
    for (const SpectrumMarker& m : markers)
        result.push_back(PlotMarker{m.x, m.y, m.label, m.aliased});
    return result;
}

} // namespace

void buildAliasingPage(Page& page, const AliasingResult& r, const MeasurementConfig& config)
{
    page.title = "Aliasing";
    // For example, a 48000 Hz sample rate gives 24000 Hz, the top of the sweep's x axis and of the
    // tone plot's frequency axis.
    const double nyquist = config.sampleRate / 2.0;

    Plot sweep("Sweep spectrogram", "Input frequency / Hz", "Output frequency / Hz", false);
    sweep.spectrogram = copyGrid(r.sweep);
    sweep.markers = copyMarkers(r.sweepMarkers);
    sweep.compareSideBySide = true;
    sweep.heightWeight = 1.5f;
    sweep.nyquistHz = nyquist;
    sweep.xMin = 0.0;
    sweep.xMax = nyquist;
    sweep.yMin = 0.0;
    // Leaves 2 % headroom above Nyquist, for example 24480 Hz at 48 kHz.
    sweep.yMax = 1.02 * nyquist;
    page.plots.push_back(std::move(sweep));

    Plot tone("Spectrum at test frequency", "Frequency / Hz", "Level / dB re fundamental", true);
    addSeries(tone, "Output spectrum", r.toneSpectrum);
    tone.markers = copyMarkers(r.toneMarkers);
    // Unsettled, the spread around the tone is the device's build-up, not folded harmonics.
    if (!r.toneSettled)
        tone.markers.erase(std::remove_if(tone.markers.begin(), tone.markers.end(),
                                          [](const PlotMarker& m) { return m.aliased; }),
                           tone.markers.end());
    tone.compareSideBySide = true;
    // Draws a vertical line at the test tone, so folded components can be read against it.
    tone.xMarkers = {r.toneHz};
    tone.xMin = 20.0;
    tone.xMax = nyquist;
    // A -140 dB floor matches the lowest level that the final no-aliasing note states.
    tone.yMin = -140.0;
    tone.yMax = 8.0;
    page.plots.push_back(std::move(tone));

    // The notes are checked in order, and only the first one that applies is added. An unsettled
    // tone comes first; then a summed alias level above -200 dB counts as found; then a measured
    // floor at or above -139.95 dB is printed with a bound 20 dB below it, for example a floor of
    // -110 gives -130; otherwise the fixed -140 dB wording is used.
    if (!r.toneSettled)
        page.notes.emplace_back("The response to the tone had not settled after a {0} s lead-in (the device's output "
                                "still builds up or changes over time): its spread at {1} Hz is not reported as "
                                "aliasing.",
                                std::vector<std::string>{formatFixed(r.toneLeadSeconds, 1), formatFixed(r.toneHz, 0)});
    else if (r.aliasTotalDb > -200.0)
        page.notes.emplace_back("Aliasing {0} dB re fundamental (the mirrored harmonics of orders 2 to 60 at {1} Hz, "
                                "summed); strongest: {2} at {3} Hz, {4} dB.",
                                std::vector<std::string>{formatFixed(r.aliasTotalDb, 1), formatFixed(r.toneHz, 0),
                                                         std::to_string(r.worstAliasOrder) + "\xC3\x97",
                                                         formatFixed(r.worstAliasHz, 0), formatFixed(r.worstAliasDb, 1)});
    else if (r.toneFloorDb >= -139.95)
        // Noise or a spread beside the folded bins hid what lay below this floor: say how far down the page saw.
        page.notes.emplace_back("No mirrored components above {1} dB at {0} Hz; weaker ones would hide in the noise "
                                "beside them in the output (up to {2} dB).",
                                std::vector<std::string>{formatFixed(r.toneHz, 0), formatFixed(r.toneFloorDb, 1),
                                                         formatFixed(r.toneFloorDb - 20.0, 1)});
    else
        page.notes.emplace_back("No mirrored components above -140 dB at {0} Hz.",
                                std::vector<std::string>{formatFixed(r.toneHz, 0)});
    // Always added, with the Nyquist value from the sample rate, to explain the spectrogram
    // colours.
    page.notes.emplace_back("Cyan to yellow: fundamental and harmonics. Red: mirror frequencies, harmonics above {0} Hz "
                            "(Nyquist) folded back into the audio band. They are inharmonic.",
                            std::vector<std::string>{formatFixed(nyquist, 0)});
    // Where the device's tail lay on expected folds, those cells are drawn in the harmonics' colours.
    if (r.tailCells > 0)
        page.notes.emplace_back("The device still sounds {0} s after its input stops: below the sweep line lies its "
                                "tail of the frequencies already swept, which is not aliasing; red marks only folded "
                                "lines that stand out of it.",
                                std::vector<std::string>{formatFixed(r.tailSeconds, 2)});
    // Always added. The sweep's upper end printed here is Nyquist, the same limit as the plot
    // axes.
    page.notes.emplace_back("Sweep {0} s, 20 Hz to {1} Hz at {2} dBFS; tone {3} Hz. Measured at the current sample rate.",
                            std::vector<std::string>{formatFixed(r.sweepSeconds, 0), formatFixed(nyquist, 0),
                                                     formatFixed(config.levelDbfs, 1), formatFixed(r.toneHz, 0)});
}

} // namespace tarnel
