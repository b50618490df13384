#pragma once

#include "report/ReportModel.h"

#include <cstdint>
#include <string>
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

// A level curve's numerical floor: levels more than this many dB under the curve's largest level, or
// at the -300 dB clamp, hold no signal. Two curves that both lie there at a point do not differ there.
constexpr double numericalFloorDepthDb = 140.0;

// The largest finite y of the points; minus infinity when there is none.
double largestLevel(const std::vector<Point>& points);

// True when y lies at the numerical floor of a curve whose largest level is curveMaximum.
bool atNumericalFloor(double y, double curveMaximum);

// y measured no lower than the numerical floor of a curve whose largest level is curveMaximum: the
// floor's top (curveMaximum - numericalFloorDepthDb, or the -300 dB clamp) for a y at the floor, else y
// itself. A component against another curve's floor then differs by how far it stands above that floor.
double levelAboveFloor(double y, double curveMaximum);

// True for a y label of levels in dB (neither degrees nor seconds), the axes where a floor exists.
bool isLevelAxis(const std::string& yLabel);

} // namespace tarnel
