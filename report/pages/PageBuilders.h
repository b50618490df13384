#pragma once

// The builders of the individual page kinds. Each one fills a page whose kind is
// already set from its probe's result; measurePage (report/PageBuilder.h) runs the
// probe and picks the builder.

#include "engine/MeasurementConfig.h"
#include "engine/probes/AliasingProbe.h"
#include "engine/probes/FrequencyProbe.h"
#include "engine/probes/ImpulseProbe.h"
#include "engine/probes/ReverbProbe.h"
#include "report/ReportModel.h"

#include <string>

namespace tarnel {

// The margin every page builder fits its plots with.
constexpr double plotFitMargin = 0.08;

// Fits the plot's view range around its series with the given minimum y span.
void fitPlot(Plot& plot, double minSpan);

void buildFrequencyPage(Page& page, const FrequencyResult& result, const MeasurementConfig& config);
void buildImpulsePage(Page& page, const ImpulseResult& result, const MeasurementConfig& config);
void buildReverbPage(Page& page, const ReverbResult& result, const MeasurementConfig& config);
void buildAliasingPage(Page& page, const AliasingResult& result, const MeasurementConfig& config);

// An octave band's name: "125 Hz", "2 kHz".
std::string bandLabel(double hz);

} // namespace tarnel
