#pragma once

// A Harmonics page as the comparison and the stereo pages read it, built by hand.

#include "report/ReportModel.h"

#include <utility>
#include <vector>

namespace kelvane_test {

// One curve, "Output spectrum", on the page's own axes: 20 Hz to 20 kHz, -150 to +6 dBFS peak.
inline tarnel::Page harmonicsSpectrumPage(std::vector<tarnel::Point> points)
{
    tarnel::Page page;
    page.kind = tarnel::PageKind::Harmonics;
    page.title = "Harmonics";
    tarnel::Plot plot("Spectrum", "Frequency / Hz", "Level / dBFS peak", true);
    tarnel::Series s;
    s.name = "Output spectrum";
    s.points = std::move(points);
    plot.series = {s};
    plot.xMin = 20.0;
    plot.xMax = 20000.0;
    plot.yMin = -150.0;
    plot.yMax = 6.0;
    page.plots = {plot};
    return page;
}

} // namespace kelvane_test
