/*
 * Lays out and draws the plots of one report page. layoutPagePlots picks the plots the view
 * toggles allow, groups them into rows and gives each plot a cell. When rows would be too short,
 * it moves some plots beside their neighbours first. pagePlotContext builds each plot's
 * PlotContext, adding sticky y ranges and a phase companion on Frequency pages. drawPagePlots runs
 * both for every paint and hands each cell to drawPlot. The AxisRangeMemory passed through is
 * updated by stickyYAxisRange on every call, so the caller keeps it across paints.
 */
#include "ui/PlotLayout.h"

#include "ui/CurvePlot.h"

bool isPhasePlot(const tarnel::Plot& plot)
{
    // rfind starting at position 0 can only match at the start, so this is a prefix test: "Phase
    // (deg)" matches, "Group phase" does not.
    return plot.yLabel.rfind("Phase", 0) == 0;
}

std::vector<PlacedPlot> layoutPagePlots(const tarnel::Page& page, const UiRect& rect, ImpulseView thirdView,
                                        bool showStaticCurve)
{
    // Each row holds indices into page.plots; the first index of a row supplies that row's height
    // weight.
    std::vector<std::vector<std::size_t>> rows;
    for (std::size_t i = 0; i < page.plots.size(); ++i) {
        const tarnel::Plot& plot = page.plots[i];
        // Frequency-page phase plots get no cell of their own; pagePlotContext attaches them to
        // another plot as its companion.
        if (page.kind == tarnel::PageKind::Frequency && isPhasePlot(plot))
            continue;
        if (plot.waterfall && thirdView == ImpulseView::Off)
            continue;
        if (plot.title == "Static curve" && !showStaticCurve)
            continue;
        // A sameRow plot joins the row before it; if it comes first, there is no row yet, so it
        // starts one.
        if (plot.sameRow && !rows.empty())
            rows.back().push_back(i);
        else
            rows.push_back({i});
    }
    std::vector<PlacedPlot> placed;
    if (rows.empty())
        return placed;

    const auto rowWeights = [&](double& total) {
        total = 0.0;
        for (const auto& row : rows)
            total += page.plots[row.front()].heightWeight;
        // Written as !(total > 0.0) so a zero, negative or NaN sum all fall back to equal shares.
        // In that case total becomes the row count and every row weighs 1.
        const bool equal = !(total > 0.0); // weights that sum to nothing share the height evenly
        if (equal)
            total = static_cast<double>(rows.size());
        return equal;
    };
    double total = 0.0;
    bool equalWeights = rowWeights(total);

    // Too many rows for the height (a comparison with difference plots and waterfalls): a plot's
    // difference moves beside it, and a waterfall beside the waterfall before it, so that no row is
    // too short for its data area.
    const auto rowHeight = [&](const std::vector<std::size_t>& row) {
        // Rows are separated by 8 px. Example: h 424, three rows weighted 2, 1, 1 gives free 408
        // and total 4, so the heights are 204, 102 and 102.
        const float free = rect.h - static_cast<float>(rows.size() - 1) * 8.0f;
        const double weight = equalWeights ? 1.0 : page.plots[row.front()].heightWeight;
        return static_cast<float>(free * weight / total);
    };
    constexpr float kMinimumRowHeight = 100.0f;
    bool crowded = false;
    for (const auto& row : rows)
        crowded = crowded || rowHeight(row) < kMinimumRowHeight;
    // Example: h 300 with four equal rows leaves 276 px, 69 px each, which is below 100, so rows
    // are folded.
    if (crowded && rows.size() > 1) {
        std::vector<std::vector<std::size_t>> folded{rows.front()};
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const auto& previous = folded.back();
            const tarnel::Plot& here = page.plots[rows[r].front()];
            const tarnel::Plot& before = page.plots[previous.front()];
            // Only rows holding one plot on both sides are merged. A difference plot joins a
            // preceding plot that is neither a difference nor a waterfall, and a waterfall joins a
            // preceding waterfall. Because `previous` is the already folded row, a merged pair has
            // size 2 and takes no third plot.
            const bool single = rows[r].size() == 1 && previous.size() == 1;
            if (single &&
                ((here.difference && !before.difference && !before.waterfall) || (here.waterfall && before.waterfall)))
                folded.back().push_back(rows[r].front());
            else
                folded.push_back(rows[r]);
        }
        rows = std::move(folded);
        // The row set changed, so the weights and total are recomputed from the new first plots of
        // each row.
        equalWeights = rowWeights(total);
    }

    const float freeHeight = rect.h - static_cast<float>(rows.size() - 1) * 8.0f;
    float y = rect.y;
    for (const auto& row : rows) {
        const double weight = equalWeights ? 1.0 : page.plots[row.front()].heightWeight;
        const float height = static_cast<float>(freeHeight * weight / total);
        const std::size_t n = row.size();
        // Plots in a row share its width, with 8 px between them. Example: w 808 with two plots
        // gives two 400 px cells, at x and x + 408.
        const float width = (rect.w - static_cast<float>(n - 1) * 8.0f) / static_cast<float>(n);
        for (std::size_t i = 0; i < n; ++i)
            placed.push_back({row[i], {rect.x + static_cast<float>(i) * (width + 8.0f), y, width, height}});
        y += height + 8.0f;
    }
    return placed;
}

