#pragma once

// Small processors and devices that tests drive the engine with. Header only, so every
// test program that links the engine can use them.

#include "engine/AudioDuplex.h"
#include "engine/MeasurementConfig.h"
#include "engine/Processor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvane_test {

// A mono test device: one output, which a stereo call copies to both channels.
class MonoDevice : public tarnel::Processor {
public:
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        processMono(left, n);
        std::copy_n(left, n, right);
    }
};

// Shared call log, so the calls of several processors can be seen in one order.
using CallLog = std::shared_ptr<std::vector<std::string>>;

inline CallLog makeCallLog() { return std::make_shared<std::vector<std::string>>(); }

// A processor that logs every call ("name.prepare 48000 256", "name.processMono 256",
// "name.processStereo 256", "name.latencySamples", "name.channelCount"), keeps a copy of
// every block it receives, and multiplies its samples by `gain`.
class CallLoggingProcessor : public tarnel::Processor {
public:
    explicit CallLoggingProcessor(std::string processorName = "p", CallLog callLog = makeCallLog())
        : name(std::move(processorName)), log(std::move(callLog)) {}

    std::string name;
    CallLog log;
    double gain = 1.0;
    std::uint64_t latency = 0;
    std::int32_t channels = 1;
    // Called after the processing of each mono block, to write into it (NaN, a marker...).
    std::function<void(double*, std::uint64_t)> afterMono;
    // Thrown from processMono when set.
    std::string throwText;

    std::vector<std::vector<double>> monoBlocks;                                         // as received
    std::vector<std::pair<std::vector<double>, std::vector<double>>> stereoBlocks;      // as received
    int prepareCount = 0;

    std::uint64_t latencySamples() override
    {
        log->push_back(name + ".latencySamples");
        return latency;
    }
    void prepare(double sampleRate, std::uint64_t blockSize) override
    {
        ++prepareCount;
        log->push_back(name + ".prepare " + std::to_string(static_cast<long long>(sampleRate)) + " " +
                       std::to_string(blockSize));
    }
    void processMono(double* block, std::uint64_t n) override
    {
        log->push_back(name + ".processMono " + std::to_string(n));
        monoBlocks.emplace_back(block, block + n);
        if (!throwText.empty())
            throw std::runtime_error(throwText);
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] *= gain;
        if (afterMono)
            afterMono(block, n);
    }
    std::int32_t channelCount() override
    {
        log->push_back(name + ".channelCount");
        return channels;
    }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        log->push_back(name + ".processStereo " + std::to_string(n));
        stereoBlocks.emplace_back(std::vector<double>(left, left + n), std::vector<double>(right, right + n));
        for (std::uint64_t i = 0; i < n; ++i) {
            left[i] *= gain;
            right[i] *= gain;
        }
    }

    // The logged calls whose text begins with `prefix`.
    std::size_t countCalls(const std::string& prefix) const
    {
        return static_cast<std::size_t>(std::count_if(log->begin(), log->end(), [&](const std::string& s) {
            return s.compare(0, prefix.size(), prefix) == 0;
        }));
    }
};

// A two-channel processor that mixes its inputs: left out = m[0] x left in + m[1] x right in,
// right out = m[2] x left in + m[3] x right in. {0, 1, 1, 0} swaps the channels.
class MixProcessor : public tarnel::Processor {
public:
    explicit MixProcessor(std::array<double, 4> matrix) : m(matrix) {}
    std::array<double, 4> m;
    std::uint64_t latency = 0;
    std::vector<std::pair<double, std::uint64_t>> prepared;   // (rate, block size) of every prepare

    std::uint64_t latencySamples() override { return latency; }
    void prepare(double sampleRate, std::uint64_t blockSize) override { prepared.emplace_back(sampleRate, blockSize); }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] *= m[0] + m[1];
    }
    std::int32_t channelCount() override { return 2; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            const double l = left[i], r = right[i];
            left[i] = m[0] * l + m[1] * r;
            right[i] = m[2] * l + m[3] * r;
        }
    }
};

// Delays its input by a whole number of samples and reports a latency of its choice (by default
// the true one); counts its preparations and the samples processed since the last.
class DelayProcessor : public MonoDevice {
public:
    explicit DelayProcessor(std::size_t samples) : DelayProcessor(samples, samples) {}
    DelayProcessor(std::size_t samples, std::uint64_t reportedLatency) : delay(samples), reported(reportedLatency) {}

    std::size_t delay;
    std::uint64_t reported;
    int prepareCalls = 0;
    std::uint64_t samplesProcessed = 0;
    std::deque<double> line;

    std::uint64_t latencySamples() override { return reported; }
    void prepare(double, std::uint64_t) override
    {
        ++prepareCalls;
        samplesProcessed = 0;
        line.assign(delay, 0.0);
    }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            line.push_back(block[i]);
            block[i] = line.front();
            line.pop_front();
        }
        samplesProcessed += n;
    }
};

