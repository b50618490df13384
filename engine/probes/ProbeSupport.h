#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnel {

// Ten seconds of samples at the given rate (truncated): the largest latency a probe that
// aligns on the processor's latency accepts.
std::uint64_t tenSecondsOfSamples(double sampleRate);

// Throws std::runtime_error with the given text when latency exceeds ten seconds of samples.
void checkLatencyLimit(std::uint64_t latency, double sampleRate, const std::string& text);

// A time in seconds as a sample count, truncated toward zero (never negative).
std::uint64_t samplesOf(double seconds, double sampleRate);

// The smallest power of two not below v, and at least 2.
std::size_t nextPowerOfTwo(std::size_t v);

// Amplitude in dBFS (1.0 = full scale), floored at 1e-15 so silence stays finite.
double amplitudeDb(double amplitude);

} // namespace tarnel
