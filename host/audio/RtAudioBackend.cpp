/*
 * Adapts RtAudio to the program's backend interface. enumerateAudioApis builds a temporary RtAudio
 * object for each compiled API and copies its devices into AudioApiInfo records, whose api field
 * holds the RtAudio enum value. RtBackend::createStream casts that value back to construct an
 * RtStream. Each RtStream owns its own RtAudio object and forwards the stream calls to it. The
 * stream's callback is duplexCallback with the run state as user data, so that state must outlive
 * the open stream.
 */
#include "host/audio/RtAudioBackend.h"

#include <RtAudio.h>

namespace pk_io {

namespace {

// WASAPI and DirectSound get short names; every other API uses the library's display name.
std::string apiName(RtAudio::Api api)
{
    if (api == RtAudio::WINDOWS_WASAPI)
        return "WASAPI";
    if (api == RtAudio::WINDOWS_DS)
        return "DirectSound";
    return RtAudio::getApiDisplayName(api);
}

class RtStream final : public DuplexStream {
public:
    explicit RtStream(RtAudio::Api api) : audio_(api) { audio_.showWarnings(false); }

    void open(const DuplexStreamSetup& setup, DuplexRunState& run) override
    {
        RtAudio::StreamParameters output;
        output.deviceId = setup.outputDevice;
        output.nChannels = setup.outputChannels;
        output.firstChannel = setup.firstOutputChannel;
        RtAudio::StreamParameters input;
        input.deviceId = setup.inputDevice;
        input.nChannels = setup.inputChannels;
        input.firstChannel = setup.firstInputChannel;
        RtAudio::StreamOptions options;
        options.flags = 0;
        options.streamName = setup.streamName;
        // openStream may change this in/out value; the adjusted buffer size is not read back.
        unsigned int frames = setup.bufferFrames;
        // Passing both output and input parameters makes the stream duplex. RTAUDIO_FLOAT32
        // matches the float buffers duplexCallback casts to. Library errors propagate to the
        // caller as exceptions.
        audio_.openStream(&output, &input, RTAUDIO_FLOAT32, setup.sampleRate, &frames, &duplexCallback, &run,
                          &options);
    }
    void start() override { audio_.startStream(); }
    void stop() override { audio_.stopStream(); }
    void abort() override { audio_.abortStream(); }
    void close() override { audio_.closeStream(); }
    bool isOpen() override { return audio_.isStreamOpen(); }
    bool isRunning() override { return audio_.isStreamRunning(); }

private:
    RtAudio audio_;
};

class RtBackend final : public AudioBackend {
public:
    std::vector<AudioApiInfo> listApis() override { return enumerateAudioApis(); }
    std::unique_ptr<DuplexStream> createStream(const AudioApiInfo& api) override
    {
        return std::make_unique<RtStream>(static_cast<RtAudio::Api>(api.api));
    }
};

} // namespace

// A compile-time check that duplexCallback can be handed to openStream.
static_assert(std::is_same_v<RtAudioCallback, decltype(&duplexCallback)>,
              "duplexCallback must have RtAudio's callback signature");

std::vector<AudioApiInfo> enumerateAudioApis()
{
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    std::vector<AudioApiInfo> apis;
    for (RtAudio::Api api : compiled) {
        if (api == RtAudio::UNSPECIFIED || api == RtAudio::WINDOWS_ASIO || api == RtAudio::RTAUDIO_DUMMY)
            continue;
        try {
            AudioApiInfo entry;
            entry.api = static_cast<std::int32_t>(api);
            entry.name = apiName(api);
            // The entry is pushed only after all of its devices are probed, so an exception from
            // the constructor or a probe drops the whole API.
            RtAudio audio(api);
            audio.showWarnings(false);
            const unsigned int count = audio.getDeviceCount();
            for (unsigned int id = 0; id < count; ++id) {
                const RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
                if (!info.probed || info.name.empty() || (info.inputChannels == 0 && info.outputChannels == 0))
                    continue;
                AudioDeviceInfo device;
                // The id is RtAudio's device index at listing time; it later becomes the stream's
                // deviceId.
                device.id = id;
                device.name = info.name;
                device.inputChannels = info.inputChannels;
                device.outputChannels = info.outputChannels;
                device.sampleRates.assign(info.sampleRates.begin(), info.sampleRates.end());
                // RtAudio 5 reports no current rate; its preferred rate is the interface's rate.
                device.currentRate = info.preferredSampleRate;
                device.isDefaultInput = info.isDefaultInput;
                device.isDefaultOutput = info.isDefaultOutput;
                entry.devices.push_back(std::move(device));
            }
            apis.push_back(std::move(entry));
        } catch (...) {
            // This API is unusable here; the others may still work.
        }
    }
    return apis;
}

std::shared_ptr<AudioBackend> rtAudioBackend() { return std::make_shared<RtBackend>(); }

// The error text is the exception's what() string, for any std::exception.
std::string rtErrorText(const std::exception& error) { return error.what(); }

} // namespace pk_io
