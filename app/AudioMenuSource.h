#pragma once

#include "host/audio/AudioIo.h"

#include <cstdint>
#include <string>
#include <vector>

// The rows of the Audio I/O panel that open a menu.
enum class AudioSetting : std::int32_t {
    Driver,
    Output,
    Input,
    SampleRate,
    Buffer,
};

// The device list as the Audio I/O menus see it, after resolving a copy of the configuration (the
// configuration itself is never changed by opening a menu).
struct AudioMenuDevice {
    std::string name;
    int outputChannels = 0;
    int inputChannels = 0;
    std::vector<int> sampleRates; // supported rates; empty when the device reports none
};
struct AudioMenuApi {
    std::string name;
    std::vector<AudioMenuDevice> devices;
};
struct AudioMenuSource {
    std::vector<AudioMenuApi> apis;
    int resolvedApi = -1;    // index into apis of the configured driver; -1 when it was not found
    int resolvedOutput = -1; // index into that API's devices of the configured output device; -1 none
    std::string driver, outputDevice, inputDevice; // as configured
    int sampleRate = 0;                            // 0: the interface's own rate
    int bufferFrames = 256;
};
// The menus' view of the device list for a configuration. Resolving works on a copy: the configuration
// is not changed by opening a menu (only a chosen item changes it). A configured name is what the
// menu checks, so a configured device that is missing shows no check; an empty setting shows what
// resolving chose.
AudioMenuSource audioMenuSource(const std::vector<pk_io::AudioApiInfo>& apis, const pk_io::AudioIoConfig& config);
// The channel count a send (output device's outputs) or return menu (input device's inputs) offers:
// 8 unless both devices are found.
int channelMenuChannelCount(const std::vector<pk_io::AudioApiInfo>& apis, const pk_io::AudioIoConfig& config, bool send);

// The values a row's menu offers, in order.
std::vector<std::string> audioMenuValues(AudioSetting row, const AudioMenuSource& source);
// The configured value of a row, as its menu compares it.
std::string audioMenuCurrentValue(AudioSetting row, const AudioMenuSource& source);
