#include "host/audio/RtDuplex.h"

#include "host/audio/ChannelLabels.h"
#include "host/audio/DeviceResolution.h"
#include "host/audio/DuplexWait.h"
#include "host/audio/RtAudioBackend.h"

#include <cmath>
#include <stdexcept>

namespace pk_io {

namespace {

// The measurement rate as an integer (truncated); a rate that has no such value never
// matches a configured one.
bool sameRate(std::uint32_t configured, double rate)
{
    if (!(rate >= 0.0) || rate >= 4294967296.0)
        return false;
    return static_cast<std::uint32_t>(rate) == configured;
}

// Stops (or, after a cancel, a time-out or a failure, aborts) and closes the stream,
// then releases the API object, on every way out of a run.
class StreamShutdown {
public:
    explicit StreamShutdown(std::unique_ptr<DuplexStream>& stream) : stream_(stream) {}
    StreamShutdown(const StreamShutdown&) = delete;
    StreamShutdown& operator=(const StreamShutdown&) = delete;
    ~StreamShutdown() { run(); }

    void completeNormally() { abort_ = false; }

    void run() noexcept
    {
        if (!stream_)
            return;
        // The recording is complete, or the run has failed already: a failing stop or close
        // changes nothing of the result, and the API object's release closes what is left.
        try {
            if (stream_->isRunning()) {
                if (abort_)
                    stream_->abort();
                else
                    stream_->stop();
            }
        } catch (...) {
        }
        try {
            if (stream_->isOpen())
                stream_->close();
        } catch (...) {
        }
        try {
            stream_.reset();
        } catch (...) {
        }
    }

private:
    std::unique_ptr<DuplexStream>& stream_;
    bool abort_ = true;
};

} // namespace

RtDuplex::RtDuplex(const AudioIoConfig& config, const ChannelRoute& route_, std::shared_ptr<AudioBackend> backend)
    : apiName(config.apiName),
      outputDevice(config.outputDevice),
      inputDevice(config.inputDevice),
      sampleRate(config.sampleRate),
      bufferFrames(config.bufferFrames),
      rateFromDevice(config.rateFromDevice),
      route(route_),
      backend_(backend ? std::move(backend) : rtAudioBackend())
{
}

std::string RtDuplex::describeRoute()
{
    return apiName + ": " + outputDevice + " " + sendChannelLabel(route.firstSend, route.sendCount) + " -> " +
           inputDevice + " " + returnChannelLabel(route.firstReturn, route.returnCount);
}

void RtDuplex::playRecordMono(const std::vector<double>& signal, std::vector<double>& recording, double rate,
                              tarnel::CancelCheck cancel)
{
    playAndRecord(signal, nullptr, recording, nullptr, rate, cancel);
}

void RtDuplex::playRecordStereo(const std::vector<double>& left, const std::vector<double>& right,
                                std::vector<double>& recordingLeft, std::vector<double>& recordingRight,
                                double rate, tarnel::CancelCheck cancel)
{
    const std::vector<double>* signalR = route.sendCount >= 2 ? &right : nullptr;
    if (route.returnCount >= 2) {
        playAndRecord(left, signalR, recordingLeft, &recordingRight, rate, cancel);
        return;
    }
    playAndRecord(left, signalR, recordingLeft, nullptr, rate, cancel);
    if (&recordingRight != &recordingLeft)
        recordingRight = recordingLeft;
}

void RtDuplex::playAndRecord(const std::vector<double>& signalL, const std::vector<double>* signalR,
                             std::vector<double>& recordL, std::vector<double>* recordR, double rate,
                             const tarnel::CancelCheck& cancel)
{
    // 1. The devices as they are now.
    const std::vector<AudioApiInfo> apis = backend_->listApis();
    AudioIoConfig config;
    config.apiName = apiName;
    config.outputDevice = outputDevice;
    config.inputDevice = inputDevice;
    config.sampleRate = sampleRate;
    config.bufferFrames = bufferFrames;
    config.rateFromDevice = rateFromDevice;
    const AudioApiInfo* api = nullptr;
    const AudioDeviceInfo* output = nullptr;
    const AudioDeviceInfo* input = nullptr;
    if (!resolveAudioDevices(apis, config, &api, &output, &input))
        throw std::runtime_error("Audio interface not available: choose one under Audio I/O");

    // 2. A configured device never falls back to another one.
    if (!outputDevice.empty() && output->name != outputDevice)
        throw std::runtime_error("Audio device \"" + outputDevice + "\" not found: check Audio I/O");
    if (!inputDevice.empty() && input->name != inputDevice)
        throw std::runtime_error("Audio device \"" + inputDevice + "\" not found: check Audio I/O");

    // 3., 4. The route's channels must exist (sums widened so that they cannot wrap).
    const std::uint32_t inChannels = route.returnCount >= 2 ? 2 : 1;
    if (output->outputChannels < std::uint64_t{route.firstSend} + route.sendCount)
        throw std::runtime_error("Send " + sendChannelLabel(route.firstSend, route.sendCount) +
                                 " does not exist on " + output->name);
    if (input->inputChannels < std::uint64_t{route.firstReturn} + inChannels)
        throw std::runtime_error("Return " + returnChannelLabel(route.firstReturn, inChannels) +
                                 " does not exist on " + input->name);

    // 5., 6. The rate the job measures at must be the interface's.
    if (!sameRate(sampleRate, rate))
        throw std::runtime_error("Measurement sample rate differs from Audio I/O");
    if (rateFromDevice && output->currentRate != 0 && output->currentRate != sampleRate)
        throw std::runtime_error("The interface's sample rate changed: detect the latency again");

    // 8. The run state. A right signal shorter than the left one (callers pass equal
    // lengths) is played from a padded copy so the callback never reads past its end.
    const std::uint64_t length = signalL.size();
    std::vector<double> paddedRight;
    if (signalR && signalR->size() < length) {
        paddedRight = *signalR;
        paddedRight.resize(length, 0.0);
        signalR = &paddedRight;
    }
    recordL.assign(length, 0.0);
    if (recordR)
        recordR->assign(length, 0.0);
    DuplexRunState run;
    run.signalL = &signalL;
    run.signalR = signalR;
    run.recordL = &recordL;
    run.recordR = recordR;
    run.offset = static_cast<std::uint64_t>(rate * 0.3);
    run.length = length;
    run.counter = 0;
    run.outChannels = route.sendCount;
    run.inChannels = inChannels;

    // 7., 9. One API object and one stream for this run.
    DuplexStreamSetup setup;
    setup.outputDevice = output->id;
    setup.outputChannels = route.sendCount;
    setup.firstOutputChannel = route.firstSend;
    setup.inputDevice = input->id;
    setup.inputChannels = inChannels;
    setup.firstInputChannel = route.firstReturn;
    setup.sampleRate = sampleRate;
    setup.bufferFrames = bufferFrames;
    setup.streamName = "TN Plugin Kelvane";

    std::unique_ptr<DuplexStream> stream;
    StreamShutdown shutdown(stream);
    try {
        stream = backend_->createStream(*api);
        stream->open(setup, run);
    } catch (const std::exception& e) {
        throw std::runtime_error("Cannot open " + api->name + " stream: " + rtErrorText(e));
    }

    // 10.
    try {
        stream->start();
    } catch (const std::exception& e) {
        shutdown.run();
        throw std::runtime_error("Cannot start audio: " + rtErrorText(e));
    }

    // 11.
    const WaitOutcome outcome = waitForRun(run.done, cancel, runTimeLimit(run.offset, run.length, rate));

    // 12.
    if (outcome == WaitOutcome::Completed)
        shutdown.completeNormally();
    shutdown.run();

    // 13.
    if (outcome == WaitOutcome::Cancelled)
        throw std::runtime_error("Measurement cancelled");
    if (outcome == WaitOutcome::TimedOut)
        throw std::runtime_error("Audio interface stopped delivering audio");
    if (run.dropout.load())
        throw std::runtime_error("Audio dropout during the measurement: raise the buffer size under Audio I/O and repeat");
}

} // namespace pk_io
