#pragma once

// The builders of the individual page kinds. Each one fills a page whose kind is
// already set from its probe's result; measurePage (report/PageBuilder.h) runs the
// probe and picks the builder.

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"
#include "engine/probes/AliasingProbe.h"
#include "engine/probes/DynamicsProbe.h"
#include "engine/probes/FrequencyProbe.h"
#include "engine/probes/HarmonicsProbe.h"
#include "engine/probes/ImpulseProbe.h"
#include "engine/probes/PreTestProbe.h"
#include "engine/probes/ReverbProbe.h"
#include "report/ReportModel.h"

#include <string>
#include <vector>

namespace tarnel {

// The margin every page builder fits its plots with.
constexpr double plotFitMargin = 0.08;

// Fits the plot's view range around its series with the given minimum y span.
void fitPlot(Plot& plot, double minSpan);

// Adds a series of this name (an English key) and these points to the plot.
void addSeries(Plot& plot, std::string name, std::vector<Point> points);

// The Frequency page's note for a response that its capture bound cut short.
extern const char* const frequencyCutNote;
void buildFrequencyPage(Page& page, const FrequencyResult& result, const MeasurementConfig& config);
// Takes the result by value: its curves, a sample each over the whole capture, move into the page.
void buildImpulsePage(Page& page, ImpulseResult result, const MeasurementConfig& config);
void buildReverbPage(Page& page, const ReverbResult& result, const MeasurementConfig& config);
void buildAliasingPage(Page& page, const AliasingResult& result, const MeasurementConfig& config);

// Whether a Reverb page says that its capture is shorter than the decay (a longer capture would measure more).
bool reverbNeedsLongerCapture(const Page& page);

// An octave band's name: "125 Hz", "2 kHz".
std::string bandLabel(double hz);

// Where a component at hz lands after sampling at sampleRate (0 .. sampleRate / 2).
double foldFrequency(double hz, double sampleRate);
void buildHarmonicsPage(Page& page, const HarmonicsResult& result, const MeasurementConfig& config);

// The first of 10, 20, 50, 100, 200, 500, 1000, 2000 ms not below ms; 2000 above them all.
double niceDurationMs(double ms);
// Refuses a level at or below the quiet probe level, then runs the step test at every tone and the
// static curve at 1 kHz and builds the page.
void measureDynamicsPage(Page& page, Processor& processor, const MeasurementConfig& config, CancelCheck cancel);
void buildDynamicsPage(Page& page, const std::vector<DynamicsResult>& results, const std::vector<Point>& levelCurve,
                       const MeasurementConfig& config);

void buildPreTestPage(Page& page, const PreTestResult& result);
// The Pre-Test's level curves in colours of their own (not those that mean A and B); other pages and
// series are left as they are. A page read back from a report file gets them again.
void applyPreTestLevelColours(PageKind kind, Plot& plot);

} // namespace tarnel
