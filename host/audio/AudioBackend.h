#pragma once

#include "host/audio/AudioIo.h"
#include "host/audio/DuplexCallback.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace pk_io {

// What a duplex stream is opened with.
struct DuplexStreamSetup {
    std::uint32_t outputDevice = 0;
    std::uint32_t outputChannels = 0;
    std::uint32_t firstOutputChannel = 0;
    std::uint32_t inputDevice = 0;
    std::uint32_t inputChannels = 0;
    std::uint32_t firstInputChannel = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bufferFrames = 0;  // the library may choose another size
    std::string streamName;
};

// One API object of the audio library with at most one duplex 32-bit float interleaved
// stream, driven by duplexCallback. Failures are exceptions that carry the library's text.
// Destroying it releases the API object (and closes a stream left open).
class DuplexStream {
public:
    virtual ~DuplexStream() = default;
    virtual void open(const DuplexStreamSetup& setup, DuplexRunState& run) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;   // lets queued output play out
    virtual void abort() = 0;  // stops at once
    virtual void close() = 0;
    virtual bool isOpen() = 0;
    virtual bool isRunning() = 0;
};

// The audio library as play-and-record sees it: the list of APIs and devices, and streams.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::vector<AudioApiInfo> listApis() = 0;
    // The API object for one API of the list, warnings switched off.
    virtual std::unique_ptr<DuplexStream> createStream(const AudioApiInfo& api) = 0;
};

// The audio library's error text carried by one of its failures.
std::string rtErrorText(const std::exception& error);

} // namespace pk_io
