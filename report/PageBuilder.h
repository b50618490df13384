#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"
#include "report/ReportModel.h"

#include <memory>

namespace tarnel {

struct RestMemory;

// Runs the probe of one page kind on the processor and builds the page from its result.
// The probe's exceptions pass through unchanged; a kind without a builder yields a page
// that holds only its kind.
// Every preparation the probe makes brings the processor to rest first (RestingProcessor); when one
// runs into its cap the page gets restMissedNote. `restMemory`: what other captures of the same page
// learned about the device (a stereo page's channels and crosstalk share it); a fresh one when empty.
Page measurePage(PageKind kind, Processor& processor, const MeasurementConfig& config, CancelCheck cancel,
                 const std::shared_ptr<RestMemory>& restMemory = {});

// The note of a page whose device was still sounding after the longest silence run before a capture
// ({0}: that silence in seconds).
inline constexpr const char* restMissedNote =
    "The device was still sounding after {0} s of silence before a capture (less than 120 dB below the input "
    "level): earlier test signals may reach into this page.";

// Appends restMissedNote with these seconds, unless the page holds it already.
void addRestMissedNote(Page& page, double seconds);

} // namespace tarnel
