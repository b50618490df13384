#include "report/pages/PageBuilders.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// A band whose tail goes on past the capture without an RT60, with the least RT60 its fall allows (a continued
// decay) or its level course allows (no measurable fall), clearly longer than the band filter's own decay.
bool slowerThanCapture(const ReverbBand& band)
{
    return (band.tailStillFalling || band.slowTail) && !std::isfinite(band.rt60()) &&
           std::isfinite(band.rt60AtLeast) && band.rt60AtLeast > 0.0 && (band.reliable || band.slowerThanCapture);
}

// The EDT a band shows: none where its decay is slower than the capture and the continuation past the capture
// leaves the EDT open (the curve reaches -10 dB only as far as that continuation is right).
double shownEdt(const ReverbBand& band)
{
    return slowerThanCapture(band) && band.continuationUncertain ? std::numeric_limits<double>::quiet_NaN() : band.edt;
}

// The notes that say the capture is shorter than the decay: a longer capture would measure more.
const char* const onekSlowNote = "1 kHz: decay slower than the {0} s capture: it falls at most {1} dB in {2} s, so "
                                 "RT60 is at least {3} s | EDT {4} s | pre-delay {5} ms";
const char* const onekFlatNote = "1 kHz: decay slower than the {0} s capture: it shows no measurable fall, so RT60 is "
                                 "at least {1} s | pre-delay {2} ms";
const char* const broadbandSlowNote = "Broadband: decay slower than the {0} s capture: it falls at most {1} dB in {2} s, "
                                      "so RT60 is at least {3} s | EDT {4} s";
const char* const broadbandFlatNote = "Broadband: decay slower than the {0} s capture: it shows no measurable fall, so "
                                      "RT60 is at least {1} s";
const char* const slowBandsNote = "Decays slower than the {0} s capture, RT60 at least:";
const char* const underestimatedNote = "The tail outlasts the {0} s capture: decay times are underestimated.";
const char* const underestimatedAtNote = "The tail outlasts the {0} s capture: decay times at {1} are underestimated; "
                                         "in the other bands the decay was extrapolated past the end of the capture and "
                                         "the times are reliable.";
const char* const unsettledNote = "The tail outlasts the {0} s capture: at {1} the decay extrapolated past the end of "
                                  "the capture does not agree closely enough with the capture itself, so those decay "
                                  "times are provisional.";
const char* const broadbandUnsettledNote = "The tail outlasts the {0} s capture: the broadband decay extrapolated past "
                                           "the end of the capture does not agree closely enough with the capture "
                                           "itself, so its decay time is provisional.";

// The 1 kHz or broadband line of a decay slower than the capture: how far it falls in how long, and the least
// RT60 that allows.
void addSlowLine(Page& page, const ReverbBand& band, const MeasurementConfig& config, const char* slowPattern,
                 const char* flatPattern, const std::vector<std::string>& tail)
{
    const std::string capture = formatFixed(config.reverbSeconds, 0);
    std::vector<std::string> args;
    if (!band.decay.empty()) {
        const double seconds = (band.decay.back().first - band.decay.front().first) / 1000.0;
        args = {capture, formatFixed(band.fallAtMostDb, 1), formatFixed(seconds, 1), formatFixed(band.rt60AtLeast, 1),
                secondsOrDash(shownEdt(band))};
        args.insert(args.end(), tail.begin(), tail.end());
        page.notes.emplace_back(slowPattern, std::move(args));
        return;
    }
    args = {capture, formatFixed(band.rt60AtLeast, 1)};
    args.insert(args.end(), tail.begin(), tail.end());
    page.notes.emplace_back(flatPattern, std::move(args));
}

// Why a band whose decay curve falls 10 dB inside the capture has no EDT: the direct sound carries most of the
// energy, so the first 10 dB fall at once (or most of them, the rest slowly), or the first 10 dB follow no
// straight line for another reason (discrete echoes).
void addMissingEdtNote(Page& page, const ReverbBand& band, const std::string& where)
{
    if (std::isfinite(band.edt) && !std::isfinite(shownEdt(band))) {
        page.notes.emplace_back("EDT ({0}): none, since its first 10 dB rest on the decay past the capture, which the "
                                "capture does not settle.",
                                std::vector<std::string>{where});
        return;
    }
    if (std::isfinite(band.edt) || band.decay.empty() || band.decayRangeDb < 10.0)
        return;
    const std::string share = formatFixed(100.0 * (1.0 - std::pow(10.0, -band.directDropDb / 10.0)), 0);
    if (band.directDropDb >= 10.0)
        page.notes.emplace_back("EDT ({0}): none, since the direct sound carries {1} % of the energy and the first 10 dB "
                                "of the decay fall at once.",
                                std::vector<std::string>{where, share});
    else if (band.directDropDb >= 3.0)
        page.notes.emplace_back("EDT ({0}): none, since the direct sound carries {1} % of the energy: the decay falls "
                                "{2} dB at once and then slowly, so its first 10 dB follow no straight line.",
                                std::vector<std::string>{where, share, formatFixed(band.directDropDb, 1)});
    else
        page.notes.emplace_back("EDT ({0}): none, since the first 10 dB of the decay follow no straight line.",
                                std::vector<std::string>{where});
}


} // namespace

