#pragma once

// Reading the point lists the probes return.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace probe_test {

// The y of the point at x (within 1e-9); a test failure and NaN when there is none.
inline double valueAt(const std::vector<std::pair<double, double>>& points, double x)
{
    for (const auto& p : points)
        if (std::fabs(p.first - x) < 1e-9)
            return p.second;
    ADD_FAILURE() << "no point at " << x;
    return NAN;
}

} // namespace probe_test
