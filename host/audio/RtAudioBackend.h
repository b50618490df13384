#pragma once

#include "host/audio/AudioBackend.h"

#include <memory>
#include <vector>

namespace pk_io {

// One entry per usable API compiled into RtAudio, in the library's order (the unspecified
// API, ASIO and the dummy API left out), each with its devices that have a name and at
// least one channel. An API that fails while it is listed is dropped.
std::vector<AudioApiInfo> enumerateAudioApis();

// The backend over RtAudio.
std::shared_ptr<AudioBackend> rtAudioBackend();

} // namespace pk_io
