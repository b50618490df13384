#pragma once

#include "fixtures/Fixture.h"

#include <cstdint>

// Forwards to a built-in test processor and counts the samples it processes, so a benchmark can
// report seconds of audio per second.
class CountingFixture : public tarnel::Processor {
public:
    explicit CountingFixture(tarnel::FixtureKind kind) : inner(kind) {}
    tarnel::Fixture inner;
    std::uint64_t samples = 0;
    std::uint64_t latencySamples() override { return inner.latencySamples(); }
    void prepare(double sampleRate, std::uint64_t blockSize) override { inner.prepare(sampleRate, blockSize); }
    void processMono(double* block, std::uint64_t n) override
    {
        samples += n;
        inner.processMono(block, n);
    }
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double* right, std::uint64_t n) override
    {
        samples += n;
        inner.processStereo(left, right, n);
    }
};
