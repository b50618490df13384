#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"
#include "report/ReportModel.h"

namespace tarnel {

// Runs the probe of one page kind on the processor and builds the page from its result.
// The probe's exceptions pass through unchanged; a kind without a builder yields a page
// that holds only its kind.
Page measurePage(PageKind kind, Processor& processor, const MeasurementConfig& config, CancelCheck cancel);

} // namespace tarnel
