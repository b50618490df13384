#include "report/StereoPage.h"

#include "engine/ChannelTap.h"
#include "engine/RestingProcessor.h"
#include "engine/probes/CrosstalkProbe.h"
#include "engine/probes/DynamicsProbe.h"
#include "engine/probes/OutputSilence.h"
#include "report/PageBuilder.h"
#include "report/PointList.h"
#include "report/Texts.h"
#include "report/pages/PageBuilders.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarnel {

namespace {

// Plot i can be joined: no waterfall, no spectrogram, not shown side by side, and as many series on
// either side.
bool comparable(const Plot& left, const Plot& right)
{
    return !left.waterfall && left.spectrogram.levels.empty() && !left.compareSideBySide &&
           left.series.size() == right.series.size();
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The errors of the probes whose output holds nothing to measure: no fundamental, no impulse response.
bool noMeasurableResponse(const std::exception& e)
{
    const std::string text = e.what();
    return text == "No measurable fundamental" || text == "No measurable impulse response" ||
           text == "Probe fundamental below measurement floor" || text == dynamicsQuietProbeSilent;
}

// The page of one output; an output that gives no measurable response leaves an empty page and its error
// in `failure`. Every other error, and a cancellation, ends the measurement.
Page measureOutput(PageKind kind, Processor& tap, const MeasurementConfig& config, CancelCheck cancel,
                   const std::shared_ptr<RestMemory>& restMemory, std::exception_ptr& failure)
{
    try {
        return measurePage(kind, tap, config, cancel, restMemory);
    } catch (const std::exception& e) {
        if ((cancel && cancel()) || !noMeasurableResponse(e))
            throw;
        failure = std::current_exception();
    }
    return Page();
}

} // namespace

Page combineStereoPages(Page left, Page right, const std::string& channelNote, double crosstalkDb)
{
    const std::size_t plotCount = std::min(left.plots.size(), right.plots.size());

    // Largest difference over every pair of points compared by position.
    double largest = 0.0;
    bool compared = false;
    std::string largestTitle, largestYLabel;
    for (std::size_t i = 0; i < plotCount; ++i) {
        const Plot& l = left.plots[i];
        const Plot& r = right.plots[i];
        if (!comparable(l, r))
            continue;
        // Levels are measured no lower than each channel's numerical floor; where both channels lie at
        // their floor they are not compared.
        const bool levels = isLevelAxis(l.yLabel);
        for (std::size_t j = 0; j < l.series.size(); ++j) {
            if (l.series[j].auxiliary)
                continue;
            const std::vector<Point>& a = l.series[j].points;
            const std::vector<Point>& b = r.series[j].points;
            const std::size_t n = std::min(a.size(), b.size());
            const double maxA = largestLevel(a);
            const double maxB = largestLevel(b);
            for (std::size_t k = 0; k < n; ++k) {
                if (!std::isfinite(a[k].second) || !std::isfinite(b[k].second))
                    continue;
                if (levels && atNumericalFloor(a[k].second, maxA) && atNumericalFloor(b[k].second, maxB))
                    continue;
                compared = true;
                const double d = levels
                                     ? std::fabs(levelAboveFloor(a[k].second, maxA) - levelAboveFloor(b[k].second, maxB))
                                     : std::fabs(a[k].second - b[k].second);
                if (d > largest) {
                    largest = d;
                    largestTitle = l.title;
                    largestYLabel = l.yLabel;
                }
            }
        }
    }

    // The joined page is made of the two pages themselves: their curves (a sample each over a whole
    // capture on some pages) move into it.
    Page page = std::move(left);
    // Either channel failing its own checks makes the joined page provisional.
    page.provisional = page.provisional || right.provisional;

    std::vector<Note> notes;
    notes.emplace_back(channelNote, std::vector<std::string>{});
    if (crosstalkDb > -300.0) {
        if (crosstalkDb < -100.0)
            notes.emplace_back("Channels independent (dual mono): no crosstalk from left to right.",
                               std::vector<std::string>{});
        else
            notes.emplace_back("Channels linked: crosstalk left to right {0} dB.",
                               std::vector<std::string>{formatFixed(crosstalkDb, 1)});
    }
    const bool anyWaterfall =
        std::any_of(page.plots.begin(), page.plots.end(), [](const Plot& p) { return p.waterfall; });
    if (!compared) {
        // Nothing could be compared: no claim on equality, only which channel the shown plots belong to.
        const bool anyGrid = std::any_of(page.plots.begin(), page.plots.end(),
                                         [](const Plot& p) { return p.waterfall || !p.spectrogram.levels.empty(); });
        if (anyGrid)
            notes.emplace_back("Waterfall and spectrogram: left channel.", std::vector<std::string>{});
    } else if (largest < 0.02) {
        notes.emplace_back("Left and right identical (L = R).", std::vector<std::string>{});
    } else {
        for (std::size_t i = 0; i < plotCount; ++i) {
            Plot& plot = page.plots[i];
            Plot& r = right.plots[i];
            if (!comparable(plot, r))
                continue;
            std::vector<Series> joined;
            for (std::size_t j = 0; j < plot.series.size(); ++j) {
                Series& l = plot.series[j];
                if (l.auxiliary) {
                    joined.push_back(std::move(l));
                    continue;
                }
                const std::int32_t colour = l.colourIndex == -1 ? static_cast<std::int32_t>(j) : l.colourIndex;
                Series leftSeries = std::move(l);
                leftSeries.channel = 1;
                leftSeries.colourIndex = colour;
                Series rightSeries = std::move(r.series[j]);
                rightSeries.channel = 2;
                rightSeries.colourIndex = colour;
                joined.push_back(std::move(leftSeries));
                joined.push_back(std::move(rightSeries));
            }
            plot.series = std::move(joined);
            for (const Series& s : plot.series)
                for (const Point& p : s.points)
                    if (std::isfinite(p.second) && p.first >= plot.xMin && p.first <= plot.xMax) {
                        plot.yMin = std::min(plot.yMin, p.second);
                        plot.yMax = std::max(plot.yMax, p.second);
                    }
        }

        std::string unit;
        int decimals = 3;
        if (largestYLabel.find("degrees") != std::string::npos) {
            unit = "\xC2\xB0";
            decimals = 1;
        } else if (endsWith(largestYLabel, "/ s")) {
            unit = " s";
            decimals = 2;
        } else if (largestYLabel.find("dB") != std::string::npos) {
            unit = " dB";
            decimals = 2;
        }
        notes.emplace_back("Left and right differ: max. {0}{2} in {1}.",
                           std::vector<std::string>{formatFixed(largest, decimals), translatableArg(largestTitle), unit});
        if (anyWaterfall)
            notes.emplace_back("Waterfall and spectrogram: left channel.", std::vector<std::string>{});
    }
    page.notes.insert(page.notes.begin(), notes.begin(), notes.end());
    return page;
}

Page measureStereoPage(PageKind kind, Processor& processor, const MeasurementConfig& config, CancelCheck cancel,
                       const std::string& channelNote)
{
    if (processor.channelCount() <= 1) {
        Page page = measurePage(kind, processor, config, cancel);
        if (!channelNote.empty())
            page.notes.insert(page.notes.begin(), Note(channelNote, {}));
        return page;
    }

    const std::uint32_t bothInputs = ChannelTap::leftInput | ChannelTap::rightInput;
    ChannelTap leftTap(&processor, 0, bothInputs);
    ChannelTap rightTap(&processor, 1, bothInputs);
    // The channel pages and the crosstalk share what they learn about bringing the device to rest.
    const auto restMemory = std::make_shared<RestMemory>();
    std::exception_ptr leftFailure, rightFailure;
    Page left = measureOutput(kind, leftTap, config, cancel, restMemory, leftFailure);
    Page right = measureOutput(kind, rightTap, config, cancel, restMemory, rightFailure);
    if (leftFailure && rightFailure)
        std::rethrow_exception(leftFailure); // the whole output gives nothing: the page's own error
    if (leftFailure || rightFailure) {
        // One output gives no measurable response: the page is the other output's, and says so. Nothing
        // is compared with the silent output, and no crosstalk is measured into or out of it.
        Page page = leftFailure ? std::move(right) : std::move(left);
        page.notes.insert(page.notes.begin(),
                          Note(leftFailure ? "The left output gives no measurable response (it is silent or mutes "
                                             "the test signal): the page shows the right output only."
                                           : "The right output gives no measurable response (it is silent or mutes "
                                             "the test signal): the page shows the left output only.",
                               {}));
        page.notes.insert(page.notes.begin(), Note(channelNote, {}));
        return page;
    }

    // The crosstalk probe follows the page's own captures: it too starts from the device at rest.
    RestingProcessor resting(processor, config, cancel, restMemory);
    double crosstalk = -300.0;
    try {
        crosstalk = measureCrosstalk(resting, config);
    } catch (...) {
        // Stopping stops the whole measurement, not just this note.
        if (cancel && cancel())
            throw std::runtime_error("Measurement cancelled");
        // The crosstalk is a side note: a processor failing it leaves the page without that note.
        crosstalk = -300.0;
    }
    // The joined page carries the left page's notes; a right response cut short by its capture bound is
    // said as well.
    const auto cutNote = [](const Note& note) { return note.pattern == frequencyCutNote; };
    const auto rightCut = std::find_if(right.notes.begin(), right.notes.end(), cutNote);
    const std::optional<Note> rightCutNote =
        rightCut != right.notes.end() ? std::optional<Note>(*rightCut) : std::nullopt;
    Page page = combineStereoPages(std::move(left), std::move(right), channelNote, crosstalk);
    if (rightCutNote && std::none_of(page.notes.begin(), page.notes.end(), cutNote))
        page.notes.push_back(*rightCutNote);
    if (resting.restMissed())
        addRestMissedNote(page, resting.missedSeconds());
    return page;
}

void noteSilentSecondOutput(Page& page, Processor& processor, const MeasurementConfig& config, CancelCheck cancel)
{
    if (processor.channelCount() < 2)
        return;
    const SilentOutputs silent = findSilentOutputs(processor, config, std::move(cancel));
    if (silent.right && !silent.left)
        page.notes.insert(page.notes.begin(), Note("Output channel 2 writes only zeros: the page analyses output "
                                                   "channel 1, the only one that answers the test signal.",
                                                   {}));
}

} // namespace tarnel
