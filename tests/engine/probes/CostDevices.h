#pragma once

#include "engine/AudioDuplex.h"
#include "engine/Processor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane_test {

// A gain that changes once, at a known sample counted from the last preparation: `before` up to
// sample `switchAt`, `after` from there on. It has no tail, and it settles at a time known in advance.
// Counts the samples it processed and its preparations.
class GainSwitchAt : public tarnel::Processor {
public:
    std::uint64_t switchAt = 0;
    double before = 0.5;
    double after = 1.0;
    std::uint64_t position = 0;
    std::uint64_t samples = 0;
    int prepares = 0;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double, std::uint64_t) override
    {
        position = 0;
        ++prepares;
    }
    void processMono(double* block, std::uint64_t n) override
    {
        for (std::uint64_t i = 0; i < n; ++i, ++position)
            block[i] *= position < switchAt ? before : after;
        samples += n;
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double*, std::uint64_t n) override { processMono(left, n); }
};

// An audio interface whose return is its send plus a faint noise (about -110 dBFS), the same noise on
// every play: what comes back from real hardware never repeats exactly. Keeps the length of each play.
class NoisyDuplex : public tarnel::AudioDuplex {
public:
    std::vector<std::size_t> plays;

    void playRecordMono(const std::vector<double>& signal, std::vector<double>& recording, double,
                        tarnel::CancelCheck) override
    {
        plays.push_back(signal.size());
        recording = signal;
        std::uint32_t seed = 12345;
        for (double& v : recording) {
            seed = seed * 1664525u + 1013904223u;
            v += 6e-6 * (static_cast<double>(seed) / 4294967296.0 - 0.5);
        }
    }
    void playRecordStereo(const std::vector<double>& left, const std::vector<double>& right,
                          std::vector<double>& recordingLeft, std::vector<double>& recordingRight, double rate,
                          tarnel::CancelCheck cancel) override
    {
        playRecordMono(left, recordingLeft, rate, cancel);
        playRecordMono(right, recordingRight, rate, cancel);
    }
    std::string describeRoute() override { return "Noisy duplex"; }
};

} // namespace kelvane_test