std::string bandLabel(double hz)
{
    if (hz >= 1000.0)
        return formatGeneral(hz / 1000.0) + " kHz";
    return formatFixed(hz, 0) + " Hz";
}

bool reverbNeedsLongerCapture(const Page& page)
{
    if (page.kind != PageKind::Reverb)
        return false;
    for (const Note& note : page.notes)
        for (const char* pattern : {onekSlowNote, onekFlatNote, broadbandSlowNote, broadbandFlatNote, slowBandsNote,
                                    underestimatedNote, underestimatedAtNote, unsettledNote, broadbandUnsettledNote})
            if (note.pattern == pattern)
                return true;
    return false;
}

void buildReverbPage(Page& page, const ReverbResult& r, const MeasurementConfig& config)
{
    page.title = "Reverb";

    // Decays of four octave bands, drawn as far as they stay above -65 dB.
    Plot decay("Energy decay (Schroeder)", "Time / ms", "Level / dB", false);
    double span = 300.0;
    for (double centre : {125.0, 500.0, 2000.0, 8000.0}) {
        const ReverbBand* band = firstBand(r, centre);
        if (band == nullptr || band->decay.empty() || !(band->reliable || slowerThanCapture(*band)))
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

    // RT60 from T30 where the decay reaches -35 dB, else from T20: each in a series of its own.
    Plot times("Reverb time per octave", "Frequency / Hz", "Time / s", true);
    Series rt60;
    rt60.name = "RT60 (T30)";
    Series fromT20;
    fromT20.name = "RT60 (T20)";
    Series edt;
    edt.name = "EDT";
    for (const ReverbBand& band : r.bands) {
        if (!(band.centreHz > 0.0) || !band.reliable)
            continue;
        if (std::isfinite(band.t30))
            rt60.points.emplace_back(band.centreHz, band.t30);
        else if (std::isfinite(band.t20))
            fromT20.points.emplace_back(band.centreHz, band.t20);
        if (std::isfinite(shownEdt(band)))
            edt.points.emplace_back(band.centreHz, band.edt);
    }
    // EDT keeps its colour when the T20 series stands between.
    if (!fromT20.points.empty()) {
        rt60.colourIndex = 0;
        fromT20.colourIndex = 2;
        edt.colourIndex = 1;
    }
    if (!rt60.points.empty())
        times.series.push_back(std::move(rt60));
    if (!fromT20.points.empty())
        times.series.push_back(std::move(fromT20));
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

    const bool anyReliable = std::any_of(r.bands.begin(), r.bands.end(),
                                         [](const ReverbBand& b) { return b.reliable || slowerThanCapture(b); });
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

    const std::string preDelay = formatFixed(r.preDelayMs, 1);
    const ReverbBand* oneK = firstBand(r, 1000.0);
    if (oneK != nullptr && oneK->reliable && std::isfinite(oneK->rt60())) {
        page.notes.emplace_back("1 kHz: RT60 {0} s | EDT {1} s | pre-delay {2} ms",
                                std::vector<std::string>{formatFixed(oneK->rt60(), 2), secondsOrDash(oneK->edt),
                                                         preDelay});
        if (!std::isfinite(oneK->t30))
            page.notes.emplace_back("RT60 at 1 kHz from T20: the decay range is below 35 dB.", std::vector<std::string>{});
        addMissingEdtNote(page, *oneK, "1 kHz");
    } else if (oneK != nullptr && slowerThanCapture(*oneK)) {
        addSlowLine(page, *oneK, config, onekSlowNote, onekFlatNote, {preDelay});
        addMissingEdtNote(page, *oneK, "1 kHz");
    } else {
        page.notes.emplace_back("1 kHz: no measurable decay (no reverb, or shorter than a few milliseconds); pre-delay "
                                "{0} ms",
                                std::vector<std::string>{preDelay});
    }
    const ReverbBand* broadband = firstBand(r, 0.0);
    if (broadband != nullptr) {
        if (std::isfinite(broadband->rt60())) {
            page.notes.emplace_back("Broadband: RT60 {0} s | EDT {1} s",
                                    std::vector<std::string>{formatFixed(broadband->rt60(), 2),
                                                             secondsOrDash(broadband->edt)});
            addMissingEdtNote(page, *broadband, translatableArg("broadband"));
        } else if (slowerThanCapture(*broadband)) {
            addSlowLine(page, *broadband, config, broadbandSlowNote, broadbandFlatNote, {});
            addMissingEdtNote(page, *broadband, translatableArg("broadband"));
        } else if (broadband->decay.empty()) {
            page.notes.emplace_back("Broadband: no measurable decay.", std::vector<std::string>{});
        } else if (broadband->decayRangeDb < 25.0) {
            page.notes.emplace_back("Broadband: RT60 - s | EDT {0} s: the decay curve falls only {1} dB, and T20 "
                                    "needs 25 dB.",
                                    std::vector<std::string>{secondsOrDash(broadband->edt),
                                                             formatFixed(broadband->decayRangeDb, 1)});
        } else {
            page.notes.emplace_back("Broadband: RT60 - s | EDT {0} s: the decay curve does not fall in a straight line "
                                    "from -5 to -25 dB.",
                                    std::vector<std::string>{secondsOrDash(broadband->edt)});
        }
    }
    // The floor is the broadband response's last tenth; where that is still the falling tail it is no floor
    // (and nothing was subtracted where the tail was continued or judged to go on).
    if (r.noiseDb > -300.0 &&
        !(broadband != nullptr && (broadband->tailStillFalling || broadband->endStillFalling || broadband->slowTail)))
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
        // A band whose tail went on past the capture's end had its decay continued past the end: where that
        // gives an RT60, the time is the tail's own; where it does not, the decay is slower than the capture
        // and only bounded. Any other band that outlasts the capture had tail subtracted as floor.
        bool continued = false;
        bool otherOutlasting = false;
        std::string underestimated;
        // Continued bands whose continuation, tried on the capture itself, leaves their printed times open.
        std::string unsettled;
        bool broadbandUnsettled = false;
        Note slowBands(slowBandsNote, {formatFixed(config.reverbSeconds, 0)});
        slowBands.separator = ", ";
        bool anySlow = false;
        for (const ReverbBand& band : r.bands) {
            if (!band.tailOutlastsCapture || !(band.reliable || slowerThanCapture(band)))
                continue;
            if (slowerThanCapture(band)) {
                anySlow = true;
                if (band.centreHz > 0.0 && band.centreHz != 1000.0)
                    slowBands.children.emplace_back("{0} {1} s", std::vector<std::string>{
                                                                     bandLabel(band.centreHz),
                                                                     formatFixed(band.rt60AtLeast, 1)});
            } else if ((band.tailStillFalling || band.slowTail) && std::isfinite(band.rt60())) {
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
        if (unsettled.empty() && !broadbandUnsettled && !anySlow) {
            if (continued && !otherOutlasting)
                page.notes.emplace_back("The tail outlasts the {0} s capture: its decay was extrapolated past the "
                                        "end of the capture, and the decay times are reliable.",
                                        std::vector<std::string>{seconds});
            else if (continued && !underestimated.empty())
                page.notes.emplace_back(underestimatedAtNote, std::vector<std::string>{seconds, underestimated});
            else
                page.notes.emplace_back(underestimatedNote, std::vector<std::string>{seconds});
        } else {
            if (otherOutlasting)
                page.notes.emplace_back(underestimatedNote, std::vector<std::string>{seconds});
            if (!unsettled.empty())
                page.notes.emplace_back(unsettledNote, std::vector<std::string>{seconds, unsettled});
            if (broadbandUnsettled)
                page.notes.emplace_back(broadbandUnsettledNote, std::vector<std::string>{seconds});
            if (!slowBands.children.empty())
                page.notes.push_back(std::move(slowBands));
        }
        // A time that the capture cannot settle, or only bounds, is not final.
        if (!unsettled.empty() || broadbandUnsettled || anySlow)
            page.provisional = true;
    }
    page.notes.emplace_back("Pre-delay = first sample within 20 dB of the peak. With dry signal mixed in, that is the "
                            "dry path: set the mix to 100 % wet for the reverb's own pre-delay.",
                            std::vector<std::string>{});
}

} // namespace tarnel
