/*
 * Searches, interpolates and measures point lists that must be sorted by increasing x. A binary
 * search for the first point not below x serves both nearestPointIndex and interpolateSeries. The
 * floor helpers judge a level against the largest finite level of its own curve.
 */
#include "report/PointList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnel {

namespace {

// The first point whose x is not below the value.
std::vector<Point>::const_iterator firstNotBelow(const std::vector<Point>& points, double x)
{
    // This is a binary search, so an unsorted list gives an unspecified point.
    return std::lower_bound(points.begin(), points.end(), x,
                            [](const Point& p, double value) { return p.first < value; });
}

} // namespace

std::int64_t nearestPointIndex(const std::vector<Point>& points, double x)
{
    if (points.empty())
        return -1;
    const auto it = firstNotBelow(points, x);
    // Any x past the last point gives -1, however close it lies.
    if (it == points.end())
        return -1;
    const auto index = static_cast<std::int64_t>(it - points.begin());
    if (index == 0)
        return 0;
    const double after = it->first - x;
    const double before = x - (it - 1)->first;
    // For points at 10 and 20, x = 12 gives index 0, and x = 15 is a tie that gives index 1.
    return before < after ? index - 1 : index;
}

bool isIsolatedPeak(const std::vector<Point>& points, std::int64_t index)
{
    const auto size = static_cast<std::int64_t>(points.size());
    if (index < 0 || index >= size)
        return false;
    double largest = -1e9;
    // Offsets 1 and 2 are skipped, so a peak two or three points wide still counts. With no
    // neighbour in range, largest stays at -1e9.
    for (std::int64_t offset : {-6, -5, -4, -3, 3, 4, 5, 6}) {
        const std::int64_t i = index + offset;
        if (i >= 0 && i < size)
            largest = std::max(largest, points[static_cast<std::size_t>(i)].second);
    }
    return points[static_cast<std::size_t>(index)].second > largest + 6.0;
}

bool interpolateSeries(const std::vector<Point>& points, double x, bool logX, double& y)
{
    if (points.empty() || !std::isfinite(x))
        return false;
    const auto it = firstNotBelow(points, x);
    if (it == points.end())
        return false;
    double value;
    if (it->first == x) {
        value = it->second;
    } else {
        // An x below the first point has no point before it to interpolate from.
        if (it == points.begin())
            return false;
        const double x0 = (it - 1)->first, y0 = (it - 1)->second;
        const double x1 = it->first, y1 = it->second;
        double t;
        if (logX) {
            if (x0 <= 0.0 || x1 <= 0.0 || x <= 0.0)
                return false;
            // For x0 = 100, x1 = 1000 and x = 316.2, t is about 0.5.
            t = std::log(x / x0) / std::log(x1 / x0);
        } else {
            t = (x - x0) / (x1 - x0);
        }
        value = y0 + t * (y1 - y0);
    }
    if (!std::isfinite(value))
        return false;
    y = value;
    return true;
}

double largestLevel(const std::vector<Point>& points)
{
    double largest = -std::numeric_limits<double>::infinity();
    for (const Point& p : points)
        if (std::isfinite(p.second))
            largest = std::max(largest, p.second);
    return largest;
}

bool atNumericalFloor(double y, double curveMaximum)
{
    // With a maximum of 0 dB, -150 lies at the floor. With a maximum of -200 dB, only the -300
    // clamp applies.
    return y <= -300.0 || y < curveMaximum - numericalFloorDepthDb;
}

double levelAboveFloor(double y, double curveMaximum)
{
    // levelAboveFloor(-200, 0) gives -140, and with a maximum of -200 a floor level gives -300.
    return atNumericalFloor(y, curveMaximum) ? std::max(curveMaximum - numericalFloorDepthDb, -300.0) : y;
}

bool isLevelAxis(const std::string& yLabel)
{
    const std::string seconds = "/ s";
    const bool inSeconds = yLabel.size() >= seconds.size()
                           && yLabel.compare(yLabel.size() - seconds.size(), seconds.size(), seconds) == 0;
    return yLabel.find("degrees") == std::string::npos && !inSeconds && yLabel.find("dB") != std::string::npos;
}

} // namespace tarnel
