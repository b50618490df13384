#include "report/ReportComparison.h"

#include "report/PointList.h"
#include "report/Texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace tarnel {

int nameIndex(std::vector<std::string>& names, const std::string& name)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    names.push_back(name);
    return static_cast<int>(names.size() - 1);
}

bool isSortedByX(const std::vector<Point>& points)
{
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].first < points[i - 1].first)
            return false;
    return true;
}

namespace {

bool hasCells(const Plot& p) { return !p.spectrogram.levels.empty(); }

std::size_t countPrimary(const Plot& p)
{
    std::size_t n = 0;
    for (const auto& s : p.series)
        if (!s.auxiliary)
            ++n;
    return n;
}

const Series* lastPrimary(const Plot& p)
{
    const Series* found = nullptr;
    for (const auto& s : p.series)
        if (!s.auxiliary)
            found = &s;
    return found;
}

// The names of one overlay in order of first appearance, each found through a map: pages read back
// may hold many thousands of series.
class NameIndex {
public:
    int of(const std::string& name)
    {
        return index.emplace(name, static_cast<int>(index.size())).first->second;
    }

private:
    std::unordered_map<std::string, int> index;
};

// B's primary series by name and channel; the last one of a name and channel counts.
class PrimarySeries {
public:
    explicit PrimarySeries(const Plot& p)
    {
        for (const auto& s : p.series)
            if (!s.auxiliary)
                byName[{s.name, s.channel}] = &s;
    }
    const Series* matching(const Series& s) const
    {
        const auto it = byName.find({s.name, s.channel});
        return it == byName.end() ? nullptr : it->second;
    }
    // The series s is set against: the one of its name and channel; where there is none, a device
    // measured in stereo whose two outputs were identical (merged into one series without a channel)
    // stands for both channels: one channel's series is set against the merged one, the merged one
    // against each channel's.
    std::vector<const Series*> partnersOf(const Series& s) const
    {
        if (const Series* same = matching(s))
            return {same};
        std::vector<const Series*> partners;
        for (std::int32_t channel : s.channel == 0 ? std::vector<std::int32_t>{1, 2} : std::vector<std::int32_t>{0}) {
            const auto it = byName.find({s.name, channel});
            if (it != byName.end())
                partners.push_back(it->second);
        }
        return partners;
    }

private:
    std::map<std::pair<std::string, std::int32_t>, const Series*> byName;
};

// B's plots by title: the first of a title (the partner of an overlay) and the last of a title that
// has series or cells (the partner of a side-by-side pair).
struct PlotsByTitle {
    explicit PlotsByTitle(const Page& b)
    {
        for (const auto& candidate : b.plots) {
            first.emplace(candidate.title, &candidate);
            if (!candidate.series.empty() || hasCells(candidate))
                lastFilled[candidate.title] = &candidate;
        }
    }
    static const Plot* find(const std::unordered_map<std::string, const Plot*>& map, const std::string& title)
    {
        const auto it = map.find(title);
        return it == map.end() ? nullptr : it->second;
    }
    std::unordered_map<std::string, const Plot*> first;
    std::unordered_map<std::string, const Plot*> lastFilled;
};

void appendSideBySide(Page& result, const PlotsByTitle& bPlots, const Plot& a, const CompareOptions& options)
{
    const Plot* match = PlotsByTitle::find(bPlots.lastFilled, a.title);
    Plot copyA = a;
    copyA.titleQualifier = options.nameA;
    for (auto& s : copyA.series) {
        s.colourIndex = 0;
        s.prefix.clear();
    }
    result.plots.push_back(std::move(copyA));
    if (match) {
        Plot copyB = *match;
        copyB.titleQualifier = options.nameB;
        copyB.sameRow = true;
        for (auto& s : copyB.series) {
            s.colourIndex = 1;
            s.prefix.clear();
        }
        result.plots.push_back(std::move(copyB));
    }
}

void appendWaterfalls(Page& result, const Plot& a, const Plot& b, const CompareOptions& options)
{
    for (int side = 0; side < 2; ++side) {
        Plot copy = side == 0 ? a : b;
        copy.titleQualifier = side == 0 ? options.nameA : options.nameB;
        copy.heightWeight = 1.0f;
        for (auto& s : copy.series)
            s.prefix.clear();
        result.plots.push_back(std::move(copy));
    }
}

struct YUnit {
    std::string unit;
    int decimals;
};

YUnit unitOf(const std::string& yLabel)
{
    const auto endsWith = [&](const char* tail) {
        const std::string t = tail;
        return yLabel.size() >= t.size() && yLabel.compare(yLabel.size() - t.size(), t.size(), t) == 0;
    };
    if (yLabel.find("degrees") != std::string::npos)
        return {"\xC2\xB0", 1};
    if (endsWith("/ s"))
        return {" s", 2};
    if (yLabel.find("dB") != std::string::npos)
        return {" dB", 2};
    return {"", 3};
}

// A level curve that lies wholly at the -300 dB clamp came from a silent output: it is no measurement, so it
// is neither drawn, nor matched in level, nor set against the other side.
bool silentCurve(const Series& s, bool levels)
{
    return levels && !s.points.empty() && largestLevel(s.points) <= -300.0;
}

// The spectrum of a steady tone stands on a floor of its own: a few lines over thousands of bins of the
// device's noise, or of the rounding of the arithmetic, anywhere from -300 dB to -100 dBFS and sloping
// across the band. Two such floors differ by chance, by tens of dB from bin to bin, and say nothing of
// the device. The floor at a point is the median level of the block of floorBlock neighbouring points
// it belongs to: a line takes one or a few of them and leaves the median to the floor, and a floor that
// slopes is followed block by block. A point stands above its floor when it is aboveFloorDb over it: the
// power of a bin of noise exceeds the median power 100-fold with a probability of 2^-100.
constexpr std::size_t floorBlock = 64;
constexpr double aboveFloorDb = 20.0;

// The floor of each point of a spectrum, as a curve over the same x (see floorBlock).
std::vector<Point> spectrumFloor(const std::vector<Point>& points)
{
    std::vector<Point> floor(points.size());
    std::vector<double> block;
    std::size_t from = 0;
    while (from < points.size()) {
        std::size_t to = std::min(points.size(), from + floorBlock);
        if (points.size() - to < floorBlock / 2)
            to = points.size(); // a short remainder joins the last block
        block.clear();
        for (std::size_t i = from; i < to; ++i)
            block.push_back(std::isfinite(points[i].second) ? points[i].second : -300.0);
        const auto middle = block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2);
        std::nth_element(block.begin(), middle, block.end());
        for (std::size_t i = from; i < to; ++i)
            floor[i] = {points[i].first, *middle};
        from = to;
    }
    return floor;
}

