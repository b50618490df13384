#include "report/pages/PageBuilders.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tarnel {

namespace {

const ReverbBand* firstBand(const ReverbResult& r, double centre)
{
    for (const ReverbBand& band : r.bands)
        if (band.centreHz == centre)
            return &band;
    return nullptr;
}

std::string secondsOrDash(double v) { return std::isfinite(v) ? formatFixed(v, 2) : std::string("-"); }

} // namespace

std::string bandLabel(double hz)
{
    if (hz >= 1000.0)
        return formatGeneral(hz / 1000.0) + " kHz";
    return formatFixed(hz, 0) + " Hz";
}

void buildReverbPage(Page& page, const ReverbResult& r, const MeasurementConfig& config)
{
    page.title = "Reverb";

    // Decays of four octave bands, drawn as far as they stay above -65 dB.
    Plot decay("Energy decay (Schroeder)", "Time / ms", "Level / dB", false);
    double span = 300.0;
    for (double centre : {125.0, 500.0, 2000.0, 8000.0}) {
        const ReverbBand* band = firstBand(r, centre);
        if (band == nullptr || band->decay.empty() || !band->reliable)
            continue;
        Series s;
        s.name = bandLabel(centre);
        s.points = band->decay;
        for (const Point& p : band->decay)
            if (p.second >= -65.0)
                span = std::max(span, 1.15 * p.first);
        decay.series.push_back(std::move(s));
    }
    decay.xMin = 0.0;
    decay.xMax = std::min(1000.0 * config.reverbSeconds, span);
    decay.yMin = -80.0;
    decay.yMax = 3.0;
    decay.xMarkers = {r.preDelayMs};
    page.plots.push_back(std::move(decay));

    Plot times("Reverb time per octave", "Frequency / Hz", "Time / s", true);
    Series rt60;
    rt60.name = "RT60 (T30)";
    Series edt;
    edt.name = "EDT";
    for (const ReverbBand& band : r.bands) {
        if (!(band.centreHz > 0.0) || !band.reliable)
            continue;
        if (std::isfinite(band.t30) || std::isfinite(band.t20))
            rt60.points.emplace_back(band.centreHz, band.rt60());
        if (std::isfinite(band.edt))
            edt.points.emplace_back(band.centreHz, band.edt);
    }
    if (!rt60.points.empty())
        times.series.push_back(std::move(rt60));
    if (!edt.points.empty())
        times.series.push_back(std::move(edt));
    fitPlot(times, 0.5);
    times.yMin = 0.0;
    times.xMin = 44.0;
    times.xMax = 22627.0;
    page.plots.push_back(std::move(times));

    page.notes.emplace_back("Impulse at {0} dBFS, {1} s capture, octave filters, Schroeder backward integration "
                            "(ISO 3382 method). RT60 from T30 (-5 to -35 dB), EDT from 0 to -10 dB.",
                            std::vector<std::string>{formatFixed(config.levelDbfs, 1), formatFixed(config.reverbSeconds, 0)});

    const bool anyReliable = std::any_of(r.bands.begin(), r.bands.end(), [](const ReverbBand& b) { return b.reliable; });
    if (!anyReliable) {
        double longest = 0.0;
        for (const ReverbBand& band : r.bands) {
            const double t = band.rt60();
            if (band.centreHz > 0.0 && std::isfinite(t))
                longest = std::max(longest, t);
        }
        page.notes.emplace_back("No reverb tail: the decay is not longer than the ringing of the analysis filters ({0} "
                                "ms). This is not a reverb.",
                                std::vector<std::string>{formatFixed(1000.0 * longest, 0)});
        page.notes.emplace_back("Pre-delay {0} ms.", std::vector<std::string>{formatFixed(r.preDelayMs, 1)});
        return;
    }

    const ReverbBand* oneK = firstBand(r, 1000.0);
    if (oneK != nullptr && oneK->reliable && std::isfinite(oneK->rt60())) {
        page.notes.emplace_back("1 kHz: RT60 {0} s | EDT {1} s | pre-delay {2} ms",
                                std::vector<std::string>{formatFixed(oneK->rt60(), 2), secondsOrDash(oneK->edt),
                                                         formatFixed(r.preDelayMs, 1)});
        if (!std::isfinite(oneK->t30))
            page.notes.emplace_back("RT60 at 1 kHz from T20: the decay range is below 35 dB.", std::vector<std::string>{});
    } else {
        page.notes.emplace_back("1 kHz: no measurable decay (no reverb, or shorter than a few milliseconds); pre-delay "
                                "{0} ms",
                                std::vector<std::string>{formatFixed(r.preDelayMs, 1)});
    }
    const ReverbBand* broadband = firstBand(r, 0.0);
    if (broadband != nullptr && std::isfinite(broadband->rt60()))
        page.notes.emplace_back("Broadband: RT60 {0} s | EDT {1} s",
                                std::vector<std::string>{formatFixed(broadband->rt60(), 2), secondsOrDash(broadband->edt)});
    // The floor is the broadband response's last tenth; where that is still the falling tail it is no floor
    // (and nothing was subtracted where the tail was continued).
    if (r.noiseDb > -300.0 && !(broadband != nullptr && (broadband->tailStillFalling || broadband->endStillFalling)))
        page.notes.emplace_back("Floor at capture end {0} dB below the peak; subtracted before integration.",
                                std::vector<std::string>{formatFixed(-r.noiseDb, 1)});
    if (r.noisy) {
        page.provisional = true;
        page.notes.emplace_back("Decay continues at the end of the {0} s capture: tail or noise above -60 dB; reverb "
                                "times may be wrong.",
                                std::vector<std::string>{formatFixed(config.reverbSeconds, 0)});
    }
    // Decay times whose fitting range lies beyond the capture are missing (NaN, not drawn): the page is not
    // final.
    if (r.timesBeyondCapture)
        page.provisional = true;
    if (r.tailOutlastsCapture) {
        // A band whose tail was still falling steadily at the capture's end had its decay continued past
        // the end: where that gives a time, the time is the tail's own. Any other band that outlasts the
        // capture had tail subtracted as floor, or its time lies beyond the capture.
        bool continued = false;
        bool otherOutlasting = false;
        std::string underestimated;
        // Continued bands whose continuation, tried on the capture itself, leaves their printed times open.
        std::string unsettled;
        bool broadbandUnsettled = false;
        for (const ReverbBand& band : r.bands) {
            if (!band.tailOutlastsCapture || !band.reliable)
                continue;
            if (band.tailStillFalling && std::isfinite(band.rt60())) {
                if (!band.continuationUncertain)
                    continued = true;
                else if (band.centreHz > 0.0)
                    unsettled += (unsettled.empty() ? "" : ", ") + bandLabel(band.centreHz);
                else
                    broadbandUnsettled = true;
            } else {
                otherOutlasting = true;
                if (band.centreHz > 0.0)
                    underestimated += (underestimated.empty() ? "" : ", ") + bandLabel(band.centreHz);
            }
        }
        const std::string seconds = formatFixed(config.reverbSeconds, 0);
        if (unsettled.empty() && !broadbandUnsettled) {
            if (continued && !otherOutlasting)
                page.notes.emplace_back("The tail outlasts the {0} s capture: its decay was extrapolated past the "
                                        "end of the capture, and the decay times are reliable.",
                                        std::vector<std::string>{seconds});
            else if (continued && !underestimated.empty())
                page.notes.emplace_back("The tail outlasts the {0} s capture: decay times at {1} are underestimated "
                                        "(command line: raise --reverb-seconds); in the other bands the decay was "
                                        "extrapolated past the end of the capture and the times are reliable.",
                                        std::vector<std::string>{seconds, underestimated});
            else
                page.notes.emplace_back("The tail outlasts the {0} s capture: decay times are underestimated (command "
                                        "line: raise --reverb-seconds).",
                                        std::vector<std::string>{seconds});
        } else {
            if (otherOutlasting)
                page.notes.emplace_back("The tail outlasts the {0} s capture: decay times are underestimated (command "
                                        "line: raise --reverb-seconds).",
                                        std::vector<std::string>{seconds});
            if (!unsettled.empty())
                page.notes.emplace_back("The tail outlasts the {0} s capture: at {1} the decay extrapolated past the "
                                        "end of the capture does not agree closely enough with the capture itself, "
                                        "so those decay times are provisional (command line: raise "
                                        "--reverb-seconds).",
                                        std::vector<std::string>{seconds, unsettled});
            if (broadbandUnsettled)
                page.notes.emplace_back("The tail outlasts the {0} s capture: the broadband decay extrapolated past the "
                                        "end of the capture does not agree closely enough with the capture itself, "
                                        "so its decay time is provisional (command line: raise --reverb-seconds).",
                                        std::vector<std::string>{seconds});
        }
        // A time that the capture cannot settle is not final.
        if (!unsettled.empty() || broadbandUnsettled)
            page.provisional = true;
    }
    page.notes.emplace_back("Pre-delay = first sample within 20 dB of the peak. With dry signal mixed in, that is the "
                            "dry path: set the mix to 100 % wet for the reverb's own pre-delay.",
                            std::vector<std::string>{});
}

} // namespace tarnel
