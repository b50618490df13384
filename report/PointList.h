#pragma once

#include "report/ReportModel.h"

#include <cstdint>
#include <vector>

namespace tarnel {

// Operations on point lists in increasing x, shared by the page builders and the comparison.

// Index of the point nearest to x among the first point not below x and the one before it
// (the later one on a tie); -1 for an empty list or when x lies beyond the last point.
std::int64_t nearestPointIndex(const std::vector<Point>& points, double x);

// True when the point stands more than 6 dB above every point at offsets 3 to 6 on either side.
bool isIsolatedPeak(const std::vector<Point>& points, std::int64_t index);

// Linear (or, on a logarithmic axis, log-x) interpolation of the curve at x; false when x
// lies outside the curve or the result is not finite.
bool interpolateSeries(const std::vector<Point>& points, double x, bool logX, double& y);

} // namespace tarnel
