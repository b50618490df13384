#pragma once

#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

namespace tarnel {

// Which outputs of a two-channel processor write nothing but zeros.
struct SilentOutputs {
    bool left = false;
    bool right = false;
};

// Plays half a second of noise at the configured level (the same on both inputs), then a quarter of a
// second of silence past the reported latency, through a processor with two outputs, and tells which
// outputs gave back nothing but zeros: an output the processor never writes (a band splitter's unused
// band, an encoder's unused channel), or one that mutes the test signal entirely. Prepares the processor
// itself; throws what rendering throws (a cancellation included).
SilentOutputs findSilentOutputs(Processor& processor, const MeasurementConfig& config, CancelCheck cancel);

} // namespace tarnel
