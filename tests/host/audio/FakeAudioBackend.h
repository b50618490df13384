#pragma once

// A stand-in for the audio library: synthetic API and device lists, and streams whose
// "device" loops every output channel back to the input channel of the same number after
// a fixed delay. The whole run is driven synchronously from start(), block by block, so a
// test sees exactly what the callback produced. Every call is logged.

#include "host/audio/AudioBackend.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvane_test {

struct FakeDevice {
    std::vector<std::string> log;
    std::vector<pk_io::DuplexStreamSetup> setups;
    std::uint32_t deviceChannels = 8;   // channels of the simulated patch bay
    std::uint64_t delay = 64;           // frames from output to input, at least one block
    bool inputIsFrameNumber = false;    // input channel c of frame f is f + 1 + c / 2, no loop
    double gain = 1.0;
    unsigned int blockFrames = 64;
    std::uint64_t dropoutAtFrame = std::numeric_limits<std::uint64_t>::max();  // status set on that block
    std::uint64_t stallAfterFrames = std::numeric_limits<std::uint64_t>::max();  // no callbacks from then on
    const char* openError = nullptr;
    const char* startError = nullptr;
    const char* createError = nullptr;
    int streamsAlive = 0;
    std::vector<double> played;  // what device channel 0 played during the last run
};

class FakeStream final : public pk_io::DuplexStream {
public:
    explicit FakeStream(FakeDevice& device) : device_(device) { ++device_.streamsAlive; }
    ~FakeStream() override
    {
        device_.log.push_back("destroy");
        --device_.streamsAlive;
    }

    void open(const pk_io::DuplexStreamSetup& setup, pk_io::DuplexRunState& run) override
    {
        device_.log.push_back("open");
        device_.setups.push_back(setup);
        if (device_.openError)
            throw std::runtime_error(device_.openError);
        setup_ = setup;
        run_ = &run;
        open_ = true;
    }
    void start() override
    {
        device_.log.push_back("start");
        if (device_.startError)
            throw std::runtime_error(device_.startError);
        running_ = true;
        drive();
    }
    void stop() override
    {
        device_.log.push_back("stop");
        running_ = false;
    }
    void abort() override
    {
        device_.log.push_back("abort");
        running_ = false;
    }
    void close() override
    {
        device_.log.push_back("close");
        open_ = false;
        running_ = false;
    }
    bool isOpen() override { return open_; }
    bool isRunning() override { return running_; }

private:
    FakeDevice& device_;
    pk_io::DuplexStreamSetup setup_;
    pk_io::DuplexRunState* run_ = nullptr;
    bool open_ = false;
    bool running_ = false;

    // Plays blocks until the run is done (or the device stalls), looping the output back.
    void drive()
    {
        const std::uint32_t outCh = setup_.outputChannels;
        const std::uint32_t inCh = setup_.inputChannels;
        std::vector<std::vector<double>> history(device_.deviceChannels);  // per device channel, per frame
        std::uint64_t frame = 0;
        while (!run_->done.load() && frame < device_.stallAfterFrames) {
            const unsigned int n = device_.blockFrames;
            std::vector<float> out(std::size_t{n} * outCh, -99.0f);
            std::vector<float> in(std::size_t{n} * inCh, 0.0f);
            for (unsigned int f = 0; f < n; ++f) {
                const std::uint64_t now = frame + f;
                for (std::uint32_t c = 0; c < inCh; ++c) {
                    const std::uint32_t deviceChannel = setup_.firstInputChannel + c;
                    double value = 0.0;
                    if (deviceChannel < device_.deviceChannels && now >= device_.delay &&
                        now - device_.delay < history[deviceChannel].size())
                        value = history[deviceChannel][now - device_.delay];
                    if (device_.inputIsFrameNumber)
                        value = static_cast<double>(now + 1) + 0.5 * c;
                    in[std::size_t{f} * inCh + c] = static_cast<float>(value * device_.gain);
                }
            }
            const bool dropout = device_.dropoutAtFrame >= frame && device_.dropoutAtFrame < frame + n;
            pk_io::duplexCallback(out.data(), in.data(), n, 0.0, dropout ? 2u : 0u, run_);
            for (std::uint32_t d = 0; d < device_.deviceChannels; ++d) {
                for (unsigned int f = 0; f < n; ++f) {
                    double value = 0.0;
                    if (d >= setup_.firstOutputChannel && d - setup_.firstOutputChannel < outCh)
                        value = out[std::size_t{f} * outCh + (d - setup_.firstOutputChannel)];
                    history[d].push_back(value);
                }
            }
            frame += n;
        }
        device_.played = history.empty() ? std::vector<double>{} : history[0];
    }
};

class FakeBackend final : public pk_io::AudioBackend {
public:
    std::vector<pk_io::AudioApiInfo> apis;
    FakeDevice device;
    int listCalls = 0;

    std::vector<pk_io::AudioApiInfo> listApis() override
    {
        ++listCalls;
        return apis;
    }
    std::unique_ptr<pk_io::DuplexStream> createStream(const pk_io::AudioApiInfo& api) override
    {
        device.log.push_back("create " + api.name);
        if (device.createError)
            throw std::runtime_error(device.createError);
        return std::make_unique<FakeStream>(device);
    }
};

inline pk_io::AudioDeviceInfo makeDevice(std::uint32_t id, const std::string& name, std::uint32_t in,
                                         std::uint32_t out, bool defaultIn = false, bool defaultOut = false,
                                         std::uint32_t rate = 48000)
{
    pk_io::AudioDeviceInfo d;
    d.id = id;
    d.name = name;
    d.inputChannels = in;
    d.outputChannels = out;
    d.sampleRates = {44100, 48000, 96000};
    d.currentRate = rate;
    d.isDefaultInput = defaultIn;
    d.isDefaultOutput = defaultOut;
    return d;
}

} // namespace kelvane_test
