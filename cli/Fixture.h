/*
 * Declares the fixture kinds, numbered explicitly, and the Fixture processor: public setting
 * fields with defaults, the running state of its filters and reverb, and the Processor overrides,
 * which report one channel and no latency.
 */
#pragma once

#include "engine/Processor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnel {

enum class FixtureKind : std::int32_t {
    Unity = 0,
    Gain = 1,
    Lowpass = 2,
    CubicSaturator = 3,
    Saturator = 4,
    Compressor = 5,
    Reverb = 6,
};

// The built-in test processors: known devices to measure when no plug-in is at hand.
class Fixture : public Processor {
public:
    explicit Fixture(FixtureKind kind) : kind(kind) {}

    FixtureKind kind;
    double gain = 0.5;
    double cutoffHz = 3000.0;
    double drive = 3.0;
    double cubic = 0.2;
    double thresholdDb = -18.0;
    double ratio = 4.0;
    double attackS = 0.01;
    double releaseS = 0.12;
    double rt60S = 1.2;
    double preDelayMs = 20.0;
    // Used as is when processMono runs before any prepare call.
    double sampleRate = 48000.0;
    double lowpassState = 0.0;
    double envelope = 0.0;
    double detectorHighPassHz = 0.0;
    double highPassOut = 0.0;
    double highPassIn = 0.0;
    // Built by prepare for the Reverb kind only and empty otherwise; the three vectors share one
    // index per delay line.
    std::vector<std::vector<double>> delayLines;
    std::vector<std::size_t> positions;
    std::vector<double> coefficients;

    std::uint64_t latencySamples() override { return 0; }
    void prepare(double sampleRate, std::uint64_t blockSize) override;
    void processMono(double* block, std::uint64_t n) override;
    std::int32_t channelCount() override { return 1; }
    void processStereo(double* left, double* right, std::uint64_t n) override;

    double reverbSample(double x);
};

} // namespace tarnel

namespace cli {

// Exact, case-sensitive: "unity", "lowpass", "saturator", "compressor", "reverb".
bool parseFixtureKind(const std::string& name, tarnel::FixtureKind& kind);

} // namespace cli
