#pragma once

#include "host/audio/AudioIo.h"

#include <vector>

namespace pk_io {

// Chooses the API and the output and input devices for a configuration:
// - the API named apiName (the last such one), else the first API of the list;
// - the output device named outputDevice among the devices with outputs (the last such one),
//   else the first default output, else the first device with outputs; the input likewise.
// Writes the chosen API and device names back into the configuration. The result pointers
// may be null; they receive the choices (null where nothing was found). True when both an
// output and an input device were found.
bool resolveAudioDevices(const std::vector<AudioApiInfo>& apis, AudioIoConfig& config,
                         const AudioApiInfo** api, const AudioDeviceInfo** output,
                         const AudioDeviceInfo** input);

// The sample rate to measure at: the configured rate, else the resolved output device's
// current rate, else 48000.
std::uint32_t effectiveSampleRate(const std::vector<AudioApiInfo>& apis, const AudioIoConfig& config);

} // namespace pk_io