// Overlay of one plot pair with its difference plot; returns the largest-difference note, if any.
// `spectra`: the plots are spectra of a steady tone, each curve on a floor of its own (spectrumFloor).
void appendOverlay(Page& result, const Plot& a, const Plot& b, const CompareOptions& options,
                   std::vector<Note>& levelNotes, Note& parent, bool spectra)
{
    Plot overlay(a.title, a.xLabel, a.yLabel, a.logX);
    overlay.xMarkers = a.xMarkers;
    overlay.unityLine = a.unityLine;
    overlay.heightWeight = a.heightWeight;
    overlay.sameRow = a.sameRow;
    overlay.levelMatch = a.levelMatch;

    const bool single = countPrimary(a) == 1 && countPrimary(b) == 1;
    const bool levels = isLevelAxis(a.yLabel);

    double d = 0.0;
    if (options.levelMatch && a.levelMatch && !a.series.empty() && !b.series.empty()
        && isSortedByX(b.series.front().points) && !silentCurve(a.series.front(), levels)
        && !silentCurve(b.series.front(), levels)) {
        double sum = 0.0;
        std::size_t count = 0;
        for (const auto& [x, y] : a.series.front().points) {
            if (x < options.matchLowHz || x > options.matchHighHz || !std::isfinite(y))
                continue;
            double yB = 0.0;
            if (interpolateSeries(b.series.front().points, x, a.logX, yB)) {
                sum += y - yB;
                ++count;
            }
        }
        d = count ? sum / static_cast<double>(count) : 0.0;
        if (std::fabs(d) >= 0.005) {
            levelNotes.emplace_back("{0}: {1} shifted by {2} dB to match {3} ({4} Hz - {5} kHz).",
                                    std::vector<std::string>{translatableArg(a.title), options.nameB, formatSigned(d, 2),
                                                             options.nameA, formatFixed(options.matchLowHz, 0),
                                                             formatGeneral(options.matchHighHz / 1000.0)});
        } else {
            d = 0.0;
        }
    }

    NameIndex names;
    for (const auto& s : a.series) {
        if (s.auxiliary) {
            overlay.series.push_back(s);
            continue;
        }
        if (silentCurve(s, levels))
            continue;
        Series copy = s;
        copy.prefix = options.nameA;
        copy.secondary = false;
        // A series coloured by its page (the Pre-Test's levels) keeps its colour; the sides differ in dashes.
        copy.colourIndex = single ? 0 : (s.colourIndex >= 0 ? s.colourIndex : names.of(s.name));
        if (single)
            copy.name.clear();
        overlay.series.push_back(std::move(copy));
    }
    for (const auto& s : b.series) {
        if (s.auxiliary || silentCurve(s, levels))
            continue;
        Series copy = s;
        copy.prefix = options.nameB;
        for (auto& p : copy.points)
            p.second += d;
        copy.colourIndex = single ? 1 : (s.colourIndex >= 0 ? s.colourIndex : names.of(s.name));
        copy.secondary = !single;
        if (single)
            copy.name.clear();
        overlay.series.push_back(std::move(copy));
    }
    overlay.xMin = std::min(a.xMin, b.xMin);
    overlay.xMax = std::max(a.xMax, b.xMax);
    overlay.yMin = std::min(a.yMin, b.yMin + d);
    overlay.yMax = std::max(a.yMax, b.yMax + d);
    const double overlayXMin = overlay.xMin, overlayXMax = overlay.xMax;
    result.plots.push_back(std::move(overlay));

    Plot diff(a.title, a.xLabel, a.yLabel, a.logX);
    diff.xMarkers = a.xMarkers;
    diff.sameRow = a.sameRow;
    diff.difference = true;
    diff.differenceSubject = options.nameA + " - " + options.nameB;
    diff.heightWeight = 0.55f;

    // The note measures each level curve no lower than its own numerical floor, and leaves out points
    // where both curves lie there (NaN); the difference curve keeps the plain differences.
    std::vector<std::vector<double>> noteDifferences;
    const PrimarySeries bPrimaries(b);
    // What is looked at once per partner series, however many of A's series share it.
    struct PartnerFacts {
        bool sorted;
        bool silent;
        double largest;
    };
    std::unordered_map<const Series*, PartnerFacts> partnerFacts;
    std::vector<std::pair<const Series*, const Series*>> pairs;
    for (const auto& s : a.series) {
        if (s.auxiliary || silentCurve(s, levels))
            continue;
        if (single) {
            if (const Series* partner = lastPrimary(b))
                pairs.emplace_back(&s, partner);
            continue;
        }
        for (const Series* partner : bPrimaries.partnersOf(s))
            pairs.emplace_back(&s, partner);
    }
    for (const auto& [pairedA, partner] : pairs) {
        const Series& s = *pairedA;
        auto facts = partnerFacts.find(partner);
        if (facts == partnerFacts.end())
            facts = partnerFacts.emplace(partner, PartnerFacts{isSortedByX(partner->points), silentCurve(*partner, levels),
                                                             largestLevel(partner->points)})
                        .first;
        if (!facts->second.sorted || facts->second.silent)
            continue;
        const double maxA = largestLevel(s.points);
        const double maxB = facts->second.largest + d;
        const bool floors = spectra && levels;
        const std::vector<Point> floorA = floors ? spectrumFloor(s.points) : std::vector<Point>();
        const std::vector<Point> floorB = floors ? spectrumFloor(partner->points) : std::vector<Point>();
        std::vector<double> measured;
        Series ds;
        ds.name = single ? std::string() : s.name;
        ds.prefix = single ? options.nameA + " - " + options.nameB : std::string();
        ds.colourIndex = single ? 2 : (s.colourIndex >= 0 ? s.colourIndex : names.of(s.name));
        ds.secondary = false;
        ds.channel = s.channel != 0 ? s.channel : partner->channel;
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            const auto [x, y] = s.points[i];
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            double yB = 0.0;
            if (interpolateSeries(partner->points, x, a.logX, yB) && std::isfinite(yB)) {
                ds.points.emplace_back(x, y - (yB + d));
                if (!levels) {
                    measured.push_back(y - (yB + d));
                    continue;
                }
                // Each side no lower than its floor: the numerical one and, for spectra, its own.
                bool floorOfA = atNumericalFloor(y, maxA);
                bool floorOfB = atNumericalFloor(yB + d, maxB);
                double valueA = levelAboveFloor(y, maxA);
                double valueB = levelAboveFloor(yB + d, maxB);
                double noiseB = 0.0;
                if (floors && interpolateSeries(floorB, x, a.logX, noiseB)) {
                    const double noiseA = floorA[i].second;
                    noiseB += d;
                    if (y < noiseA + aboveFloorDb) {
                        floorOfA = true;
                        valueA = std::max(levelAboveFloor(-300.0, maxA), noiseA);
                    }
                    if (yB + d < noiseB + aboveFloorDb) {
                        floorOfB = true;
                        valueB = std::max(levelAboveFloor(-300.0, maxB), noiseB);
                    }
                }
                if (floorOfA && floorOfB)
                    measured.push_back(std::numeric_limits<double>::quiet_NaN());
                else
                    measured.push_back(valueA - valueB);
                if (options.floorLimitedDifference)
                    ds.points.back().second = measured.back();
            }
        }
        if (!ds.points.empty()) {
            diff.series.push_back(std::move(ds));
            noteDifferences.push_back(std::move(measured));
        }
    }
    if (diff.series.empty())
        return;

    const Series* where = nullptr;
    double bestX = 0.0, bestAbs = -1.0;
    for (std::size_t i = 0; i < diff.series.size(); ++i) {
        const Series& s = diff.series[i];
        for (std::size_t j = 0; j < s.points.size(); ++j) {
            const double x = s.points[j].first;
            const double y = noteDifferences[i][j];
            if (!std::isnan(y) && x >= a.xMin && x <= a.xMax && std::fabs(y) > bestAbs) {
                bestAbs = std::fabs(y);
                bestX = x;
                where = &s;
            }
        }
    }
    if (where) {
        const YUnit unit = unitOf(a.yLabel);
        std::string valueText, unitText;
        formatAxisValue(a.xLabel, bestX, valueText, unitText);
        if (single)
            parent.children.emplace_back("{0}: max. {1}{2} at {3}{4}",
                                         std::vector<std::string>{translatableArg(a.title), formatFixed(bestAbs, unit.decimals),
                                                                  unit.unit, valueText, unitText});
        else if (!where->channelSuffix().empty())
            parent.children.emplace_back("{0}: max. {1}{2} at {3}{4} ({5} {6})",
                                         std::vector<std::string>{translatableArg(a.title), formatFixed(bestAbs, unit.decimals),
                                                                  unit.unit, valueText, unitText, translatableArg(where->name),
                                                                  where->channelSuffix()});
        else
            parent.children.emplace_back("{0}: max. {1}{2} at {3}{4} ({5})",
                                         std::vector<std::string>{translatableArg(a.title), formatFixed(bestAbs, unit.decimals),
                                                                  unit.unit, valueText, unitText, translatableArg(where->name)});
    }

    if (options.difference) {
        diff.autoRange(std::max(0.05 * (a.yMax - a.yMin), 1e-9), 0.08);
        const double m = std::max(std::fabs(diff.yMin), std::fabs(diff.yMax));
        diff.yMin = -m;
        diff.yMax = m;
        diff.xMin = overlayXMin;
        diff.xMax = overlayXMax;
        result.plots.push_back(std::move(diff));
    }
}

