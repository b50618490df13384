/*
 * These helpers are shared by every page builder: one fits a plot with the common margin, the
 * other appends a named series.
 */
#include "report/pages/PageBuilders.h"

#include <utility>

namespace tarnel {

void fitPlot(Plot& plot, double minSpan) { plot.autoRange(minSpan, plotFitMargin); }

void addSeries(Plot& plot, std::string name, std::vector<Point> points)
{
    Series series;
    series.name = std::move(name);
    series.points = std::move(points);
    plot.series.push_back(std::move(series));
}

} // namespace tarnel
