#include "report/pages/PageBuilders.h"

#include "engine/probes/DynamicsProbe.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnel {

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
    const std::vector<DynamicsResult> results = measureDynamics(processor, config, cancel, false);
    MeasurementConfig curveConfig = config;
    curveConfig.toneHz = 1000.0;
    curveConfig.settleSeconds = 0.3;
    const std::vector<Point> curve = measureLevelCurve(processor, curveConfig, cancel);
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
        const double plateau = std::fabs(r.plateauDb);
        if (plateau >= 0.3) {
            for (const Point& p : r.attack)
                if (std::fabs(p.second) >= 0.9 * plateau) {
                    attackText = formatFixed(p.first, 1);
                    attackSpan = std::max(attackSpan, 3.0 * p.first);
                    break;
                }
            if (!r.release.empty()) {
                const double start = std::fabs(r.release.front().second);
                for (const Point& p : r.release)
                    if (std::fabs(p.second) <= 0.1 * start) {
                        releaseText = formatFixed(p.first, 0);
                        releaseSpan = std::max(releaseSpan, 1.6 * p.first);
                        break;
                    }
            }
        }
        times.children.emplace_back("{0} {1} / {2} ms;", std::vector<std::string>{label, attackText, releaseText});
        settled = settled && r.settled;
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
