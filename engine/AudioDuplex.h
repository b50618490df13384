#pragma once

#include "engine/Processor.h"

#include <string>
#include <vector>

namespace tarnel {

// Plays a signal on the send output of an audio interface and records the return input.
class AudioDuplex {
public:
    virtual ~AudioDuplex() = default;
    // Afterwards the recording holds exactly as many samples as the signal.
    virtual void playRecordMono(const std::vector<double>& signal, std::vector<double>& recording,
                                double sampleRate, CancelCheck cancel) = 0;
    virtual void playRecordStereo(const std::vector<double>& left, const std::vector<double>& right,
                                  std::vector<double>& recordingLeft, std::vector<double>& recordingRight,
                                  double sampleRate, CancelCheck cancel) = 0;
    // One line naming the route (interface, devices, send and return channels).
    virtual std::string describeRoute() = 0;
};

} // namespace tarnel