PlotContext pagePlotContext(const tarnel::Page& page, std::size_t plotIndex, AxisRangeMemory& memory, bool phaseOverlay,
                            ImpulseView thirdView, double zoomLo, double zoomHi,
                            const std::set<std::string>* hiddenSeries, std::vector<LegendZone>* legendZones,
                            std::vector<UiRect>* readoutRects)
{
    // Only the pass-through fields are set here. Non-Frequency pages return with hasYRange false
    // and no companion.
    PlotContext context;
    context.readoutRects = readoutRects;
    context.thirdView = thirdView;
    context.zoomLo = zoomLo;
    context.zoomHi = zoomHi;
    context.hiddenSeries = hiddenSeries;
    context.legendZones = legendZones;
    if (page.kind != tarnel::PageKind::Frequency)
        return context;

    const tarnel::Plot& plot = page.plots[plotIndex];
    context.hasYRange = true;
    // This reads and updates the remembered range for this plot's key, so calling it changes
    // memory even for a plot that ends up not drawn.
    stickyYAxisRange(memory, plotRangeKey(plot), plot, context.yMin, context.yMax);
    if (!phaseOverlay)
        return context;
    // The first non-empty phase plot with the same difference flag becomes the companion, so a
    // difference plot gets the phase difference. The stored pointer points into page.plots and is
    // valid only while the page is.
    for (const tarnel::Plot& candidate : page.plots) {
        if (isPhasePlot(candidate) && candidate.difference == plot.difference && !candidate.series.empty()) {
            context.companion = &candidate;
            context.hasPhaseRange = true;
            stickyYAxisRange(memory, plotRangeKey(candidate), candidate, context.phaseMin, context.phaseMax);
            break;
        }
    }
    return context;
}

void drawPagePlots(NVGcontext* ctx, const ColourTheme& theme, float curveWidth, const UiRect& rect,
                   const tarnel::Page& page, tarnel::Language language, float mouseX, float mouseY, bool phaseOverlay,
                   ImpulseView thirdView, AxisRangeMemory& axisRangeMemory,
                   SpectrogramImageCache& spectrogramImages, double zoomLo, double zoomHi,
                   bool showStaticCurve, const std::set<std::string>* hiddenSeries,
                   std::vector<LegendZone>* legendZones, std::vector<UiRect>* readoutRects, const UiRect* clip)
{
    for (const PlacedPlot& placed : layoutPagePlots(page, rect, thirdView, showStaticCurve)) {
        PlotContext context = pagePlotContext(page, placed.plotIndex, axisRangeMemory, phaseOverlay, thirdView, zoomLo,
                                              zoomHi, hiddenSeries, legendZones, readoutRects);
        // pagePlotContext does not take the theme, curve width or image cache, so they are filled
        // in here.
        context.theme = &theme;
        context.curveWidth = curveWidth;
        context.spectrogramImages = &spectrogramImages;
        const UiRect& c = placed.cell;
        const float margin = 16.0f;
        // A cell is skipped when, grown by 16 px on every side, it does not overlap the clip.
        // pagePlotContext has already run by this point, so sticky ranges still advance for
        // skipped plots.
        if (clip && !(c.x - margin < clip->right() && clip->x < c.right() + margin && c.y - margin < clip->bottom() &&
                      clip->y < c.bottom() + margin))
            continue;
        drawPlot(ctx, page.plots[placed.plotIndex], placed.cell, language, mouseX, mouseY, context);
    }
}
