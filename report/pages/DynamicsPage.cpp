#include "report/pages/PageBuilders.h"

#include "engine/probes/DynamicsProbe.h"
#include "engine/probes/StepMemory.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnel {

namespace {

// True when some point of the curve after its first stands measurably away from the value it settles to:
// a gain that changes in time after the step rather than following the level at once. The first window
// starts at the step; a change over within it (a filter's step transient, a gain faster than the window)
// is not one the curve can show in time.
bool changesInTime(const std::vector<Point>& curve, double settledDb, double scatterDb)
{
    const double threshold = timedChangeThresholdDb(scatterDb);
    return curve.size() > 1 && std::any_of(curve.begin() + 1, curve.end(), [&](const Point& p) {
               return std::fabs(p.second - settledDb) >= threshold;
           });
}

// Index of the first point from which every later point meets `arrived`: the point after the last one
// that does not. The curve's size when its last point has not arrived.
template <typename Arrived>
std::size_t settledFrom(const std::vector<Point>& curve, Arrived arrived)
{
    std::size_t from = curve.size();
    while (from > 0 && arrived(curve[from - 1].second))
        --from;
    return from;
}

// The gain change the release undoes, for its 10 % band: the first release point where it lies on the
// way from the plateau back to the baseline (the held gain change, measured at the quiet level), else the
// plateau (the first point carries a transient of the step: it overshoots the plateau or lies on the
// other side of the baseline).
double releaseReference(double firstDb, double plateauDb)
{
    const bool onTheWay = (firstDb < 0.0) == (plateauDb < 0.0) && std::fabs(firstDb) <= std::fabs(plateauDb);
    return onTheWay ? std::fabs(firstDb) : std::fabs(plateauDb);
}

// A curve point that stands as far from the baseline as a plateau must for its times to be read.
bool movesVisibly(const Point& p)
{
    return std::fabs(p.second) >= timedPlateauDb;
}

// A time read sample by sample (see sampleSettlingTime): the crossing into the band, or an upper bound.
struct SampleTime {
    double ms = 0.0;
    bool bound = false; // the gain was in its band at the first sample the tone can be read in
};

// The time after which the gain read sample by sample stays in its band, found around the 2 ms curve's
// first settled point, whose window ends at untilMs: the last readable sample up to there that lies
// outside the band, and the crossing into the band between it and the next readable sample that lies
// inside, interpolated on distance (negative outside the band, 0 at its edge). Where no readable sample
// up to there lies outside, the gain had arrived before the first readable sample: its time is a bound.
// Nothing where the samples cannot be read.
template <typename Distance>
std::optional<SampleTime> sampleSettlingTime(const std::vector<double>& bySample, double sampleMs, double untilMs,
                                             Distance distance)
{
    if (bySample.empty() || !(sampleMs > 0.0) || !(untilMs >= 0.0))
        return std::nullopt;
    const std::size_t last = std::min(bySample.size() - 1, static_cast<std::size_t>(untilMs / sampleMs));
    std::size_t outside = last + 1;
    for (std::size_t i = last + 1; i-- > 0;)
        if (std::isfinite(bySample[i]) && distance(bySample[i]) < 0.0) {
            outside = i;
            break;
        }
    if (outside > last) {
        for (std::size_t i = 0; i <= last; ++i)
            if (std::isfinite(bySample[i]))
                return SampleTime{static_cast<double>(i) * sampleMs, true};
        return std::nullopt;
    }
    for (std::size_t i = outside + 1; i < bySample.size(); ++i) {
        if (!std::isfinite(bySample[i]))
            continue;
        const double d = distance(bySample[i]);
        if (d < 0.0) {
            outside = i; // still outside (a ripple past the window's end): the crossing comes later
            continue;
        }
        const double before = distance(bySample[outside]);
        const double share = -before / (d - before);
        return SampleTime{(static_cast<double>(outside) + share * static_cast<double>(i - outside)) * sampleMs, false};
    }
    return std::nullopt;
}

// A time as the times note prints it, with the given decimals; a bound rounded up to those decimals,
// strictly above the time (a time of 0 is below 0.1), for the note's "<".
std::string formatTime(const SampleTime& time, int decimals)
{
    if (!time.bound)
        return formatFixed(time.ms, decimals);
    const double unit = std::pow(10.0, -decimals);
    return formatFixed((std::floor(time.ms / unit + 1e-9) + 1.0) * unit, decimals);
}

// The times note's child for one tone: "<" before a time that is a bound.
const char* timesPattern(bool attackBound, bool releaseBound)
{
    if (attackBound)
        return releaseBound ? "{0} < {1} / < {2} ms;" : "{0} < {1} / {2} ms;";
    return releaseBound ? "{0} {1} / < {2} ms;" : "{0} {1} / {2} ms;";
}

// The first readable value of a curve read sample by sample; the fallback where there is none.
double firstReadable(const std::vector<double>& bySample, double fallback)
{
    for (double v : bySample)
        if (std::isfinite(v))
            return v;
    return fallback;
}

std::string joinTones(const std::vector<std::string>& tones)
{
    std::string joined;
    for (const std::string& tone : tones)
        joined += (joined.empty() ? "" : ", ") + tone;
    return joined;
}

} // namespace

