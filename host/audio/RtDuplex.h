#pragma once

#include "engine/AudioDuplex.h"
#include "host/audio/AudioBackend.h"
#include "host/audio/AudioIo.h"

#include <memory>
#include <string>
#include <vector>

namespace pk_io {

// Play-and-record through the audio interface. Each call lists the devices afresh, opens one
// duplex stream, plays the signal after a lead-in of 0.3 s of silence, records the same
// frames from the return and closes the stream again; nothing stays open between calls.
// Shared by the hardware inserts of a job; calls run one at a time on the measuring thread.
class RtDuplex : public tarnel::AudioDuplex {
public:
    // A copy of the Audio I/O settings (sampleRate already resolved) and the stage's route.
    // Without a backend the audio library itself is used.
    RtDuplex(const AudioIoConfig& config, const ChannelRoute& route,
             std::shared_ptr<AudioBackend> backend = nullptr);

    std::string apiName;
    std::string outputDevice;
    std::string inputDevice;
    std::uint32_t sampleRate = 0;
    std::uint32_t bufferFrames = 256;
    bool rateFromDevice = false;
    ChannelRoute route;

    void playRecordMono(const std::vector<double>& signal, std::vector<double>& recording, double rate,
                        tarnel::CancelCheck cancel) override;
    // The right signal is sent only on a two-channel send; a one-channel return is recorded
    // once and copied into the right recording.
    void playRecordStereo(const std::vector<double>& left, const std::vector<double>& right,
                          std::vector<double>& recordingLeft, std::vector<double>& recordingRight, double rate,
                          tarnel::CancelCheck cancel) override;
    // "Pulse: Null Output Out 1/2 -> Monitor of Null Output In 1"
    std::string describeRoute() override;

private:
    std::shared_ptr<AudioBackend> backend_;

    void playAndRecord(const std::vector<double>& signalL, const std::vector<double>* signalR,
                       std::vector<double>& recordL, std::vector<double>* recordR, double rate,
                       const tarnel::CancelCheck& cancel);
};

} // namespace pk_io
