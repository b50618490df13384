#include "engine/probes/ProbeSupport.h"

#include <algorithm>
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

double amplitudeDb(double amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, 1e-15));
}

} // namespace tarnel
