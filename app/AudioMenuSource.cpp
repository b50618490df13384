/*
 * Builds the Audio I/O panel's menu data from the probed device list and the audio configuration.
 * audioMenuSource copies each API and device into the menu-side structs and resolves a copy of the
 * configuration to find the API and output-device indices that apply. audioMenuValues turns one
 * row into its item list using those indices, and audioMenuCurrentValue gives the string that
 * row's menu checks. channelMenuChannelCount resolves on its own copy to size the send and return
 * channel menus.
 */
#include "app/AudioMenuSource.h"

#include "host/audio/DeviceResolution.h"

#include <cstdint>

std::vector<std::string> audioMenuValues(AudioSetting row, const AudioMenuSource& source)
{
    std::vector<std::string> values;
    // The Output, Input and SampleRate rows depend on the resolved API; when resolvedApi is -1 or
    // out of range, api stays null, so Output and Input offer nothing and SampleRate offers every
    // standard rate.
    const AudioMenuApi* api = nullptr;
    if (source.resolvedApi >= 0 && static_cast<std::size_t>(source.resolvedApi) < source.apis.size())
        api = &source.apis[static_cast<std::size_t>(source.resolvedApi)];
    switch (row) {
    case AudioSetting::Driver:
        for (const AudioMenuApi& a : source.apis)
            values.push_back(a.name);
        break;
    case AudioSetting::Output:
    case AudioSetting::Input:
        if (api)
            for (const AudioMenuDevice& d : api->devices)
                if (row == AudioSetting::Output ? d.outputChannels > 0 : d.inputChannels > 0)
                    values.push_back(d.name);
        break;
    case AudioSetting::SampleRate: {
        // "device" always comes first and always stays; it is the text audioMenuCurrentValue gives
        // for a sample rate of 0.
        values.push_back("device");
        const AudioMenuDevice* output = nullptr;
        if (api && source.resolvedOutput >= 0 && static_cast<std::size_t>(source.resolvedOutput) < api->devices.size())
            output = &api->devices[static_cast<std::size_t>(source.resolvedOutput)];
        for (int rate : {44100, 48000, 88200, 96000, 176400, 192000}) {
            bool keep = true;
            // A standard rate is dropped only when the resolved output device reports a non-empty
            // list without it: a device reporting {48000, 96000} gives "device", "48000", "96000";
            // with no output device or an empty list, all six rates stay.
            if (output && !output->sampleRates.empty()) {
                keep = false;
                for (int r : output->sampleRates)
                    keep = keep || r == rate;
            }
            if (keep)
                values.push_back(std::to_string(rate));
        }
        break;
    }
    case AudioSetting::Buffer:
        // The buffer sizes are a fixed list and do not depend on the device.
        for (int frames : {64, 128, 256, 512, 1024, 2048})
            values.push_back(std::to_string(frames));
        break;
    default:
        break;
    }
    return values;
}

std::string audioMenuCurrentValue(AudioSetting row, const AudioMenuSource& source)
{
    switch (row) {
    case AudioSetting::Driver:
        return source.driver;
    case AudioSetting::Output:
        return source.outputDevice;
    case AudioSetting::Input:
        return source.inputDevice;
    case AudioSetting::SampleRate:
        return source.sampleRate == 0 ? "device" : std::to_string(source.sampleRate);
    case AudioSetting::Buffer:
        return std::to_string(source.bufferFrames);
    default:
        return {};
    }
}

AudioMenuSource audioMenuSource(const std::vector<pk_io::AudioApiInfo>& apis, const pk_io::AudioIoConfig& config)
{
    AudioMenuSource source;
    for (const pk_io::AudioApiInfo& api : apis) {
        AudioMenuApi entry;
        entry.name = api.name;
        for (const pk_io::AudioDeviceInfo& device : api.devices) {
            AudioMenuDevice d;
            d.name = device.name;
            d.outputChannels = static_cast<int>(device.outputChannels);
            d.inputChannels = static_cast<int>(device.inputChannels);
            for (std::uint32_t rate : device.sampleRates)
                d.sampleRates.push_back(static_cast<int>(rate));
            entry.devices.push_back(std::move(d));
        }
        source.apis.push_back(std::move(entry));
    }
    // Resolve a copy: opening a menu never changes the configuration.
    pk_io::AudioIoConfig resolved = config;
    const pk_io::AudioApiInfo* api = nullptr;
    const pk_io::AudioDeviceInfo* output = nullptr;
    pk_io::resolveAudioDevices(apis, resolved, &api, &output, nullptr);
    if (api) {
        // Pointer subtraction turns what resolveAudioDevices reports into indices, which is valid
        // only while those pointers point into apis and into api->devices.
        source.resolvedApi = static_cast<int>(api - apis.data());
        if (output)
            source.resolvedOutput = static_cast<int>(output - api->devices.data());
    }
    // The configured names are what the menus check; an empty setting shows what resolving chose.
    source.driver = config.apiName.empty() ? resolved.apiName : config.apiName;
    source.outputDevice = config.outputDevice.empty() ? resolved.outputDevice : config.outputDevice;
    source.inputDevice = config.inputDevice.empty() ? resolved.inputDevice : config.inputDevice;
    // Sample rate and buffer are the configured values, not resolved ones.
    source.sampleRate = static_cast<int>(config.sampleRate);
    source.bufferFrames = static_cast<int>(config.bufferFrames);
    return source;
}

int channelMenuChannelCount(const std::vector<pk_io::AudioApiInfo>& apis, const pk_io::AudioIoConfig& config, bool send)
{
    pk_io::AudioIoConfig resolved = config;
    const pk_io::AudioDeviceInfo* output = nullptr;
    const pk_io::AudioDeviceInfo* input = nullptr;
    // If resolving fails or either device is not found, the menu falls back to 8 channels.
    if (!pk_io::resolveAudioDevices(apis, resolved, nullptr, &output, &input) || !output || !input)
        return 8;
    return static_cast<int>(send ? output->outputChannels : input->inputChannels);
}
