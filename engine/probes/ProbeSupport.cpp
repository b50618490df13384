/*
 * Shared helpers for the probes: seconds to sample counts, the ten-second latency ceiling,
 * power-of-two sizing, a floored dB conversion, and WholePeriodSteps, which keeps a PhaseIndex one
 * step ahead of the last sample asked for.
 */
#include "engine/probes/ProbeSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace tarnel {

std::uint64_t tenSecondsOfSamples(double sampleRate)
{
    return static_cast<std::uint64_t>(10.0 * sampleRate);
}

void checkLatencyLimit(std::uint64_t latency, double sampleRate, const std::string& text)
{
    if (latency > tenSecondsOfSamples(sampleRate))
        throw std::runtime_error(text);
}

std::uint64_t samplesOf(double seconds, double sampleRate)
{
    const double v = seconds * sampleRate;
    return v > 0.0 ? static_cast<std::uint64_t>(v) : 0;
}

std::size_t nextPowerOfTwo(std::size_t v)
{
    // Inputs of 0 or 1 give 2.
    return std::bit_ceil(std::max<std::size_t>(v, 2));
}

WholePeriodSteps::WholePeriodSteps(std::uint64_t cycles, std::uint64_t length)
    : cycles_(cycles), length_(length), phase_(cycles, 0, length)
{
    // A quarter lands on a whole phase only where m*length divides by 4; length 6 gives 0, 6, 3,
    // 6, so quarters 1 and 3 get the unreachable phase 6.
    for (std::uint64_t m = 0; m < 4; ++m)
        quarters_[m] = (m * length) % 4 == 0 ? m * length / 4 : length;
}

double WholePeriodSteps::at(std::uint64_t i, double sine)
{
    // A jump in i rebuilds the index with one product; consecutive calls only step it.
    if (i != next_)
        phase_ = PhaseIndex(cycles_, i, length_);
    next_ = i + 1;
    const std::uint64_t phase = *phase_;
    phase_.up();
    static constexpr double quarterValues[] = {0.0, 1.0, 0.0, -1.0};
    for (std::uint64_t m = 0; m < 4; ++m)
        if (phase == quarters_[m])
            return quarterValues[m];
    return sine;
}

double amplitudeDb(double amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, 1e-15));
}

} // namespace tarnel