void arrangeRows(std::vector<Plot>& plots)
{
    std::size_t k = 0;
    while (k + 3 < plots.size()) {
        if (!plots[k].difference && plots[k + 1].difference && !plots[k + 2].difference && plots[k + 2].sameRow
            && plots[k + 3].difference) {
            std::swap(plots[k + 1], plots[k + 2]);
            plots[k + 2].sameRow = false;
            plots[k + 3].sameRow = true;
            k += 4;
        } else {
            ++k;
        }
    }
}

// B's plot to set against A's plot at the same index. Plots without series were dropped when the
// reports were read, so equal indexes can hold different plots: then the partner is B's first plot
// of that title.
const Plot* partnerOf(const Page& a, const Page& b, const PlotsByTitle& bPlots, std::size_t index)
{
    if (index < b.plots.size() && b.plots[index].title == a.plots[index].title)
        return &b.plots[index];
    return PlotsByTitle::find(bPlots.first, a.plots[index].title);
}

} // namespace

Page compareReports(const Page& a, const Page& b, const CompareOptions& options)
{
    if (a.kind != b.kind)
        throw std::invalid_argument("Cannot compare " + pageKindName(a.kind) + " with " + pageKindName(b.kind));
    const std::size_t n = std::min(a.plots.size(), b.plots.size());
    if (n == 0)
        throw std::invalid_argument("Reports have different plot layouts");

    Page result;
    result.kind = a.kind;
    result.comparison = true;
    result.title = a.title;
    result.titleSuffix = a.titleSuffix + ": " + options.nameA + " vs " + options.nameB;
    result.provisional = a.provisional || b.provisional;

    Note parent("Largest difference {0} - {1}:", {options.nameA, options.nameB});
    parent.separator = " | ";
    std::vector<Note> levelNotes;

    // Plots are paired by index; where the titles at an index differ (or B has no plot there),
    // the partner is B's plot of the same title, and a plot without one is left out.
    const PlotsByTitle bPlots(b);
    for (std::size_t w = 0; w < a.plots.size(); ++w) {
        const Plot& pa = a.plots[w];
        if (pa.compareSideBySide) {
            appendSideBySide(result, bPlots, pa, options);
            continue;
        }
        const Plot* pb = partnerOf(a, b, bPlots, w);
        if (!pb)
            continue;
        if (pa.waterfall || pb->waterfall)
            appendWaterfalls(result, pa, *pb, options);
        else
            appendOverlay(result, pa, *pb, options, levelNotes, parent, a.kind == PageKind::Harmonics);
    }

    arrangeRows(result.plots);

    if (!parent.children.empty())
        result.notes.push_back(parent);
    result.notes.emplace_back("{0} and {1} measured with the same stimulus, one after the other.",
                              std::vector<std::string>{options.nameA, options.nameB});
    bool hasDifference = false;
    for (const auto& p : result.plots)
        hasDifference = hasDifference || p.difference;
    if (options.difference && hasDifference)
        result.notes.emplace_back("Difference = {0} - {1}, {1} interpolated on the x values of {0}.",
                                  std::vector<std::string>{options.nameA, options.nameB});
    for (const auto& note : levelNotes)
        result.notes.push_back(note);
    for (int side = 0; side < 2; ++side) {
        const Page& source = side == 0 ? a : b;
        const std::string& name = side == 0 ? options.nameA : options.nameB;
        for (Note note : source.notes) {
            note.label = note.label.empty() ? name : name + " " + note.label;
            result.notes.push_back(std::move(note));
        }
    }
    return result;
}

} // namespace tarnel
