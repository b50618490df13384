#pragma once

// Small processors with known responses for the probe tests.

#include "engine/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace probe_test {

// A finite impulse response with a reported latency. Processes mono; in stereo each channel is filtered
// on its own. prepare clears the history and counts the calls.
class FirDevice : public tarnel::Processor {
public:
    FirDevice(std::vector<double> coefficients, std::uint64_t latency)
        : taps(std::move(coefficients)), reportedLatency(latency) {}

    // A pure delay of `delay` samples that reports `reported` samples of latency.
    static FirDevice delay(std::size_t delay, std::uint64_t reported)
    {
        std::vector<double> t(delay + 1, 0.0);
        t[delay] = 1.0;
        return FirDevice(t, reported);
    }

    std::vector<double> taps;
    std::uint64_t reportedLatency = 0;
    int prepareCount = 0;

    std::uint64_t latencySamples() override { return reportedLatency; }
    void prepare(double, std::uint64_t) override
    {
        ++prepareCount;
        reset();
    }
    void processMono(double* block, std::uint64_t n) override { filter(block, n, historyLeft); }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        filter(left, n, historyLeft);
        filter(right, n, historyRight);
    }

private:
    std::vector<double> historyLeft, historyRight; // circular, newest at position
    std::vector<std::size_t> nonZero;
    std::size_t positionLeft = 0, positionRight = 0;

    void reset()
    {
        historyLeft.assign(taps.size(), 0.0);
        historyRight.assign(taps.size(), 0.0);
        positionLeft = positionRight = 0;
        nonZero.clear();
        for (std::size_t k = 0; k < taps.size(); ++k)
            if (taps[k] != 0.0)
                nonZero.push_back(k);
    }

    void filter(double* block, std::uint64_t n, std::vector<double>& history)
    {
        if (history.size() != taps.size())
            reset();
        std::size_t& position = (&history == &historyLeft) ? positionLeft : positionRight;
        const std::size_t size = history.size();
        for (std::uint64_t i = 0; i < n; ++i) {
            position = (position + 1) % size;
            history[position] = block[i];
            double y = 0.0;
            for (std::size_t k : nonZero)
                y += taps[k] * history[(position + size - k) % size];
            block[i] = y;
        }
    }
};

// Answers every sample with zero.
class SilentDevice : public tarnel::Processor {
public:
    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t n) override { std::fill_n(block, n, 0.0); }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        std::fill_n(left, n, 0.0);
        std::fill_n(right, n, 0.0);
    }
};

// Passes its input and reports a latency that changes on a given call: latencyAfter[k] is the answer to
// the k-th latency query (the last entry repeats). Logs every call.
class ScriptedLatencyDevice : public tarnel::Processor {
public:
    explicit ScriptedLatencyDevice(std::vector<std::uint64_t> latencies) : answers(std::move(latencies)) {}

    std::vector<std::uint64_t> answers;
    std::size_t queries = 0;
    std::vector<std::string> log;

    std::uint64_t latencySamples() override
    {
        log.push_back("latency");
        const std::size_t i = std::min(queries++, answers.size() - 1);
        return answers[i];
    }
    void prepare(double, std::uint64_t) override { log.push_back("prepare"); }
    void processMono(double*, std::uint64_t) override
    {
        if (log.empty() || log.back() != "process")
            log.push_back("process");
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double*, double*, std::uint64_t) override {}
};

