/*
 * Builds the Impulse page from an ImpulseResult taken by value. Its waveform, envelope, energy
 * decay and waterfall slices are moved into series. Waveform and Envelope share one time window
 * from impulseTimeWindow. restoreImpulsePlotRanges reapplies the same fixed ranges to a page read
 * back, so a change to the Envelope or Waterfall ranges here must be matched there. Notes cover
 * latency, ringing, the repeat and level checks, a provisional verdict, the waterfall span and the
 * tail.
 */
#include "report/pages/PageBuilders.h"
#include "report/pages/ImpulseWindow.h"

#include <string>
#include <utility>
#include <vector>

namespace tarnel {

namespace {

// The points come by value, so a caller passing std::move(...) hands the vector over without a
// copy.
Series namedSeries(const std::string& name, std::vector<Point> points)
{
    Series s;
    s.name = name;
    s.points = std::move(points);
    return s;
}

} // namespace

void buildImpulsePage(Page& page, ImpulseResult r, const MeasurementConfig&)
{
    page.title = "Impulse response";
    // Either failed check makes the page provisional, which also picks the verdict note near the
    // end.
    page.provisional = !r.repeatOk || !r.levelOk;

    // For example, pre-ringing 2 ms, post-ringing 10 ms and peak offset 0.5 ms give 3.1 ms before
    // and 14.15 ms after zero.
    const ImpulseTimeWindow window = impulseTimeWindow(r.preRingMs, r.postRingMs, r.peakOffsetMs);
    const double before = window.beforeMs;
    const double after = window.afterMs;

    Plot waveform("Waveform", "Time / ms", "Amplitude (normalized to input)", false);
    // The moved-from r.waveform is not read again.
    waveform.series.push_back(namedSeries("Impulse", std::move(r.waveform)));
    // Only the fitted level range stays: the time range set just after replaces any x range the
    // fit chose.
    fitPlot(waveform, 0.1);
    waveform.xMin = -before;
    waveform.xMax = after;
    // The marker stands at zero, the origin after latency compensation.
    waveform.xMarkers = {0.0};
    page.plots.push_back(std::move(waveform));

    Plot envelope("Envelope", "Time / ms", "Level / dB re peak", false);
    envelope.series.push_back(namedSeries("Envelope", std::move(r.envelope)));
    envelope.series.push_back(namedSeries("Energy decay (Schroeder)", std::move(r.energyDecay)));
    fitPlot(envelope, 12.0);
    envelope.xMin = -before;
    envelope.xMax = after;
    envelope.yMin = -90.0;
    envelope.yMax = 3.0;
    envelope.xMarkers = {0.0};
    page.plots.push_back(std::move(envelope));

    Plot waterfall("Waterfall", "Frequency / Hz", "Level / dB", true);
    waterfall.waterfall = true;
    waterfall.heightWeight = 1.4f;
    // Spans under 20 ms get two decimals, so slices 0.25 ms apart are not shown with equal rounded
    // labels.
    const int decimals = r.waterfallSpanMs < 20.0 ? 2 : 1;
    for (std::size_t i = 0; i < r.waterfallSlices.size(); ++i) {
        // A slice with no matching start time is labelled 0 ms.
        const double start = i < r.waterfallTimesMs.size() ? r.waterfallTimesMs[i] : 0.0;
        waterfall.series.push_back(namedSeries(formatFixed(start, decimals) + " ms", std::move(r.waterfallSlices[i])));
    }
    waterfall.xMin = 20.0;
    waterfall.xMax = 20000.0;
    waterfall.yMin = -60.0;
    waterfall.yMax = 3.0;
    page.plots.push_back(std::move(waterfall));

    // Pre-ringing counts from 0.05 ms on. ringsBeyondCapture decides whether the post-ringing is
    // given as a bound or as a time, which makes the four branches below.
    page.notes.emplace_back("Zero = input impulse + reported latency ({0} samples). Peak offset from zero: {1} ms.",
                            std::vector<std::string>{std::to_string(r.latencySamples), formatFixed(r.peakOffsetMs, 3)});
    // A capture that ended while the response still rang shows how long it rang at least, not for how long.
    if (r.preRingMs >= 0.05 && r.ringsBeyondCapture)
        page.notes.emplace_back("Pre-ringing: {0} ms before zero (down to -60 dB), strongest {1} dB re peak. "
                                "Post-ringing: beyond the capture (still above -60 dB {2} ms after the peak).",
                                std::vector<std::string>{formatFixed(r.preRingMs, 2), formatFixed(r.preRingDb, 1),
                                                         formatFixed(r.postRingMs, 2)});
    else if (r.preRingMs >= 0.05)
        page.notes.emplace_back("Pre-ringing: {0} ms before zero, strongest {1} dB re peak. Post-ringing: {2} ms after "
                                "the peak (both down to -60 dB).",
                                std::vector<std::string>{formatFixed(r.preRingMs, 2), formatFixed(r.preRingDb, 1),
                                                         formatFixed(r.postRingMs, 2)});
    else if (r.ringsBeyondCapture)
        page.notes.emplace_back("No pre-ringing above -60 dB. Post-ringing: beyond the capture (still above -60 dB {0} "
                                "ms after the peak).",
                                std::vector<std::string>{formatFixed(r.postRingMs, 2)});
    else
        page.notes.emplace_back("No pre-ringing above -60 dB. Post-ringing: {0} ms after the peak (down to -60 dB).",
                                std::vector<std::string>{formatFixed(r.postRingMs, 2)});
    // Both errors are fractions, printed as percent with four decimals.
    page.notes.emplace_back("Repeat error {0} %; 12 dB level-check error {1} %.",
                            std::vector<std::string>{formatFixed(r.repeatError * 100.0, 4),
                                                     formatFixed(r.levelError * 100.0, 4)});
    if (page.provisional)
        page.notes.emplace_back(
            "PROVISIONAL: unstable or level-dependent response; not a general linear transfer function.",
            std::vector<std::string>{});
    else
        page.notes.emplace_back("Repeat/level checks passed; this does not prove general LTI behaviour.",
                                std::vector<std::string>{});
    // The span is the time to fall 60 dB only where it was not limited to the longest span, nor raised to
    // the shortest (a response that falls 60 dB at once). That time is counted from zero, the post-ringing
    // from the peak: the notes say which.
    const std::string sliceCount = std::to_string(r.waterfallSlices.size());
    // decayMs is compared with the span: longer means the span was limited, and the capture end
    // decides which wording follows; shorter means it was raised. Only exact equality reads as the
    // span being the 60 dB decay time.
    if (r.decayMs > r.waterfallSpanMs && r.ringsBeyondCapture)
        page.notes.emplace_back("Waterfall: {0} slices over {1} ms (limited; the response does not fall 60 dB within "
                                "the capture); each slice is the spectrum from its start time on, in dB re the first "
                                "slice.",
                                std::vector<std::string>{sliceCount, formatFixed(r.waterfallSpanMs, 1)});
    else if (r.decayMs > r.waterfallSpanMs)
        page.notes.emplace_back("Waterfall: {0} slices over {1} ms (limited; the response takes {2} ms from zero to "
                                "fall 60 dB below its peak); each slice is the spectrum from its start time on, in dB "
                                "re the first slice.",
                                std::vector<std::string>{sliceCount, formatFixed(r.waterfallSpanMs, 1),
                                                         formatFixed(r.decayMs, 1)});
    else if (r.decayMs < r.waterfallSpanMs)
        page.notes.emplace_back("Waterfall: {0} slices over {1} ms (raised to the shortest span; the response takes "
                                "{2} ms from zero to fall 60 dB below its peak); each slice is the spectrum from its "
                                "start time on, in dB re the first slice.",
                                std::vector<std::string>{sliceCount, formatFixed(r.waterfallSpanMs, 1),
                                                         formatFixed(r.decayMs, 1)});
    else
        page.notes.emplace_back("Waterfall: {0} slices over {1} ms (the time the response takes from zero to fall 60 "
                                "dB below its peak); each slice is the spectrum from its start time on, in dB re the "
                                "first slice.",
                                std::vector<std::string>{sliceCount, formatFixed(r.waterfallSpanMs, 1)});
    // This follows tailQuiet alone, separate from the ringing and waterfall notes above.
    if (!r.tailQuiet)
        page.notes.emplace_back("Tail remains at capture end: extend observation before interpretation.",
                                std::vector<std::string>{});
    // This caveat is always added, whatever the checks found.
    page.notes.emplace_back("Pre/post means before/after the compensated origin, not before physical input.\n"
                            "Oscillation must be inspected; energy alone is not proof of ringing.",
                            std::vector<std::string>{});
}

} // namespace tarnel
