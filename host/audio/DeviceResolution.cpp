/*
 * Picks the audio API and the output and input devices for a measurement. resolveAudioDevices
 * matches the configured API by name, calls chooseDevice once for outputs and once for inputs, and
 * writes the chosen names back into the configuration. effectiveSampleRate runs the same
 * resolution on a copy, so its caller's configuration stays untouched.
 */
#include "host/audio/DeviceResolution.h"

namespace pk_io {

namespace {

// One pass keeps three candidates. Devices with no channels in the requested direction are
// skipped, so a default device that lacks them is never picked. Returns null when no device has
// such channels.
const AudioDeviceInfo* chooseDevice(const AudioApiInfo& api, const std::string& wanted, bool output)
{
    auto channels = [output](const AudioDeviceInfo& d) { return output ? d.outputChannels : d.inputChannels; };
    auto isDefault = [output](const AudioDeviceInfo& d) { return output ? d.isDefaultOutput : d.isDefaultInput; };

    const AudioDeviceInfo* named = nullptr;
    const AudioDeviceInfo* firstDefault = nullptr;
    const AudioDeviceInfo* first = nullptr;
    for (const AudioDeviceInfo& device : api.devices) {
        if (channels(device) == 0)
            continue;
        // There is no break, so with duplicate names the later device replaces the earlier one. An
        // empty wanted name matches only a device whose name is empty.
        if (device.name == wanted)
            named = &device;
        if (!firstDefault && isDefault(device))
            firstDefault = &device;
        if (!first)
            first = &device;
    }
    if (named)
        return named;
    return firstDefault ? firstDefault : first;
}

} // namespace

bool resolveAudioDevices(const std::vector<AudioApiInfo>& apis, AudioIoConfig& config,
                         const AudioApiInfo** apiOut, const AudioDeviceInfo** outputOut,
                         const AudioDeviceInfo** inputOut)
{
    if (apiOut)
        *apiOut = nullptr;
    if (outputOut)
        *outputOut = nullptr;
    if (inputOut)
        *inputOut = nullptr;
    if (apis.empty())
        return false;

    const AudioApiInfo* api = nullptr;
    for (const AudioApiInfo& candidate : apis)
        if (candidate.name == config.apiName)
            api = &candidate;
    if (!api)
        api = &apis.front();

    const AudioDeviceInfo* output = chooseDevice(*api, config.outputDevice, true);
    const AudioDeviceInfo* input = chooseDevice(*api, config.inputDevice, false);

    // The API name is written back even when a device is missing; a device name is left as it was
    // when nothing was found for it.
    config.apiName = api->name;
    if (output)
        config.outputDevice = output->name;
    if (input)
        config.inputDevice = input->name;

    if (apiOut)
        *apiOut = api;
    if (outputOut)
        *outputOut = output;
    if (inputOut)
        *inputOut = input;
    return output && input;
}

std::uint32_t effectiveSampleRate(const std::vector<AudioApiInfo>& apis, const AudioIoConfig& config)
{
    if (config.sampleRate != 0)
        return config.sampleRate;
    AudioIoConfig copy = config;
    const AudioDeviceInfo* output = nullptr;
    // When resolution succeeds, both devices were found, so output is non-null before it is
    // dereferenced. A missing input device alone also falls back to 48000.
    if (!resolveAudioDevices(apis, copy, nullptr, &output, nullptr) || output->currentRate == 0)
        return 48000;
    return output->currentRate;
}

} // namespace pk_io
