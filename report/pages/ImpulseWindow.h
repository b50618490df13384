#pragma once

#include "report/ReportModel.h"

namespace tarnel {

// The Impulse page's time window around zero: wide enough for the ringing on either side.
struct ImpulseTimeWindow {
    double beforeMs = 1.0; // shown before zero (positive)
    double afterMs = 3.0;  // shown after zero
};

// The window for these ringing times (ms); a NaN time gives a NaN edge.
ImpulseTimeWindow impulseTimeWindow(double preRingMs, double postRingMs, double peakOffsetMs);

// A page read back from a report file has only its points: its plots are fitted around all of them
// (the Waveform over the whole capture). Gives an Impulse page the ranges its builder gave it: the
// time window worked out again from the Waveform series (the ringing down to -60 dB of its peak, within
// the points the file holds) and the fixed level ranges of the Envelope and Waterfall plots. Other
// pages are left as they are.
void restoreImpulsePlotRanges(Page& page);

} // namespace tarnel
