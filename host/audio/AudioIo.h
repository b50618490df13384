#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pk_io {

// The application's Audio I/O settings.
struct AudioIoConfig {
    std::string apiName;        // audio API as listed by enumerateAudioApis ("Pulse", "ALSA", ...)
    std::string outputDevice;   // device names as the audio library reports them;
    std::string inputDevice;    // empty: chosen by resolveAudioDevices
    std::uint32_t sampleRate = 0;      // 0: the interface's own rate
    std::uint32_t bufferFrames = 256;  // frames per buffer asked of the library
    bool rateFromDevice = false;       // the rate was taken from the device (configured rate 0)
};

// Send and return channels of a hardware stage, numbered from 0; counts are 1 or 2.
struct ChannelRoute {
    std::uint32_t firstSend = 0;
    std::uint32_t sendCount = 2;
    std::uint32_t firstReturn = 0;
    std::uint32_t returnCount = 1;
};

struct AudioDeviceInfo {
    std::uint32_t id = 0;   // the library's device identifier
    std::string name;
    std::uint32_t inputChannels = 0;
    std::uint32_t outputChannels = 0;
    std::vector<std::uint32_t> sampleRates;  // as the library reports them
    std::uint32_t currentRate = 0;           // current rate, else the preferred one
    bool isDefaultInput = false;
    bool isDefaultOutput = false;
};

struct AudioApiInfo {
    std::int32_t api = 0;   // the library's API identifier
    std::string name;
    std::vector<AudioDeviceInfo> devices;
};

} // namespace pk_io