// A stereo echo that keeps its lines across prepare, as many reverb and delay plug-ins do: per
// channel the output is the input plus the line's output e; the line, `delay` samples long, takes
// feedback * that output, and the right line also feedback * cross * the left input. An impulse a on
// the left input alone gives a * g^k on the left and a * cross * g^k on the right output k delays
// later (k >= 1, g = feedback). processMono feeds both inputs and returns the left output. With
// `resets` set, prepare clears the lines as a well-behaved device does.
class TailKeepingEcho : public tarnel::Processor {
public:
    std::size_t delay = 2400;
    double feedback = 0.8;
    double cross = 0.25;
    bool resets = false;
    std::int32_t channels = 2;
    int prepareCalls = 0;
    std::vector<double> lineLeft = std::vector<double>(delay, 0.0);
    std::vector<double> lineRight = std::vector<double>(delay, 0.0);
    std::size_t position = 0;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override
    {
        ++prepareCalls;
        if (resets || lineLeft.size() != delay) {
            lineLeft.assign(delay, 0.0);
            lineRight.assign(delay, 0.0);
            position = 0;
        }
    }
    void processMono(double* block, std::uint64_t n) override
    {
        std::vector<double> right(block, block + n);
        processStereo(block, right.data(), n);
    }
    std::int32_t channelCount() override { return channels; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            const double xl = left[i], xr = right[i];
            left[i] = xl + lineLeft[position];
            right[i] = xr + lineRight[position];
            lineLeft[position] = feedback * left[i];
            lineRight[position] = feedback * (right[i] + cross * xl);
            position = (position + 1) % delay;
        }
    }
};

// A memoryless device whose output never rests at zero: out = gain x in + offset (a DC offset), or,
// with `quantise` set, a bit crusher out = (floor(6 x in + 0.5) - 0.5) / 6, which gives -1/12 for
// silence. Counts its preparations and the samples it processed.
class ConstantIdleProcessor : public tarnel::Processor {
public:
    double gain = 0.5;
    double offset = 0.1;
    bool quantise = false;
    std::int32_t channels = 1;
    int prepareCalls = 0;
    std::uint64_t samples = 0;

    double transfer(double x) const { return quantise ? (std::floor(6.0 * x + 0.5) - 0.5) / 6.0 : gain * x + offset; }
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override { ++prepareCalls; }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i)
            block[i] = transfer(block[i]);
        samples += n;
    }
    std::int32_t channelCount() override { return channels; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        processMono(left, n);
        for (std::uint64_t i = 0; i < n; ++i)
            right[i] = transfer(right[i]);
    }
};

// A play-and-record device without hardware: it records what it was given and returns it
// delayed by `latency` samples (zeros first) and multiplied by `gain`, cut to the played
// length. `extraSamples` lengthens the recording, to show a device that returns the wrong length.
class FakeDuplex : public tarnel::AudioDuplex {
public:
    std::uint64_t latency = 0;
    double gain = 1.0;
    std::int64_t extraSamples = 0;
    // When set, the recording is this function of the sample index instead of the delayed signal.
    std::function<double(std::size_t)> recordingOverride;

    int monoCalls = 0;
    int stereoCalls = 0;
    std::vector<std::vector<double>> played;   // every played channel, in call order (left, right)
    std::vector<double> rates;

    void playRecordMono(const std::vector<double>& signal, std::vector<double>& recording, double sampleRate,
                        tarnel::CancelCheck cancel) override
    {
        if (cancel && cancel())
            throw std::runtime_error("Measurement cancelled");
        ++monoCalls;
        played.push_back(signal);
        rates.push_back(sampleRate);
        recording = record(signal);
    }
    void playRecordStereo(const std::vector<double>& left, const std::vector<double>& right,
                          std::vector<double>& recordingLeft, std::vector<double>& recordingRight, double sampleRate,
                          tarnel::CancelCheck cancel) override
    {
        if (cancel && cancel())
            throw std::runtime_error("Measurement cancelled");
        ++stereoCalls;
        played.push_back(left);
        played.push_back(right);
        rates.push_back(sampleRate);
        recordingLeft = record(left);
        recordingRight = record(right);
    }
    std::string describeRoute() override { return "Fake duplex"; }

private:
    std::vector<double> record(const std::vector<double>& signal) const
    {
        const auto length = static_cast<std::size_t>(static_cast<std::int64_t>(signal.size()) + extraSamples);
        std::vector<double> out(length, 0.0);
        for (std::size_t i = 0; i < length; ++i) {
            if (recordingOverride)
                out[i] = recordingOverride(i);
            else if (i >= latency && i - latency < signal.size())
                out[i] = gain * signal[i - latency];
        }
        return out;
    }
};

// 0, 1, 2... shifted to begin at `start`: a signal whose every sample tells where it came from.
inline std::vector<double> ramp(std::size_t n, double start = 1.0)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = start + static_cast<double>(i);
    return v;
}

// A configuration with a small block size, for tests that count blocks.
inline tarnel::MeasurementConfig configWithBlock(std::uint64_t blockSize)
{
    tarnel::MeasurementConfig c;
    c.blockSize = blockSize;
    return c;
}

} // namespace kelvane_test
