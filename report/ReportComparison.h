#pragma once

#include "report/ReportModel.h"

#include <string>
#include <vector>

namespace tarnel {

struct CompareOptions {
    std::string nameA = "A";
    std::string nameB = "B";
    bool difference = true;
    bool levelMatch = true;
    double matchLowHz = 200.0;
    double matchHighHz = 5000.0;
    // Level plots: the difference curve shows what the largest-difference note measures, each side no
    // lower than its floor, with a gap (a point whose value is not a number) where both sides stand at
    // their floors; otherwise it holds the plain differences.
    bool floorLimitedDifference = false;
};

// One comparison page from two pages of the same kind. Throws std::invalid_argument
// when the kinds differ or either page has no plots.
Page compareReports(const Page& a, const Page& b, const CompareOptions& options);

// Index of the name in the list, appended when absent.
int nameIndex(std::vector<std::string>& names, const std::string& name);
// True when no x is smaller than the x before it.
bool isSortedByX(const std::vector<Point>& points);

} // namespace tarnel
