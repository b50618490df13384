#pragma once

#include "report/ReportModel.h"

struct PaintContext;

// The page tabs, one per page kind in the order of the page-kind table.

// The tab of a page kind; -1 while the pre-test is shown or for a kind without a tab.
int tabOfPage(tarnel::PageKind pageKind, bool preTestShown);
// The tabs as a segmented control at (x, y), h high, the shown page's tab selected; returns the right edge.
float paintPageTabs(const PaintContext& pc, float x, float y, float h);
