/*
 * Builds the Harmonics page around the output spectrum, drawn on a fixed -150 to 6 dBFS range with
 * a marker at the tone. It labels harmonics 2 to 10 below Nyquist when they entered THD and stand
 * out. It also looks for harmonics up to 60 above Nyquist at the frequency they fold to, and keeps
 * the strongest twelve as aliasing markers. Notes give THD, THD+N and the band, an aliasing
 * verdict, and warnings when another component outweighs the tone or the response had not settled.
 */
#include "report/pages/PageBuilders.h"

#include "report/PointList.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tarnel {

// fmod keeps the sign of hz, so a negative input is shifted up into 0 to sampleRate before the
// upper half is mirrored. At 48000 Hz, 30000 Hz folds to 18000 Hz and 100000 Hz to 4000 Hz.
double foldFrequency(double hz, double sampleRate)
{
    double m = std::fmod(hz, sampleRate);
    if (m < 0.0)
        m += sampleRate;
    return m > sampleRate / 2.0 ? sampleRate - m : m;
}

void buildHarmonicsPage(Page& page, const HarmonicsResult& result, const MeasurementConfig& config)
{
    page.title = "Harmonics";

    Plot plot("Spectrum", "Frequency / Hz", "Level / dBFS peak", true);
    addSeries(plot, "Output spectrum", result.spectrum);
    fitPlot(plot, 12.0);
    plot.yMin = -150.0;
    plot.yMax = 6.0;
    plot.xMarkers = {result.toneHz};

    // Harmonics 2..10 below Nyquist are labelled where they stand out; harmonics at or above Nyquist are
    // looked for where they fold back to, unless that lands on a true harmonic.
    const std::vector<Point>& points = result.spectrum;
    const double f0 = result.toneHz;
    const double nyquist = config.sampleRate / 2.0;
    const double binWidth = config.sampleRate / static_cast<double>(config.fftSize);
    std::vector<PlotMarker> harmonics;
    std::vector<PlotMarker> mirrors;
    // Orders above 10 are skipped while below Nyquist, so orders 11 to 60 are only examined once
    // they fold back.
    for (int n = 2; n <= 60; ++n) {
        const double hz = n * f0;
        if (hz < nyquist) {
            if (n > 10)
                continue;
            // A negative index means no point was found, which the i >= 0 test below guards
            // against.
            const std::int64_t i = nearestPointIndex(points, hz);
            // Only a harmonic that entered THD: one that stood out of the bins beside it.
            const bool counted = std::find(result.harmonicOrders.begin(), result.harmonicOrders.end(), n) !=
                                 result.harmonicOrders.end();
            // Three conditions must hold: the order is in harmonicOrders, its nearest point lies
            // above -130 dBFS, and it is an isolated peak.
            if (counted && i >= 0 && points[static_cast<std::size_t>(i)].second > -130.0 && isIsolatedPeak(points, i)) {
                const Point& peak = points[static_cast<std::size_t>(i)];
                harmonics.push_back({peak.first, peak.second, "H" + std::to_string(n), false});
            }
            continue;
        }
        const double folded = foldFrequency(hz, config.sampleRate);
        // This skips a fold below 20 Hz, or one within 1.5 bins of a multiple of f0. With f0 997
        // Hz, 48000 Hz and FFT 65536, order 25 folds to 23075 Hz, 144 Hz from 23 x 997, so it is
        // kept. With f0 1000 Hz it folds onto 23000 Hz and is dropped.
        if (folded < 20.0 || std::fabs(folded - std::round(folded / f0) * f0) < 1.5 * binWidth)
            continue;
        const std::int64_t i = nearestPointIndex(points, folded);
        if (i >= 0 && points[static_cast<std::size_t>(i)].second > -125.0 && isIsolatedPeak(points, i)) {
            const Point& peak = points[static_cast<std::size_t>(i)];
            // The label is the order number with a suffix; the final true sets mirror markers
            // apart from the harmonic ones.
            mirrors.push_back({peak.first, peak.second, std::to_string(n) + "\xC3\x97", true});
        }
    }
    // Taken before truncation; the resize below cuts only to 12, so it never empties a non-empty
    // list.
    const bool aliasing = !mirrors.empty();
    // Sorting by falling level lets the resize keep the twelve strongest mirrors; stable_sort
    // keeps equal levels in order of n.
    std::stable_sort(mirrors.begin(), mirrors.end(),
                     [](const PlotMarker& a, const PlotMarker& b) { return a.y > b.y; });
    if (mirrors.size() > 12)
        mirrors.resize(12);
    plot.markers = std::move(harmonics);
    // Harmonic labels come first, the mirrors after them.
    plot.markers.insert(plot.markers.end(), mirrors.begin(), mirrors.end());
    page.plots.push_back(std::move(plot));

    page.notes.emplace_back("THD {0} % | THD+N {1} % | tone {2} Hz | {3} harmonics in {4}-{5} Hz",
                            std::vector<std::string>{formatFixed(result.thd * 100.0, 5),
                                                     formatFixed(result.thdN * 100.0, 5), formatFixed(f0, 3),
                                                     std::to_string(result.harmonicCount),
                                                     formatFixed(config.bandLowHz, 0),
                                                     formatFixed(config.bandHighHz, 0)});
    page.notes.emplace_back("Ratios refer to the OUTPUT fundamental; RMS summation; rectangular window on a "
                            "coherent tone.",
                            std::vector<std::string>{});
    const std::vector<std::string> nyquistArg{formatFixed(nyquist, 0)};
    if (aliasing)
        page.notes.emplace_back("Red: aliasing. Harmonics above {0} Hz (Nyquist) fold back into the audio band; the "
                                "label gives the harmonic (7\xC3\x97 = seventh). Details on the Aliasing page.",
                                nyquistArg);
    else
        page.notes.emplace_back("No aliasing visible (harmonics above {0} Hz would show in red).", nyquistArg);
    // THD and THD+N are ratios to the output at the tone: where something else is stronger, the output
    // is not a distorted tone and the ratios describe no distortion.
    const std::int64_t toneIndex = nearestPointIndex(points, f0);
    // On an empty spectrum this is end(), and toneIndex is negative, so the check below adds no
    // note.
    const auto strongest = std::max_element(points.begin(), points.end(),
                                            [](const Point& a, const Point& b) { return a.second < b.second; });
    const double toneLevel = toneIndex >= 0 ? points[static_cast<std::size_t>(toneIndex)].second : 0.0;
    // Strictly greater: the tone itself, or a component level with it, does not trigger the
    // warning.
    if (toneIndex >= 0 && strongest != points.end() && strongest->second > toneLevel)
        page.notes.emplace_back("The output's strongest component lies at {0} Hz, {1} dB above the tone at {2} Hz: the "
                                "output is not mainly the tone (a pitch shifter, a modulator, or a filter that removes "
                                "it), so THD and THD+N describe no distortion.",
                                std::vector<std::string>{formatFixed(strongest->first, 1),
                                                         formatFixed(strongest->second - toneLevel, 1),
                                                         formatFixed(f0, 3)});
    // The lead-in length comes from the result and is shown to one decimal.
    if (!result.settled)
        page.notes.emplace_back("The response to the tone had not settled after a {0} s lead-in (the device's output "
                                "still builds up or changes over time): THD+N counts the change as noise.",
                                std::vector<std::string>{formatFixed(result.leadSeconds, 1)});
}

} // namespace tarnel
