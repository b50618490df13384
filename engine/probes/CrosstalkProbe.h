#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

namespace tarnel {

// How much of an impulse on the left input of a stereo processor reaches its right output, in dB re the
// left output's energy: -300 when the left output stays silent, -200 at most otherwise (and when the right
// output is exactly silent). Prepares the processor itself; neither checks the configuration nor takes a
// cancel check. Throws only what the processor throws.
double measureCrosstalk(Processor& processor, const MeasurementConfig& config);

} // namespace tarnel