// Records the largest absolute input of each run (a run starts at prepare) and where it came, counted
// in samples from the start of the run; passes its input.
class InputRecorder : public tarnel::Processor {
public:
    std::vector<double> runPeaks;
    std::vector<std::uint64_t> runPeakIndexes;
    std::uint64_t runPosition = 0;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override
    {
        runPeaks.push_back(0.0);
        runPeakIndexes.push_back(0);
        runPosition = 0;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i, ++runPosition) {
            const double v = block[i] < 0 ? -block[i] : block[i];
            if (v > runPeaks.back()) {
                runPeaks.back() = v;
                runPeakIndexes.back() = runPosition;
            }
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// Passes its input and adds a small deterministic noise whose sequence carries on across prepare, so
// that two captures differ.
class NoisyDevice : public tarnel::Processor {
public:
    explicit NoisyDevice(double noiseAmplitude) : amplitude(noiseAmplitude) {}

    double amplitude;
    std::uint32_t state = 12345;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override {}
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            state = state * 1664525u + 1013904223u;
            block[i] += amplitude * (static_cast<double>(state) / 4294967296.0 - 0.5);
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

} // namespace probe_test

namespace probe_test {

// Plays a stored impulse response for every non-zero input sample (a convolution that is cheap for sparse
// input such as one impulse), with a reported latency. prepare clears the pending responses.
class ResponseDevice : public tarnel::Processor {
public:
    ResponseDevice(std::vector<double> impulseResponse, std::uint64_t latency = 0)
        : response(std::move(impulseResponse)), reportedLatency(latency) {}

    std::vector<double> response;
    std::uint64_t reportedLatency = 0;

    std::uint64_t latencySamples() override { return reportedLatency; }
    void prepare(double, std::uint64_t) override { pending.clear(); }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            if (block[i] != 0.0)
                pending.push_back({0, block[i]});
            double y = 0.0;
            for (auto& p : pending)
                if (p.age < response.size())
                    y += p.amplitude * response[p.age++];
            block[i] = y;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }

private:
    struct Pending {
        std::size_t age;
        double amplitude;
    };
    std::vector<Pending> pending;
};

// A tremolo: gain 1 + depth x sin(2 pi rate t), t counted from prepare. Linear in its input, memoryless,
// with a gain that moves.
class TremoloDevice : public tarnel::Processor {
public:
    explicit TremoloDevice(double rate, double modulationDepth = 0.5) : rateHz(rate), depth(modulationDepth) {}

    double rateHz;
    double depth;
    double sampleRate = 48000.0;
    std::uint64_t position = 0;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double rate, std::uint64_t) override
    {
        sampleRate = rate;
        position = 0;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i, ++position)
            block[i] *= 1.0 + depth * std::sin(2.0 * 3.14159265358979323846 * rateHz * static_cast<double>(position) /
                                               sampleRate);
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// Passes its input and adds a dying component: a sine on bin `bin` of a `length`-point transform whose
// amplitude falls by the factor `perStep` every `step` samples (smoothly, sample by sample), counted from
// prepare: c q^n sin(2 pi bin n / length), q = perStep^(1 / step). Linear in its input; a build-up whose
// remaining change between two windows a step apart is worked out by hand (see buildUpChange).
class BuildUpDevice : public tarnel::Processor {
public:
    BuildUpDevice(double startAmplitude, double perStep, std::size_t step, std::size_t bin, std::size_t length)
        : amplitude(startAmplitude), q(std::pow(perStep, 1.0 / static_cast<double>(step))),
          w(2.0 * 3.14159265358979323846 * static_cast<double>(bin) / static_cast<double>(length))
    {
    }

    double amplitude;
    double q;
    double w;
    std::uint64_t position = 0;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override { position = 0; }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i, ++position) {
            const double t = static_cast<double>(position);
            block[i] += amplitude * std::pow(q, t) * std::sin(w * t);
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// Start amplitude c of a BuildUpDevice whose component, in the window of `length` samples from `start`,
// reads `level` on its own bin as the probes scale a bin (2 |X| / length). Over that window the
// component is c q^start q^m sin(w m); its transform at its own bin is, for a bin far from 0 and
// length / 2, c q^start (1 - q^length) / (1 - q) / 2 (the sum of the geometric series), so the bin reads
// c q^start (1 - q^length) / (length (1 - q)). A step later every sample is perStep times smaller:
// the change between the two windows, on every bin, is (1 - perStep) times the earlier window.
inline double buildUpStart(double level, double perStep, std::size_t step, std::size_t start, std::size_t length)
{
    const double q = std::pow(perStep, 1.0 / static_cast<double>(step));
    const double n = static_cast<double>(length);
    return level / (std::pow(q, static_cast<double>(start)) * (1.0 - std::pow(q, n)) / (n * (1.0 - q)));
}

// Passes its input and adds noise that dies away: amplitude x perStep^(n / step) x u(n), n counted from
// prepare, u uniform in -1 .. 1 from a sequence that starts afresh at prepare. Broadband: it lifts every
// bin of a window alike, and a step later by the factor perStep less.
class DyingNoiseDevice : public tarnel::Processor {
public:
    DyingNoiseDevice(double startAmplitude, double perStep, std::size_t step)
        : amplitude(startAmplitude), q(std::pow(perStep, 1.0 / static_cast<double>(step))) {}

    double amplitude;
    double q;
    std::uint64_t position = 0;
    std::uint32_t state = 1;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override
    {
        position = 0;
        state = 1;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i, ++position) {
            state = state * 1664525u + 1013904223u;
            const double u = static_cast<double>(state) / 2147483648.0 - 1.0;
            block[i] += amplitude * std::pow(q, static_cast<double>(position)) * u;
        }
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// Deterministic uniform noise in -1 .. 1.
class TestNoise {
public:
    explicit TestNoise(std::uint32_t seed) : state(seed) {}
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state;
};

} // namespace probe_test
