/*
 * Builds the Pre-Test page. It has one gain plot with the -36 and -6 dBFS curves, a heading note
 * whose children are the observations, a note of measured figures and a caveat. The level colours
 * are keyed by series name, so the names passed to addSeries must match those in colourLevels.
 * applyPreTestLevelColours uses the same names to colour the curves again on pages read back.
 */
#include "report/pages/PageBuilders.h"

#include <string>
#include <vector>

namespace tarnel {

namespace {

// The first two colours of the palette stand for A and B everywhere else; the levels take two others.
void colourLevels(Plot& plot)
{
    // Series with any other name keep their colour index.
    for (Series& series : plot.series) {
        if (series.name == "-36 dBFS")
            series.colourIndex = 4;
        else if (series.name == "-6 dBFS")
            series.colourIndex = 3;
    }
}

} // namespace

void applyPreTestLevelColours(PageKind kind, Plot& plot)
{
    // Plots of any other page kind are left untouched.
    if (kind == PageKind::PreTest)
        colourLevels(plot);
}

void buildPreTestPage(Page& page, const PreTestResult& result)
{
    page.title = "Pre-Test: observed properties";
    // Only repeat stability decides whether the page is provisional.
    page.provisional = !result.repeatStable;

    Plot gain("Fundamental gain", "Frequency / Hz", "Gain / dB", true);
    gain.levelMatch = true;
    addSeries(gain, "-36 dBFS", result.gainQuiet);
    addSeries(gain, "-6 dBFS", result.gainLoud);
    colourLevels(gain);
    fitPlot(gain, 6.0);
    page.plots.push_back(std::move(gain));

    // Every observation on a line of its own under the heading.
    const std::string lineBreak = "\n";
    // The heading takes no arguments; each observation becomes a child note with none either.
    Note observed("Observed at current settings (not a type verdict):", {});
    observed.firstSeparator = lineBreak;
    observed.separator = lineBreak;
    for (const std::string& text : result.observations)
        observed.children.emplace_back(text, std::vector<std::string>{});
    page.notes.push_back(std::move(observed));
    // maxThd is a fraction, printed as percent with four decimals; the other figures are printed
    // as they come.
    page.notes.emplace_back("Frequency spread {0} dB; gain drop {1} dB; max THD {2} %; repeat deviation {3} dB; "
                            "silent output {4} dBFS.",
                            std::vector<std::string>{formatFixed(result.shapingRangeDb, 2),
                                                     formatFixed(result.compressionDb, 2),
                                                     formatFixed(result.maxThd * 100.0, 4),
                                                     formatFixed(result.repeatLevelErrorDb, 3),
                                                     formatFixed(result.silentOutputDbfs, 1)});
    page.notes.emplace_back("A missing property does not contradict a manufacturer category.\n"
                            "Check threshold, bypass, wet/dry, sidechain, auto gain, noise and latency.",
                            std::vector<std::string>{});
}

} // namespace tarnel