double niceDurationMs(double ms)
{
    for (double nice : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0})
        if (nice >= ms)
            return nice;
    return 2000.0;
}

void measureDynamicsPage(Page& page, Processor& processor, const MeasurementConfig& config, CancelCheck cancel)
{
    if (config.levelDbfs <= dynamicsQuietLevelDbfs)
        throw std::invalid_argument("Dynamics needs an input level above -42 dBFS (the quiet probe level)");
    // The tests and the curve share what they learn of a device that remembers longer than a test.
    StepMemory memory;
    const std::vector<DynamicsResult> results = measureDynamics(processor, config, cancel, false, memory);
    MeasurementConfig curveConfig = config;
    curveConfig.toneHz = 1000.0;
    curveConfig.settleSeconds = 0.3;
    const std::vector<Point> curve = measureLevelCurve(processor, curveConfig, cancel, memory);
    buildDynamicsPage(page, results, curve, config);
}

void buildDynamicsPage(Page& page, const std::vector<DynamicsResult>& results, const std::vector<Point>& levelCurve,
                       const MeasurementConfig& config)
{
    page.title = "Dynamics: attack and release";

    Plot attack("Attack", "Time / ms", "Gain change / dB", false);
    Plot release("Release", "Time / ms", "Gain change / dB", false);
    release.sameRow = true;
    Plot staticCurve("Static curve", "Input / dBFS", "Output / dBFS", false);
    staticCurve.heightWeight = 0.8f;
    staticCurve.unityLine = true;

    Note times("Attack / release (90 %):", {});
    double lowest = 0.0;
    double attackSpan = 10.0;
    double releaseSpan = 50.0;
    bool settled = true;
    std::vector<std::string> staticTones;
    std::vector<std::string> unchangedTones; // no gain change with the level
    std::vector<std::string> copyTones;      // curves that show a linear device's delay, not a gain change
    std::vector<std::string> otherTones;     // outputs that are mostly not the tone
    std::vector<std::string> boundTones;     // a time faster than the tone can be read after the step
    for (const DynamicsResult& r : results) {
        const std::string label = r.toneHz >= 1000.0 ? formatGeneral(r.toneHz / 1000.0) + " kHz"
                                                     : formatFixed(r.toneHz, 0) + " Hz";
        addSeries(attack, label, r.attack);
        addSeries(release, label, r.release);
        for (const Point& p : r.attack)
            lowest = std::min(lowest, p.second);
        for (const Point& p : r.release)
            lowest = std::min(lowest, p.second);

        std::string attackText = "-";
        std::string releaseText = "-";
        bool attackBound = false;
        bool releaseBound = false;
        const double plateau = std::fabs(r.plateauDb);
        // Where the output is mostly something other than the tone, the curves follow a remnant: nothing of
        // them is timed or judged.
        const bool otherThanTone = r.toneShare < 0.5;
        if (otherThanTone)
            otherTones.push_back(label);
        // A linear device's output is a delayed or filtered copy of its input: whatever its curves show
        // (the step arriving late, echoes building up), its gain is the same at both levels.
        if (!otherThanTone && (r.linear || plateau < timedPlateauDb))
            unchangedTones.push_back(label);
        if (!otherThanTone && r.linear &&
            (std::any_of(r.attack.begin(), r.attack.end(), movesVisibly) ||
             std::any_of(r.release.begin(), r.release.end(), movesVisibly)))
            copyTones.push_back(label);
        if (plateau >= timedPlateauDb && !r.linear && !otherThanTone) {
            const double noise = restingScatterDb(r.release);
            const bool attackMoves = changesInTime(r.attack, r.plateauDb, noise);
            const bool releaseMoves = changesInTime(r.release, 0.0, noise);
            if (!attackMoves && !releaseMoves)
                staticTones.push_back(label);
            // The attack has settled from the first point after which every point has gone at least 90 % of
            // the way to the plateau (a point beyond the plateau counts as arrived).
            const std::size_t attackAt = settledFrom(r.attack, [&](double y) { return y / r.plateauDb >= 0.9; });
            if ((attackMoves || releaseMoves) && attackAt < r.attack.size()) {
                const double x = r.attack[attackAt].first;
                attackText = formatFixed(x, 1);
                attackSpan = std::max(attackSpan, 3.0 * x);
                // The time itself is read sample by sample, finer than the curve's 2 ms points.
                const auto time = sampleSettlingTime(r.attackBySample, r.sampleMs, x + r.windowMs / 2.0,
                                                     [&](double y) { return y / r.plateauDb - 0.9; });
                if (time) {
                    attackText = formatTime(*time, 1);
                    attackBound = time->bound;
                }
            }
            if (releaseMoves) {
                // A first point the curve moves back out from is a transient of the step down (a crossover's
                // ringing), however close to the plateau it lies: no reference either.
                const bool transient = releaseStartIndex(r.release, r.plateauDb, timedChangeThresholdDb(noise)) > 0;
                const double start =
                    transient ? std::fabs(r.plateauDb) : releaseReference(r.release.front().second, r.plateauDb);
                const std::size_t releaseAt =
                    settledFrom(r.release, [&](double y) { return std::fabs(y) <= 0.1 * start; });
                if (releaseAt < r.release.size()) {
                    const double x = r.release[releaseAt].first;
                    releaseText = formatFixed(x, 0);
                    releaseSpan = std::max(releaseSpan, 1.6 * x);
                    // Read sample by sample, the held gain change is that of the first sample the tone can be
                    // read in, right after the step, rather than of the first window, over which a fast
                    // release has already moved.
                    const double held =
                        transient ? std::fabs(r.plateauDb)
                                  : releaseReference(firstReadable(r.releaseBySample, r.release.front().second),
                                                     r.plateauDb);
                    const std::size_t anchor =
                        settledFrom(r.release, [&](double y) { return std::fabs(y) <= 0.1 * held; });
                    if (anchor < r.release.size()) {
                        const auto time = sampleSettlingTime(r.releaseBySample, r.sampleMs,
                                                             r.release[anchor].first + r.windowMs / 2.0,
                                                             [&](double y) { return 0.1 * held - std::fabs(y); });
                        if (time) {
                            releaseText = formatTime(*time, 0);
                            releaseBound = time->bound;
                        }
                    }
                }
            }
            if (attackBound || releaseBound)
                boundTones.push_back(label);
        }
        times.children.emplace_back(timesPattern(attackBound, releaseBound),
                                    std::vector<std::string>{label, attackText, releaseText});
        settled = settled && (r.settled || r.linear);
    }

    attack.xMin = 0.0;
    attack.xMax = std::min(niceDurationMs(attackSpan), 1000.0);
    release.xMin = 0.0;
    release.xMax = std::min(niceDurationMs(releaseSpan), 2000.0);
    for (Plot* plot : {&attack, &release}) {
        plot->yMin = std::min(lowest - 1.0, -3.0);
        plot->yMax = 1.0;
    }

    addSeries(staticCurve, "Output", levelCurve);
    staticCurve.xMin = -60.0;
    staticCurve.xMax = 0.0;
    staticCurve.yMin = -66.0;
    staticCurve.yMax = 6.0;
    for (const Point& p : levelCurve) {
        if (!std::isfinite(p.second))
            continue;
        staticCurve.yMin = std::min(staticCurve.yMin, p.second - 3.0);
        staticCurve.yMax = std::max(staticCurve.yMax, p.second + 3.0);
    }

    page.plots.push_back(std::move(attack));
    page.plots.push_back(std::move(release));
    page.plots.push_back(std::move(staticCurve));

    page.notes.push_back(std::move(times));
    if (!staticTones.empty()) {
        const std::string tones = joinTones(staticTones);
        page.notes.emplace_back("No level-dependent gain change over time at {0}: the gain follows the level at once "
                                "(see the static curve), so attack and release are not timed.",
                                std::vector<std::string>{tones});
    }
    if (!unchangedTones.empty())
        page.notes.emplace_back("No level-dependent gain change at {0}: the gain at {1} dBFS is that at -42 dBFS "
                                "(within 0.3 dB), so attack and release are not timed.",
                                std::vector<std::string>{joinTones(unchangedTones), formatFixed(config.levelDbfs, 1)});
    if (!copyTones.empty())
        page.notes.emplace_back("The output at {0} is a delayed or filtered copy of the input (a linear response): "
                                "the curves show its delay or build-up, not a gain change.",
                                std::vector<std::string>{joinTones(copyTones)});
    if (!otherTones.empty())
        page.notes.emplace_back("At {0} the tone carries less than half of the output's power at the step level: the "
                                "device changes the frequency or adds much of its own (a pitch shifter, a modulator, "
                                "noise), and the curves follow only what is left at the tone, so attack and release "
                                "are not timed.",
                                std::vector<std::string>{joinTones(otherTones)});
    if (!boundTones.empty())
        page.notes.emplace_back("At {0} the gain had gone 90 % of its way by the first sample after the step in which "
                                "the tone can be read (near its zero crossings it cannot): a time printed with \"<\" "
                                "is an upper bound.",
                                std::vector<std::string>{joinTones(boundTones)});
    page.notes.emplace_back("Sequential tones; -42 dBFS probe -> {0} dBFS for 1 s (attack), back to -42 dBFS for 2 s "
                            "(release). Reported latency aligned.",
                            std::vector<std::string>{formatFixed(config.levelDbfs, 1)});
    page.notes.emplace_back("Window per tone: {0} ms at the lowest frequency; fast attacks are smeared by this window.",
                            std::vector<std::string>{formatFixed(results.empty() ? 0.0 : results.front().windowMs, 1)});
    if (!settled) {
        page.provisional = true;
        page.notes.emplace_back("Not settled at all frequencies within the observation window.",
                                std::vector<std::string>{});
    }
}

} // namespace tarnel
