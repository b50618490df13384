#include "report/pages/PageBuilders.h"

namespace tarnel {

void fitPlot(Plot& plot, double minSpan) { plot.autoRange(minSpan, plotFitMargin); }

} // namespace tarnel
