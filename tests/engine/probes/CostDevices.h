#pragma once

#include "engine/Processor.h"

#include <cstdint>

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

} // namespace kelvane_test
